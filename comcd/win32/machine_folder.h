// comc's machine-wide folder on Windows, %ProgramData%\comc (on XP the
// common application data, %ALLUSERSPROFILE%\Application Data\comc): the
// service's caption file and log, which no user's profile holds.
#pragma once

#include <string>

namespace comcd::win32 {

// Empty when the system names no such place.
std::string MachineFolder();

// Makes the folder if it is missing; false when it cannot.
bool MakeMachineFolder();

} // namespace comcd::win32
