// The unit's queue on a real pseudo-terminal: the test plays the unit on the
// master side, on the same loop as the queue, and waits for events only (a
// generous guard stops a broken build from hanging).
#include "comcd/core/event_loop.h"
#include "comcd/core/unit_queue.h"
#include "serial/unit_port.h"
#include "tests/support/pty_pair.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace comcd {
namespace {

constexpr Milliseconds HangGuard{20000};

class QueueTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(pty.ok());
        queue.OnAvailability([this](const Availability& now) { told.push_back(now); });
        guard = loop.After(HangGuard, [this] {
            timedOut = true;
            loop.Stop();
        });
    }
    void TearDown() override {
        loop.Cancel(guard);
        if (pty.master() >= 0) {
            loop.Unwatch(pty.master());
        }
    }

    // Runs the loop until `done` holds after a round of it.
    void RunUntil(const std::function<bool()>& done) {
        const TimerId check = loop.Every(Milliseconds{1}, [this, &done] {
            if (done()) {
                loop.Stop();
            }
        });
        ASSERT_TRUE(loop.Run());
        loop.Cancel(check);
        ASSERT_FALSE(timedOut);
    }

    // Plays the unit on the master side: each command byte read is answered
    // with `answer`'s writes, one write each.
    void PlayUnit(std::function<std::vector<std::vector<std::uint8_t>>(std::uint8_t)> answer) {
        loop.Watch(pty.master(), Readable, [this, answer = std::move(answer)](unsigned) {
            std::uint8_t command = 0;
            if (read(pty.master(), &command, 1) == 1) {
                for (const std::vector<std::uint8_t>& chunk : answer(command)) {
                    pty.WriteMaster(chunk);
                }
            }
        });
    }

    // Submits one command byte and runs the loop until it is done.
    JobResult Send(std::uint8_t command, Milliseconds replyWait) {
        bool done = false;
        JobResult result;
        queue.Submit(queue.NewRequester(), {command}, replyWait, [&](const JobResult& r) {
            result = r;
            done = true;
        });
        RunUntil([&] { return done; });
        return result;
    }

    serialtest::PtyPair pty;
    EventLoop loop;
    UnitQueue queue{loop,
                    [this](std::string* whyNot) {
                        const serial::Handle port =
                            serial::OpenUnitPort(pty.slaveName(), serial::RemoteControlUnit);
                        if (port == nullptr) {
                            *whyNot = "cannot open the pty";
                        }
                        return port;
                    },
                    "the pty"};
    std::vector<Availability> told;
    TimerId guard = 0;
    bool timedOut = false;
};

TEST_F(QueueTest, AnAnswerIsTheUnitsBytesUntilTheLineIsQuiet) {
    queue.Start();
    ASSERT_FALSE(told.empty());
    ASSERT_TRUE(told.back().available) << told.back().reason;
    // The unit answers a command byte with two bytes, in two writes.
    PlayUnit([](std::uint8_t command) {
        return std::vector<std::vector<std::uint8_t>>{{command},
                                                      {static_cast<std::uint8_t>(command + 1)}};
    });
    // The wait is far longer than the test may take: the quiet ends the answer.
    const JobResult result = Send(0x45, Milliseconds{60000});
    EXPECT_TRUE(result.sent) << result.reason;
    EXPECT_EQ(result.reply, (std::vector<std::uint8_t>{0x45, 0x46}));
}

TEST_F(QueueTest, WhatTheUnitSaysUnaskedIsNobodysAnswer) {
    queue.Start();
    ASSERT_TRUE(told.back().available) << told.back().reason;
    // Unasked bytes while nothing is on the line, then (a margin later for
    // the pty to deliver them) a command the unit answers with one byte: the
    // answer is that byte alone.
    ASSERT_TRUE(pty.WriteMaster({0x99, 0x98}));
    bool margin = false;
    loop.After(Milliseconds{200}, [&] { margin = true; });
    RunUntil([&] { return margin; });
    PlayUnit([](std::uint8_t) { return std::vector<std::vector<std::uint8_t>>{{0x21}}; });
    const JobResult result = Send(0x01, Milliseconds{60000});
    EXPECT_TRUE(result.sent) << result.reason;
    EXPECT_EQ(result.reply, (std::vector<std::uint8_t>{0x21}));
}

TEST_F(QueueTest, AFarEndThatGoesAwayIsSeenWithNoJobAsking) {
    queue.Start();
    ASSERT_TRUE(told.back().available) << told.back().reason;
    pty.CloseMaster();
    RunUntil([&] { return !told.back().available; });
    EXPECT_EQ(told.back().reason.rfind("lost the pty: ", 0), 0U) << told.back().reason;
    // Nothing is queued blindly while it is away.
    const JobResult result = Send(0x01, Milliseconds{0});
    EXPECT_FALSE(result.sent);
    EXPECT_EQ(result.reason, told.back().reason);
    queue.Stop();
}

} // namespace
} // namespace comcd
