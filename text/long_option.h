// An option on a command line as the programs' users write it: "--name=value"
// or "--name value" alike.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace text {

// What a program's command line gave: its options, or why it was not understood.
template <typename Options> struct ParsedOptions {
    Options options;
    std::string error; // empty when the command line was understood
};

struct LongOption {
    std::string name;
    std::optional<std::string> value; // given after '=', or taken by TakeOptionValue
};

// "--name=value" is split at its first '='; anything else is a name alone.
inline LongOption SplitLongOption(const std::string& arg) {
    const std::size_t eq = arg.find('=');
    if (arg.compare(0, 2, "--") == 0 && eq != std::string::npos) {
        return {arg.substr(0, eq), arg.substr(eq + 1)};
    }
    return {arg, std::nullopt};
}

// Gives `option` the value it needs from the next argument (advancing `i`),
// or refuses a value it does not take; the error text, empty when all is well.
inline std::string TakeOptionValue(const std::vector<std::string>& args, std::size_t& i,
                                   LongOption& option, bool takesValue) {
    if (takesValue && !option.value) {
        if (i + 1 == args.size()) {
            return option.name + " needs a value";
        }
        option.value = args[++i];
    } else if (!takesValue && option.value) {
        return option.name + " takes no value";
    }
    return {};
}

} // namespace text
