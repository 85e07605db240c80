#include "comcd/web/front_end.h"

#include "comcd/core/limited_log.h"
#include "comcd/core/log.h"
#include "comcd/transport/listeners.h"
#include "comcd/transport/stream_server.h"
#include "comcd/web/qr_text.h"
#include "comcd/web/session.h"
#include "comcd/web/token_file.h"

#include <optional>
#include <utility>

namespace comcd::web {

namespace {

class WebFrontEnd final : public FrontEnd {
public:
    WebFrontEnd(const Options& options, const UnitFacts& unit, std::string tokenPath)
        : where_(*options.http), remotes_(options.remotes, unit.captions, unit.linuxNames),
          captions_(unit.captions), linuxNames_(unit.linuxNames), unitName_(unit.name),
          tokenPath_(std::move(tokenPath)), verbose_(options.verbose) {}

    ~WebFrontEnd() override {
        *alive_ = false;
        server_.reset();
        service_.reset();
        if (fd_ >= 0) {
            CloseListener(fd_);
        }
    }
    WebFrontEnd(const WebFrontEnd&) = delete;
    WebFrontEnd& operator=(const WebFrontEnd&) = delete;

    std::string Start(EventLoop& loop, UnitQueue& queue, MacroPlayer& macros) override {
        TokenFile token;
        std::string error;
        if (!LoadOrCreateToken(tokenPath_, token, error)) {
            return error;
        }
        if (!token.warning.empty()) {
            Log(token.warning);
        }
        bool loopback = true;
        fd_ = ListenTcp(where_, loopback, error);
        if (fd_ < 0) {
            return "--http: " + error;
        }
        const bool v6 = where_.address.find(':') != std::string::npos;
        const std::string bound =
            (v6 ? '[' + where_.address + ']' : where_.address) + ':' + std::to_string(where_.port);
        address_ = "http://" + bound + '/';
        if (where_.address == "0.0.0.0" || where_.address == "::") {
            const std::string host = ReachableHostAddress();
            address_ = "http://" + (host.empty() ? std::string("HOST") : host) + ':' +
                       std::to_string(where_.port) + '/';
        }
        if (!loopback) {
            Log("WARNING: the web page listens on " + bound +
                ", which is not loopback: every host that reaches it may try the token, "
                "which travels in the clear without TLS (docs/web.md)");
        }
        if (token.created) {
            // Once, when the token is made: later starts name only the file.
            const std::string login = address_ + "?token=" + token.token;
            Log("web: open " + login + " once in the browser to log it in (the token is kept in " +
                tokenPath_ + "); or scan it:");
            for (const std::string& line : QrLines(login)) {
                Log(line);
            }
        }
        wrongTokens_.emplace(loop, "lines of wrong tokens");
        service_.emplace(
            Service{loop,
                    queue,
                    macros,
                    remotes_,
                    captions_,
                    linuxNames_,
                    unitName_,
                    token.token,
                    verbose_,
                    AttemptLimiter([this](const std::string& line) { wrongTokens_->Log(line); }),
                    {},
                    0});
        server_.emplace(loop, [this](const std::string& peer, std::function<void()> wake) {
            return std::make_unique<Session>(*service_, peer, std::move(wake));
        });
        server_->Serve(fd_, "web");
        queue.OnJobDone([this, alive = std::weak_ptr<bool>(alive_)](const JobRecord& job) {
            if (!alive.expired() && service_ && service_->hub.Count() != 0) {
                service_->hub.Publish(EventText("key", KeyEventJson(job, captions_)));
            }
        });
        return {};
    }

    std::string Serves() const override {
        return "the web page on " + address_ + " (token in " + tokenPath_ + ")";
    }

    void AvailabilityChanged(const Availability& now) override {
        if (service_) {
            service_->hub.Publish(EventText("availability", AvailabilityJson(now)));
        }
    }

    void Stop() override { server_.reset(); }

private:
    const ListenAddress where_;
    const Remotes remotes_;
    const KeyCaptions captions_;
    const keypad::LinuxKeyNames linuxNames_;
    const std::string unitName_;
    const std::string tokenPath_;
    const bool verbose_;
    Descriptor fd_ = -1;
    std::string address_;
    // Outlives the service, whose attempts it tells of.
    std::optional<LimitedLog> wrongTokens_;
    std::optional<Service> service_;
    std::optional<StreamServer> server_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace

std::unique_ptr<FrontEnd> MakeFrontEnd(const Options& options, const UnitFacts& unit,
                                       std::string& error) {
    if (!options.http) {
        if (options.httpTokenFile) {
            error = "--http-token-file needs --http: the page to guard";
        }
        return nullptr;
    }
    std::string path = options.httpTokenFile.value_or(DefaultTokenPath());
    if (path.empty()) {
        error = "no place for the web page's token: give --http-token-file FILE";
        return nullptr;
    }
    return std::make_unique<WebFrontEnd>(options, unit, std::move(path));
}

} // namespace comcd::web
