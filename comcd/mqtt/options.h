// The MQTT options, as comcd's command line gives them, and the settings the
// bridge runs with once they are checked.
#pragma once

#include "comcd/mqtt/unit_id.h"

#include <string>

namespace mqtt {

constexpr int DefaultPort = 1883;
constexpr int DefaultTlsPort = 8883;
constexpr const char* DefaultDiscoveryPrefix = "homeassistant";

struct Options {
    std::string broker; // "HOST[:PORT]"; empty: MQTT is off
    std::string user;
    std::string passwordFile;
    std::string caFile;
    std::string prefix; // empty: comc/<unit id>
    std::string discoveryPrefix = DefaultDiscoveryPrefix;
    bool forget = false;

    bool Enabled() const { return !broker.empty(); }
};

// Sets option `name` ("--mqtt", "--mqtt-user", ...) to `value` (ignored for
// the flag --mqtt-forget); empty, or why the value is refused, to follow the
// option's name.
std::string SetOption(Options& options, const std::string& name, const std::string& value);

// The options' lines for the program's --help.
std::string UsageText();

struct Settings {
    std::string host;
    int port = DefaultPort;
    std::string user;
    std::string password; // from the password file; never shown
    std::string caFile;   // TLS when not empty
    std::string unitId;
    BrokerIds ids;
    std::string prefix;
    std::string discoveryPrefix;
    bool forget = false;
};

// The settings for the unit on `device`: the broker's address parsed, the
// password read from its file, the defaults filled in. Empty, or why not.
std::string MakeSettings(const Options& options, const std::string& device, Settings* settings);

// "HOST", "HOST:PORT", "[IPV6]" or "[IPV6]:PORT"; `port` keeps its value when
// none is given. Empty, or why not, to follow "--mqtt".
std::string ParseBrokerAddress(const std::string& text, std::string* host, int* port);

} // namespace mqtt
