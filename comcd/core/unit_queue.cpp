#include "comcd/core/unit_queue.h"

#include "serial/failure_english.h"
#include "serial/unit_port.h"

#include <algorithm>
#include <deque>
#include <map>
#include <optional>
#include <utility>

namespace comcd {

namespace {

using Clock = std::chrono::steady_clock;

// While bytes are on their way, the port is looked at this often: the
// driver's output queue has a status query, no wait. A byte takes 1.04 ms on
// the wire at 9600 baud.
constexpr Milliseconds BusyTick{1};
// Without a descriptor to watch, the port is also looked at this often while
// an answer is awaited, and IdleTick otherwise, to notice a port that went
// away and to drop what the unit says unasked.
constexpr Milliseconds IdleTick{500};
// The next job is written once no more than this is left unsent of the jobs
// before it, so the line never idles between jobs and no job waits behind a
// long queue in the driver.
constexpr std::uint32_t AheadBytes = 8;

struct Job {
    RequesterId requester = 0;
    std::vector<std::uint8_t> bytes;
    Milliseconds replyWait{0};
    UnitQueue::Done done; // empty once the requester is forgotten
};

struct OnLine {
    Job job;
    std::size_t written = 0; // of job.bytes
    std::uint64_t end = 0;   // the line offset just after its last byte
    bool replying = false;   // its bytes are out; its answer is being collected
    Clock::time_point drainedAt;
    Clock::time_point lastByte;
    std::vector<std::uint8_t> reply;
};

struct Finished {
    UnitQueue::Done done;
    JobResult result;
};

} // namespace

struct UnitQueue::State {
    EventLoop& loop;
    PortOpener opener;
    std::string name;
    serial::Handle port = nullptr;
    Descriptor watched = -1;   // the port's, while the loop watches it
    std::uint64_t drained = 0; // of writtenTotal, as last seen
    serial::Overlapped overlapped{};
    Availability current;
    std::vector<AvailabilityListener> listeners;

    std::map<RequesterId, std::deque<Job>> waiting;
    std::deque<RequesterId> turns; // requesters with jobs waiting, next first
    std::deque<OnLine> onLine;     // written in this order, oldest first
    std::uint64_t writtenTotal = 0;
    RequesterId nextRequester = 1;

    TimerId pumpTimer = 0;
    Clock::time_point pumpDue;
    TimerId reopenTimer = 0;
    std::deque<std::pair<RequesterId, Finished>> refused;
    TimerId refusedTimer = 0;

    State(EventLoop& l, PortOpener o, std::string n)
        : loop(l), opener(std::move(o)), name(std::move(n)) {}

    void PumpIn(Milliseconds delay) {
        const Clock::time_point due = Clock::now() + delay;
        if (pumpTimer != 0) {
            if (pumpDue <= due) {
                return;
            }
            loop.Cancel(pumpTimer);
        }
        pumpDue = due;
        pumpTimer = loop.After(delay, [this] {
            pumpTimer = 0;
            Pump();
        });
    }

    void Tell(const Availability& now) {
        const bool changed = now.available != current.available || now.reason != current.reason;
        current = now;
        if (!changed) {
            return;
        }
        const std::vector<AvailabilityListener> copy = listeners;
        for (const AvailabilityListener& listener : copy) {
            listener(current);
        }
    }

    void TryOpen() {
        std::string whyNot;
        const serial::Handle opened = opener(&whyNot);
        if (opened == nullptr) {
            Tell({false, whyNot.empty() ? "cannot open " + name : whyNot});
            if (reopenTimer == 0) {
                reopenTimer = loop.Every(ReopenPeriod, [this] { TryOpen(); });
            }
            return;
        }
        port = opened;
        overlapped = {};
        writtenTotal = 0;
        drained = 0;
        watched = serial::WaitableHandle(port);
        if (watched >= 0) {
            loop.Watch(watched, Readable, [this](unsigned) { Pump(); });
        }
        loop.Cancel(reopenTimer);
        reopenTimer = 0;
        Tell({true, {}});
        PumpIn(Milliseconds{0});
    }

    // Fails every job, on the line and waiting, with `reason`.
    std::vector<Finished> FailAll(const std::string& reason) {
        std::vector<Finished> failed;
        for (OnLine& line : onLine) {
            failed.push_back({std::move(line.job.done), {false, {}, reason}});
        }
        onLine.clear();
        for (const RequesterId requester : turns) {
            for (Job& job : waiting[requester]) {
                failed.push_back({std::move(job.done), {false, {}, reason}});
            }
        }
        waiting.clear();
        turns.clear();
        return failed;
    }

    void Release() {
        if (watched >= 0) {
            loop.Unwatch(watched);
            watched = -1;
        }
        if (port != nullptr) {
            serial::Close(port);
            port = nullptr;
        }
    }

