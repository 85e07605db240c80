#include "comcd/mqtt/options.h"

#include "comcd/core/regular_file.h"
#include "comcd/mqtt/unit_id.h"
#include "text/utf8.h"

namespace mqtt {

using text::IsValidUtf8;

namespace {

// MQTT's own bound on a password (a two-byte length).
constexpr std::size_t MaxPasswordBytes = 65535;

// A topic prefix: a topic name's rules (UTF-8, no NUL) and no wildcard, which
// would make every topic under it a filter.
std::string CheckPrefix(std::string* prefix) {
    while (!prefix->empty() && prefix->back() == '/') {
        prefix->pop_back();
    }
    if (prefix->empty()) {
        return "needs a topic";
    }
    if (prefix->find_first_of(std::string("+#\0", 3)) != std::string::npos ||
        !IsValidUtf8(*prefix)) {
        return "takes a topic in UTF-8 without '+', '#' or NUL";
    }
    return {};
}

std::string ReadPasswordFile(const std::string& path, std::string* password) {
    std::string text;
    if (std::string error = comcd::ReadRegularFile(path, MaxPasswordBytes + 2, &text);
        !error.empty()) {
        return "the MQTT password file " + path + " " + error;
    }
    // The first line is the password, so that an editor's final newline is not part of it.
    text = text.substr(0, text.find_first_of("\r\n"));
    if (text.empty()) {
        return "the MQTT password file " + path + " holds no password: its first line is empty";
    }
    if (text.size() > MaxPasswordBytes) {
        return "the MQTT password file " + path + " holds more than MQTT allows (65535 bytes)";
    }
    if (text.find('\0') != std::string::npos) {
        return "the MQTT password file " + path + " holds a NUL byte";
    }
    *password = text;
    return {};
}

} // namespace

std::string SetOption(Options& options, const std::string& name, const std::string& value) {
    if (name != "--mqtt-forget" && value.empty()) {
        return "needs a value";
    }
    if (name == "--mqtt") {
        std::string host;
        int port = 0;
        if (std::string error = ParseBrokerAddress(value, &host, &port); !error.empty()) {
            return error;
        }
        options.broker = value;
    } else if (name == "--mqtt-user") {
        options.user = value;
    } else if (name == "--mqtt-password-file") {
        options.passwordFile = value;
    } else if (name == "--mqtt-cafile") {
        options.caFile = value;
    } else if (name == "--mqtt-prefix") {
        options.prefix = value;
        return CheckPrefix(&options.prefix);
    } else if (name == "--discovery-prefix") {
        options.discoveryPrefix = value;
        return CheckPrefix(&options.discoveryPrefix);
    } else if (name == "--mqtt-forget") {
        options.forget = true;
    } else {
        return "is not an MQTT option";
    }
    return {};
}

std::string UsageText() {
    return "  --mqtt HOST[:PORT]   publish the keys on an MQTT broker (port 1883, 8883\n"
           "                       with --mqtt-cafile), with Home Assistant discovery\n"
           "  --mqtt-user NAME     the user name on the broker\n"
           "  --mqtt-password-file FILE\n"
           "                       the broker password: the first line of FILE\n"
           "  --mqtt-cafile FILE   connect with TLS, trusting the CA certificates in FILE\n"
           "  --mqtt-prefix TOPIC  the unit's topics (default comc/<unit id>)\n"
           "  --discovery-prefix TOPIC\n"
           "                       Home Assistant's discovery topic (default homeassistant)\n"
           "  --mqtt-forget        remove the unit from Home Assistant and the broker, then exit\n";
}

std::string ParseBrokerAddress(const std::string& text, std::string* host, int* port) {
    std::string name = text;
    std::string portText;
    if (!name.empty() && name.front() == '[') {
        const std::size_t close = name.find(']');
        if (close == std::string::npos || close == 1 ||
            (close + 1 < name.size() && name[close + 1] != ':')) {
            return "takes HOST[:PORT] or [IPV6]:PORT, not \"" + text + "\"";
        }
        if (close + 1 < name.size()) {
            portText = name.substr(close + 2);
            if (portText.empty()) {
                return "has an empty port in \"" + text + "\"";
            }
        }
        name = name.substr(1, close - 1);
    } else if (const std::size_t colon = name.find(':'); colon != std::string::npos) {
        if (name.find(':', colon + 1) != std::string::npos) {
            return "takes an IPv6 address in brackets: [" + text + "]";
        }
        portText = name.substr(colon + 1);
        name = name.substr(0, colon);
        if (portText.empty()) {
            return "has an empty port in \"" + text + "\"";
        }
    }
    if (name.empty()) {
        return "needs a host";
    }
    if (name.find_first_of(std::string(" \t\r\n\0", 5)) != std::string::npos) {
        return "has a blank or control character in its host";
    }
    if (!portText.empty()) {
        int value = 0;
        for (const char c : portText) {
            if (c < '0' || c > '9' || value > 65535) {
                value = -1;
                break;
            }
            value = value * 10 + (c - '0');
        }
        if (value < 1 || value > 65535) {
            return "takes a port from 1 to 65535, not \"" + portText + "\"";
        }
        *port = value;
    }
    *host = name;
    return {};
}

std::string MakeSettings(const Options& options, const std::string& device, Settings* settings) {
    Settings made;
    made.port = options.caFile.empty() ? DefaultPort : DefaultTlsPort;
    if (std::string error = ParseBrokerAddress(options.broker, &made.host, &made.port);
        !error.empty()) {
        return "--mqtt " + error;
    }
    if (!options.passwordFile.empty()) {
        if (options.user.empty()) {
            return "--mqtt-password-file needs --mqtt-user";
        }
        if (std::string error = ReadPasswordFile(options.passwordFile, &made.password);
            !error.empty()) {
            return error;
        }
    }
    made.user = options.user;
    made.caFile = options.caFile;
    made.unitId = UnitId(device);
    made.prefix = options.prefix.empty() ? DefaultPrefix(made.unitId) : options.prefix;
    made.ids = MakeBrokerIds(made.prefix, made.unitId);
    made.discoveryPrefix = options.discoveryPrefix;
    made.forget = options.forget;
    *settings = std::move(made);
    return {};
}

} // namespace mqtt
