#include "keypad/legacy_code_page.h"

#include "keypad/text_encoding.h"

#include <cerrno>
#include <iconv.h>

namespace keypad {

namespace {

constexpr std::string_view EuroUtf8 = "\xE2\x82\xAC"; // U+20AC

bool InRange(unsigned char byte, unsigned char low, unsigned char high) {
    return byte >= low && byte <= high;
}

// What stands for the character at the start of `bytes`, which the converter
// turned down: code page 936's one-byte euro sign, or one U+FFFD.
std::string_view Unconverted(std::string_view bytes) {
    return static_cast<unsigned char>(bytes[0]) == 0x80 ? EuroUtf8 : ReplacementUtf8;
}

// The system's GB18030 converter, one per thread, opened once: opening one
// costs more than turning a caption into UTF-8.
class Gb18030 {
public:
    Gb18030() : converter_(iconv_open("UTF-8", "GB18030")) {}
    ~Gb18030() {
        if (Usable()) {
            iconv_close(converter_);
        }
    }
    Gb18030(const Gb18030&) = delete;
    Gb18030& operator=(const Gb18030&) = delete;

    bool Usable() const { return converter_ != reinterpret_cast<iconv_t>(-1); }

    // Appends the UTF-8 of `bytes` (whole characters) to `out`. A character
    // the converter turns down is stepped over as LegacyCharLength frames it.
    void Convert(std::string_view bytes, std::string& out) {
        char* in = const_cast<char*>(bytes.data()); // iconv's signature; the input is not written
        std::size_t inLeft = bytes.size();
        char chunk[4096];
        while (inLeft > 0) {
            char* outPos = chunk;
            std::size_t outLeft = sizeof chunk;
            const std::size_t result = iconv(converter_, &in, &inLeft, &outPos, &outLeft);
            const int error = errno;
            out.append(chunk, static_cast<std::size_t>(outPos - chunk));
            if (result != static_cast<std::size_t>(-1) || error == E2BIG) {
                continue;
            }
            const std::string_view rest(in, inLeft);
            out.append(Unconverted(rest));
            const std::size_t length = LegacyCharLength(rest);
            in += length;
            inLeft -= length;
            iconv(converter_, nullptr, nullptr, nullptr, nullptr);
        }
    }

private:
    iconv_t converter_;
};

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
    out.reserve(bytes.size() + bytes.size() / 2);
    thread_local Gb18030 converter;
    if (converter.Usable()) {
        converter.Convert(bytes, out);
        return out;
    }
    // Without the converter only ASCII can be trusted.
    for (std::size_t i = 0; i < bytes.size();) {
        const std::string_view rest = bytes.substr(i);
        if (static_cast<unsigned char>(rest[0]) < 0x80) {
            out += rest[0];
        } else {
            out.append(Unconverted(rest));
        }
        i += LegacyCharLength(rest);
    }
    return out;
}

} // namespace keypad
