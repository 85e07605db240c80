// The system's words for a Win32 or Winsock error code, for the Windows files
// of every program.
#pragma once

#include <string>

namespace host {

// On one line (line breaks made blanks, trailing ones dropped); "error N"
// when the system has no text for it.
std::string SystemMessage(unsigned long code);

} // namespace host
