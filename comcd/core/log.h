// The daemon's log: one line to standard error (the journal under systemd).
#pragma once

#include <string>

namespace comcd {

void Log(const std::string& line);

} // namespace comcd
