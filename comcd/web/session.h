// One HTTP connection of the web front end, without its socket: requests in,
// responses out, one request at a time (what a client sends ahead waits in
// the socket). A key press holds the connection until the unit has had it,
// a macro until it has run;
// the event stream holds it for as long as the client stays.
#pragma once

#include "comcd/transport/session.h"
#include "comcd/web/events.h"
#include "comcd/web/http_request.h"
#include "comcd/web/response.h"
#include "comcd/web/service.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace comcd::web {

class Session final : public comcd::Session, public EventStream {
public:
    Session(Service& service, std::string peer, std::function<void()> wake);
    ~Session() override;
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    void Received(std::string_view bytes) override;
    bool WantsInput() const override;
    const std::string& Output() const override { return output_; }
    void Sent(std::size_t count) override { output_.erase(0, count); }
    bool Finished() const override { return finished_; }
    bool Busy() const override { return busy_; }
    const std::string& EndReason() const override { return endReason_; }
    std::string Summary() const override;

    void Push(const std::string& event) override;

private:
    void Serve();
    void Handle(const Request& request);
    void RunMacro(const std::string& name, bool keepAlive);
    void Send(const Response& response, bool keepAlive, bool head);
    void End(std::string why);
    void ArmIdle();

    Service& service_;
    std::string peer_;
    std::string address_;
    std::function<void()> wake_;
    RequesterId requester_;
    RequestReader reader_;
    std::string output_;
    bool busy_ = false;
    bool streaming_ = false;
    bool finished_ = false;
    unsigned long requests_ = 0;
    std::string endReason_;
    TimerId idle_ = 0;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// The host part of a transport's peer name, "web client 3 (192.0.2.1:5000)"
// giving "192.0.2.1": what wrong tokens are counted by.
std::string PeerAddress(const std::string& peer);

} // namespace comcd::web
