#include "comcd/lirc/commands.h"

#include "serial/command.h"
#include "text/ascii_case.h"

#include <cstdio>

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

// A macro's code in LIST: its place in the file, from 1, as 16 hex digits.
std::string MacroCode(std::size_t place) {
    char text[17];
    std::snprintf(text, sizeof text, "%016zx", place);
    return text;
}

// The macros' remote: LIST shows each macro with its place in the file as
// its code; SEND_ONCE runs one, SEND_STOP cancels.
Action Macros(const Request& request, const Remotes& remotes, const macro::Book& macros) {
    const std::vector<std::string>& args = request.args;
    const std::string& remote = remotes.MacrosName();
    const auto find = [&macros, &remote](const std::string& name, const macro::Macro*& found) {
        found = macros.Find(name);
        return found != nullptr ? std::string()
                                : "unknown macro: \"" + name + "\" in remote \"" + remote + "\"";
    };
    const macro::Macro* found = nullptr;
    if (request.verb == "LIST") {
        if (args.size() > 2) {
            return Fail("LIST takes at most a remote and a macro");
        }
        std::vector<std::string> lines;
        for (std::size_t i = 0; i < macros.All().size(); ++i) {
            const macro::Macro& m = macros.All()[i];
            if (args.size() == 1 || text::SameIgnoringAsciiCase(m.name, args[1])) {
                lines.push_back(MacroCode(i + 1) + ' ' + m.name);
            }
        }
        if (args.size() == 2 && lines.empty()) {
            return Fail(find(args[1], found));
        }
        return Succeed(lines, true);
    }
    if (request.verb == "SEND_START") {
        return Fail("a macro is run with SEND_ONCE");
    }
    Action action;
    if (request.verb == "SEND_STOP") {
        if (args.size() > 2) {
            return Fail("SEND_STOP takes a remote and at most one macro");
        }
        if (args.size() == 2) {
            if (std::string error = find(args[1], found); !error.empty()) {
                return Fail(error);
            }
            action.what = found->name;
        }
        action.kind = Action::StopMacro;
        return action;
    }
    if (args.size() != 2) {
        return Fail("SEND_ONCE takes the remote " + remote + " and one macro");
    }
    if (std::string error = find(args[1], found); !error.empty()) {
        return Fail(error);
    }
    if (!found->error.empty()) {
        return Fail("macro " + found->name + " is refused: " + found->error);
    }
    action.kind = Action::RunMacro;
    action.what = found->name;
    return action;
}

} // namespace

Action Interpret(const Request& request, const Remotes& remotes, const macro::Book& macros,
                 const std::string& version) {
    const std::string& verb = request.verb;
    if (verb.empty()) {
        Action action;
        action.kind = Action::Ignore;
        return action;
    }
    if (verb == "VERSION") {
        return request.args.empty() ? Succeed({version}, true) : Fail("VERSION takes no arguments");
    }
    const bool toMacros = !request.args.empty() && remotes.IsMacros(request.args.front());
    if (toMacros &&
        (verb == "LIST" || verb == "SEND_ONCE" || verb == "SEND_START" || verb == "SEND_STOP")) {
        return Macros(request, remotes, macros);
    }
    if (verb == "LIST") {
        Action action = List(request, remotes);
        // The macros' remote is there when the caption file has macros.
        if (request.args.empty() && !macros.All().empty()) {
            action.data.push_back(remotes.MacrosName());
        }
        return action;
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
