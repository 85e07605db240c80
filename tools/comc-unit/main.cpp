// comc-unit: a remote-control unit simulated on a pseudo-terminal.
#include "comc_version.h"
#include "text/hex.h"
#include "tools/comc-unit/decode.h"
#include "tools/comc-unit/log.h"
#include "tools/comc-unit/options.h"
#include "tools/comc-unit/pty_line.h"
#include "tools/comc-unit/reply.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <deque>
#include <exception>
#include <poll.h>
#include <string>
#include <sys/signalfd.h>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct PendingReply {
    Clock::time_point due;
    std::vector<std::uint8_t> bytes;
};

std::string Describe(const unit::Options& o) {
    if (o.silent) {
        return "silent";
    }
    std::string text = o.replyByte ? "reply " + text::HexByte(*o.replyByte) : "echo";
    if (o.burst > 1) {
        text += ", burst of " + std::to_string(o.burst);
    }
    if (o.delayMs > 0) {
        text += ", after " + std::to_string(o.delayMs) + " ms";
    }
    if (o.gapMs > 0) {
        text += ", bytes " + std::to_string(o.gapMs) + " ms apart";
    }
    if (o.count > 0) {
        text += ", exit after " + std::to_string(o.count) + " bytes";
    }
    return text;
}

class Unit {
public:
    Unit(const unit::Options& options, int signalFd) : options_(options), signalFd_(signalFd) {}

    int Run() {
        std::printf("%s\n", line_.device().c_str());
        std::fflush(stdout);
        unit::Log("unit on " + line_.device() + ": " + Describe(options_));
        while (!Done()) {
            pollfd fds[2] = {{signalFd_, POLLIN, 0}, {line_.fd(), POLLIN, 0}};
            if (!outgoing_.empty()) {
                fds[1].events |= POLLOUT;
            }
            // After a hang-up the line is looked at again a little later
            // instead of spinning on it.
            const nfds_t count = hungUp_ ? 1 : 2;
            const int ready = poll(fds, count, Timeout());
            if (ready < 0 && errno != EINTR) {
                std::fprintf(stderr, "comc-unit: poll: %s\n", std::strerror(errno));
                return 1;
            }
            if (ready > 0 && (fds[0].revents & POLLIN) != 0) {
                signalfd_siginfo info{};
                (void)!read(signalFd_, &info, sizeof info);
                unit::Log(std::string("stopped by ") + strsignal(static_cast<int>(info.ssi_signo)));
                return 0;
            }
            hungUp_ = false;
            if (ready > 0 && (fds[1].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
                Receive();
            }
            // Once per close, and only the unit's own bytes: what the panel
            // sent before it closed, or sends after it reopened, is the
            // unit's to read, as on a real line.
            if (hungUp_ && sentSinceClose_) {
                sentSinceClose_ = false;
                line_.DiscardUnread();
                unit::Log("port closed: replies it left unread are dropped");
            }
            QueueDueReplies();
            Send();
        }
        unit::Log("got " + std::to_string(received_) + " bytes, done");
        return 0;
    }

private:
    bool Done() const {
        return options_.count != 0 && received_ >= options_.count && pending_.empty() &&
               outgoing_.empty();
    }

    int Timeout() const {
        if (hungUp_) {
            return 100;
        }
        if (pending_.empty()) {
            return -1;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                              pending_.front().due - Clock::now())
                              .count();
        return left < 0 ? 0 : static_cast<int>(left) + 1;
    }

    void Receive() {
        std::uint8_t buffer[4096];
        const ssize_t n = read(line_.fd(), buffer, sizeof buffer);
        if (n <= 0) {
            // Nobody holds the panel's end (EIO) or the line ended: look again later.
            if (n == 0 || errno == EIO) {
                hungUp_ = true;
            }
            return;
        }
        const std::string settings = line_.Settings();
        for (ssize_t i = 0; i < n; ++i) {
            const std::uint8_t byte = buffer[i];
            unit::Log("rx " + text::HexByte(byte) + "  " + unit::DescribeCommand(byte) + "  (" +
                      settings + ")");
            ++received_;
            Schedule(unit::ReplyFor(options_, byte));
            if (options_.count != 0 && received_ >= options_.count) {
                break; // what follows the counted bytes is not ours
            }
        }
    }

    void Schedule(std::vector<std::uint8_t> reply) {
        if (reply.empty()) {
            return;
        }
        Clock::time_point due = Clock::now() + std::chrono::milliseconds(options_.delayMs);
        if (options_.gapMs == 0) {
            pending_.push_back({due, std::move(reply)});
            return;
        }
        // A byte at a time; the line carries one answer at a time, so the
        // next starts no sooner than a gap after the one before.
        const std::chrono::milliseconds gap(options_.gapMs);
        if (!pending_.empty()) {
            due = std::max(due, pending_.back().due + gap);
        }
        for (const std::uint8_t byte : reply) {
            pending_.push_back({due, {byte}});
            due += gap;
        }
    }

    void QueueDueReplies() {
        const auto now = Clock::now();
        while (!pending_.empty() && pending_.front().due <= now) {
            const auto& bytes = pending_.front().bytes;
            // Nobody has the port open: what is sent now is gone, as on a line.
            const bool lost = !line_.PeerOpen();
            std::string text = lost ? "lost" : "tx";
            for (std::size_t i = 0; i < bytes.size() && i < 16; ++i) {
                text += " " + text::HexByte(bytes[i]);
            }
            if (bytes.size() > 16) {
                text += " ... (" + std::to_string(bytes.size()) + " bytes)";
            }
            if (lost) {
                unit::Log(text + "  (the port is closed)");
                pending_.pop_front();
                continue;
            }
            unit::Log(text);
            outgoing_.insert(outgoing_.end(), bytes.begin(), bytes.end());
            pending_.pop_front();
        }
    }

    void Send() {
        if (!line_.PeerOpen()) {
            outgoing_.clear();
            return;
        }
        while (!outgoing_.empty()) {
            const std::size_t chunk = outgoing_.size() < 4096 ? outgoing_.size() : 4096;
            const std::vector<std::uint8_t> bytes(outgoing_.begin(),
                                                  outgoing_.begin() + static_cast<long>(chunk));
            const ssize_t n = write(line_.fd(), bytes.data(), bytes.size());
            if (n <= 0) {
                return; // the line is full: wait until it takes more
            }
            sentSinceClose_ = true;
            outgoing_.erase(outgoing_.begin(), outgoing_.begin() + n);
        }
    }

    const unit::Options options_;
    const int signalFd_;
    unit::PtyLine line_;
    std::deque<PendingReply> pending_;
    std::deque<std::uint8_t> outgoing_;
    unsigned long received_ = 0;
    bool hungUp_ = false;
    bool sentSinceClose_ = false;
};

} // namespace

