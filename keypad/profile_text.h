// Looking up an entry in the text of an INI file, the way the Windows profile
// functions read one. Pure text handling, no files: the platform reader feeds it.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace keypad {

// The longest value the profile functions hand back: a 2048-byte buffer less its terminator.
constexpr std::size_t ProfileValueMaxBytes = 2047;

// The value of the first entry named `ident` in the first section named `section`
// of `text` (UTF-8), or nothing when either is missing. Names match without regard
// to ASCII case, after surrounding blanks (spaces, tabs) are trimmed from both sides.
// The value is the text after the first '=', trimmed, with one pair of matching
// surrounding quotes (" or ') removed. Lines end with LF or CRLF; a line whose first
// non-blank character is ';' is a comment; a line without '=' is not an entry; a line
// starting with '[' is a section header when it has a ']', and is ignored otherwise.
std::optional<std::string> FindProfileValue(std::string_view text, std::string_view section,
                                            std::string_view ident);

// `value` (UTF-8) cut to at most `maxBytes` bytes, at the end of the last whole
// character that fits, so the result stays valid UTF-8.
std::string TruncateUtf8(std::string value, std::size_t maxBytes);

} // namespace keypad
