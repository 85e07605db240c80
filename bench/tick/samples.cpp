#include "bench/tick/samples.h"

#include <algorithm>
#include <cstdio>
#include <numeric>

namespace bench {

namespace {

// Nearest-rank percentile of sorted samples.
double Percentile(const std::vector<double>& sorted, double p) {
    const auto rank =
        static_cast<std::size_t>(p / 100.0 * static_cast<double>(sorted.size()) + 0.999999);
    return sorted[std::min(sorted.size(), std::max<std::size_t>(rank, 1)) - 1];
}

} // namespace

std::string Summary(std::vector<double> samples) {
    if (samples.empty()) {
        return "null";
    }
    std::sort(samples.begin(), samples.end());
    const double mean =
        std::accumulate(samples.begin(), samples.end(), 0.0) / static_cast<double>(samples.size());
    char text[160];
    std::snprintf(text, sizeof text,
                  "{\"min\": %.2f, \"median\": %.2f, \"p99\": %.2f, \"max\": %.2f, \"mean\": %.2f}",
                  samples.front(), Percentile(samples, 50), Percentile(samples, 99), samples.back(),
                  mean);
    return text;
}

} // namespace bench
