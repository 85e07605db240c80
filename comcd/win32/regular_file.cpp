#include "comcd/core/regular_file.h"

#include "comcd/win32/system_message.h"
#include "text/wide.h"

#include <algorithm>
#include <windows.h>

namespace comcd {

std::string ReadRegularFile(const std::string& path, std::size_t limit, std::string* text) {
    const std::wstring wide = text::Widen(path);
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        return "cannot be read: " + win32::SystemMessage(GetLastError());
    }
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return "is a directory, not a file";
    }
    const HANDLE file = CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return "cannot be read: " + win32::SystemMessage(GetLastError());
    }
    std::string error;
    // A named pipe or a device at the path must not stand in for a file.
    switch (GetFileType(file)) {
    case FILE_TYPE_DISK:
        break;
    case FILE_TYPE_PIPE:
        error = "is a pipe, not a regular file";
        break;
    case FILE_TYPE_CHAR:
        error = "is a device, not a regular file";
        break;
    default:
        error = "is not a regular file";
        break;
    }
    std::string read;
    while (error.empty() && read.size() < limit) {
        char buffer[4096];
        const DWORD want = static_cast<DWORD>(std::min(sizeof buffer, limit - read.size()));
        DWORD got = 0;
        if (!ReadFile(file, buffer, want, &got, nullptr)) {
            error = "cannot be read: " + win32::SystemMessage(GetLastError());
        } else if (got == 0) {
            break;
        } else {
            read.append(buffer, got);
        }
    }
    CloseHandle(file);
    if (error.empty()) {
        *text = std::move(read);
    }
    return error;
}

} // namespace comcd
