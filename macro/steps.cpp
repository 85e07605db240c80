#include "macro/steps.h"

#include "macro/book.h"
#include "text/ascii_case.h"

#include <algorithm>

namespace macro {

namespace {

std::string_view Trimmed(std::string_view text) {
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

bool AllDigits(std::string_view text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A whole decimal number no greater than `max`.
std::optional<unsigned> Decimal(std::string_view text, unsigned max) {
    if (!AllDigits(text) || text.size() > 9) {
        return std::nullopt;
    }
    unsigned value = 0;
    for (const char c : text) {
        value = value * 10 + static_cast<unsigned>(c - '0');
    }
    return value <= max ? std::optional<unsigned>(value) : std::nullopt;
}

// "wait 2000": the word, then blanks, then the rest; nothing when `step`
// does not start with the word.
std::optional<std::string_view> AfterWord(std::string_view step, std::string_view word) {
    if (step.size() < word.size() ||
        !text::SameIgnoringAsciiCase(step.substr(0, word.size()), word)) {
        return std::nullopt;
    }
    const std::string_view rest = step.substr(word.size());
    if (!rest.empty() && rest.front() != ' ' && rest.front() != '\t') {
        return std::nullopt; // another word that starts the same way
    }
    return Trimmed(rest);
}

std::string Quoted(std::string_view text) {
    return "\"" + std::string(text) + "\"";
}

// A key or a macro by name; false when `name` is neither.
bool Named(std::string_view name, const KeyNames& keys, const MacroIndex& macros, Written& step) {
    if (const std::optional<std::size_t> index = macros(name)) {
        step.kind = Written::Kind::Macro;
        step.macro = *index;
        return true;
    }
    if (const std::optional<int> key = StepKey(name, keys)) {
        step.kind = Written::Kind::Key;
        step.key = *key;
        return true;
    }
    return false;
}

// One step; empty, or why it is not one.
std::string ParseStep(std::string_view text, const KeyNames& keys, const MacroIndex& macros,
                      Written& step) {
    const std::string pauseRange = " takes milliseconds from 0 to " + std::to_string(MaxPauseMs);
    for (const auto& [word, kind] : {std::pair{std::string_view("wait"), Written::Kind::Wait},
                                     std::pair{std::string_view("gap"), Written::Kind::Gap}}) {
        if (const std::optional<std::string_view> rest = AfterWord(text, word)) {
            const std::optional<unsigned> ms = Decimal(*rest, MaxPauseMs);
            if (!ms) {
                return std::string(word) + pauseRange +
                       (rest->empty() ? std::string() : ", not " + Quoted(*rest));
            }
            step.kind = kind;
            step.ms = *ms;
            return {};
        }
    }
    if (AfterWord(text, "learn")) {
        return Quoted(text) + ": macros send in send-code mode only; learning a key needs "
                              "the original remote held at the unit";
    }
    if (Named(text, keys, macros, step)) {
        return {};
    }
    const std::size_t star = text.rfind('*');
    if (star != std::string_view::npos && star > 0) {
        const std::string_view name = Trimmed(text.substr(0, star));
        const std::string_view count = Trimmed(text.substr(star + 1));
        if (AllDigits(count)) {
            if (!Named(name, keys, macros, step)) {
                return "no key or macro is named " + Quoted(name);
            }
            const std::optional<unsigned> times = Decimal(count, MaxTimes);
            if (!times || *times == 0) {
                return Quoted(text) + ": a count is 1 to " + std::to_string(MaxTimes) + ", not " +
                       std::string(count);
            }
            step.times = *times;
            return {};
        }
    }
    return "no key or macro is named " + Quoted(text);
}

} // namespace

WrittenSteps ParseSteps(std::string_view value, const KeyNames& keys, const MacroIndex& macros) {
    WrittenSteps result;
    if (Trimmed(value).empty()) {
        result.error = "no steps";
        return result;
    }
    std::size_t from = 0;
    for (std::size_t number = 1;; ++number) {
        const std::size_t comma = value.find(',', from);
        const std::string_view text = Trimmed(
            value.substr(from, comma == std::string_view::npos ? value.npos : comma - from));
        Written step;
        const std::string error = text.empty() ? "empty" : ParseStep(text, keys, macros, step);
        if (!error.empty()) {
            result.steps.clear();
            result.error = "step " + std::to_string(number) + ": " + error;
            return result;
        }
        result.steps.push_back(step);
        if (comma == std::string_view::npos) {
            return result;
        }
        from = comma + 1;
    }
}

std::string NameFault(std::string_view name, const KeyNames& keys) {
    if (std::any_of(name.begin(), name.end(), [](char c) {
            const auto byte = static_cast<unsigned char>(c);
            return byte <= 0x20 || byte == 0x7F || c == ',' || c == '*';
        })) {
        return "a macro's name is one word, without ',' or '*'";
    }
    if (StepKey(name, keys)) {
        return "a key is named " + Quoted(name) + " too";
    }
    if (AfterWord(name, "wait") || AfterWord(name, "gap") || AfterWord(name, "learn")) {
        return Quoted(name) + " is a word of the steps";
    }
    return {};
}

} // namespace macro
