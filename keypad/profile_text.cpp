#include "keypad/profile_text.h"

namespace keypad {

namespace {

constexpr std::string_view Blanks = " \t";

std::string_view TrimLeft(std::string_view s) {
    const std::size_t first = s.find_first_not_of(Blanks);
    return first == std::string_view::npos ? std::string_view() : s.substr(first);
}

std::string_view Trim(std::string_view s) {
    s = TrimLeft(s);
    const std::size_t last = s.find_last_not_of(Blanks);
    return last == std::string_view::npos ? std::string_view() : s.substr(0, last + 1);
}

char LowerAscii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool SameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (LowerAscii(a[i]) != LowerAscii(b[i])) {
            return false;
        }
    }
    return true;
}

std::string_view Unquote(std::string_view value) {
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front()) {
        return value.substr(1, value.size() - 2);
    }
    return value;
}

} // namespace

std::optional<std::string> FindProfileValue(std::string_view text, std::string_view section,
                                            std::string_view ident) {
    section = Trim(section);
    ident = Trim(ident);
    bool inSection = false;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        std::string_view line = text.substr(pos, end - pos);
        pos = end + 1;
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        line = TrimLeft(line);
        if (line.empty() || line.front() == ';') {
            continue;
        }
        if (line.front() == '[') {
            const std::size_t close = line.find(']');
            if (close == std::string_view::npos) {
                continue;
            }
            if (inSection) {
                // Only the first section of that name counts.
                return std::nullopt;
            }
            inSection = SameName(Trim(line.substr(1, close - 1)), section);
            continue;
        }
        if (!inSection) {
            continue;
        }
        const std::size_t equals = line.find('=');
        if (equals != std::string_view::npos && SameName(Trim(line.substr(0, equals)), ident)) {
            return std::string(Unquote(Trim(line.substr(equals + 1))));
        }
    }
    return std::nullopt;
}

std::string TruncateUtf8(std::string value, std::size_t maxBytes) {
    if (value.size() <= maxBytes) {
        return value;
    }
    std::size_t cut = maxBytes;
    // Step back over the continuation bytes of a character that would be split.
    for (int step = 0;
         step < 3 && cut > 0 && (static_cast<unsigned char>(value[cut]) & 0xC0) == 0x80; ++step) {
        --cut;
    }
    value.resize(cut);
    return value;
}

} // namespace keypad
