// What comc-send needs of the system beyond the port and what every program
// asks of it (host/host.h): where the panel is, the console and a short
// sleep. A POSIX and a Win32 implementation.
#pragma once

#include <string>

namespace send {

// UTF-8 text to standard output and standard error, in the console's
// encoding; standard output is flushed, so a script sees each line at once.
// WriteOut is false when the text did not all go out (a full disk, a pipe
// whose reader has gone).
bool WriteOut(const std::string& text);
void WriteErr(const std::string& text);

// Sleeps; returns early when interrupted.
void Pause(unsigned ms);

// From here on Ctrl+C (and on POSIX SIGTERM, SIGQUIT and a hang-up) no
// longer end the program at once but are noted, so that it can let go of the
// port properly.
void CatchInterrupts();

// 0 until an interrupt came; then the status to exit with (128 + its signal).
int Interruption();

} // namespace send
