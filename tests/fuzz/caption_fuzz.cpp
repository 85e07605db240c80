// libFuzzer target for the caption file reader: from a file's bytes to the
// captions and port devices the window asks for. Decoding, lookup by section
// and entry name, and the cut to the profile functions' buffer must never
// crash, and what comes out must keep the reader's promises, which are checked
// here: valid UTF-8, at most 2047 bytes, one line, names matched without regard
// to case.
#include "keypad/profile_text.h"
#include "keypad/text_encoding.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

void Require(bool holds, const char* promise) {
    if (!holds) {
        std::fprintf(stderr, "caption file reader broke its promise: %s\n", promise);
        std::abort();
    }
}

// Well-formed UTF-8: no overlong forms, surrogates or values beyond U+10FFFF.
// Written apart from the decoder on purpose, so the two do not share a mistake.
bool IsValidUtf8(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size()) {
        const auto lead = static_cast<unsigned char>(s[i]);
        std::size_t length = 0;
        std::uint32_t code = 0;
        if (lead < 0x80) {
            ++i;
            continue;
        }
        if ((lead & 0xE0) == 0xC0) {
            length = 2;
            code = lead & 0x1Fu;
        } else if ((lead & 0xF0) == 0xE0) {
            length = 3;
            code = lead & 0x0Fu;
        } else if ((lead & 0xF8) == 0xF0) {
            length = 4;
            code = lead & 0x07u;
        } else {
            return false;
        }
        if (i + length > s.size()) {
            return false;
        }
        for (std::size_t j = 1; j < length; ++j) {
            const auto next = static_cast<unsigned char>(s[i + j]);
            if ((next & 0xC0) != 0x80) {
                return false;
            }
            code = (code << 6) | (next & 0x3Fu);
        }
        const std::uint32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
        if (code < smallest[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
            return false;
        }
        i += length;
    }
    return true;
}

std::string SwapAsciiCase(std::string_view s) {
    std::string out(s);
    for (char& c : out) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        } else if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return out;
}

struct Lookup {
    std::string section;
    std::string entry;
};

// What the window asks for: KEY0..KEY33 in "KEY", COM1..COM8 in "PORT"; and a
// few names at the edges of the rules.
std::vector<Lookup> Lookups() {
    std::vector<Lookup> lookups;
    lookups.reserve(34 + 8 + 5);
    for (int k = 0; k < 34; ++k) {
        lookups.push_back({"KEY", "KEY" + std::to_string(k)});
    }
    for (int n = 1; n <= 8; ++n) {
        lookups.push_back({"PORT", "COM" + std::to_string(n)});
    }
    lookups.push_back({" KEY\t", " KEY1 "});
    lookups.push_back({"", ""});
    lookups.push_back({"KEY", "="});
    lookups.push_back({"[KEY]", "KEY1"});
    lookups.push_back({"Key", "\xE5\xAD\xA6"}); // a name in UTF-8
    return lookups;
}

void CheckText(const std::string& text) {
    static const std::vector<Lookup> lookups = Lookups();
    Require(IsValidUtf8(text), "decoded text is valid UTF-8");
    for (const Lookup& lookup : lookups) {
        const std::optional<std::string> value =
            keypad::FindProfileValue(text, lookup.section, lookup.entry);
        const std::optional<std::string> swapped = keypad::FindProfileValue(
            text, SwapAsciiCase(lookup.section), SwapAsciiCase(lookup.entry));
        Require(value == swapped, "names match without regard to case");
        if (!value) {
            continue;
        }
        Require(value->find('\n') == std::string::npos, "a value is one line");
        const std::string caption = keypad::TruncateUtf8(*value, keypad::ProfileValueMaxBytes);
        Require(caption.size() <= keypad::ProfileValueMaxBytes, "a caption is at most 2047 bytes");
        Require(value->compare(0, caption.size(), caption) == 0, "a caption is a value's start");
        Require(value->size() <= keypad::ProfileValueMaxBytes ||
                    caption.size() + 3 >= keypad::ProfileValueMaxBytes,
                "a cut loses at most one character");
        Require(IsValidUtf8(caption), "a caption is valid UTF-8");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    // As a whole file, and as the start of a longer one cut at the read limit.
    for (const bool cutShort : {false, true}) {
        const std::string text = keypad::DecodeProfileBytes(bytes, cutShort);
        if (!cutShort && bytes.substr(0, 3) != "\xEF\xBB\xBF" && IsValidUtf8(bytes)) {
            Require(text == bytes, "valid UTF-8 reads as itself");
        }
        CheckText(text);
    }
    return 0;
}
