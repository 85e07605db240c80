// UUCP lock files (/run/lock/LCK..ttyUSB0 holding a process id), the lock
// other serial programs take and honour.
#pragma once

#include <string>

namespace serial::uucp {

constexpr const char* LockDir = "/run/lock";

// The lock file's name for a device: "LCK.." and its path below /dev with
// '/' as '_' ("LCK..ttyUSB0", "LCK..pts_3"), found through any links to it;
// empty when the device cannot be resolved.
std::string LockName(const std::string& device);

// The process id a lock file holds, as serial programs write it: decimal
// text with blanks or line ends around it and perhaps words after it
// ("      1234\n", "1234\r\n", "  1234 minicom root\n"), or the four bytes
// of a binary int (what old programs wrote). 0 when it holds no process id
// from 1 to INT_MAX.
long ParsePid(const std::string& content);

struct Attempt {
    enum Result {
        Taken,       // ours now; Release(path) gives it back
        Unavailable, // no lock can be taken here (directory not writable): go on without
        Held,        // another live process holds it (or this one, on another open)
        Unreadable,  // a lock file is there whose process cannot be made out
    } result = Unavailable;
    std::string path;
    long holderPid = 0; // Held: the process named
};

// Takes the device's lock in `dir` for this process. A lock left by a process
// that no longer exists, or naming this one where it has not taken it (its
// process id was reused), is removed and taken over, even while another
// process does the same: a lock just taken by someone else is never removed.
Attempt Take(const std::string& device, const std::string& dir = LockDir);

// Removes the lock at `path` if this process took it and it still names it.
void Release(const std::string& path);

// The program a process runs ("minicom"), empty when unknown.
std::string ProgramOf(long pid);

} // namespace serial::uucp
