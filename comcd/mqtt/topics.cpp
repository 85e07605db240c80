#include "comcd/mqtt/topics.h"

#include "keypad/keypad.h"
#include "text/utf8.h"

#include <algorithm>
#include <cstdint>
#include <optional>

namespace mqtt {

using text::IsValidUtf8;

namespace {

constexpr const char* PressPayload = "PRESS";

// A key number as the topics write it: no sign, no leading zero.
int TopicKey(std::string_view text) {
    if (text.empty() || text.size() > 2 || (text.size() == 2 && text[0] == '0') ||
        !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return -1;
    }
    const int key = std::stoi(std::string(text));
    return key < keypad::KEY_COUNT ? key : -1;
}

bool HasControlCharacter(std::string_view text) {
    return std::any_of(text.begin(), text.end(), [](char c) {
        const auto byte = static_cast<std::uint8_t>(c);
        return byte < 0x20 || byte == 0x7F;
    });
}

std::string_view Trimmed(std::string_view text) {
    const std::size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

Incoming Refused(std::string why) {
    Incoming incoming;
    incoming.kind = Incoming::Kind::Refuse;
    incoming.why = std::move(why);
    return incoming;
}

Incoming Pressed(int mode, int key) {
    Incoming incoming;
    incoming.kind = Incoming::Kind::Press;
    incoming.mode = mode;
    incoming.key = key;
    return incoming;
}

Incoming ByName(int mode, std::string_view payload, const comcd::Remotes& remotes,
                const comcd::KeyCaptions& captions) {
    const std::string_view name = Trimmed(payload);
    if (name.empty()) {
        return Refused("no key named");
    }
    std::optional<int> key = remotes.Key(name);
    if (!key) {
        // A caption of several words, which no LIRC key name can be.
        const auto found = std::find(captions.begin(), captions.end(), name);
        if (found != captions.end()) {
            key = static_cast<int>(found - captions.begin());
        }
    }
    if (!key) {
        const bool digits =
            std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; });
        return Refused(digits ? "key " + Printable(name, 20) + " is out of range (0 to " +
                                    std::to_string(keypad::KEY_COUNT - 1) + ")"
                              : "no key is named \"" + Printable(name) + "\"");
    }
    return Pressed(mode, *key);
}

Incoming Macro(std::string name) {
    Incoming incoming;
    incoming.kind = Incoming::Kind::Macro;
    incoming.name = std::move(name);
    return incoming;
}

// "<hex>/press" back to the name; nothing when it is not one.
std::optional<std::string> MacroName(std::string_view rest) {
    const std::string_view end = "/press";
    if (rest.size() <= end.size() || rest.substr(rest.size() - end.size()) != end) {
        return std::nullopt;
    }
    const std::string_view id = rest.substr(0, rest.size() - end.size());
    if (id.size() % 2 != 0) {
        return std::nullopt;
    }
    std::string name;
    for (std::size_t i = 0; i < id.size(); i += 2) {
        int byte = 0;
        for (const char c : id.substr(i, 2)) {
            const int digit = c >= '0' && c <= '9'   ? c - '0'
                              : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                                     : -1;
            if (digit < 0) {
                return std::nullopt;
            }
            byte = byte * 16 + digit;
        }
        name += static_cast<char>(byte);
    }
    if (!IsValidUtf8(name) || HasControlCharacter(name)) {
        return std::nullopt;
    }
    return name;
}

} // namespace

Topics::Topics(const std::string& prefix, const std::string& discoveryPrefix)
    : prefix(prefix), availability(prefix + "/availability"), port(prefix + "/port"),
      result(prefix + "/result"), reply(prefix + "/reply"), daemon(prefix + "/daemon"),
      homeAssistantStatus(discoveryPrefix + "/status"), macro(prefix + "/macro") {}

std::string Topics::Press(int mode, int key) const {
    return prefix + (mode == comcd::LearnMode ? "/learn/" : "/key/") + std::to_string(key) +
           "/press";
}

std::string Topics::ByName(int mode) const {
    return prefix + (mode == comcd::LearnMode ? "/learn" : "/send");
}

std::string Topics::MacroPress(const std::string& name) const {
    return macro + "/" + MacroId(name) + "/press";
}

std::vector<std::string> Topics::Filters() const {
    return {prefix + "/key/+/press",
            prefix + "/learn/+/press",
            ByName(comcd::SendCodeMode),
            ByName(comcd::LearnMode),
            homeAssistantStatus,
            daemon,
            macro,
            macro + "/+/press"};
}

