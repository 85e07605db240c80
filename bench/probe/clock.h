// The probe's one clock: monotonic, in milliseconds.
#pragma once

#include <time.h>

namespace probe {

inline double NowMs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

} // namespace probe
