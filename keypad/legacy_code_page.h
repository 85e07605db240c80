// The code page a caption file is read in when it has no byte-order mark and
// is not valid UTF-8: GB18030 on Linux (a superset of GBK and GB2312, what a
// Chinese Windows system writes), the system's ANSI code page on Windows.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace keypad {

// How many bytes the character at the start of `bytes` (not empty) spans: a
// whole multi-byte character, or 1 for a byte that starts none. Never more
// than `bytes` holds, never 0. A line end, blank, '=', ';' or quote is never
// part of a longer character, so they can be found byte by byte.
std::size_t LegacyCharLength(std::string_view bytes);

// `bytes` (whole characters) in UTF-8; invalid sequences become U+FFFD.
std::string LegacyToUtf8(std::string_view bytes);

} // namespace keypad
