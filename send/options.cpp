#include "send/options.h"

#include "keypad/keypad.h"
#include "serial/work_mode.h"
#include "text/hex.h"
#include "text/long_option.h"

#include <algorithm>
#include <cstddef>

namespace send {

namespace {

// A whole decimal number of at most `max`; nothing else.
std::optional<unsigned> ParseWait(const std::string& text, unsigned max = MaxWaitMs) {
    if (text.empty() || text.size() > 7) {
        return std::nullopt;
    }
    unsigned value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        value = value * 10 + static_cast<unsigned>(c - '0');
    }
    if (value > max) {
        return std::nullopt;
    }
    return value;
}

} // namespace

ParseResult ParseOptions(const std::vector<std::string>& args) {
    ParseResult result;
    Options& options = result.options;
    bool optionsEnded = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
            options.items.push_back({Item::Kind::Key, arg});
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        text::LongOption option = text::SplitLongOption(arg);
        const std::string& name = option.name;
        const bool takesValue = name == "--port" || name == "--wait" || name == "--caption-file" ||
                                name == "--macro" || name == "--macro-gap";
        result.error = text::TakeOptionValue(args, i, option, takesValue);
        if (!result.error.empty()) {
            return result;
        }
        const std::optional<std::string>& value = option.value;
        if (name == "--port") {
            if (value->empty()) {
                result.error = "--port needs a port";
                return result;
            }
            options.port = *value;
        } else if (name == "--wait") {
            const std::optional<unsigned> wait = ParseWait(*value);
            if (!wait) {
                result.error = "--wait takes milliseconds from 0 to " + std::to_string(MaxWaitMs) +
                               ", not \"" + *value + "\"";
                return result;
            }
            options.waitMs = *wait;
        } else if (name == "--caption-file") {
            if (value->empty()) {
                result.error = "--caption-file needs a file";
                return result;
            }
            options.captionFile = *value;
        } else if (name == "--macro") {
            if (value->empty()) {
                result.error = "--macro needs a macro's name";
                return result;
            }
            options.items.push_back({Item::Kind::Macro, *value});
        } else if (name == "--macro-gap") {
            const std::optional<unsigned> gap = ParseWait(*value, macro::MaxPauseMs);
            if (!gap) {
                result.error = "--macro-gap takes milliseconds from 0 to " +
                               std::to_string(macro::MaxPauseMs) + ", not \"" + *value + "\"";
                return result;
            }
            options.macroGapMs = *gap;
        } else if (name == "--learn") {
            options.learn = true;
        } else if (name == "--list") {
            options.list = true;
        } else if (name == "--help" || name == "-h") {
            options.help = true;
        } else if (name == "--version") {
            options.version = true;
        } else {
            result.error = "unknown option " + arg;
            return result;
        }
    }
    if (options.help || options.version) {
        return result;
    }
    const bool macros =
        std::any_of(options.items.begin(), options.items.end(),
                    [](const Item& item) { return item.kind == Item::Kind::Macro; });
    if (options.list && macros) {
        result.error = "--list takes no macros";
    } else if (options.list && !options.items.empty()) {
        result.error = "--list takes no keys";
    } else if (!options.list && options.items.empty()) {
        result.error = "no key given";
    } else if (options.learn && macros) {
        result.error = "--learn and --macro together: macros send in send-code mode";
    }
    return result;
}

std::vector<std::string> KeyNames(const std::vector<Item>& items) {
    std::vector<std::string> names;
    for (const Item& item : items) {
        if (item.kind == Item::Kind::Key) {
            names.push_back(item.name);
        }
    }
    return names;
}

std::string UsageText() {
    using serial::WorkMode;
    const auto mode = [](WorkMode m) {
        return std::string(serial::ModeName(m)) + " mode (0x" +
               text::HexByte(serial::ModeCodeBase(m)) + " + key)";
    };
    return "usage: comc-send [--port PORT] [--learn] [--wait MS] [--caption-file FILE]\n"
           "                 [--macro-gap MS] {KEY | --macro NAME}...\n"
           "       comc-send --list [--caption-file FILE]\n"
           "       comc-send --help | --version\n"
           "\n"
           "Sends the panel's keys to the remote-control unit, one command byte each,\n"
           "and prints what the unit answers.\n"
           "\n"
           "  KEY                  a key number 0-" +
           std::to_string(keypad::KEY_COUNT - 1) +
           ", a key's Linux name (KEY_POWER) from\n"
           "                       the caption file's section LINUX, or its caption\n"
           "                       from section KEY; several are sent in order\n"
           "  --port PORT          a port list item (COM1 to COM8 or one of the system's\n"
           "                       ports that --list shows) or a device; default COM1\n"
           "  --macro NAME         run the macro NAME of the caption file's section MACRO;\n"
           "                       keys and macros go out in the order given, the gap\n"
           "                       between a macro and what comes before or after it\n"
           "  --macro-gap MS       the pause between a macro's sends where it sets none\n"
           "                       (default " +
           std::to_string(macro::DefaultGapMs) + ", 0 to " + std::to_string(macro::MaxPauseMs) +
           ")\n"
           "  --learn              send in " +
           mode(WorkMode::Learn) +
           " instead of\n"
           "                       " +
           mode(WorkMode::SendCode) +
           "\n"
           "  --wait MS            wait up to MS milliseconds for each reply (default\n"
           "                       1000), in a macro no longer than its next pause; 0\n"
           "                       sends without waiting\n"
           "  --caption-file FILE  read captions and port mappings from FILE instead of\n"
           "                       the panel's comc.ini\n"
           "  --list               print the keys, the macros and the port items, then exit\n"
           "  --help               print this help, then exit\n"
           "  --version            print the version, then exit\n"
           "\n"
           "Exit status: 0 every key sent (and answered, unless --wait 0); 1 a key got\n"
           "no reply or could not be sent; 2 bad usage (an unknown key, an unknown or\n"
           "refused macro); 3 the port could not be opened;\n"
           "4 standard output lost the report (every key still sent); 5 the port's device\n"
           "went away; 128 + the signal when interrupted (130 for Ctrl+C).\n";
}

} // namespace send
