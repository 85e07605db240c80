// What comc-send is told on its command line.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace send {

// The panel's tick: as long as it takes the window to show a reply.
constexpr unsigned DefaultWaitMs = 1000;
// Beyond this a wait is surely a typo (ten minutes).
constexpr unsigned MaxWaitMs = 600000;

struct Options {
    std::string port = "COM1";
    bool learn = false;
    unsigned waitMs = DefaultWaitMs;
    std::optional<std::string> captionFile;
    std::vector<std::string> keys;
    bool list = false;
    bool help = false;
    bool version = false;
};

struct ParseResult {
    Options options;
    std::string error; // empty when the command line was understood
};

ParseResult ParseOptions(const std::vector<std::string>& args);

std::string UsageText();

} // namespace send
