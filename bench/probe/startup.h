// Start-up of a program, timed from outside.
#pragma once

#include "bench/probe/x_screen.h"

#include <string>
#include <vector>

namespace probe {

struct StartupOptions {
    // The part of the window to watch, relative to its client area.
    Rect watch;
    // How long nothing may change (no CPU used, no pixel altered) to call
    // the program idle.
    int quietMs = 500;
    int timeoutMs = 30000;
    std::vector<std::string> command;
};

// Starts `command`, times it to mapped, painted and idle, prints one line of
// JSON, then keeps the program running until standard input ends and stops
// it. Returns the exit status for the probe.
int RunStartup(const StartupOptions& options);

} // namespace probe
