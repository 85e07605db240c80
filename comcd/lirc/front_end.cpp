#include "comcd/lirc/front_end.h"

#include "comcd/core/limited_log.h"
#include "comcd/core/log.h"
#include "comcd/core/system.h"
#include "comcd/lirc/repeater.h"
#include "comcd/lirc/session.h"
#include "comcd/transport/listeners.h"
#include "comcd/transport/stream_server.h"

#include <optional>
#include <utility>

namespace comcd::lirc {

namespace {

class LircFrontEnd final : public FrontEnd {
public:
    LircFrontEnd(const Options& options, const UnitFacts& unit)
        : options_(options), remotes_(options.remotes, unit.captions, unit.linuxNames),
          version_(unit.version) {}

    ~LircFrontEnd() override {
        // Connections first, then the repeat they share, then the sockets.
        server_.reset();
        service_.reset();
        failedSends_.reset();
        repeater_.reset();
        if (unixFd_ >= 0) {
            CloseListener(unixFd_);
            RemoveUnix(unixFile_);
        }
        if (tcpFd_ >= 0) {
            CloseListener(tcpFd_);
        }
    }
    LircFrontEnd(const LircFrontEnd&) = delete;
    LircFrontEnd& operator=(const LircFrontEnd&) = delete;

    std::string Start(EventLoop& loop, UnitQueue& queue, MacroPlayer& macros) override {
        // Each client holds a descriptor; the rest is a margin for the port and listeners.
        const unsigned long limit = RaiseDescriptorLimit(MaxClients + 64);
        if (limit < MaxClients + 64) {
            Log("the system allows " + std::to_string(limit) +
                " open files; clients beyond that are refused");
        }
        if (std::string error = Listen(); !error.empty()) {
            return error;
        }
        repeater_.emplace(loop, queue);
        failedSends_.emplace(loop, "failed sends");
        service_.emplace(Service{loop, queue, *repeater_, macros, remotes_, version_,
                                 Milliseconds(options_.waitMs), options_.verbose, *failedSends_});
        hasMacros_ = !macros.Book().All().empty();
        server_.emplace(loop, [this](const std::string& peer, std::function<void()> wake) {
            return std::make_unique<Session>(*service_, peer, std::move(wake));
        });
        if (unixFd_ >= 0) {
            server_->Serve(unixFd_, "unix");
        }
        if (tcpFd_ >= 0) {
            server_->Serve(tcpFd_, "tcp");
        }
        return {};
    }

    std::string Serves() const override {
        if (where_.empty()) {
            return {};
        }
        // The macros' remote is listed where there are macros.
        return "LIRC remotes " + remotes_.Name(SendCodeMode) + (hasMacros_ ? ", " : " and ") +
               remotes_.Name(LearnMode) +
               (hasMacros_ ? " and " + remotes_.MacrosName() : std::string()) + " on " + where_;
    }

    void Stop() override {
        // Every connection closed, with a log line each.
        server_.reset();
    }

private:
    // Opens the sockets the options ask for; empty, or why one cannot be.
    std::string Listen() {
        std::string error;
        if (HasUnixSockets() && !options_.noSocket) {
            const std::string path = options_.socketPath.value_or(DefaultSocketPath());
            if (path.empty()) {
                return "no place for the socket: neither RUNTIME_DIRECTORY nor XDG_RUNTIME_DIR "
                       "is set; give --socket PATH";
            }
            unixFd_ = ListenUnix(path, options_.socketGroup.value_or(""), unixFile_, error);
            if (unixFd_ < 0) {
                return error;
            }
            where_ = path;
        }
        // Where there is no Unix socket, TCP is the way in, on lircd's port.
        if (options_.listen || !HasUnixSockets()) {
            const ListenAddress where = options_.listen.value_or(ListenAddress{});
            bool loopback = true;
            tcpFd_ = ListenTcp(where, loopback, error);
            if (tcpFd_ < 0) {
                return error;
            }
            const std::string address = where.address.find(':') != std::string::npos
                                            ? '[' + where.address + ']'
                                            : where.address;
            const std::string port = std::to_string(where.port);
            where_ += (where_.empty() ? "" : " and ") + address + ':' + port;
            if (!loopback) {
                Log("WARNING: listening on " + address + ':' + port +
                    ", which is not loopback: every host that reaches it can send keys "
                    "to the unit, without a password");
            }
        }
        return {};
    }

    const Options options_;
    const Remotes remotes_;
    const std::string version_;
    bool hasMacros_ = false;
    Descriptor unixFd_ = -1;
    SocketFile unixFile_;
    Descriptor tcpFd_ = -1;
    std::string where_;
    std::optional<Repeater> repeater_;
    std::optional<LimitedLog> failedSends_;
    std::optional<Service> service_;
    std::optional<StreamServer> server_;
};

} // namespace

std::unique_ptr<FrontEnd> MakeFrontEnd(const Options& options, const UnitFacts& unit,
                                       std::string& /*error*/) {
    return std::make_unique<LircFrontEnd>(options, unit);
}

} // namespace comcd::lirc
