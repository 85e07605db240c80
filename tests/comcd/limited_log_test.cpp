// The bounded log: a flood gives a burst of lines and a count, never a line
// per event; nothing is dropped without being counted.
#include "comcd/core/event_loop.h"
#include "comcd/core/limited_log.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace comcd {
namespace {

TEST(LimitedLog, AFloodIsABurstAndACount) {
    for (const std::size_t flood : {std::size_t{1}, LogBurst, LogBurst + 1, std::size_t{18134}}) {
        SCOPED_TRACE(flood);
        EventLoop loop;
        std::vector<std::string> lines;
        {
            LimitedLog log(loop, "failed sends",
                           [&lines](const std::string& line) { lines.push_back(line); });
            for (std::size_t n = 1; n <= flood; ++n) {
                log.Log("send " + std::to_string(n) + " failed");
            }
            EXPECT_EQ(lines.size(), std::min(flood, LogBurst));
        }
        // What was held back is told when the log goes (or its window ends).
        if (flood <= LogBurst) {
            EXPECT_EQ(lines.size(), flood);
        } else {
            ASSERT_EQ(lines.size(), LogBurst + 1);
            EXPECT_EQ(lines.back(), std::to_string(flood - LogBurst) +
                                        " more failed sends not logged one by one within 60 s; "
                                        "the last: send " +
                                        std::to_string(flood) + " failed");
        }
        EXPECT_EQ(lines.front(), "send 1 failed");
    }
}

} // namespace
} // namespace comcd
