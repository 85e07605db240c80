// Standard error in a console; the service's file once LogToFile is called.
#include "comcd/core/log.h"
#include "comcd/win32/log_file.h"

#include "text/wide.h"

#include <cstdio>
#include <windows.h>

namespace comcd {

namespace {

constexpr LONGLONG RotateBytes = 1024 * 1024;

HANDLE logFile = INVALID_HANDLE_VALUE;

std::string LocalTime() {
    SYSTEMTIME now{};
    GetLocalTime(&now);
    char text[32];
    std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u:%02u ", now.wYear, now.wMonth,
                  now.wDay, now.wHour, now.wMinute, now.wSecond);
    return text;
}

} // namespace

void Log(const std::string& line) {
    if (logFile != INVALID_HANDLE_VALUE) {
        const std::string text = LocalTime() + "comcd: " + line + "\r\n";
        DWORD written = 0;
        WriteFile(logFile, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
        return;
    }
    const std::string text = "comcd: " + line + '\n';
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
}

namespace win32 {

bool LogToFile(const std::string& path) {
    const std::wstring wide = text::Widen(path);
    WIN32_FILE_ATTRIBUTE_DATA info{};
    if (GetFileAttributesExW(wide.c_str(), GetFileExInfoStandard, &info) &&
        ((static_cast<LONGLONG>(info.nFileSizeHigh) << 32) | info.nFileSizeLow) > RotateBytes) {
        MoveFileExW(wide.c_str(), (wide + L".old").c_str(), MOVEFILE_REPLACE_EXISTING);
    }
    // Appended to, and readable by whoever looks while the service runs.
    const HANDLE file =
        CreateFileW(wide.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                    OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return false;
    }
    logFile = file;
    return true;
}

} // namespace win32

} // namespace comcd
