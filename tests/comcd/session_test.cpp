// lircd sessions in process, on the daemon's loop and queue with a real
// pseudo-terminal as the unit's line: whatever several clients send, and in
// whatever order, each command gets exactly one reply.
#include "comcd/core/event_loop.h"
#include "comcd/core/macro_player.h"
#include "comcd/core/remotes.h"
#include "comcd/core/unit_queue.h"
#include "comcd/lirc/repeater.h"
#include "comcd/lirc/session.h"
#include "run_loop.h"
#include "tests/support/pty_pair.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace comcd::lirc {
namespace {

// Each SEND_ONCE holds the line this long: the unit never answers.
constexpr Milliseconds LineHeld{300};

KeyCaptions NumberCaptions() {
    KeyCaptions captions;
    for (int k = 0; k < keypad::KEY_COUNT; ++k) {
        captions[static_cast<std::size_t>(k)] = std::to_string(k);
    }
    return captions;
}

struct Reply {
    std::string echo;
    bool success = false;
};

// The reply packets in a transcript, in order.
std::vector<Reply> Replies(const std::string& transcript) {
    std::vector<Reply> replies;
    std::istringstream in(transcript);
    std::string line;
    while (std::getline(in, line)) {
        if (line != "BEGIN") {
            ADD_FAILURE() << "not a packet: " << transcript;
            break;
        }
        Reply reply;
        std::string status;
        std::getline(in, reply.echo);
        std::getline(in, status);
        reply.success = status == "SUCCESS";
        std::getline(in, line);
        if (line == "DATA") {
            std::getline(in, line);
            for (int n = std::stoi(line); n > 0; --n) {
                std::getline(in, line);
            }
            std::getline(in, line);
        }
        EXPECT_EQ(line, "END") << transcript;
        replies.push_back(reply);
    }
    return replies;
}

class Daemon {
public:
    Daemon()
        : queue_(
              loop_, [this](std::string*) { return serialtest::OpenForUnit(pty_.slaveName()); },
              "COM1"),
          repeater_(loop_, queue_), macros_(loop_, queue_, macro::Book()),
          remotes_({}, NumberCaptions()),
          failedSends_(loop_, "failed sends"), service_{loop_,    queue_,   repeater_,
                                                        macros_,  remotes_, "9.9",
                                                        LineHeld, false,    failedSends_} {
        queue_.Start();
    }

    bool ok() const { return pty_.ok() && queue_.Current().available; }

    // Feeds `lines` (one or more, each ending in a newline) to client `who`,
    // connecting it first when new.
    void Send(const std::string& who, const std::string& lines) {
        auto& session = sessions_[who];
        if (!session) {
            session = std::make_unique<Session>(service_, who, [] {});
        }
        session->Received(lines);
        for (std::size_t at = lines.find('\n'); at != std::string::npos;
             at = lines.find('\n', at + 1)) {
            ++asked_[who];
        }
        Collect();
    }

    void Leave(const std::string& who) {
        sessions_.erase(who);
        asked_.erase(who);
    }

    void Unplug() { pty_.CloseMaster(); }

    // Runs the loop until every client still connected has had as many
    // replies as it sent commands; false when the guard ran out first.
    bool AwaitAll() {
        return RunUntil([this] {
            for (const auto& [who, asked] : asked_) {
                if (Replies(transcripts_[who]).size() < asked) {
                    return false;
                }
            }
            return true;
        });
    }

    bool Await(const std::string& who) {
        return RunUntil([this, who] { return Replies(transcripts_[who]).size() >= asked_[who]; });
    }

    // Time for a second reply, were one coming, to show.
    void Settle() {
        bool settled = false;
        loop_.After(LineHeld * 3, [&settled] { settled = true; });
        RunUntil([&settled] { return settled; });
    }

    std::vector<std::string> Clients() const {
        std::vector<std::string> names;
        for (const auto& [who, session] : sessions_) {
            names.push_back(who);
        }
        return names;
    }

    std::vector<Reply> RepliesTo(const std::string& who) { return Replies(transcripts_[who]); }

    bool WantsInput(const std::string& who) const { return sessions_.at(who)->WantsInput(); }

private:
    void Collect() {
        for (auto& [who, session] : sessions_) {
            transcripts_[who] += session->Output();
            session->Sent(session->Output().size());
        }
    }

    bool RunUntil(const std::function<bool()>& done) {
        return RunLoopUntil(loop_, done, [this] { Collect(); });
    }