int main(int argc, char** argv) {
    const auto parsed = unit::ParseOptions(std::vector<std::string>(argv + 1, argv + argc));
    if (!parsed.error.empty()) {
        std::fprintf(stderr, "comc-unit: %s\nTry 'comc-unit --help' for more information.\n",
                     parsed.error.c_str());
        return 2;
    }
    if (parsed.options.help) {
        std::fputs(unit::UsageText().c_str(), stdout);
        return 0;
    }
    if (parsed.options.version) {
        std::puts("comc-unit " COMC_VERSION);
        return 0;
    }

    // Signals arrive as readable events, so a stop never cuts a log line in half.
    sigset_t stops;
    sigemptyset(&stops);
    sigaddset(&stops, SIGINT);
    sigaddset(&stops, SIGTERM);
    sigaddset(&stops, SIGHUP);
    sigprocmask(SIG_BLOCK, &stops, nullptr);
    const int signalFd = signalfd(-1, &stops, SFD_CLOEXEC);
    if (signalFd < 0) {
        std::fprintf(stderr, "comc-unit: signalfd: %s\n", std::strerror(errno));
        return 1;
    }
    // A reader of the log that goes away must not kill the unit mid-reply.
    std::signal(SIGPIPE, SIG_IGN);

    try {
        Unit unit(parsed.options, signalFd);
        return unit.Run();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "comc-unit: %s\n", e.what());
        return 1;
    }
}
