// Exec to wire: a program started afresh, timed until the byte it sends can
// be read at the far end of the line.
#pragma once

#include <string>
#include <vector>

namespace probe {

struct ExecToWireOptions {
    int masterFd = -1; // the line's far end (a pty master), inherited
    int count = 25;
    int expect = 0x45;    // the byte the program must send
    int timeoutMs = 5000; // a byte later than this counts as lost
    std::vector<std::string> command;
};

// Starts the command `count` times, one after the other. Each byte is echoed
// back, as the unit does, so a program that waits for its reply ends at once.
// Prints one line of JSON with every run's latency in microseconds.
int RunExecToWire(const ExecToWireOptions& options);

} // namespace probe
