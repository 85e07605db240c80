#include "comcd/lirc/session.h"

#include "comcd/core/log.h"
#include "comcd/lirc/commands.h"
#include "text/hex.h"

#include <utility>

namespace comcd::lirc {

namespace {

std::string HexBytes(const std::vector<std::uint8_t>& bytes) {
    std::string text;
    for (const std::uint8_t byte : bytes) {
        text += (text.empty() ? "" : " ") + text::HexByte(byte);
    }
    return text;
}

} // namespace

Session::Session(Service& service, std::string peer, std::function<void()> wake)
    : service_(service), peer_(std::move(peer)), wake_(std::move(wake)),
      requester_(service.queue.NewRequester()) {}

Session::~Session() {
    *alive_ = false;
    service_.queue.Forget(requester_);
}

bool Session::WantsInput() const {
    return !finished_ && !busy_ && output_.size() < MaxOutputBytes &&
           lines_.Waiting() <= LineSplitter::MaxPartialBytes;
}

void Session::Received(std::string_view bytes) {
    if (finished_) {
        return;
    }
    lines_.Add(bytes);
    TakeLines();
}

std::string Session::Summary() const {
    return std::to_string(commands_) + " command" + (commands_ == 1 ? "" : "s");
}

UnitQueue::Done Session::AnswerWhenDone(const std::string& echo) {
    return [this, alive = std::weak_ptr<bool>(alive_), echo](const JobResult& result) {
        if (alive.expired()) {
            return;
        }
        busy_ = false;
        if (!result.sent) {
            service_.failedSends.Log(peer_ + ": " + echo + ": " + result.reason);
            Answer(echo, false, {result.reason}, true);
        } else if (!result.reply.empty()) {
            Answer(echo, true, {HexBytes(result.reply)}, true);
        } else {
            Answer(echo, true, {}, false);
        }
        TakeLines();
        wake_();
    };
}

void Session::Sent(std::size_t count) {
    output_.erase(0, count);
    TakeLines();
}

void Session::Answer(const std::string& echo, bool success, const std::vector<std::string>& data,
                     bool withData) {
    output_ += Packet(echo, success, data, withData);
}

void Session::TakeLines() {
    std::string line;
    while (!busy_ && !finished_ && output_.size() < MaxOutputBytes) {
        if (!lines_.Next(line)) {
            if (lines_.Overlong()) {
                // The reply names the command by its first word: an empty
                // echo would read as no line at all to some clients.
                const std::string verb = ParseLine(lines_.Front(64)).verb;
                Answer(verb.empty() ? "?" : ParseLine(verb).echo, false,
                       {"line longer than " + std::to_string(MaxLineBytes) + " bytes"}, true);
                finished_ = true;
                endReason_ = "sent a line longer than " + std::to_string(MaxLineBytes) + " bytes";
            }
            break;
        }
        Run(ParseLine(line));
    }
    if (!output_.empty() || finished_) {
        wake_();
    }
}

void Session::Run(const Request& request) {
    const Action action =
        Interpret(request, service_.remotes, service_.macros.Book(), service_.version);
    if (action.kind == Action::Ignore) {
        return;
    }
    ++commands_;
    switch (action.kind) {
    case Action::Reply:
        Answer(request.echo, action.success, action.data, action.withData);
        return;
    case Action::Send: {
        busy_ = true;
        if (service_.verbose) {
            Log(peer_ + ": SEND_ONCE " + action.what + " (" + HexBytes(action.bytes) + ")");
        }
        service_.queue.Submit(requester_, action.bytes, service_.replyWait,
                              AnswerWhenDone(request.echo));
        return;
    }
    case Action::StartRepeat: {
        if (service_.verbose) {
            Log(peer_ + ": SEND_START " + action.what);
        }
        std::string whyNot;
        busy_ = true;
        // The repeat's first byte waits for no reply, so its answer is
        // SEND_ONCE's: SUCCESS without DATA, or ERROR.
        if (!service_.repeater.Start(action.bytes.front(), action.what,
                                     AnswerWhenDone(request.echo), whyNot)) {
            busy_ = false;
            Answer(request.echo, false, {whyNot}, true);
        }
        return;
    }
    case Action::StopRepeat: {
        if (service_.verbose) {
            Log(peer_ + ": SEND_STOP " + action.what);
        }
        std::optional<std::uint8_t> byte;
        if (!action.bytes.empty()) {
            byte = action.bytes.front();
        }
        if (service_.repeater.Stop(byte)) {
            Answer(request.echo, true, {}, false);
        } else {
            Answer(
                request.echo, false,
                {action.what.empty() ? "nothing is repeating" : action.what + " is not repeating"},
                true);
        }
        return;
    }
    case Action::RunMacro:
        RunMacro(request.echo, action.what);
        return;
    case Action::StopMacro:
        if (service_.verbose) {
            Log(peer_ + ": SEND_STOP " + service_.remotes.MacrosName() + ' ' + action.what);
        }
        if (service_.macros.Cancel(action.what)) {
            Answer(request.echo, true, {}, false);
        } else {
            Answer(request.echo, false,
                   {action.what.empty() ? "no macro is running" : action.what + " is not running"},
                   true);
        }
        return;
    case Action::Ignore:
        return;
    }
}

// Answers once the macro has run, or failed, or been cancelled; the next
// command waits till then, as after any SEND_ONCE.
void Session::RunMacro(const std::string& echo, const std::string& name) {
    if (service_.verbose) {
        Log(peer_ + ": SEND_ONCE " + service_.remotes.MacrosName() + ' ' + name);
    }
    busy_ = true;
    const std::weak_ptr<bool> alive = alive_;
    std::string whyNot;
    const bool queued = service_.macros.Run(
        name,
        [this, alive, echo, name, &failed = service_.failedSends,
         peer = peer_](const MacroOutcome& outcome) {
            if (!outcome.done) {
                failed.Log(peer + ": macro " + name + ": " + outcome.reason);
            }
            if (alive.expired()) {
                return;
            }
            busy_ = false;
            Answer(echo, outcome.done,
                   outcome.done ? std::vector<std::string>{}
                                : std::vector<std::string>{outcome.reason},
                   !outcome.done);
            TakeLines();
            wake_();
        },
        whyNot);
    if (!queued) {
        busy_ = false;
        Answer(echo, false, {whyNot}, true);
    }
}

} // namespace comcd::lirc
