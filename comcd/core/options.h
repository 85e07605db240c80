// What comcd is told on its command line. Each option is a row of one table
// (options.cpp): a front end adds its options there and its fields here.
#pragma once

#include "serial/unit_port.h"
#include "text/long_option.h"

#include "comcd/core/remotes.h"
#include "comcd/mqtt/options.h"
#include "macro/book.h"

#include <optional>
#include <string>
#include <vector>

namespace comcd {

// lircd's TCP port.
constexpr unsigned DefaultTcpPort = 8765;
constexpr const char* DefaultTcpAddress = "127.0.0.1";
constexpr unsigned MaxWaitMs = serial::MaxReplyWaitMs;

struct ListenAddress {
    std::string address = DefaultTcpAddress; // numeric, IPv4 or IPv6
    unsigned port = DefaultTcpPort;
};

struct Options {
    std::string port = "COM1";
    std::optional<std::string> name; // default: UnitName's
    std::optional<std::string> captionFile;
    std::optional<std::string> socketPath;  // default: DefaultSocketPath
    std::optional<std::string> socketGroup; // the group the socket is given to
    bool noSocket = false;
    std::optional<ListenAddress> listen; // TCP only when asked for
    RemoteNames remotes;                 // named after a --name of one word unless given
    bool remoteGiven = false;
    bool learnRemoteGiven = false;
    bool macroRemoteGiven = false;
    unsigned waitMs = 0;                       // SEND_ONCE waits this long for the unit's answer
    unsigned macroGapMs = macro::DefaultGapMs; // between sends where a macro sets no gap
    bool verbose = false;
    mqtt::Options mqtt;                       // off unless --mqtt is given
    std::optional<ListenAddress> http;        // the web page, only when asked for
    std::optional<std::string> httpTokenFile; // default: web/token_file.h
    bool help = false;
    bool version = false;
};

using ParseResult = text::ParsedOptions<Options>;

ParseResult ParseOptions(const std::vector<std::string>& args);

// "[ADDR:]PORT", "ADDR", "[V6ADDR]:PORT"; the address is checked when bound.
std::optional<ListenAddress> ParseListen(const std::string& text);

std::string UsageText();

} // namespace comcd
