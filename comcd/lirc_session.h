// One lircd client connection, without its socket: bytes in, reply packets
// out. The transport (posix/lirc_listener.cpp) moves the bytes and closes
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

#include "comcd/event_loop.h"
#include "comcd/limited_log.h"
#include "comcd/lirc_protocol.h"
#include "comcd/macro_player.h"
#include "comcd/remotes.h"
#include "comcd/repeater.h"
#include "comcd/unit_queue.h"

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

class Session {
public:
    // `peer` names the client in the log; `wake` is called when output is
    // waiting or the session wants to be closed, from the loop.
    Session(Service& service, std::string peer, std::function<void()> wake);
    ~Session(); // drops the client's commands still waiting for the line
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    void Received(std::string_view bytes);
    // True while it will take more bytes now.
    bool WantsInput() const;

    // Output waiting to be sent.
    const std::string& Output() const { return output_; }
    // The transport wrote the first `count` bytes of Output: once the replies
    // waiting are below the bound again, the lines held back are taken.
    void Sent(std::size_t count);
    // True when the connection should be closed once Output is empty.
    bool Finished() const { return finished_; }

    const std::string& Peer() const { return peer_; }
    unsigned long Commands() const { return commands_; }
    // True while a command waits for the line.
    bool Busy() const { return busy_; }
    // Why the session ended itself; empty when the peer ended it.
    const std::string& EndReason() const { return endReason_; }

private:
    void TakeLines();
    void Answer(const std::string& echo, bool success, const std::vector<std::string>& data,
                bool withData);
    void Run(const Request& request);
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
