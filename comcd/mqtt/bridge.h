// The unit on MQTT: the keys as command topics, each key's result as an
// event, the unit's availability retained, and Home Assistant's discovery,
// so that its 34 keys show up as buttons without any set-up there.
//
// The bridge knows the unit only through UnitAccess: a way to press a key and
// the unit's availability (the front end makes them of the daemon's queue, as
// one requester, so a flood of presses waits behind its own limit, not anyone
// else's). Messages that are not commands (retained, too long, binary, no
// such key) are refused with a log line and never reach the line.
#pragma once

#include "comcd/core/event_loop.h"
#include "comcd/core/macro_player.h"
#include "comcd/core/unit_queue.h"
#include "comcd/mqtt/messages.h"
#include "comcd/mqtt/options.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace mqtt {

// How long a press waits for the unit's answer: the panel's tick.
constexpr comcd::Milliseconds ReplyWait{1000};

// What the bridge needs of the unit.
struct UnitAccess {
    // Sends a key's command byte, waiting up to ReplyWait for the unit's
    // answer; `done` hears how it went.
    std::function<void(std::uint8_t command, comcd::UnitQueue::Done done)> press;
    std::function<comcd::Availability()> availability;
    // Runs the caption file's macro `name` (the macros' buttons and topic);
    // false, with `whyNot`, when it cannot.
    std::function<bool(const std::string& name, comcd::MacroPlayer::Finished finished,
                       std::string& whyNot)>
        runMacro;
};

class Bridge {
public:
    using Log = std::function<void(const std::string& line)>;

    // `unitAccess` may be empty with settings.forget, which needs no unit.
    Bridge(comcd::EventLoop& loop, Settings settings, Unit unit, Log log, UnitAccess unitAccess);
    ~Bridge();
    Bridge(const Bridge&) = delete;
    Bridge& operator=(const Bridge&) = delete;

    // Starts connecting; empty, or why the settings cannot work. With
    // settings.forget, the bridge empties every retained message of the unit
    // instead, then calls `forgotten`.
    std::string Start(std::function<void()> forgotten = {});

    // The unit's availability changed: the broker hears it when connected.
    void AvailabilityChanged();

    // Tells the broker the unit is offline and says goodbye (at the end).
    void Stop();

    struct State;

private:
    std::unique_ptr<State> state_;
};

} // namespace mqtt
