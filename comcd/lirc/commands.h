// What each lircd command asks for, decided without I/O: a reply at once, or
// bytes for the unit, or a repeat to start or stop. The connection carries
// the action out (session.h).
#pragma once

#include "comcd/core/remotes.h"
#include "comcd/lirc/protocol.h"
#include "macro/book.h"

#include <cstdint>
#include <string>
#include <vector>

namespace comcd::lirc {

// The most repeats SEND_ONCE takes, as lircd's default repeat_max.
constexpr unsigned MaxRepeats = 600;

struct Action {
    enum Kind {
        Reply,       // answer with `success` and `data`
        Send,        // send `bytes`, then answer
        StartRepeat, // repeat `bytes` (one byte) until stopped, then answer
        StopRepeat,  // stop the repeat of `bytes` (empty: whatever repeats), then answer
        RunMacro,    // run the macro `what`, then answer
        StopMacro,   // cancel the runs of the macro `what` (empty: every run), then answer
        Ignore,      // a blank line: no answer
    };
    Kind kind = Reply;
    bool success = false;
    std::vector<std::string> data; // Reply: the DATA lines; ERROR: the reason
    bool withData = false;         // send DATA even with no lines
    std::vector<std::uint8_t> bytes;
    std::string what; // "comc KEY_POWER": the keys in words, for the log
};

// `version` is what VERSION answers; `macros` are the macros' remote's keys.
Action Interpret(const Request& request, const Remotes& remotes, const macro::Book& macros,
                 const std::string& version);

} // namespace comcd::lirc
