// The front ends the daemon has: the one place that lists them
// (front_ends.cpp), one line each.
#pragma once

#include "comcd/core/front_end.h"
#include "comcd/core/options.h"

#include <memory>
#include <string>
#include <vector>

namespace comcd {

using FrontEndList = std::vector<std::unique_ptr<FrontEnd>>;

// Every front end the options ask for, in the order they start. Empty with
// `error` set when one is asked for wrongly.
FrontEndList MakeFrontEnds(const Options& options, const UnitFacts& unit, std::string& error);

// The errand the options ask for in place of serving, or null (`error` set
// when it is asked for wrongly).
std::unique_ptr<Errand> MakeErrand(const Options& options, const UnitFacts& unit,
                                   std::string& error);

} // namespace comcd
