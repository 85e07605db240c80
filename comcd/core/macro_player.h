// The caption file's macros, run on the unit's queue for every front end.
//
// The player is one requester on the queue: its sends go out one at a time,
// so another front end's key waits at most for the send on the line, and
// goes out during a macro's pauses, which hold nothing up. Runs go one after
// another, in the order asked for, whichever front end asked: a macro asked
// for twice runs twice. Between the last send of one run and the first of
// the next stands the gap.
//
// A run ends when its last step is done, when it is cancelled, or when the
// port is lost (with the reason); whoever asked hears how it ended, once.
#pragma once

#include "comcd/core/event_loop.h"
#include "comcd/core/unit_queue.h"
#include "macro/book.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace comcd {

// The most runs waiting at once; more are refused.
constexpr std::size_t MaxWaitingRuns = 64;

// The reason of a run ended by Cancel.
constexpr const char* CancelledReason = "cancelled";

struct MacroOutcome {
    bool done = false;  // every step was carried out
    std::string reason; // why not: "cancelled", the port's loss, ...
};

class MacroPlayer {
public:
    using Finished = std::function<void(const MacroOutcome&)>;

    // The book's gap stands between runs.
    MacroPlayer(EventLoop& loop, UnitQueue& queue, macro::Book book);
    ~MacroPlayer();
    MacroPlayer(const MacroPlayer&) = delete;
    MacroPlayer& operator=(const MacroPlayer&) = delete;

    const macro::Book& Book() const { return book_; }

    // Queues a run of the macro `name`; `finished` hears how it ended, from
    // the loop. False, with `whyNot`, when there is no such macro, it is
    // refused, or too many runs wait; `finished` is then never called.
    bool Run(std::string_view name, Finished finished, std::string& whyNot);

    // Ends every run of `name`, running or waiting (every run when empty),
    // each told "cancelled"; false when there was none.
    bool Cancel(std::string_view name);

    // The macro running now, if any.
    std::optional<std::string> Running() const;

private:
    struct Queued {
        const macro::Macro* macro = nullptr;
        Finished finished;
    };

    void StartNext();
    void Step();
    void End(const MacroOutcome& outcome);
    void Lost(const std::string& reason);

    EventLoop& loop_;
    UnitQueue& queue_;
    macro::Book book_;
    RequesterId requester_;
    std::deque<Queued> runs_; // the front one runs once started_
    bool started_ = false;
    std::size_t step_ = 0;
    TimerId timer_ = 0;
    bool sending_ = false;
    // Tells a send's answer from a run that has ended since apart.
    std::uint64_t generation_ = 0;
    // When the last send of the previous run left, if it ended on a send.
    std::optional<std::chrono::steady_clock::time_point> lastSend_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace comcd
