// The daemon's one thread: a loop that waits on descriptors and timers and
// calls their handlers. Every front end (the lircd socket, an MQTT bridge,
// ...) and the unit's queue register here; nothing blocks inside a handler,
// so no client, connection or broker can hold up another.
//
// Contract:
//  - Handlers run on the loop's thread, one at a time, in no promised order
//    among descriptors ready at once.
//  - A handler may Watch, Change or Unwatch any descriptor (its own too) and
//    start or cancel any timer; a descriptor unwatched or a timer cancelled
//    during a round is not called later in that round.
//  - A descriptor is the caller's: the loop never closes it. Unwatch it
//    before closing it.
//  - Timers run on a monotonic clock, no earlier than asked; a periodic
//    timer keeps its period from when it was due, skipping rounds it missed.
//  - Events are level-triggered: a descriptor left readable is reported
//    again on the next round.
// The loop itself is portable; its one blocking call is the platform's
// (wait_ready.h: posix/wait_ready.cpp on poll(); WSAPoll would serve Winsock
// the same way).
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

namespace comcd {

// A socket or other pollable descriptor: an int on POSIX, a SOCKET on Windows.
using Descriptor = std::intptr_t;

// What a descriptor is watched for, and what is reported to its handler.
enum Event : unsigned {
    Readable = 1U << 0,
    Writable = 1U << 1,
    HungUp = 1U << 2, // reported whether asked for or not
    Failed = 1U << 3, // reported whether asked for or not
};

using Milliseconds = std::chrono::milliseconds;
using TimerId = std::uint64_t;

class EventLoop {
public:
    using DescriptorHandler = std::function<void(unsigned events)>;
    using TimerHandler = std::function<void()>;

    EventLoop();
    ~EventLoop();
    EventLoop(const EventLoop&) = delete;
    EventLoop& operator=(const EventLoop&) = delete;

    // Calls `handler` with the events that occurred whenever `fd` is ready
    // for any of `events` (Readable | Writable), or hung up or failed.
    // Watching a descriptor again replaces its events and handler.
    void Watch(Descriptor fd, unsigned events, DescriptorHandler handler);
    // Changes what a watched descriptor is watched for; 0 pauses it.
    void Change(Descriptor fd, unsigned events);
    void Unwatch(Descriptor fd);

    // Calls `handler` once, `delay` from now.
    TimerId After(Milliseconds delay, TimerHandler handler);
    // Calls `handler` every `period` from now on until cancelled.
    TimerId Every(Milliseconds period, TimerHandler handler);
    // Stops a timer; an id already run or cancelled (or 0) is ignored.
    void Cancel(TimerId timer);

    // Runs rounds until Stop is called (by a handler); false when the system
    // refused to wait, true after Stop.
    bool Run();
    void Stop();

    // The number of descriptors and timers registered, for the limits' log.
    std::size_t WatchedCount() const;

    struct State;

private:
    std::unique_ptr<State> state_;
};

} // namespace comcd
