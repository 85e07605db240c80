// What every connection of the web front end shares.
#pragma once

#include "comcd/core/event_loop.h"
#include "comcd/core/macro_player.h"
#include "comcd/core/remotes.h"
#include "comcd/core/unit_queue.h"
#include "comcd/web/auth.h"
#include "comcd/web/events.h"

#include <cstddef>
#include <string>

namespace comcd::web {

// Connections served at once; more are answered 503 and closed.
constexpr std::size_t MaxConnections = 512;
// A connection with no request under way is closed after this long (an
// event stream is not: it is waiting by design).
constexpr Milliseconds IdleTimeout{30000};
// How long a key press waits for the unit's answer unless asked otherwise,
// and the most a request may ask for.
constexpr Milliseconds DefaultReplyWait{1000};
constexpr unsigned MaxReplyWaitMs = 10000;

struct Service {
    EventLoop& loop;
    UnitQueue& queue;
    MacroPlayer& macros;
    const Remotes& remotes;
    KeyCaptions captions;
    keypad::LinuxKeyNames linuxNames; // from the caption file's [LINUX]; empty when none
    std::string unitName;             // the page's title
    std::string token;
    bool verbose = false;
    AttemptLimiter attempts;
    EventHub hub;
    std::size_t connections = 0;
};

} // namespace comcd::web
