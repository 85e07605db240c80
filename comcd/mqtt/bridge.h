// The unit on MQTT: the keys as command topics, each key's result as an
// event, the unit's availability retained, and Home Assistant's discovery,
// so that its 34 keys show up as buttons without any set-up there.
//
// Presses go to the unit's queue like any other client's; the bridge is one
// requester, so a flood of presses waits behind its own limit, not anyone
// else's. Messages that are not commands (retained, too long, binary, no
// such key) are refused with a log line and never reach the line.
#pragma once

#include "comcd/event_loop.h"
#include "comcd/macro_player.h"
#include "comcd/mqtt/messages.h"
#include "comcd/mqtt/options.h"
#include "comcd/unit_queue.h"

#include <functional>
#include <memory>
#include <string>

namespace mqtt {

// How long a press waits for the unit's answer: the panel's tick.
constexpr comcd::Milliseconds ReplyWait{1000};

class Bridge {
public:
    using Log = std::function<void(const std::string& line)>;

    // `macros` runs the macros' buttons and topic; none while forgetting.
    Bridge(comcd::EventLoop& loop, comcd::UnitQueue& queue, comcd::MacroPlayer* macros,
           Settings settings, Unit unit, Log log);
    ~Bridge();
    Bridge(const Bridge&) = delete;
    Bridge& operator=(const Bridge&) = delete;

    // Starts connecting; empty, or why the settings cannot work. With
    // settings.forget, the bridge empties every retained message of the unit
    // instead, then calls `forgotten` (and never touches the queue).
    std::string Start(std::function<void()> forgotten = {});

    // Tells the broker the unit is offline and says goodbye (at the end).
    void Stop();

    struct State;

private:
    std::shared_ptr<State> state_;
};

} // namespace mqtt
