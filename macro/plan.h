// What a run does, step by step: sends and the pauses between them.
#pragma once

#include <string>
#include <vector>

namespace macro {

// One thing a run does: send a key (send-code mode), or pause.
struct Step {
    enum class Kind { Send, Pause };
    Kind kind = Kind::Send;
    int key = 0;     // Send
    unsigned ms = 0; // Pause
};

// Appends `more` to `plan` the way a macro's steps follow each other: when
// neither brings a pause to where they meet, `gapMs` goes between their
// sends; pauses that meet add up.
void Join(std::vector<Step>& plan, const std::vector<Step>& more, unsigned gapMs);

// How many sends `plan` holds.
std::size_t SendCount(const std::vector<Step>& plan);

// "1 send", "4 sends, 2.5 s of pauses": what a plan comes to, for lists.
std::string PlanSummary(const std::vector<Step>& plan);

} // namespace macro
