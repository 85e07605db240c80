#include "comcd/core/options.h"

#include "comcd/core/system.h"
#include "comcd/core/unit_name.h"
#include "text/ascii_case.h"
#include "text/long_option.h"

#include <algorithm>
#include <cstddef>
#include <functional>

namespace comcd {

namespace {

std::optional<unsigned> Decimal(const std::string& text, unsigned max) {
    if (text.empty() || text.size() > 7 ||
        !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    const unsigned value = static_cast<unsigned>(std::stoul(text));
    return value <= max ? std::optional<unsigned>(value) : std::nullopt;
}

// A remote name is one word of printable ASCII.
bool RemoteName(const std::string& text) {
    return !text.empty() && text.size() <= 64 &&
           std::all_of(text.begin(), text.end(), [](char c) { return c > 0x20 && c < 0x7F; });
}

// "[ADDR:]PORT" with the port given: the page has no port of its own to
// fall back on (8765 is lircd's).
bool NamesPort(const std::string& text) {
    if (!text.empty() && text.front() == '[') {
        return text.find("]:") != std::string::npos;
    }
    return text.find(':') != std::string::npos ||
           (!text.empty() && text.find_first_not_of("0123456789") == std::string::npos);
}

struct OptionRow {
    const char* name;
    bool takesValue;
    // Applies the option; returns the error, empty when it is taken.
    std::function<std::string(Options&, const std::string&)> apply;
};

std::string NonEmpty(const std::string& value, const char* what, std::string& into) {
    if (value.empty()) {
        return std::string("needs ") + what;
    }
    into = value;
    return {};
}

// An MQTT option, checked by the bridge's own rules.
OptionRow Mqtt(const char* name, bool takesValue) {
    return {name, takesValue,
            [name](Options& o, const std::string& v) { return mqtt::SetOption(o.mqtt, name, v); }};
}

const std::vector<OptionRow>& Rows() {
    static const std::vector<OptionRow> rows = {
        {"--port", true,
         [](Options& o, const std::string& v) { return NonEmpty(v, "a port", o.port); }},
        {"--name", true,
         [](Options& o, const std::string& v) {
             o.name = v;
             return CheckUnitName(v);
         }},
        {"--caption-file", true,
         [](Options& o, const std::string& v) {
             std::string file;
             std::string error = NonEmpty(v, "a file", file);
             o.captionFile = file;
             return error;
         }},
        {"--socket", true,
         [](Options& o, const std::string& v) {
             std::string path;
             std::string error = NonEmpty(v, "a path", path);
             o.socketPath = path;
             return error;
         }},
        {"--socket-group", true,
         [](Options& o, const std::string& v) {
             std::string group;
             std::string error = NonEmpty(v, "a group", group);
             o.socketGroup = group;
             return error;
         }},
        {"--no-socket", false,
         [](Options& o, const std::string&) {
             o.noSocket = true;
             return std::string();
         }},
        {"--listen", true,
         [](Options& o, const std::string& v) {
             o.listen = ParseListen(v);
             return o.listen ? std::string()
                             : "takes [ADDRESS:]PORT (a port from 1 to 65535), not \"" + v + "\"";
         }},
        {"--remote", true,
         [](Options& o, const std::string& v) {
             o.remotes.sendCode = v;
             o.remoteGiven = true;
             return RemoteName(v) ? std::string() : "takes a name of one word";
         }},
        {"--learn-remote", true,
         [](Options& o, const std::string& v) {
             o.remotes.learn = v;
             o.learnRemoteGiven = true;
             return RemoteName(v) ? std::string() : "takes a name of one word";
         }},
        {"--macro-remote", true,
         [](Options& o, const std::string& v) {
             o.remotes.macros = v;
             o.macroRemoteGiven = true;
             return RemoteName(v) ? std::string() : "takes a name of one word";
         }},
        {"--macro-gap", true,
         [](Options& o, const std::string& v) {
             const std::optional<unsigned> gap = Decimal(v, macro::MaxPauseMs);
             o.macroGapMs = gap.value_or(0);
             return gap ? std::string()
                        : "takes milliseconds from 0 to " + std::to_string(macro::MaxPauseMs) +
                              ", not \"" + v + "\"";
         }},
        {"--wait", true,
         [](Options& o, const std::string& v) {
             const std::optional<unsigned> wait = Decimal(v, MaxWaitMs);
             o.waitMs = wait.value_or(0);
             return wait ? std::string()
                         : "takes milliseconds from 0 to " + std::to_string(MaxWaitMs) +
                               ", not \"" + v + "\"";
         }},
        {"--verbose", false,
         [](Options& o, const std::string&) {
             o.verbose = true;
             return std::string();
         }},
        Mqtt("--mqtt", true),
        Mqtt("--mqtt-user", true),
        Mqtt("--mqtt-password-file", true),
        Mqtt("--mqtt-cafile", true),
        Mqtt("--mqtt-prefix", true),
        Mqtt("--discovery-prefix", true),
        Mqtt("--mqtt-forget", false),
        {"--http", true,
         [](Options& o, const std::string& v) {
             o.http = NamesPort(v) ? ParseListen(v) : std::nullopt;
             return o.http ? std::string()
                           : "takes [ADDRESS:]PORT (a port from 1 to 65535), not \"" + v + "\"";
         }},
        {"--http-token-file", true,
         [](Options& o, const std::string& v) {
             std::string file;
             std::string error = NonEmpty(v, "a file", file);
             o.httpTokenFile = file;
             return error;
         }},
        {"--help", false,
         [](Options& o, const std::string&) {
             o.help = true;
             return std::string();
         }},
        {"-h", false,
         [](Options& o, const std::string&) {
             o.help = true;
             return std::string();
         }},
        {"--version", false,
         [](Options& o, const std::string&) {
             o.version = true;
             return std::string();
         }},
    };
    return rows;
}

} // namespace

std::optional<ListenAddress> ParseListen(const std::string& text) {
    ListenAddress result;
    std::string portText;
    bool hasPort = false;
    if (!text.empty() && text.front() == '[') {
        const std::size_t close = text.find(']');
        if (close == std::string::npos || close == 1) {
            return std::nullopt;
        }
        result.address = text.substr(1, close - 1);
        if (close + 1 < text.size()) {
            if (text[close + 1] != ':') {
                return std::nullopt;
            }
            portText = text.substr(close + 2);
            hasPort = true;
        }
    } else if (const std::size_t colon = text.rfind(':'); colon != std::string::npos) {
        if (text.find(':') != colon || colon == 0) {
            return std::nullopt; // a bare IPv6 address goes in brackets
        }
        result.address = text.substr(0, colon);
        portText = text.substr(colon + 1);
        hasPort = true;
    } else if (std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        portText = text;
        hasPort = true;
    } else {
        result.address = text;
    }
    if (hasPort) {
        const std::optional<unsigned> port = Decimal(portText, 65535);
        if (!port || *port == 0) {
            return std::nullopt;
        }
        result.port = *port;
    }
    if (result.address.empty()) {
        return std::nullopt;
    }
    return result;
}

ParseResult ParseOptions(const std::vector<std::string>& args) {
    ParseResult result;
    Options& options = result.options;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        text::LongOption option = text::SplitLongOption(arg);
        const auto row = std::find_if(Rows().begin(), Rows().end(), [&option](const OptionRow& r) {
            return option.name == r.name;
        });
        if (row == Rows().end()) {
            result.error = arg.size() > 1 && arg[0] == '-' ? "unknown option " + arg
                                                           : "unexpected argument " + arg;
            return result;
        }
        result.error = text::TakeOptionValue(args, i, option, row->takesValue);
        if (!result.error.empty()) {
            return result;
        }
        const std::string error = row->apply(options, option.value.value_or(""));
        if (!error.empty()) {
            result.error = option.name;
            result.error += ' ';
            result.error += error;
            return result;
        }
    }
    if (options.help || options.version) {
        return result;
    }
    // A unit named in one word lends that word to its remotes.
    if (options.name && RemoteName(*options.name)) {
        if (!options.remoteGiven) {
            options.remotes.sendCode = *options.name;
        }
        if (!options.learnRemoteGiven) {
            options.remotes.learn = *options.name + "-learn";
        }
        if (!options.macroRemoteGiven) {
            options.remotes.macros = *options.name + "-macros";
        }
    }
    const RemoteNames& remotes = options.remotes;
    if (text::SameIgnoringAsciiCase(remotes.sendCode, remotes.learn)) {
        result.error = "the two remotes need different names";
    } else if (text::SameIgnoringAsciiCase(remotes.sendCode, remotes.macros) ||
               text::SameIgnoringAsciiCase(remotes.learn, remotes.macros)) {
        result.error = "the macros' remote needs a name of its own";
    } else if (!HasUnixSockets() &&
               (options.noSocket || options.socketPath || options.socketGroup)) {
        result.error = "--socket, --socket-group and --no-socket have no place here: there is no "
                       "Unix socket, lircd's protocol is served on TCP (--listen)";
    } else if (options.noSocket && options.socketPath) {
        result.error = "--socket and --no-socket together";
    } else if (options.noSocket && options.socketGroup) {
        result.error = "--socket-group and --no-socket together";
    } else if (options.noSocket && !options.listen && !options.mqtt.Enabled() && !options.http) {
        result.error = "--no-socket needs --listen, --mqtt or --http: clients would have no way in";
    } else if (options.mqtt.forget && !options.mqtt.Enabled()) {
        result.error = "--mqtt-forget needs --mqtt: the broker to remove the unit from";
    }
    return result;
}

std::string UsageText() {
    const PlatformHelp platform = PlatformUsage();
    return "usage: comcd [--port PORT] [--name NAME] [--caption-file FILE]\n" + platform.synopsis +
           " [--remote NAME]\n"
           "             [--learn-remote NAME] [--macro-remote NAME] [--macro-gap MS]\n"
           "             [--wait MS] [--verbose]\n"
           "             [--mqtt HOST[:PORT] [--mqtt-user NAME] [--mqtt-password-file FILE]\n"
           "              [--mqtt-cafile FILE] [--mqtt-prefix TOPIC] [--discovery-prefix TOPIC]]\n"
           "             [--http [ADDRESS:]PORT [--http-token-file FILE]]\n"
           "       comcd --mqtt HOST[:PORT] ... --mqtt-forget [--port PORT]\n" +
           platform.modes +
           "       comcd --help | --version\n"
           "\n"
           "Holds the remote-control unit's port and serves it as a LIRC remote: lircd's\n"
           "socket protocol, for irsend and every LIRC client; and, with --mqtt, on an MQTT\n"
           "broker, where Home Assistant finds its keys by itself; and, with --http, as a\n"
           "remote-control page for a phone's browser.\n"
           "\n"
           "  --port PORT          a port list item (COM1 to COM8 or one of the system's\n"
           "                       ports) or a device; default COM1\n"
           "  --name NAME          the unit's name: its device in Home Assistant, the\n"
           "                       log's title, and when one word of printable ASCII\n"
           "                       its remotes' names (NAME, NAME-learn, NAME-macros);\n"
           "                       default \"comc\" and the port's device (\"comc ttyUSB0\")\n"
           "  --caption-file FILE  read captions and port mappings from FILE instead of\n"
           "                       the panel's comc.ini\n" +
           platform.options +
           "  --remote NAME        the send-code remote's name (default comc)\n"
           "  --learn-remote NAME  the learn remote's name (default comc-learn)\n"
           "  --macro-remote NAME  the name of the remote whose keys are the caption\n"
           "                       file's macros (default comc-macros)\n"
           "  --macro-gap MS       the pause between a macro's sends where it sets none,\n"
           "                       and between two macros (default " +
           std::to_string(macro::DefaultGapMs) + ", 0 to " + std::to_string(macro::MaxPauseMs) +
           ")\n"
           "  --wait MS            SEND_ONCE waits up to MS milliseconds for the unit's\n"
           "                       answer and returns it as DATA (default 0: answer once\n"
           "                       the bytes are sent)\n"
           "  --verbose            log every key sent\n" +
           mqtt::UsageText() +
           "  --http [ADDRESS:]PORT\n"
           "                       serve the remote-control page and its API on ADDRESS\n"
           "                       (default 127.0.0.1) and PORT; they need the token\n"
           "  --http-token-file FILE\n" +
           platform.tokenFile + platform.modeOptions +
           "  --help               print this help, then exit\n"
           "  --version            print the version, then exit\n"
           "\n"
           "Exit status: 0 stopped by a signal, or the unit removed by --mqtt-forget;\n"
           "2 bad usage; 1 the socket or the page could not be served or MQTT not set up.\n";
}

} // namespace comcd
