#include "keypad/legacy_code_page.h"

#include "keypad/text_encoding.h"

#include <cerrno>
#include <iconv.h>

namespace keypad {

namespace {

bool InRange(unsigned char byte, unsigned char low, unsigned char high) {
    return byte >= low && byte <= high;
}

} // namespace

std::size_t LegacyCharLength(std::string_view bytes) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    if (!InRange(byte(0), 0x81, 0xFE) || bytes.size() < 2) {
        return 1;
    }
    // Two bytes (GBK), or four with digits in the second and fourth place.
    if (InRange(byte(1), 0x40, 0x7E) || InRange(byte(1), 0x80, 0xFE)) {
        return 2;
    }
    if (InRange(byte(1), 0x30, 0x39) && bytes.size() >= 4 && InRange(byte(2), 0x81, 0xFE) &&
        InRange(byte(3), 0x30, 0x39)) {
        return 4;
    }
    return 1;
}

std::string LegacyToUtf8(std::string_view bytes) {
    std::string out;
    const iconv_t converter = iconv_open("UTF-8", "GB18030");
    if (converter == reinterpret_cast<iconv_t>(-1)) {
        // Without the converter only ASCII can be trusted.
        for (const char c : bytes) {
            if (static_cast<unsigned char>(c) < 0x80) {
                out += c;
            } else {
                out.append(ReplacementUtf8);
            }
        }
        return out;
    }
    out.reserve(bytes.size() + bytes.size() / 2);
    char* in = const_cast<char*>(bytes.data()); // iconv's signature; the input is not written
    std::size_t inLeft = bytes.size();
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
        // Invalid or incomplete: mark it, step over one byte and go on.
        out.append(ReplacementUtf8);
        ++in;
        --inLeft;
        iconv(converter, nullptr, nullptr, nullptr, nullptr);
    }
    iconv_close(converter);
    return out;
}

} // namespace keypad
