// The unit's topics, and what a message that arrives on one of them asks for.
#pragma once

#include "comcd/core/remotes.h"

#include <string>
#include <string_view>
#include <vector>

namespace mqtt {

// A command's payload is a key's number or caption, which the caption file
// bounds at 2047 bytes; anything longer is not a command.
constexpr std::size_t MaxCommandBytes = 2048;

struct Topics {
    Topics(const std::string& prefix, const std::string& discoveryPrefix);

    std::string prefix;
    std::string availability; // "online" / "offline", retained; the broker's last will
    std::string port;         // the port's state as JSON, retained
    std::string result;       // one JSON event per key sent or refused
    std::string reply;        // the last byte the unit answered, two hex digits, retained
    // "<instance> <who>": the daemon that serves these topics, retained; another's
    // there shows that two daemons share them.
    std::string daemon;
    std::string homeAssistantStatus;

    // <prefix>/key/<n>/press in send-code mode, <prefix>/learn/<n>/press in learn mode.
    std::string Press(int mode, int key) const;
    // <prefix>/send or <prefix>/learn: the key named by the payload.
    std::string ByName(int mode) const;
    // <prefix>/macro/<the name's UTF-8 in hex>/press: a macro's button.
    std::string MacroPress(const std::string& name) const;
    // <prefix>/macro: the macro named by the payload.
    std::string macro;
    // What the bridge subscribes to.
    std::vector<std::string> Filters() const;
};

struct Incoming {
    enum class Kind {
        Press,    // send `key` in `mode`
        Macro,    // run the macro `name`
        Announce, // Home Assistant has started: publish the discovery again
        Daemon,   // a daemon's record on Topics::daemon (this one's or another's)
        Ignore,   // nothing to do, nothing wrong
        Refuse,   // not a command: `why` says what is wrong with it
    };
    Kind kind = Kind::Ignore;
    int mode = comcd::SendCodeMode;
    int key = 0;
    std::string name; // Macro
    std::string why;
    // A retained command: empty it on the broker, which would hand it out again.
    bool clearRetained = false;
};

// A macro's name as its topic and entity ids write it: its UTF-8 bytes in
// lower-case hex, which any name fits and no topic rule trips over.
std::string MacroId(const std::string& name);

// What a message on `topic` asks for. A press's payload is "PRESS", as Home
// Assistant sends it (not empty: clearing a retained message sends that);
// a by-name payload names a key as the LIRC remotes do (its number, KEY<n>,
// its caption) or is any key's whole caption, blanks around it ignored. Retained commands are
// refused, and cleared: one would press the key again at every reconnect. An empty retained one
// is such a clearing and is ignored. Anything over MaxCommandBytes, not UTF-8, or with control
// characters is refused.
Incoming Classify(const Topics& topics, std::string_view topic, std::string_view payload,
                  bool retained, const comcd::Remotes& remotes, const comcd::KeyCaptions& captions);

// `text` fit for a log line: control characters (C1 ones too) and invalid
// UTF-8 as \xNN a byte, at most `limit` bytes of it.
std::string Printable(std::string_view text, std::size_t limit = 120);

} // namespace mqtt
