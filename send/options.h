// What comc-send is told on its command line.
#pragma once

#include "serial/unit_port.h"
#include "text/long_option.h"

#include <optional>
#include <string>
#include <vector>

namespace send {

// The panel's tick: as long as it takes the window to show a reply.
constexpr unsigned DefaultWaitMs = 1000;
constexpr unsigned MaxWaitMs = serial::MaxReplyWaitMs;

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

using ParseResult = text::ParsedOptions<Options>;

ParseResult ParseOptions(const std::vector<std::string>& args);

std::string UsageText();

} // namespace send
