// The daemon's loop run by a test until what it waits for has happened.
#pragma once

#include "comcd/core/event_loop.h"

#include <functional>

namespace comcd {

// Runs `loop` until `done` holds, asked every 2 ms after `each`; false when
// a guard of 20 s ran out first (a broken build must fail, not hang).
inline bool RunLoopUntil(EventLoop& loop, const std::function<bool()>& done,
                         const std::function<void()>& each = {}) {
    bool guardRanOut = false;
    const TimerId poll = loop.Every(Milliseconds{2}, [&loop, &done, &each] {
        if (each) {
            each();
        }
        if (done()) {
            loop.Stop();
        }
    });
    const TimerId guard = loop.After(Milliseconds{20000}, [&loop, &guardRanOut] {
        guardRanOut = true;
        loop.Stop();
    });
    loop.Run();
    loop.Cancel(poll);
    loop.Cancel(guard);
    return !guardRanOut;
}

} // namespace comcd
