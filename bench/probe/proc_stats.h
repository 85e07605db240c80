// What /proc tells about another process: CPU time and resident memory.
#pragma once

#include <cstdint>
#include <sys/types.h>

namespace probe {

// CPU time the process has used so far, all threads summed, in nanoseconds
// (the scheduler's own accounting, not the 10 ms tick counts of /proc/PID/stat).
// Returns -1 once the process is gone.
std::int64_t CpuTimeNs(pid_t pid);

// Resident set size in KiB (VmRSS), -1 when unknown.
long RssKiB(pid_t pid);

} // namespace probe
