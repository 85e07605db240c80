#include "comcd/web/session.h"

#include "comcd/core/log.h"
#include "comcd/web/routes.h"

#include <utility>

namespace comcd::web {

std::string PeerAddress(const std::string& peer) {
    const std::size_t open = peer.rfind('(');
    const std::size_t colon = peer.rfind(':');
    if (open == std::string::npos || colon == std::string::npos || colon < open) {
        return peer;
    }
    std::string host = peer.substr(open + 1, colon - open - 1);
    if (host.size() > 2 && host.front() == '[' && host.back() == ']') {
        host = host.substr(1, host.size() - 2);
    }
    return host;
}

Session::Session(Service& service, std::string peer, std::function<void()> wake)
    : service_(service), peer_(std::move(peer)), address_(PeerAddress(peer_)),
      wake_(std::move(wake)), requester_(service.queue.NewRequester()) {
    if (++service_.connections > MaxConnections) {
        Send(ErrorResponse(503, "more than " + std::to_string(MaxConnections) + " connections"),
             false, false);
        endReason_ = "refused: too many connections";
        // Said and closed at once, whether the client sends anything or not
        // (from the loop: the transport is still taking the connection in).
        idle_ = service_.loop.After(Milliseconds{0}, [this] {
            idle_ = 0;
            wake_();
        });
        return;
    }
    ArmIdle();
}

Session::~Session() {
    *alive_ = false;
    --service_.connections;
    service_.loop.Cancel(idle_);
    service_.hub.Remove(this);
    service_.queue.Forget(requester_);
}

bool Session::WantsInput() const {
    // A stream reads (and drops) what comes, to see its client go.
    return !finished_ && !busy_ && output_.size() < MaxStreamBacklog &&
           reader_.Waiting() <= MaxHeaderBytes + MaxBodyBytes;
}

void Session::Received(std::string_view bytes) {
    if (finished_ || streaming_) {
        return;
    }
    reader_.Add(bytes);
    Serve();
}

std::string Session::Summary() const {
    if (streaming_) {
        return "an event stream";
    }
    return std::to_string(requests_) + " request" + (requests_ == 1 ? "" : "s");
}

void Session::Push(const std::string& event) {
    if (finished_) {
        return;
    }
    if (output_.size() + event.size() > MaxStreamBacklog) {
        End("left " + std::to_string(output_.size()) + " bytes of events unread");
        output_.clear();
    } else {
        output_ += event;
    }
    wake_();
}

void Session::End(std::string why) {
    finished_ = true;
    endReason_ = std::move(why);
    service_.hub.Remove(this);
}

void Session::ArmIdle() {
    service_.loop.Cancel(idle_);
    idle_ = service_.loop.After(IdleTimeout, [this] {
        idle_ = 0;
        if (!busy_ && !streaming_ && !finished_) {
            End("idle for " + std::to_string(IdleTimeout.count() / 1000) + " s");
            wake_();
        }
    });
}

void Session::Send(const Response& response, bool keepAlive, bool head) {
    output_ += ResponseBytes(response, keepAlive, head);
    if (!keepAlive) {
        finished_ = true;
    }
}

void Session::Serve() {
    while (!busy_ && !streaming_ && !finished_) {
        Request request;
        if (!reader_.Next(request)) {
            if (reader_.FailedStatus() != 0) {
                Send(ErrorResponse(reader_.FailedStatus(), reader_.FailedReason()), false, false);
                endReason_ = "sent " + reader_.FailedReason();
            }
            break;
        }
        ++requests_;
        Handle(request);
    }
    wake_();
}

void Session::Handle(const Request& request) {
    Route route = Decide(request, service_, address_);
    const bool head = request.method == "HEAD";
    switch (route.kind) {
    case Route::Respond:
        Send(route.response, request.keepAlive, head);
        return;
    case Route::Stream:
        streaming_ = true;
        service_.loop.Cancel(idle_);
        idle_ = 0;
        output_ += EventStreamHead();
        output_ += EventText("availability", AvailabilityJson(service_.queue.Current()));
        service_.hub.Add(this);
        return;
    case Route::Macro:
        RunMacro(route.macro, request.keepAlive);
        return;
    case Route::Press:
        break;
    }
    busy_ = true;
    if (service_.verbose) {
        Log(peer_ + ": " + route.mode + ' ' + service_.remotes.KeyName(route.key));
    }
    const bool keepAlive = request.keepAlive;
    service_.queue.Submit(
        requester_, route.bytes, route.replyWait,
        [this, alive = std::weak_ptr<bool>(alive_), route, keepAlive](const JobResult& result) {
            if (alive.expired()) {
                return;
            }
            busy_ = false;
            Send(PressResponse(route, result, service_.captions), keepAlive, false);
            ArmIdle();
            Serve();
        });
}

// Answered once the macro has run, failed or been cancelled; the connection
// takes its next request after that. A client that goes away leaves the run
// to finish, as every front end does.
void Session::RunMacro(const std::string& name, bool keepAlive) {
    if (service_.verbose) {
        Log(peer_ + ": macro " + name);
    }
    busy_ = true;
    std::string whyNot;
    const bool queued = service_.macros.Run(
        name,
        [this, alive = std::weak_ptr<bool>(alive_), name, keepAlive](const MacroOutcome& outcome) {
            if (alive.expired()) {
                return;
            }
            busy_ = false;
            Send(MacroResponse(name, outcome), keepAlive, false);
            ArmIdle();
            Serve();
        },
        whyNot);
    if (!queued) {
        busy_ = false;
        Send(MacroResponse(name, {false, whyNot}), keepAlive, false);
    }
}

} // namespace comcd::web
