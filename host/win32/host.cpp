#include "host/host.h"

#include "text/wide.h"

#include <windows.h>

namespace host {

std::string ExecutablePath() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length =
            GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0) {
            return {};
        }
        if (length < path.size()) {
            path.resize(length);
            return text::Narrow(path);
        }
        path.resize(path.size() * 2);
    }
}

std::string ExecutableBeside(const std::string& name) {
    const std::string exe = ExecutablePath();
    const std::size_t slash = exe.find_last_of("\\/");
    return (slash == std::string::npos ? std::string() : exe.substr(0, slash + 1)) + name + ".exe";
}

bool IsRegularFile(const std::string& path) {
    const DWORD attributes = GetFileAttributesW(text::Widen(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES &&
           (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) == 0;
}

bool DevicePresent(const std::string& device) {
    // "\\.\COM12" names the device COM12. Asking the object manager opens
    // nothing.
    const std::string prefix = "\\\\.\\";
    const std::string name =
        device.compare(0, prefix.size(), prefix) == 0 ? device.substr(prefix.size()) : device;
    if (name.empty()) {
        return false;
    }
    wchar_t target[1024];
    return QueryDosDeviceW(text::Widen(name).c_str(), target, 1024) != 0;
}

} // namespace host
