#include "comcd/core/event_loop.h"

#include "comcd/core/wait_ready.h"

#include <map>
#include <set>
#include <utility>
#include <vector>

namespace comcd {

using Clock = std::chrono::steady_clock;

struct EventLoop::State {
    struct Watched {
        unsigned events = 0;
        std::uint64_t serial = 0; // tells a descriptor number reused in one round apart
        std::shared_ptr<DescriptorHandler> handler;
    };
    struct Timer {
        Clock::time_point due;
        Milliseconds period{0}; // 0: once
        std::shared_ptr<TimerHandler> handler;
    };

    std::map<Descriptor, Watched> watched;
    std::map<TimerId, Timer> timers;
    std::set<std::pair<Clock::time_point, TimerId>> schedule;
    std::uint64_t nextSerial = 1;
    TimerId nextTimer = 1;
    bool stopped = false;

    TimerId Add(Milliseconds delay, Milliseconds period, TimerHandler handler) {
        const TimerId id = nextTimer++;
        const Clock::time_point due = Clock::now() + delay;
        timers[id] = {due, period, std::make_shared<TimerHandler>(std::move(handler))};
        schedule.insert({due, id});
        return id;
    }

    int Timeout() const {
        if (schedule.empty()) {
            return -1;
        }
        const auto left = schedule.begin()->first - Clock::now();
        if (left <= Clock::duration::zero()) {
            return 0;
        }
        // Rounded up: waking early would only spin until the timer is due.
        return static_cast<int>(std::chrono::ceil<Milliseconds>(left).count());
    }

    void RunDescriptors(const std::vector<ReadyEntry>& entries,
                        const std::vector<std::uint64_t>& serials) {
        for (std::size_t i = 0; i < entries.size(); ++i) {
            if (entries[i].occurred == 0) {
                continue;
            }
            const auto found = watched.find(entries[i].fd);
            if (found == watched.end() || found->second.serial != serials[i]) {
                continue; // unwatched (or replaced) by an earlier handler this round
            }
            const unsigned events = entries[i].occurred & (found->second.events | HungUp | Failed);
            if (events == 0) {
                continue;
            }
            const std::shared_ptr<DescriptorHandler> handler = found->second.handler;
            (*handler)(events);
        }
    }

    void RunTimers() {
        const Clock::time_point now = Clock::now();
        std::vector<TimerId> due;
        for (auto it = schedule.begin(); it != schedule.end() && it->first <= now; ++it) {
            due.push_back(it->second);
        }
        for (const TimerId id : due) {
            const auto found = timers.find(id);
            if (found == timers.end()) {
                continue; // cancelled by an earlier handler this round
            }
            Timer& timer = found->second;
            schedule.erase({timer.due, id});
            const std::shared_ptr<TimerHandler> handler = timer.handler;
            if (timer.period.count() > 0) {
                do {
                    timer.due += timer.period;
                } while (timer.due <= now);
                schedule.insert({timer.due, id});
            } else {
                timers.erase(found);
            }
            (*handler)();
        }
    }
};

EventLoop::EventLoop() : state_(std::make_unique<State>()) {}

EventLoop::~EventLoop() = default;

void EventLoop::Watch(Descriptor fd, unsigned events, DescriptorHandler handler) {
    state_->watched[fd] = {events & (Readable | Writable), state_->nextSerial++,
                           std::make_shared<DescriptorHandler>(std::move(handler))};
}

void EventLoop::Change(Descriptor fd, unsigned events) {
    const auto found = state_->watched.find(fd);
    if (found != state_->watched.end()) {
        found->second.events = events & (Readable | Writable);
    }
}

void EventLoop::Unwatch(Descriptor fd) {
    state_->watched.erase(fd);
}

TimerId EventLoop::After(Milliseconds delay, TimerHandler handler) {
    return state_->Add(delay, Milliseconds{0}, std::move(handler));
}

TimerId EventLoop::Every(Milliseconds period, TimerHandler handler) {
    return state_->Add(period, period.count() > 0 ? period : Milliseconds{1}, std::move(handler));
}

void EventLoop::Cancel(TimerId timer) {
    const auto found = state_->timers.find(timer);
    if (found != state_->timers.end()) {
        state_->schedule.erase({found->second.due, timer});
        state_->timers.erase(found);
    }
}

bool EventLoop::Run() {
    State& s = *state_;
    s.stopped = false;
    std::vector<ReadyEntry> entries;
    std::vector<std::uint64_t> serials;
    while (!s.stopped) {
        entries.clear();
        serials.clear();
        for (const auto& [fd, watch] : s.watched) {
            if (watch.events != 0) {
                entries.push_back({fd, watch.events, 0});
                serials.push_back(watch.serial);
            }
        }
        if (!WaitReady(entries, s.Timeout())) {
            return false;
        }
        s.RunDescriptors(entries, serials);
        if (!s.stopped) {
            s.RunTimers();
        }
    }
    return true;
}

void EventLoop::Stop() {
    state_->stopped = true;
}

std::size_t EventLoop::WatchedCount() const {
    return state_->watched.size() + state_->timers.size();
}

} // namespace comcd
