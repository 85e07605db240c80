// The daemon's core: from the command line to a running loop. It reads the
// options and the caption file, makes the loop, the unit's queue and the
// front ends the options ask for, starts them, runs until a stopping
// signal, and stops them in order. The platform's entry calls it and
// nothing else.
#pragma once

#include <string>
#include <vector>

namespace comcd {

enum ExitStatus { ExitStopped = 0, ExitFailed = 1, ExitUsage = 2 };

// The whole program, for the arguments after the program's name.
int Main(const std::vector<std::string>& args);

} // namespace comcd
