// Macros spelt out: nested macros and counts replaced by the sends they
// stand for, and the pauses between sends made explicit.
#pragma once

#include "macro/book.h"
#include "macro/steps.h"

#include <string>
#include <vector>

namespace macro {

struct Definition {
    std::string name;
    std::vector<Written> steps;
    std::string error; // set when its own line is at fault
};

struct Expansion {
    std::vector<Step> plan;
    std::string error; // why it cannot run: its own fault, or one of a macro it uses
};

// One expansion per definition, in the same order. `gapMs` is the gap of a
// macro that sets none.
std::vector<Expansion> Expand(const std::vector<Definition>& definitions, unsigned gapMs);

} // namespace macro
