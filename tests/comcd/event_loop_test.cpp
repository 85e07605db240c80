// The daemon's loop keeps the contract its header states, on real
// descriptors (socket pairs).
#include "comcd/core/event_loop.h"

#include <gtest/gtest.h>

#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace comcd {
namespace {

struct Pair {
    int fd[2] = {-1, -1};
    Pair() { EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fd), 0); }
    ~Pair() {
        close(fd[0]);
        close(fd[1]);
    }
};

TEST(EventLoop, TimersRunInOrderOnceOrUntilCancelled) {
    // Only orders that due times decide, however late a busy machine runs
    // the loop: timers due by the time it wakes run earliest due first.
    EventLoop loop;
    std::vector<std::string> ran; // the one-shot timers
    loop.After(Milliseconds{20}, [&] { ran.push_back("20"); });
    loop.After(Milliseconds{0}, [&] { ran.push_back("0"); });
    const TimerId cancelled = loop.After(Milliseconds{10}, [&] { ran.push_back("cancelled"); });
    loop.Cancel(cancelled);
    loop.Cancel(0); // ignored
    int ticks = 0;
    TimerId every = 0;
    every = loop.Every(Milliseconds{5}, [&] {
        if (++ticks == 3) {
            loop.Cancel(every);
            // Due after the next tick would have been: a cancel that failed
            // would tick again before this.
            loop.After(Milliseconds{30}, [&] {
                ran.push_back("30 after the third tick");
                loop.Stop();
            });
        }
    });
    // A loop that lost the periodic timer fails here rather than hangs.
    loop.After(Milliseconds{10000}, [&] { loop.Stop(); });
    EXPECT_TRUE(loop.Run());
    EXPECT_EQ(ran, (std::vector<std::string>{"0", "20", "30 after the third tick"}));
    EXPECT_EQ(ticks, 3);
}

TEST(EventLoop, DescriptorsReportWhatCameAndHandlersMayUnwatchOthers) {
    struct Case {
        const char* name;
        bool secondUnwatchedByFirst;
        int secondCalls;
    };
    const std::vector<Case> cases = {{"both ready, both called", false, 1},
                                     {"one unwatched by the other in the round", true, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EventLoop loop;
        Pair a;
        Pair b;
        ASSERT_EQ(write(a.fd[1], "x", 1), 1);
        ASSERT_EQ(write(b.fd[1], "y", 1), 1);
        int firstCalls = 0;
        int secondCalls = 0;
        // Whichever runs first unwatches the other, when the case says so.
        loop.Watch(a.fd[0], Readable, [&](unsigned events) {
            EXPECT_EQ(events, Readable);
            ++firstCalls;
            char byte = 0;
            EXPECT_EQ(read(a.fd[0], &byte, 1), 1);
            if (c.secondUnwatchedByFirst) {
                loop.Unwatch(b.fd[0]);
            }
            loop.Unwatch(a.fd[0]);
        });
        loop.Watch(b.fd[0], Readable, [&](unsigned) {
            ++secondCalls;
            char byte = 0;
            EXPECT_EQ(read(b.fd[0], &byte, 1), 1);
            loop.Unwatch(b.fd[0]);
        });
        loop.After(Milliseconds{50}, [&] { loop.Stop(); });
        EXPECT_TRUE(loop.Run());
        EXPECT_EQ(firstCalls, 1);
        // poll() reports in the order watched (by descriptor number), so the
        // first handler always runs first here.
        EXPECT_EQ(secondCalls, c.secondCalls);
    }
}

TEST(EventLoop, AHangUpIsReportedAndAPausedDescriptorIsNot) {
    EventLoop loop;
    Pair p;
    ASSERT_EQ(write(p.fd[1], "z", 1), 1);
    int paused = 0;
    loop.Watch(p.fd[0], Readable, [&](unsigned) { ++paused; });
    loop.Change(p.fd[0], 0);
    loop.After(Milliseconds{20}, [&] {
        close(p.fd[1]);
        p.fd[1] = -1;
        loop.Watch(p.fd[0], Writable, [&](unsigned events) {
            EXPECT_NE(events & HungUp, 0U);
            loop.Unwatch(p.fd[0]);
            loop.Stop();
        });
    });
    EXPECT_TRUE(loop.Run());
    EXPECT_EQ(paused, 0);
}

} // namespace
} // namespace comcd
