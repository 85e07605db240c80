// What comc-send is told on its command line.
#pragma once

#include "macro/book.h"
#include "serial/unit_port.h"
#include "text/long_option.h"

#include <optional>
#include <string>
#include <vector>

namespace send {

// The panel's tick: as long as it takes the window to show a reply.
constexpr unsigned DefaultWaitMs = 1000;
constexpr unsigned MaxWaitMs = serial::MaxReplyWaitMs;

// A key or a macro to send, in the command line's order.
struct Item {
    enum class Kind { Key, Macro };
    Kind kind = Kind::Key;
    std::string name;

    bool operator==(const Item& other) const { return kind == other.kind && name == other.name; }
};

struct Options {
    std::string port = "COM1";
    bool learn = false;
    unsigned waitMs = DefaultWaitMs;
    std::optional<std::string> captionFile;
    std::vector<Item> items;
    unsigned macroGapMs = macro::DefaultGapMs; // between a macro's sends where it sets no gap
    bool list = false;
    bool help = false;
    bool version = false;
};

using ParseResult = text::ParsedOptions<Options>;

ParseResult ParseOptions(const std::vector<std::string>& args);

// The names of the keys among `items`, in order.
std::vector<std::string> KeyNames(const std::vector<Item>& items);

std::string UsageText();

} // namespace send
