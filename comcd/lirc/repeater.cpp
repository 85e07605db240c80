#include "comcd/lirc/repeater.h"

#include "comcd/core/log.h"

#include <utility>

namespace comcd {

Repeater::Repeater(EventLoop& loop, UnitQueue& queue)
    : loop_(loop), queue_(queue), starter_(queue.NewRequester()), requester_(queue.NewRequester()) {
}

Repeater::~Repeater() {
    loop_.Cancel(timer_);
    loop_.Cancel(limit_);
    queue_.Forget(starter_);
    queue_.Forget(requester_);
}

bool Repeater::Start(std::uint8_t byte, const std::string& what, UnitQueue::Done started,
                     std::string& whyNot) {
    if (running_) {
        whyNot = "already repeating " + what_ + "; SEND_STOP it first";
        return false;
    }
    running_ = true;
    byte_ = byte;
    what_ = what;
    const std::uint64_t generation = ++generation_;
    queue_.Submit(starter_, {byte}, Milliseconds{0},
                  [this, generation, started = std::move(started)](const JobResult& result) {
                      if (generation == generation_ && running_) {
                          if (result.sent) {
                              timer_ = loop_.Every(RepeatPeriod, [this] { Tick(); });
                              limit_ = loop_.After(MaxRepeatTime, [this] {
                                  limit_ = 0;
                                  End("stopped repeating " + what_ + " after " +
                                      std::to_string(MaxRepeatTime.count() / 1000) + " s");
                              });
                          } else {
                              running_ = false;
                          }
                      }
                      started(result);
                  });
    return true;
}

bool Repeater::Stop(std::optional<std::uint8_t> byte) {
    if (!running_ || (byte && *byte != byte_)) {
        return false;
    }
    End({});
    return true;
}

void Repeater::Tick() {
    // A byte still waiting for the line is not doubled: the rate stays
    // steady whatever else is queued.
    if (inFlight_) {
        return;
    }
    inFlight_ = true;
    const std::uint64_t generation = generation_;
    queue_.Submit(requester_, {byte_}, Milliseconds{0},
                  [this, generation](const JobResult& result) {
                      inFlight_ = false;
                      if (generation == generation_ && running_ && !result.sent) {
                          End("stopped repeating " + what_ + ": " + result.reason);
                      }
                  });
}

void Repeater::End(const std::string& why) {
    running_ = false;
    ++generation_;
    loop_.Cancel(timer_);
    timer_ = 0;
    loop_.Cancel(limit_);
    limit_ = 0;
    // A repeated byte waiting for the line is dropped; a first one still
    // answers its SEND_START, so it stays.
    queue_.Forget(requester_);
    inFlight_ = false;
    if (!why.empty()) {
        Log(why);
    }
}

} // namespace comcd