std::string MacroId(const std::string& name) {
    static const char hex[] = "0123456789abcdef";
    std::string id;
    for (const char c : name) {
        const auto byte = static_cast<std::uint8_t>(c);
        id += hex[byte >> 4];
        id += hex[byte & 0xF];
    }
    return id;
}

Incoming Classify(const Topics& topics, std::string_view topic, std::string_view payload,
                  bool retained, const comcd::Remotes& remotes,
                  const comcd::KeyCaptions& captions) {
    if (topic == topics.homeAssistantStatus) {
        Incoming incoming;
        incoming.kind = payload == "online" ? Incoming::Kind::Announce : Incoming::Kind::Ignore;
        return incoming;
    }
    if (topic == topics.daemon) {
        Incoming incoming;
        incoming.kind = Incoming::Kind::Daemon;
        return incoming;
    }
    int mode = comcd::SendCodeMode;
    int key = -1;
    bool byName = false;
    std::optional<std::string> macro;
    const std::string start = topics.prefix + "/";
    const std::string macroStart = topics.macro + "/";
    if (topic == topics.macro) {
        macro.emplace();
    } else if (topic.substr(0, macroStart.size()) == macroStart) {
        macro = MacroName(topic.substr(macroStart.size()));
        if (!macro) {
            return Refused("not a macro's topic");
        }
    } else if (topic == topics.ByName(comcd::SendCodeMode) ||
               topic == topics.ByName(comcd::LearnMode)) {
        mode = topic == topics.ByName(comcd::LearnMode) ? comcd::LearnMode : comcd::SendCodeMode;
        byName = true;
    } else if (topic.substr(0, start.size()) == start) {
        std::string_view rest = topic.substr(start.size());
        const std::string_view end = "/press";
        for (const auto& [name, topicMode] :
             {std::pair{"key/", comcd::SendCodeMode}, std::pair{"learn/", comcd::LearnMode}}) {
            const std::string_view head = name;
            if (rest.substr(0, head.size()) == head && rest.size() > head.size() + end.size() &&
                rest.substr(rest.size() - end.size()) == end) {
                mode = topicMode;
                key = TopicKey(rest.substr(head.size(), rest.size() - head.size() - end.size()));
                if (key < 0) {
                    return Refused("no key has that number (0 to " +
                                   std::to_string(keypad::KEY_COUNT - 1) + ")");
                }
            }
        }
        if (key < 0) {
            return Refused("not a topic of this unit");
        }
    } else {
        return Refused("not a topic of this unit");
    }
    if (retained) {
        if (payload.empty()) {
            Incoming clearing;
            clearing.kind = Incoming::Kind::Ignore;
            return clearing;
        }
        Incoming refused = Refused("a retained command is refused, and cleared from the broker; "
                                   "it would press the key at every reconnect");
        refused.clearRetained = true;
        return refused;
    }
    if (payload.size() > MaxCommandBytes) {
        return Refused("payload of " + std::to_string(payload.size()) + " bytes, at most " +
                       std::to_string(MaxCommandBytes) + " taken");
    }
    if (!IsValidUtf8(payload) || HasControlCharacter(Trimmed(payload))) {
        return Refused("payload is not text (" + std::to_string(payload.size()) + " bytes)");
    }
    if (macro && macro->empty()) {
        const std::string_view name = Trimmed(payload);
        if (name.empty()) {
            return Refused("no macro named");
        }
        return Macro(std::string(name));
    }
    if (byName) {
        return ByName(mode, payload, remotes, captions);
    }
    // Not an empty one either: that is what clearing a retained message sends
    // to every subscriber, and it must not press the key.
    if (payload != PressPayload) {
        return Refused("payload is not PRESS");
    }
    return macro ? Macro(*macro) : Pressed(mode, key);
}

std::string Printable(std::string_view text, std::size_t limit) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    while (!text.empty() && out.size() < limit) {
        const std::size_t length = text::PrintableLength(text);
        const auto byte = static_cast<std::uint8_t>(text.front());
        if (length == 0) {
            out += "\\x";
            out += hex[byte >> 4];
            out += hex[byte & 0xF];
            text.remove_prefix(1);
            continue;
        }
        out.append(text.substr(0, length));
        text.remove_prefix(length);
    }
    if (!text.empty()) {
        out += "...";
    }
    return out;
}

} // namespace mqtt
