// The service's log: a file, as a service has no standard error to write to.
#pragma once

#include <string>

namespace comcd::win32 {

// From now on every log line goes to `path` (appended, each line with the
// local time), in place of standard error. A file over a megabyte is first
// kept as `path`.old, so the log stays bounded. False when it cannot be opened.
bool LogToFile(const std::string& path);

} // namespace comcd::win32
