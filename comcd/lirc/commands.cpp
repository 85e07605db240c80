#include "comcd/lirc/commands.h"

#include "serial/command.h"

#include <algorithm>
#include <optional>

namespace comcd::lirc {

namespace {

Action Fail(std::string reason) {
    Action action;
    action.data.push_back(std::move(reason));
    return action;
}

Action Succeed(std::vector<std::string> data, bool withData) {
    Action action;
    action.success = true;
    action.data = std::move(data);
    action.withData = withData;
    return action;
}

std::optional<unsigned> RepeatCount(const std::string& word) {
    if (word.empty() || word.size() > 4 ||
        !std::all_of(word.begin(), word.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    return static_cast<unsigned>(std::stoul(word));
}

struct Resolved {
    int mode = 0;
    std::vector<int> keys;
    std::string error;
};

Resolved Resolve(const Remotes& remotes, const std::vector<std::string>& words) {
    Resolved resolved;
    const std::optional<int> mode = remotes.Mode(words.front());
    if (!mode) {
        resolved.error = "unknown remote: \"" + words.front() + "\"";
        return resolved;
    }
    resolved.mode = *mode;
    for (std::size_t i = 1; i < words.size(); ++i) {
        const std::optional<int> key = remotes.Key(words[i]);
        if (!key) {
            resolved.error =
                "unknown key: \"" + words[i] + "\" in remote \"" + remotes.Name(*mode) + "\"";
            return resolved;
        }
        resolved.keys.push_back(*key);
    }
    return resolved;
}

std::string What(const Remotes& remotes, const Resolved& resolved) {
    std::string what = remotes.Name(resolved.mode);
    for (const int key : resolved.keys) {
        what += ' ' + remotes.KeyName(key);
    }
    return what;
}

Action List(const Request& request, const Remotes& remotes) {
    const std::vector<std::string>& args = request.args;
    if (args.empty()) {
        return Succeed(remotes.Names(), true);
    }
    if (args.size() > 2) {
        return Fail("LIST takes at most a remote and a key");
    }
    const Resolved resolved = Resolve(remotes, args);
    if (!resolved.error.empty()) {
        return Fail(resolved.error);
    }
    if (resolved.keys.empty()) {
        return Succeed(remotes.KeyLines(resolved.mode), true);
    }
    return Succeed(remotes.KeyLines(resolved.mode, resolved.keys.front()), true);
}

Action SendOnce(const Request& request, const Remotes& remotes) {
    std::vector<std::string> words = request.args;
    unsigned repeats = 0;
    // As lircd reads it, a number after the key is a repeat count; key
    // numbers after the first go by KEY<n> or their captions.
    if (words.size() >= 3) {
        if (const std::optional<unsigned> count = RepeatCount(words.back())) {
            if (*count > MaxRepeats) {
                return Fail("at most " + std::to_string(MaxRepeats) + " repeats");
            }
            repeats = *count;
            words.pop_back();
        }
    }
    if (words.size() < 2) {
        return Fail("SEND_ONCE takes a remote and at least one key");
    }
    const Resolved resolved = Resolve(remotes, words);
    if (!resolved.error.empty()) {
        return Fail(resolved.error);
    }
    Action action;
    action.kind = Action::Send;
    for (const int key : resolved.keys) {
        action.bytes.insert(action.bytes.end(), repeats + 1,
                            serial::CommandByte(resolved.mode, key));
    }
    action.what = What(remotes, resolved);
    if (repeats > 0) {
        action.what += " (" + std::to_string(repeats) + " repeats)";
    }
    return action;
}

Action Repeat(const Request& request, const Remotes& remotes, bool start) {
    if (!start && request.args.empty()) {
        Action action;
        action.kind = Action::StopRepeat;
        return action;
    }
    if (request.args.size() != 2) {
        return Fail(request.verb + " takes a remote and one key");
    }
    const Resolved resolved = Resolve(remotes, request.args);
    if (!resolved.error.empty()) {
        return Fail(resolved.error);
    }
    Action action;
    action.kind = start ? Action::StartRepeat : Action::StopRepeat;
    action.bytes.push_back(serial::CommandByte(resolved.mode, resolved.keys.front()));
    action.what = What(remotes, resolved);
    return action;
}

} // namespace

Action Interpret(const Request& request, const Remotes& remotes, const std::string& version) {
    const std::string& verb = request.verb;
    if (verb.empty()) {
        Action action;
        action.kind = Action::Ignore;
        return action;
    }
    if (verb == "VERSION") {
        return request.args.empty() ? Succeed({version}, true) : Fail("VERSION takes no arguments");
    }
    if (verb == "LIST") {
        return List(request, remotes);
    }
    if (verb == "SEND_ONCE") {
        return SendOnce(request, remotes);
    }
    if (verb == "SEND_START" || verb == "SEND_STOP") {
        return Repeat(request, remotes, verb == "SEND_START");
    }
    if (verb == "SET_TRANSMITTERS" || verb == "SIMULATE" || verb == "SET_INPUTLOG" ||
        verb == "DRV_OPTION") {
        return Fail(verb + " is not supported: the unit has one transmitter and no receiver");
    }
    return Fail("unknown command: \"" + request.echo.substr(0, request.echo.find(' ')) + "\"");
}

} // namespace comcd::lirc