    void Lose(std::vector<Finished>& finished) {
        serial::PortLoss loss;
        (void)serial::DeviceGone(port, &loss);
        Release();
        const std::string reason = "lost " + name + ": " + serial::EnglishPortLoss(loss);
        for (Finished& f : FailAll(reason)) {
            finished.push_back(std::move(f));
        }
        Tell({false, reason});
        if (reopenTimer == 0) {
            reopenTimer = loop.Every(ReopenPeriod, [this] { TryOpen(); });
        }
    }

    // Takes what the unit sent: the answer of the job awaiting one, else
    // dropped (an answer to a job that did not wait is nobody's).
    bool TakeInput(serial::Status& status) {
        std::vector<std::uint8_t> arrived;
        if (!serial::ReadWaiting(port, overlapped, arrived, status)) {
            return false;
        }
        if (!arrived.empty() && !onLine.empty() && onLine.front().replying) {
            OnLine& front = onLine.front();
            const std::size_t room = MaxJobBytes - std::min(front.reply.size(), MaxJobBytes);
            front.reply.insert(front.reply.end(), arrived.begin(),
                               arrived.begin() +
                                   static_cast<std::ptrdiff_t>(std::min(arrived.size(), room)));
            front.lastByte = Clock::now();
        }
        return true;
    }

    // Moves finished jobs off the front of the line.
    void Complete(std::uint64_t drained, std::vector<Finished>& finished) {
        const Clock::time_point now = Clock::now();
        while (!onLine.empty()) {
            OnLine& front = onLine.front();
            if (front.written < front.job.bytes.size() || front.end > drained) {
                return;
            }
            if (front.job.replyWait.count() > 0) {
                if (!front.replying) {
                    front.replying = true;
                    front.drainedAt = now;
                    return;
                }
                const bool quiet =
                    !front.reply.empty() && now - front.lastByte >= serial::ReplyQuietTime;
                if (!quiet && now - front.drainedAt < front.job.replyWait) {
                    return;
                }
            }
            finished.push_back({std::move(front.job.done), {true, std::move(front.reply), {}}});
            onLine.pop_front();
        }
    }

    // True when the next job may go out now.
    bool RoomFor(const Job& next, std::uint32_t unsent) const {
        if (onLine.empty()) {
            return true;
        }
        const OnLine& last = onLine.back();
        // A job that waits for an answer has the line to itself.
        return next.replyWait.count() == 0 && last.job.replyWait.count() == 0 &&
               last.written == last.job.bytes.size() && unsent <= AheadBytes;
    }

    Job TakeNext() {
        const RequesterId requester = turns.front();
        turns.pop_front();
        std::deque<Job>& jobs = waiting[requester];
        Job job = std::move(jobs.front());
        jobs.pop_front();
        if (jobs.empty()) {
            waiting.erase(requester);
        } else {
            turns.push_back(requester);
        }
        return job;
    }

    bool WriteLast() {
        OnLine& last = onLine.back();
        const std::size_t left = last.job.bytes.size() - last.written;
        std::uint32_t written = 0;
        if (!serial::Write(port, last.job.bytes.data() + last.written,
                           static_cast<std::uint32_t>(left), written, overlapped)) {
            return false;
        }
        last.written += written;
        writtenTotal += written;
        return true;
    }

    // When the port must be looked at again without waiting for it to
    // speak; none when only the unit (or a new job) can change anything.
    std::optional<Milliseconds> NextLook() const {
        const bool unsent =
            !onLine.empty() && onLine.back().written < onLine.back().job.bytes.size();
        if (unsent || drained < writtenTotal) {
            return BusyTick;
        }
        if (watched < 0) {
            return onLine.empty() && turns.empty() ? IdleTick : BusyTick;
        }
        if (!onLine.empty() && onLine.front().replying) {
            const OnLine& front = onLine.front();
            Clock::time_point due = front.drainedAt + front.job.replyWait;
            if (!front.reply.empty()) {
                due = std::min(due, front.lastByte + serial::ReplyQuietTime);
            }
            return std::max(Milliseconds{0}, std::chrono::ceil<Milliseconds>(due - Clock::now()));
        }
        if (!onLine.empty() || !turns.empty()) {
            return BusyTick; // not expected: every job is either out, answered or waiting its turn
        }
        return std::nullopt;
    }

    void Pump() {
        std::vector<Finished> finished;
        if (port != nullptr) {
            PumpPort(finished);
        }
        if (port != nullptr) {
            if (const std::optional<Milliseconds> next = NextLook()) {
                PumpIn(*next);
            }
        }
        // Last: a callback may submit, forget or stop.
        for (Finished& f : finished) {
            if (f.done) {
                f.done(f.result);
            }
        }
    }

