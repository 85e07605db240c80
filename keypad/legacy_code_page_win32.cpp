#include "keypad/legacy_code_page.h"

#include "keypad/text_encoding.h"
#include "text/wide.h"

#include <windows.h>

#include <bitset>

namespace keypad {

namespace {

// The ANSI code page as the system has it: which bytes lead a two-byte
// character (none on a single-byte code page), or UTF-8 where the system was
// switched to it.
struct AnsiCodePage {
    bool utf8 = false;
    std::bitset<256> lead; // a bit a byte: MinGW keeps even a zero-filled static in .data

    AnsiCodePage() {
        const UINT codePage = GetACP();
        utf8 = codePage == CP_UTF8;
        CPINFO info{};
        if (utf8 || !GetCPInfo(codePage, &info) || info.MaxCharSize < 2) {
            return;
        }
        for (std::size_t i = 0; i + 1 < MAX_LEADBYTES && info.LeadByte[i] != 0; i += 2) {
            for (unsigned byte = info.LeadByte[i]; byte <= info.LeadByte[i + 1]; ++byte) {
                lead[byte] = true;
            }
        }
    }
};

const AnsiCodePage& Ansi() {
    static const AnsiCodePage ansi;
    return ansi;
}

} // namespace

std::size_t LegacyCharLength(std::string_view bytes) {
    if (Ansi().utf8) {
        return Utf8CharLength(bytes);
    }
    // Every double-byte code page's second bytes lie at 0x40 and above.
    const bool pair = bytes.size() >= 2 && Ansi().lead[static_cast<unsigned char>(bytes[0])] &&
                      static_cast<unsigned char>(bytes[1]) >= 0x40;
    return pair ? 2 : 1;
}

std::string LegacyToUtf8(std::string_view bytes) {
    if (Ansi().utf8) {
        return SanitizeUtf8(bytes);
    }
    return text::Narrow(text::Widen(bytes, text::CodePageAnsi), text::CodePageUtf8);
}

} // namespace keypad
