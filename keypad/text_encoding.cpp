#include "keypad/text_encoding.h"

#include <cerrno>
#include <iconv.h>

namespace keypad {

namespace {

constexpr std::string_view Utf8Mark = "\xEF\xBB\xBF";
constexpr std::string_view Utf16LeMark = "\xFF\xFE";
constexpr std::string_view Replacement = "\xEF\xBF\xBD"; // U+FFFD

enum class Kind { Valid, Invalid, Incomplete };

struct Sequence {
    Kind kind;
    // Valid: the sequence's length. Invalid: the bytes to replace by one U+FFFD,
    // that is the lead byte and the continuation bytes that fitted it so far.
    // Incomplete: what is left of `s`, all of it a plausible start.
    std::size_t length;
};

// The UTF-8 sequence at the start of `s` (not empty), checked for overlong forms,
// surrogates and values beyond U+10FFFF.
Sequence SequenceAt(std::string_view s) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    const unsigned char lead = byte(0);
    std::size_t length = 0;
    unsigned char secondLow = 0x80;
    unsigned char secondHigh = 0xBF;
    if (lead < 0x80) {
        return {Kind::Valid, 1};
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) {
            secondLow = 0xA0;
        } else if (lead == 0xED) {
            secondHigh = 0x9F;
        }
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) {
            secondLow = 0x90;
        } else if (lead == 0xF4) {
            secondHigh = 0x8F;
        }
    } else {
        return {Kind::Invalid, 1};
    }
    for (std::size_t i = 1; i < length; ++i) {
        if (i >= s.size()) {
            return {Kind::Incomplete, s.size()};
        }
        const unsigned char low = i == 1 ? secondLow : 0x80;
        const unsigned char high = i == 1 ? secondHigh : 0xBF;
        if (byte(i) < low || byte(i) > high) {
            return {Kind::Invalid, i};
        }
    }
    return {Kind::Valid, length};
}

// Copies the well-formed UTF-8 of `s` to `out` (when given), with one U+FFFD for
// each ill-formed piece; reports whether `s` was clean.
bool ScanUtf8(std::string_view s, bool cutShort, std::string* out) {
    bool clean = true;
    std::size_t i = 0;
    while (i < s.size()) {
        const Sequence sequence = SequenceAt(s.substr(i));
        if (sequence.kind == Kind::Valid) {
            if (out) {
                out->append(s.substr(i, sequence.length));
            }
        } else if (sequence.kind == Kind::Incomplete && cutShort) {
            break;
        } else {
            clean = false;
            if (out) {
                out->append(Replacement);
            }
        }
        i += sequence.length;
    }
    return clean;
}

// Converts `s` from `encoding` to UTF-8 with iconv. `unit` is the step over an
// invalid sequence: one byte for GB18030, one code unit for UTF-16.
std::string Convert(const char* encoding, std::string_view s, std::size_t unit, bool cutShort) {
    std::string out;
    const iconv_t converter = iconv_open("UTF-8", encoding);
    if (converter == reinterpret_cast<iconv_t>(-1)) {
        // Without the converter only ASCII can be trusted.
        for (const char c : s) {
            if (static_cast<unsigned char>(c) < 0x80) {
                out += c;
            } else {
                out.append(Replacement);
            }
        }
        return out;
    }
    out.reserve(s.size() + s.size() / 2);
    char* in = const_cast<char*>(s.data()); // iconv's signature; the input is not written
    std::size_t inLeft = s.size();
    char chunk[4096];
    while (inLeft > 0) {
        char* outPos = chunk;
        std::size_t outLeft = sizeof chunk;
        const std::size_t result = iconv(converter, &in, &inLeft, &outPos, &outLeft);
        const int error = errno;
        out.append(chunk, static_cast<std::size_t>(outPos - chunk));
        if (result != static_cast<std::size_t>(-1) || error == E2BIG) {
            continue;
        }
        if (error == EINVAL && cutShort) {
            break; // a character split by the read limit
        }
        // Invalid, or incomplete at the true end of the file: mark it and go on.
        out.append(Replacement);
        const std::size_t skip = inLeft < unit ? inLeft : unit;
        in += skip;
        inLeft -= skip;
        iconv(converter, nullptr, nullptr, nullptr, nullptr);
    }
    iconv_close(converter);
    return out;
}

bool StartsWith(std::string_view s, std::string_view prefix) {
    return s.substr(0, prefix.size()) == prefix;
}

} // namespace

std::string DecodeProfileBytes(std::string_view bytes, bool cutShort) {
    std::string text;
    if (StartsWith(bytes, Utf8Mark)) {
        ScanUtf8(bytes.substr(Utf8Mark.size()), cutShort, &text);
    } else if (StartsWith(bytes, Utf16LeMark)) {
        text = Convert("UTF-16LE", bytes.substr(Utf16LeMark.size()), 2, cutShort);
    } else if (ScanUtf8(bytes, cutShort, nullptr)) {
        ScanUtf8(bytes, cutShort, &text);
    } else {
        text = Convert("GB18030", bytes, 1, cutShort);
    }
    return text;
}

} // namespace keypad
