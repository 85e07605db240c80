#include "bench/probe/clicks.h"

#include "bench/probe/clock.h"
#include "bench/probe/far_end.h"
#include "bench/probe/x_screen.h"
#include "keypad/keypad.h"

#include <cstdint>
#include <cstdio>
#include <unistd.h>
#include <vector>

namespace probe {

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
        std::uint8_t byte = 0;
        double arrived = 0;
        if (!AwaitByte(options.masterFd, options.timeoutMs, byte, arrived)) {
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
