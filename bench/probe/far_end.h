// The line's far end (a pty master), as the probe times bytes arriving there.
#pragma once

#include "bench/probe/clock.h"

#include <cstdint>
#include <poll.h>
#include <unistd.h>

namespace probe {

// Reads and drops whatever the line holds now (nothing, normally), so the
// next byte is the one being timed.
inline void Drain(int fd) {
    std::uint8_t buffer[256];
    pollfd pfd{fd, POLLIN, 0};
    while (poll(&pfd, 1, 0) > 0 && (pfd.revents & POLLIN) != 0 &&
           read(fd, buffer, sizeof buffer) > 0) {
    }
}

// Waits up to `timeoutMs` for the next byte; `arrivedMs` is when poll saw it
// readable. False when none came.
inline bool AwaitByte(int fd, int timeoutMs, std::uint8_t& byte, double& arrivedMs) {
    pollfd pfd{fd, POLLIN, 0};
    const int ready = poll(&pfd, 1, timeoutMs);
    arrivedMs = NowMs();
    return ready > 0 && read(fd, &byte, 1) == 1;
}

} // namespace probe
