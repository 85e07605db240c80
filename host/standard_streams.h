// The descriptors a program starts with (POSIX: Windows programs have no
// numbered streams for a port to take).
#pragma once

namespace host {

// Makes sure standard input, output and error are open, on /dev/null where
// the program was started with one of them closed: whatever the program opens
// later (a serial port) would otherwise take that number, and text meant for
// the terminal would go down the line. Call it first thing in main.
void OpenStandardStreams();

} // namespace host
