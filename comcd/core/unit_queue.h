// The unit's line, shared by every front end: jobs of command bytes go out
// one job at a time, whole, and each requester hears back once its bytes
// have left the port (and, when it asked, what the unit answered). Nothing
// here knows of sockets or protocols: a lircd connection, an MQTT message or
// a timer are all just requesters.
//
// Order and fairness: one requester's jobs go out in the order submitted;
// requesters with jobs waiting take turns, one job each, so a busy requester
// delays another by at most one of its jobs. A job's bytes are never
// interleaved with another's.
//
// The port: opened at Start and held. When it fails (unplugged, hung up,
// gone), every waiting job fails with the reason, later submissions fail at
// once (nothing is queued blindly), and the device is tried again every
// ReopenPeriod until it opens; each change is told to the availability
// listeners.
//
// Waking: the queue watches the port's descriptor on the loop, so what the
// unit sends and a hang-up wake it at once, and it sleeps while nothing
// happens. Only while bytes are on their way out does it look at the port on
// a short tick (the driver tells no wait when its output has drained), and
// only while the port is away does it tick to reopen it. A port layer
// without such a descriptor (Windows) is looked at on a tick instead.
#pragma once

#include "comcd/core/event_loop.h"
#include "serial/port.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace comcd {

// Who asked: a connection, a subscription, ... Ids come from NewRequester.
using RequesterId = std::uint64_t;

// While the port is away, it is tried again this often.
constexpr Milliseconds ReopenPeriod{1000};
// The most bytes one job may carry, and the most jobs one requester may have
// waiting; beyond them a submission fails at once.
constexpr std::size_t MaxJobBytes = 4096;
constexpr std::size_t MaxJobsPerRequester = 64;

struct JobResult {
    bool sent = false;               // every byte left the port
    std::vector<std::uint8_t> reply; // what the unit answered (when asked to wait)
    std::string reason;              // why not, when not sent: one line of English
};

struct Availability {
    bool available = false;
    std::string reason; // why not, when not available
};

// Opens the unit's device; null with `whyNot` set when it cannot. The
// daemon passes serial::OpenUnitPort; tests may pass their own.
using PortOpener = std::function<serial::Handle(std::string* whyNot)>;

class UnitQueue {
public:
    using Done = std::function<void(const JobResult&)>;
    using AvailabilityListener = std::function<void(const Availability&)>;

    // `port` names the port in reasons ("COM1 (/dev/ttyUSB0)").
    UnitQueue(EventLoop& loop, PortOpener opener, std::string port);
    ~UnitQueue(); // closes the port
    UnitQueue(const UnitQueue&) = delete;
    UnitQueue& operator=(const UnitQueue&) = delete;

    // Opens the port (or starts trying to); listeners hear the outcome.
    void Start();

    RequesterId NewRequester();

    // Queues `bytes` for `requester`. `done` is called exactly once, from the
    // loop (never from inside Submit), unless the requester is forgotten
    // first. `replyWait` 0: done once the bytes have left the port. Above 0:
    // the job keeps the line until the unit's answer is complete (quiet for
    // serial::ReplyQuietTime after a byte) or `replyWait` has passed since the bytes
    // left, and the answer comes with the result.
    void Submit(RequesterId requester, std::vector<std::uint8_t> bytes, Milliseconds replyWait,
                Done done);

    // Drops the requester's waiting jobs without calling them back (it went
    // away); a job already on the line finishes, silently.
    void Forget(RequesterId requester);

    // How many jobs of the requester are waiting or on the line.
    std::size_t Pending(RequesterId requester) const;

    Availability Current() const;
    // Called on every change, and once at Start.
    void OnAvailability(AvailabilityListener listener);

    // Lets go of the port (at the end, SIGTERM): waiting jobs fail.
    void Stop();

    struct State;

private:
    std::unique_ptr<State> state_;
};

} // namespace comcd
