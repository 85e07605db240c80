#include "bench/probe/clicks.h"

#include "bench/probe/clock.h"
#include "bench/probe/x_screen.h"
#include "keypad/keypad.h"

#include <cstdint>
#include <cstdio>
#include <poll.h>
#include <unistd.h>
#include <vector>

namespace probe {

namespace {

// Whatever the line holds now (nothing, normally).
void Drain(int fd) {
    std::uint8_t buffer[256];
    pollfd pfd{fd, POLLIN, 0};
    while (poll(&pfd, 1, 0) > 0 && (pfd.revents & POLLIN) != 0 &&
           read(fd, buffer, sizeof buffer) > 0) {
    }
}

} // namespace

int RunClicks(const ClickOptions& options) {
    XScreen screen;
    std::vector<double> latencies;
    int lost = 0;
    int wrong = 0;
    for (int i = 0; i < options.count; ++i) {
        // Seven keys on each time, so no two clicks in a row land on one key
        // (that would make a double click) and every key is used.
        const int key = (i * 7) % keypad::KEY_COUNT;
        const keypad::KeyPlace place = keypad::KeyPlacement(key);
        screen.MovePointer(options.windowX + place.Left + keypad::KeyWidth / 2,
                           options.windowY + place.Top + keypad::KeyHeight / 2);
        usleep(static_cast<useconds_t>(options.settleMs) * 1000);
        Drain(options.masterFd);

        const double sent = NowMs();
        screen.Click();
        pollfd pfd{options.masterFd, POLLIN, 0};
        const int ready = poll(&pfd, 1, options.timeoutMs);
        const double arrived = NowMs();
        std::uint8_t byte = 0;
        if (ready <= 0 || read(options.masterFd, &byte, 1) != 1) {
            ++lost;
            continue;
        }
        if (byte != static_cast<std::uint8_t>(options.base + key)) {
            ++wrong;
        }
        latencies.push_back((arrived - sent) * 1e3);
    }
    std::printf("{\"lost\": %d, \"wrong\": %d, \"latency_us\": [", lost, wrong);
    for (std::size_t i = 0; i < latencies.size(); ++i) {
        std::printf("%s%.1f", i == 0 ? "" : ", ", latencies[i]);
    }
    std::printf("]}\n");
    return lost == 0 && wrong == 0 ? 0 : 1;
}

} // namespace probe
