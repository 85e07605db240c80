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

// The process id a lock file holds: ten columns of decimal text and a
// newline, leading blanks allowed; 0 for anything else.
long ParsePid(const std::string& content);

struct Attempt {
    enum Result {
        Taken,       // ours now; Release(path) gives it back
        Unavailable, // no lock can be taken here (directory not writable): go on without
        Held,        // another live process holds it
    } result = Unavailable;
    std::string path;
    long holderPid = 0; // Held: the process named (0: the file names none)
};

// Takes the device's lock in `dir` for this process. A lock left by a process
// that no longer exists is removed and taken over.
Attempt Take(const std::string& device, const std::string& dir = LockDir);

// Removes the lock at `path` if it still names this process.
void Release(const std::string& path);

// The program a process runs ("minicom"), empty when unknown.
std::string ProgramOf(long pid);

} // namespace serial::uucp
