// comcd as a Windows service: installed and removed from the command line,
// run by the service manager with --service and the options recorded at
// install, stopped through the same request as a console's Ctrl+C (stop.h).
#pragma once

#include <string>
#include <vector>

namespace comcd::win32 {

// The service's name for sc and net: "net start comcd".
constexpr const wchar_t* ServiceName = L"comcd";

// Runs as the service the manager started, with `options` (the daemon's);
// its log goes to MachineFolder()\comcd.log. The exit status as comcd::Main's.
int RunService(std::vector<std::string> options);

// Installs the service, started with Windows, to run this executable with
// `options`, checked first as the daemon would read them.
int InstallService(const std::vector<std::string>& options);

// Stops the service if it runs, then removes it.
int UninstallService();

} // namespace comcd::win32
