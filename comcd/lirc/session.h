// One lircd client connection, without its socket: bytes in, reply packets
// out. The transport (transport/stream_server.h) moves the bytes and closes
// the connection when Finished says so.
//
// Limits, so that no client can hold up another or grow the daemon:
//  - a line longer than MaxLineBytes gets ERROR and the connection closes;
//  - commands are taken one at a time: the next line is read once the
//    previous one's reply is queued, so a client's commands go to the unit
//    in order, and what it sends ahead waits in the socket, not here
//    (WantsInput says when to read);
//  - once MaxOutputBytes of replies wait unread, no more commands are taken
//    until the client reads: one that never reads costs that much and holds
//    up nobody else.
#pragma once

#include "comcd/core/event_loop.h"
#include "comcd/core/limited_log.h"
#include "comcd/core/macro_player.h"
#include "comcd/core/remotes.h"
#include "comcd/core/unit_queue.h"
#include "comcd/lirc/protocol.h"
#include "comcd/lirc/repeater.h"
#include "comcd/transport/session.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace comcd::lirc {

constexpr std::size_t MaxOutputBytes = std::size_t{64} * 1024;

// What every connection shares.
struct Service {
    EventLoop& loop;
    UnitQueue& queue;
    Repeater& repeater;
    MacroPlayer& macros;
    const Remotes& remotes;
    std::string version;
    Milliseconds replyWait{0}; // how long SEND_ONCE waits for the unit's answer
    bool verbose = false;      // log each key
    LimitedLog& failedSends;   // a client can fail sends as fast as it writes
};

class Session final : public comcd::Session {
public:
    // `peer` names the client in the log; `wake` is called when output is
    // waiting or the session wants to be closed, from the loop.
    Session(Service& service, std::string peer, std::function<void()> wake);
    ~Session() override; // drops the client's commands still waiting for the line
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    void Received(std::string_view bytes) override;
    bool WantsInput() const override;
    const std::string& Output() const override { return output_; }
    void Sent(std::size_t count) override;
    bool Finished() const override { return finished_; }
    // True while a command waits for the line.
    bool Busy() const override { return busy_; }
    const std::string& EndReason() const override { return endReason_; }
    std::string Summary() const override;

    const std::string& Peer() const { return peer_; }
    unsigned long Commands() const { return commands_; }

private:
    void TakeLines();
    void Answer(const std::string& echo, bool success, const std::vector<std::string>& data,
                bool withData);
    void Run(const Request& request);
    // The answer to `echo` once the unit has had its bytes: SUCCESS, with
    // the unit's reply as DATA when there is one, or ERROR with the reason.
    UnitQueue::Done AnswerWhenDone(const std::string& echo);
    void RunMacro(const std::string& echo, const std::string& name);

    Service& service_;
    std::string peer_;
    std::function<void()> wake_;
    RequesterId requester_;
    LineSplitter lines_;
    std::string output_;
    bool busy_ = false;
    bool finished_ = false;
    unsigned long commands_ = 0;
    std::string endReason_;
    // Outlives the session only in callbacks that check it.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace comcd::lirc
