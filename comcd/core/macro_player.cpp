#include "comcd/core/macro_player.h"

#include "serial/command.h"
#include "text/ascii_case.h"

#include <algorithm>
#include <iterator>
#include <utility>
#include <vector>

namespace comcd {

namespace {

using Clock = std::chrono::steady_clock;

} // namespace

MacroPlayer::MacroPlayer(EventLoop& loop, UnitQueue& queue, macro::Book book)
    : loop_(loop), queue_(queue), book_(std::move(book)), requester_(queue.NewRequester()) {
    // The queue keeps its listeners; this one outlives the player harmlessly.
    queue_.OnAvailability([this, alive = std::weak_ptr<bool>(alive_)](const Availability& now) {
        if (!alive.expired() && !now.available) {
            Lost(now.reason);
        }
    });
}

MacroPlayer::~MacroPlayer() {
    *alive_ = false;
    loop_.Cancel(timer_);
    queue_.Forget(requester_);
}

bool MacroPlayer::Run(std::string_view name, Finished finished, std::string& whyNot) {
    const macro::Macro* found = book_.Find(name);
    if (found == nullptr) {
        whyNot = "no macro is named \"" + std::string(name) + "\"";
        return false;
    }
    if (!found->error.empty()) {
        whyNot = "macro " + found->name + " is refused: " + found->error;
        return false;
    }
    if (runs_.size() >= MaxWaitingRuns) {
        whyNot = "more than " + std::to_string(MaxWaitingRuns) + " macros waiting";
        return false;
    }
    runs_.push_back({found, std::move(finished)});
    if (!started_ && timer_ == 0) {
        // From the loop: the caller hears nothing from inside Run.
        timer_ = loop_.After(Milliseconds{0}, [this] {
            timer_ = 0;
            StartNext();
        });
    }
    return true;
}

bool MacroPlayer::Cancel(std::string_view name) {
    const auto matches = [name](const Queued& run) {
        return name.empty() || text::SameIgnoringAsciiCase(run.macro->name, name);
    };
    if (std::none_of(runs_.begin(), runs_.end(), matches)) {
        return false;
    }
    std::vector<Finished> told;
    const bool front = started_ && matches(runs_.front());
    for (auto it = runs_.begin() + (front ? 1 : 0); it != runs_.end();) {
        if (matches(*it)) {
            told.push_back(std::move(it->finished));
            it = runs_.erase(it);
        } else {
            ++it;
        }
    }
    if (front) {
        End({false, CancelledReason});
    }
    for (const Finished& finished : told) {
        finished({false, CancelledReason});
    }
    return true;
}

std::optional<std::string> MacroPlayer::Running() const {
    if (!started_) {
        return std::nullopt;
    }
    return runs_.front().macro->name;
}

void MacroPlayer::StartNext() {
    if (started_ || runs_.empty()) {
        return;
    }
    started_ = true;
    step_ = 0;
    const std::vector<macro::Step>& plan = runs_.front().macro->plan;
    // Two runs meet like two steps: the gap between their sends.
    if (lastSend_ && !plan.empty() && plan.front().kind == macro::Step::Kind::Send) {
        const Clock::time_point due = *lastSend_ + Milliseconds(book_.GapMs());
        const Clock::time_point now = Clock::now();
        if (due > now) {
            timer_ = loop_.After(std::chrono::ceil<Milliseconds>(due - now), [this] {
                timer_ = 0;
                Step();
            });
            return;
        }
    }
    Step();
}

void MacroPlayer::Step() {
    const std::vector<macro::Step>& plan = runs_.front().macro->plan;
    if (step_ == plan.size()) {
        End({true, {}});
        return;
    }
    const macro::Step& step = plan[step_++];
    if (step.kind == macro::Step::Kind::Pause) {
        lastSend_.reset();
        timer_ = loop_.After(Milliseconds(step.ms), [this] {
            timer_ = 0;
            Step();
        });
        return;
    }
    sending_ = true;
    const std::uint64_t generation = generation_;
    queue_.Submit(requester_, {serial::CommandByte(serial::WorkMode::SendCode, step.key)},
                  Milliseconds{0}, [this, generation](const JobResult& result) {
                      if (generation != generation_) {
                          return; // the run ended meanwhile
                      }
                      sending_ = false;
                      if (!result.sent) {
                          End({false, result.reason});
                          return;
                      }
                      lastSend_ = Clock::now();
                      Step();
                  });
}

void MacroPlayer::End(const MacroOutcome& outcome) {
    if (!started_) {
        return;
    }
    ++generation_;
    loop_.Cancel(timer_);
    timer_ = 0;
    if (sending_) {
        // Its byte, if already on the line, finishes; one still waiting is dropped.
        queue_.Forget(requester_);
        sending_ = false;
    }
    const Finished finished = std::move(runs_.front().finished);
    runs_.pop_front();
    started_ = false;
    const std::weak_ptr<bool> alive = alive_;
    finished(outcome);
    if (!alive.expired() && !started_ && !runs_.empty() && timer_ == 0) {
        StartNext();
    }
}

void MacroPlayer::Lost(const std::string& reason) {
    // The waiting runs too: none could go out on a port that is not there.
    const auto first = runs_.begin() + (started_ ? 1 : 0);
    std::vector<Queued> waiting(std::make_move_iterator(first),
                                std::make_move_iterator(runs_.end()));
    runs_.erase(first, runs_.end());
    if (started_) {
        End({false, reason});
    }
    loop_.Cancel(timer_);
    timer_ = 0;
    for (const Queued& run : waiting) {
        run.finished({false, reason});
    }
}

} // namespace comcd
