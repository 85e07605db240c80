// comc-send from its arguments to its exit status, the same on every platform.
#pragma once

#include <string>
#include <vector>

namespace send {

enum ExitStatus {
    ExitSent = 0,     // every key went out (and was answered, when waiting)
    ExitNoReply = 1,  // a key got no reply within the wait, or the line did not take it
    ExitUsage = 2,    // bad command line: unknown option, unknown key, ...
    ExitPortFail = 3, // the port could not be opened
    // Standard output lost the report (a full disk, a pipe whose reader has
    // gone); every key was still sent. Comes before ExitNoReply, which the
    // lost report would have shown.
    ExitOutputLost = 4,
    ExitPortGone = 5, // the port's device went away during the run
};

// `args` are the arguments after the program's name, in UTF-8.
int RunSend(const std::vector<std::string>& args);

} // namespace send
