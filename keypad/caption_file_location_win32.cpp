// Where the Windows build looks for its caption file: beside the executable
// (the portable case), then %APPDATA%\comc\comc.ini, for an executable placed
// where its user cannot write.
#include "host/host.h"
#include "keypad/caption_file.h"
#include "text/wide.h"

#include <windows.h>

namespace keypad {

namespace {

// The per-user caption file, in UTF-8; empty when APPDATA is not set.
std::string UserCaptionFile() {
    std::wstring appData(MAX_PATH, L'\0');
    DWORD length =
        GetEnvironmentVariableW(L"APPDATA", appData.data(), static_cast<DWORD>(appData.size()));
    if (length >= appData.size()) { // too small: `length` is the size it needs
        appData.resize(length);
        length =
            GetEnvironmentVariableW(L"APPDATA", appData.data(), static_cast<DWORD>(appData.size()));
    }
    if (length == 0 || length >= appData.size()) {
        return {};
    }
    appData.resize(length);
    return text::Narrow(appData) + "\\comc\\comc.ini";
}

} // namespace

std::string FindCaptionFile(const std::string& exePath) {
    const std::string beside = CaptionFilePath(exePath);
    if (host::IsRegularFile(beside)) {
        return beside;
    }
    const std::string user = UserCaptionFile();
    return !user.empty() && host::IsRegularFile(user) ? user : beside;
}

} // namespace keypad
