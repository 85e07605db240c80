// The unit's log on standard output, one line per event.
#pragma once

#include <string>

namespace unit {

// Writes "HH:MM:SS.mmm  text" and flushes, so a reader sees each line at once.
void Log(const std::string& text);

} // namespace unit
