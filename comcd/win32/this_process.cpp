#include "comcd/core/this_process.h"

#include "text/wide.h"

#include <windows.h>

namespace comcd {

std::string ThisProcess() {
    wchar_t host[MAX_COMPUTERNAME_LENGTH + 1] = {};
    DWORD size = MAX_COMPUTERNAME_LENGTH + 1;
    const std::string name = GetComputerNameW(host, &size) ? text::Narrow(host) : std::string();
    return "pid " + std::to_string(GetCurrentProcessId()) +
           (!name.empty() ? " on host " + name : "");
}

} // namespace comcd
