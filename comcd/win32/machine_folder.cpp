#include "comcd/win32/machine_folder.h"

#include "text/wide.h"

#include <shlobj.h>
#include <windows.h>

namespace comcd::win32 {

std::string MachineFolder() {
    // Asked of the shell, not read from %ProgramData%: XP has no such
    // variable, and a service's environment need not hold it.
    wchar_t path[MAX_PATH] = {};
    if (SHGetFolderPathW(nullptr, CSIDL_COMMON_APPDATA, nullptr, SHGFP_TYPE_CURRENT, path) !=
        S_OK) {
        return {};
    }
    return text::Narrow(path) + "\\comc";
}

bool MakeMachineFolder() {
    const std::string folder = MachineFolder();
    return !folder.empty() && (CreateDirectoryW(text::Widen(folder).c_str(), nullptr) ||
                               GetLastError() == ERROR_ALREADY_EXISTS);
}

} // namespace comcd::win32
