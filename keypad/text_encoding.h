// The Unicode encodings of a caption file, piece by piece, so that a file of
// any size can be decoded while it streams past.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace keypad {

constexpr std::string_view Utf8Mark = "\xEF\xBB\xBF";
constexpr std::string_view Utf16LeMark = "\xFF\xFE";
constexpr std::string_view ReplacementUtf8 = "\xEF\xBF\xBD"; // U+FFFD

// How many bytes the character at the start of `bytes` (not empty) spans in
// UTF-8: a well-formed sequence whole, an ill-formed one as the lead byte and
// the continuation bytes that fitted it (what one U+FFFD replaces), and what is
// left of `bytes` when they end inside a sequence. Never 0.
std::size_t Utf8CharLength(std::string_view bytes);

// `bytes` (whole characters) as well-formed UTF-8: each ill-formed piece
// becomes one U+FFFD.
std::string SanitizeUtf8(std::string_view bytes);

// Tells whether a byte stream, fed in pieces of any size, is well-formed UTF-8
// (no overlong forms, surrogates or values beyond U+10FFFF).
class Utf8Validator {
public:
    // False once the bytes so far are ill-formed.
    bool Feed(std::string_view bytes);
    // The verdict for the whole stream: a sequence cut off by its end is ill-formed.
    bool Finish() const { return valid_ && pending_.empty(); }

private:
    bool valid_ = true;
    std::string pending_; // the start of a sequence the last piece cut off
};

// Turns a UTF-16LE byte stream, fed in pieces of any size, into UTF-8. Lone
// surrogates and an odd byte at the end become U+FFFD.
class Utf16LeDecoder {
public:
    // Appends the UTF-8 of `bytes` to `out`, holding back a split code unit or
    // surrogate pair until the next piece.
    void Feed(std::string_view bytes, std::string& out);
    // Appends what the end of the stream left unfinished.
    void Finish(std::string& out);

    // The bytes a character takes in UTF-16 from the length of its UTF-8 form.
    static std::size_t StoredLength(std::size_t utf8Length) { return utf8Length == 4 ? 4 : 2; }

private:
    void Unit(unsigned unit, std::string& out);

    int oddByte_ = -1;      // a byte waiting for its partner, or -1
    unsigned highHalf_ = 0; // a high surrogate waiting for its low one, or 0
};

// Appends the UTF-8 form of `code` (a Unicode scalar value) to `out`.
void AppendUtf8(char32_t code, std::string& out);

} // namespace keypad