    EventLoop loop_;
    serialtest::PtyPair pty_;
    UnitQueue queue_;
    Repeater repeater_;
    MacroPlayer macros_;
    Remotes remotes_;
    LimitedLog failedSends_;
    Service service_;
    std::map<std::string, std::unique_ptr<Session>> sessions_;
    std::map<std::string, std::string> transcripts_;
    std::map<std::string, std::size_t> asked_;
};

// A step: client `who` sends `line` (several, split by newlines) and expects
// `outcome`, one character per line: S (SUCCESS) or E (ERROR). A line "await"
// waits for `who`'s replies, "leave" hangs `who` up, "unplug" takes the line away.
struct Step {
    std::string who;
    std::string line;
    std::string outcome;
};

TEST(LircSession, EveryCommandGetsOneReplyWhateverTheRepeatsInterleaving) {
    struct Case {
        const char* name;
        std::vector<Step> steps;
    };
    const std::vector<Case> cases = {
        {"a stop before the start's byte is out, then a new start",
         {{"C1", "SEND_ONCE comc 1", "S"},
          {"A", "SEND_START comc 5", "S"},
          {"C2", "SEND_ONCE comc 2", "S"},
          {"B", "SEND_STOP", "S"},
          {"D", "SEND_START comc 6", "S"},
          {"A", "await", ""},
          {"E", "SEND_STOP", "S"}}},
        {"starts and stops, all while the line is busy",
         {{"C1", "SEND_ONCE comc 1", "S"},
          {"A", "SEND_START comc 5", "S"},
          {"B", "SEND_STOP", "S"},
          {"D", "SEND_START comc 6", "S"},
          {"E", "SEND_STOP", "S"},
          {"F", "SEND_START comc 7", "S"},
          {"G", "SEND_STOP", "S"}}},
        {"a second start while one runs is refused",
         {{"C1", "SEND_ONCE comc 1", "S"},
          {"A", "SEND_START comc 5", "S"},
          {"D", "SEND_START comc 6", "E"},
          {"B", "SEND_STOP", "S"},
          {"B", "SEND_STOP", "E"}}},
        {"a stop that names another key",
         {{"C1", "SEND_ONCE comc 1", "S"},
          {"A", "SEND_START comc 5", "S"},
          {"B", "SEND_STOP comc 6", "E"},
          {"B", "SEND_STOP comc 5", "S"},
          {"D", "SEND_START comc 5", "S"},
          {"D", "await", ""},
          {"E", "SEND_STOP comc 5", "S"}}},
        {"one client sends it all at once",
         {{"C1", "SEND_ONCE comc 1", "S"},
          {"A", "SEND_START comc 5\nSEND_STOP\nSEND_START comc 6\nSEND_STOP\nVERSION", "SSSSS"}}},
        {"the starter hangs up before its answer",
         {{"C1", "SEND_ONCE comc 1", "S"},
          {"A", "SEND_START comc 5", "S"},
          {"A", "leave", ""},
          {"B", "SEND_STOP", "S"},
          {"D", "SEND_START comc 6", "S"},
          {"E", "SEND_STOP", "S"}}},
        {"the line is lost with starts waiting",
         {{"C1", "SEND_ONCE comc 1", "E"},
          {"A", "SEND_START comc 5", "E"},
          {"B", "SEND_STOP", "S"},
          {"D", "SEND_START comc 6", "E"},
          {"C2", "SEND_ONCE comc 2", "E"},
          {"", "unplug", ""}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Daemon daemon;
        ASSERT_TRUE(daemon.ok());
        std::map<std::string, std::vector<Reply>> expected;
        for (const Step& step : c.steps) {
            if (step.line == "await") {
                ASSERT_TRUE(daemon.Await(step.who)) << step.who << " never answered";
            } else if (step.line == "leave") {
                daemon.Leave(step.who);
                expected.erase(step.who);
            } else if (step.line == "unplug") {
                daemon.Unplug();
            } else {
                daemon.Send(step.who, step.line + "\n");
                std::istringstream lines(step.line);
                std::string line;
                for (const char outcome : step.outcome) {
                    std::getline(lines, line);
                    expected[step.who].push_back({line, outcome == 'S'});
                }
            }
        }
        ASSERT_TRUE(daemon.AwaitAll()) << "a command was never answered";
        // Every connection still answers.
        for (const std::string& who : daemon.Clients()) {
            daemon.Send(who, "VERSION\n");
            expected[who].push_back({"VERSION", true});
        }
        daemon.Send("Z", "SEND_STOP\n");
        ASSERT_TRUE(daemon.AwaitAll());
        daemon.Settle();
        for (const auto& [who, replies] : expected) {
            SCOPED_TRACE(who);
            const std::vector<Reply> got = daemon.RepliesTo(who);
            ASSERT_EQ(got.size(), replies.size());
            for (std::size_t i = 0; i < got.size(); ++i) {
                EXPECT_EQ(got[i].echo, replies[i].echo);
                EXPECT_EQ(got[i].success, replies[i].success) << replies[i].echo;
            }
        }
    }
}

// The longest line's CR LF can come apart: the CR alone is no overlong line,
// and the session reads on for its LF.
TEST(LircSession, ReadsOnForTheLfOfTheLongestLinesCrLf) {
    Daemon daemon;
    ASSERT_TRUE(daemon.ok());
    const std::string longest = "VERSION" + std::string(MaxLineBytes - 7, ' ');
    daemon.Send("a", longest + "\r");
    EXPECT_TRUE(daemon.WantsInput("a"));
    daemon.Send("a", "\n");
    ASSERT_TRUE(daemon.Await("a"));
    const std::vector<Reply> replies = daemon.RepliesTo("a");
    ASSERT_EQ(replies.size(), 1U);
    EXPECT_EQ(replies[0].echo, longest);
    EXPECT_TRUE(replies[0].success);
}

} // namespace
} // namespace comcd::lirc
