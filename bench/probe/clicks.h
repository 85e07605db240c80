// Click to wire: synthetic clicks on the key buttons, timed until the command
// byte can be read at the far end of the line.
#pragma once

namespace probe {

struct ClickOptions {
    int masterFd = -1; // the line's far end (a pty master), inherited
    int windowX = 0;   // the window's client area on the screen
    int windowY = 0;
    int count = 200;
    int settleMs = 30;    // after the pointer reaches a key, before the click
    int base = 0x40;      // command byte of key 0 in the selected work mode
    int timeoutMs = 2000; // a byte later than this counts as lost
};

// Prints one line of JSON with every click's latency in microseconds.
int RunClicks(const ClickOptions& options);

} // namespace probe
