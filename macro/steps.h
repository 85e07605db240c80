// One macro's line, step by step, as written: what each step names, before
// nested macros are spelt out (expand.h).
#pragma once

#include "macro/step_key.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace macro {

struct Written {
    enum class Kind { Key, Macro, Wait, Gap };
    Kind kind = Kind::Key;
    int key = 0;           // Key
    std::size_t macro = 0; // Macro: its index in the book
    unsigned times = 1;    // Key, Macro
    unsigned ms = 0;       // Wait, Gap
};

struct WrittenSteps {
    std::vector<Written> steps;
    std::string error; // the first fault; empty when every step is understood
};

// The index of the macro a name stands for, if any.
using MacroIndex = std::function<std::optional<std::size_t>(std::string_view name)>;

// `value` split at its commas, each step trimmed of blanks.
WrittenSteps ParseSteps(std::string_view value, const KeyNames& keys, const MacroIndex& macros);

// What is wrong with `name` as a macro's name; empty when nothing. A name is
// one word, so that every front end can carry it (a LIRC command is words),
// and names no key, so that a step means one thing.
std::string NameFault(std::string_view name, const KeyNames& keys);

} // namespace macro
