// This process as another one's log names it.
#pragma once

#include <string>

namespace comcd {

// "pid 1234 on host kitchen".
std::string ThisProcess();

} // namespace comcd