    void PumpPort(std::vector<Finished>& finished) {
        serial::Status status;
        if (!serial::ClearError(port, status) || !TakeInput(status)) {
            Lose(finished);
            return;
        }
        drained = writtenTotal - std::min<std::uint64_t>(status.cbOutQue, writtenTotal);
        Complete(drained, finished);
        if (!onLine.empty() && onLine.back().written < onLine.back().job.bytes.size()) {
            if (!WriteLast()) {
                Lose(finished);
                return;
            }
        }
        while (!turns.empty()) {
            if (!serial::ClearError(port, status)) {
                Lose(finished);
                return;
            }
            if (!RoomFor(waiting[turns.front()].front(), status.cbOutQue)) {
                break;
            }
            Job job = TakeNext();
            const std::uint64_t end = writtenTotal + job.bytes.size();
            onLine.push_back({std::move(job), 0, end, false, {}, {}, {}});
            if (!WriteLast()) {
                Lose(finished);
                return;
            }
            if (onLine.back().written < onLine.back().job.bytes.size()) {
                break; // the driver is full: the rest on a later tick
            }
        }
        if (serial::ClearError(port, status)) {
            drained = writtenTotal - std::min<std::uint64_t>(status.cbOutQue, writtenTotal);
            Complete(drained, finished);
        }
    }

    // A submission refused at once is answered from the loop, never from
    // inside Submit, and not at all once its requester is forgotten.
    void Later(RequesterId requester, Done done, JobResult result) {
        refused.push_back({requester, {std::move(done), std::move(result)}});
        if (refusedTimer == 0) {
            refusedTimer = loop.After(Milliseconds{0}, [this] {
                refusedTimer = 0;
                std::deque<std::pair<RequesterId, Finished>> now;
                now.swap(refused);
                for (auto& [requester, f] : now) {
                    f.done(f.result);
                }
            });
        }
    }
};

UnitQueue::UnitQueue(EventLoop& loop, PortOpener opener, std::string port)
    : state_(std::make_unique<State>(loop, std::move(opener), std::move(port))) {}

UnitQueue::~UnitQueue() {
    state_->loop.Cancel(state_->pumpTimer);
    state_->loop.Cancel(state_->reopenTimer);
    state_->loop.Cancel(state_->refusedTimer);
    state_->Release();
}

void UnitQueue::Start() {
    State& s = *state_;
    // Nothing yet, so that the outcome below is a change listeners hear of.
    s.current = {false, {}};
    s.TryOpen();
}

RequesterId UnitQueue::NewRequester() {
    return state_->nextRequester++;
}

void UnitQueue::Submit(RequesterId requester, std::vector<std::uint8_t> bytes,
                       Milliseconds replyWait, Done done) {
    State& s = *state_;
    if (s.port == nullptr) {
        s.Later(requester, std::move(done), {false, {}, s.current.reason});
        return;
    }
    if (bytes.empty() || bytes.size() > MaxJobBytes) {
        s.Later(requester, std::move(done),
                {false,
                 {},
                 bytes.empty() ? "nothing to send"
                               : "more than " + std::to_string(MaxJobBytes) + " bytes at once"});
        return;
    }
    if (Pending(requester) >= MaxJobsPerRequester) {
        s.Later(
            requester, std::move(done),
            {false, {}, "more than " + std::to_string(MaxJobsPerRequester) + " commands waiting"});
        return;
    }
    std::deque<Job>& jobs = s.waiting[requester];
    if (jobs.empty()) {
        s.turns.push_back(requester);
    }
    jobs.push_back({requester, std::move(bytes), replyWait, std::move(done)});
    s.PumpIn(Milliseconds{0});
}

void UnitQueue::Forget(RequesterId requester) {
    State& s = *state_;
    s.waiting.erase(requester);
    s.turns.erase(std::remove(s.turns.begin(), s.turns.end(), requester), s.turns.end());
    for (OnLine& line : s.onLine) {
        if (line.job.requester == requester) {
            line.job.done = nullptr;
        }
    }
    s.refused.erase(std::remove_if(s.refused.begin(), s.refused.end(),
                                   [requester](const auto& r) { return r.first == requester; }),
                    s.refused.end());
}

std::size_t UnitQueue::Pending(RequesterId requester) const {
    const State& s = *state_;
    const auto found = s.waiting.find(requester);
    std::size_t count = found != s.waiting.end() ? found->second.size() : 0;
    for (const OnLine& line : s.onLine) {
        count += line.job.requester == requester && line.job.done ? 1 : 0;
    }
    return count;
}

Availability UnitQueue::Current() const {
    return state_->current;
}

void UnitQueue::OnAvailability(AvailabilityListener listener) {
    state_->listeners.push_back(std::move(listener));
}

void UnitQueue::Stop() {
    State& s = *state_;
    s.loop.Cancel(s.pumpTimer);
    s.pumpTimer = 0;
    s.loop.Cancel(s.reopenTimer);
    s.reopenTimer = 0;
    s.Release();
    std::vector<Finished> failed = s.FailAll("the daemon is stopping");
    s.Tell({false, "the daemon is stopping"});
    for (Finished& f : failed) {
        if (f.done) {
            f.done(f.result);
        }
    }
}

} // namespace comcd
