// A set of timings summed up as JSON.
#pragma once

#include <string>
#include <vector>

namespace bench {

// {"min": .., "median": .., "p99": .., "max": .., "mean": ..}
std::string Summary(std::vector<double> samples);

} // namespace bench
