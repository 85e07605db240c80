// The system's words for a Win32 or Winsock error code.
#pragma once

#include <string>

namespace comcd::win32 {

// On one line, without the closing full stop; "error N" when it has none.
std::string SystemMessage(unsigned long code);

} // namespace comcd::win32
