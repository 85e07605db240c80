// What the programs ask of the machine they run on, answered once for all of
// them: a neutral header, a POSIX and a Win32 implementation chosen by the
// build. Paths are UTF-8 on every platform.
#pragma once

#include <string>

namespace host {

// The running program's own path; empty when the system will not say.
std::string ExecutablePath();

// The path a program `name` would have beside the running one, in the same
// folder ("comc" gives ".../comc", on Windows ".../comc.exe"): where the
// console programs look for the panel, whose caption file they read.
std::string ExecutableBeside(const std::string& name);

// Whether `path` names a regular file (through links): one a caption file
// can be read from, unlike a directory, a device or a FIFO.
bool IsRegularFile(const std::string& path);

// Whether the device a port item opens is there to be opened. Nothing is
// opened to find out, so a port's modem lines do not move for a mere look.
// On Linux a legacy port (ttyS) counts only with a UART behind it.
bool DevicePresent(const std::string& device);

// Whether two port item names are the same item: without regard to case, as
// Windows matches port names ("com1" is "COM1").
bool SameItemName(const std::string& a, const std::string& b);

} // namespace host
