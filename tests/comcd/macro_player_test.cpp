// The macro player on the daemon's loop and queue, with a real
// pseudo-terminal as the unit's line: runs in the order asked for, a cancel
// that reaches the waiting runs too, and a lost port that ends them all.
#include "comcd/core/event_loop.h"
#include "comcd/core/macro_player.h"
#include "comcd/core/unit_queue.h"
#include "keypad/byte_source.h"
#include "macro/section.h"
#include "run_loop.h"
#include "tests/support/pty_pair.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace comcd {
namespace {

macro::Book Macros() {
    keypad::MemorySource file("[MACRO]\n"
                              "pair=1, wait 200, 2\n"
                              "long=3, wait 60000, 4\n"
                              "loop=loop\n");
    return macro::Book("comc.ini", macro::ReadSection(file), {}, 50);
}

class MacroPlayerTest : public ::testing::Test {
protected:
    MacroPlayerTest()
        : queue_(
              loop_, [this](std::string*) { return serialtest::OpenForUnit(pty_.slaveName()); },
              "COM1"),
          player_(loop_, queue_, Macros()) {
        queue_.Start();
    }

    // Queues a run whose outcome goes to `outcomes` as "name: done" or
    // "name: why".
    void Run(const std::string& name) {
        std::string whyNot;
        ASSERT_TRUE(player_.Run(
            name,
            [this, name](const MacroOutcome& o) {
                outcomes_.push_back(name + ": " + (o.done ? "done" : o.reason));
            },
            whyNot))
            << whyNot;
    }

    bool RunUntil(const std::function<bool()>& done) {
        return RunLoopUntil(loop_, done, [this] { received_ += ToString(pty_.DrainMaster()); });
    }

    static std::string ToString(const std::vector<std::uint8_t>& bytes) {
        return std::string(bytes.begin(), bytes.end());
    }

    EventLoop loop_;
    serialtest::PtyPair pty_;
    UnitQueue queue_;
    MacroPlayer player_;
    std::vector<std::string> outcomes_;
    std::string received_; // the bytes at the unit's end, as characters ('A' is 0x41)
};

TEST_F(MacroPlayerTest, RunsGoOneAfterAnotherInTheOrderAskedFor) {
    ASSERT_TRUE(pty_.ok());
    Run("pair");
    Run("PAIR");
    ASSERT_TRUE(RunUntil([this] { return outcomes_.size() == 2; }));
    EXPECT_EQ(outcomes_, (std::vector<std::string>{"pair: done", "PAIR: done"}));
    EXPECT_EQ(received_, "ABAB");
}

TEST_F(MacroPlayerTest, ACancelEndsTheRunningRunAndTheWaitingOnesOfItsName) {
    ASSERT_TRUE(pty_.ok());
    Run("long");
    Run("pair");
    Run("long");
    ASSERT_TRUE(RunUntil([this] { return received_ == "C"; }));
    EXPECT_EQ(player_.Running(), std::optional<std::string>("long"));
    EXPECT_TRUE(player_.Cancel("LONG"));
    ASSERT_TRUE(RunUntil([this] { return outcomes_.size() == 3; }));
    // Both runs of its name are told at once; the other runs as asked.
    EXPECT_EQ(outcomes_,
              (std::vector<std::string>{"long: cancelled", "long: cancelled", "pair: done"}));
    EXPECT_EQ(received_, "CAB");
    EXPECT_FALSE(player_.Cancel(""));
}

TEST_F(MacroPlayerTest, ALostPortEndsTheRunningRunAndTheWaitingOnesWithTheReason) {
    ASSERT_TRUE(pty_.ok());
    Run("long");
    Run("pair");
    ASSERT_TRUE(RunUntil([this] { return received_ == "C"; }));
    pty_.CloseMaster();
    ASSERT_TRUE(RunUntil([this] { return outcomes_.size() == 2; }));
    for (const std::string& outcome : outcomes_) {
        EXPECT_NE(outcome.find(": lost COM1"), std::string::npos) << outcome;
    }
    EXPECT_EQ(player_.Running(), std::nullopt);
}

TEST_F(MacroPlayerTest, AnUnknownOrRefusedMacroIsRefusedAtOnce) {
    std::string whyNot;
    EXPECT_FALSE(player_.Run(
        "nothing", [](const MacroOutcome&) { FAIL(); }, whyNot));
    EXPECT_EQ(whyNot, "no macro is named \"nothing\"");
    EXPECT_FALSE(player_.Run(
        "loop", [](const MacroOutcome&) { FAIL(); }, whyNot));
    EXPECT_EQ(whyNot, "macro loop is refused: comc.ini:4: loop: a cycle: loop -> loop");
}

} // namespace
} // namespace comcd
