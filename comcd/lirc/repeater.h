// SEND_START's repeat: one key's command byte at a steady rate until
// SEND_STOP, the time bound, or the port's loss. One repeat at a time, for
// the whole daemon as in lircd: a client may stop what another started
// (irsend starts and stops over two connections).
#pragma once

#include "comcd/core/event_loop.h"
#include "comcd/core/unit_queue.h"

#include <cstdint>
#include <optional>
#include <string>

namespace comcd {

// A byte every RepeatPeriod (about what a remote sends while a key is held),
// for at most MaxRepeatTime.
constexpr Milliseconds RepeatPeriod{110};
constexpr Milliseconds MaxRepeatTime{30000};

class Repeater {
public:
    Repeater(EventLoop& loop, UnitQueue& queue);
    ~Repeater();
    Repeater(const Repeater&) = delete;
    Repeater& operator=(const Repeater&) = delete;

    // Sends `byte` now and then every RepeatPeriod; `started` hears how the
    // first byte went (the repeat stops if it failed), always, even when the
    // repeat is stopped before that byte is out: the byte still goes, once.
    // Refused (false, with `whyNot`) while another repeat runs.
    bool Start(std::uint8_t byte, const std::string& what, UnitQueue::Done started,
               std::string& whyNot);
    // Stops the repeat of `byte` (any repeat when empty); false when that is
    // not repeating.
    bool Stop(std::optional<std::uint8_t> byte);

    bool Running() const { return running_; }

private:
    void Tick();
    void End(const std::string& why);

    EventLoop& loop_;
    UnitQueue& queue_;
    // First bytes, each answering its SEND_START, and the repeated bytes
    // after them: a stop drops only the latter.
    RequesterId starter_;
    RequesterId requester_;
    TimerId timer_ = 0;
    TimerId limit_ = 0;
    std::uint8_t byte_ = 0;
    std::string what_;
    bool running_ = false;
    bool inFlight_ = false; // a repeated byte waits for the line
    // Tells a late answer from an earlier repeat apart.
    std::uint64_t generation_ = 0;
};

} // namespace comcd
