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

// `bytes` (whole characters) in UTF-8.
//
// Linux: GB18030 as the system's converter maps it, and byte 0x80 is "€", as
// in code page 936. So a file from a Chinese Windows system gives the text the
// Windows build gives there, for every character 936 has outside the private
// use area; four-byte characters, which 936 lacks, are read too. Each sequence
// that is no character, as LegacyCharLength frames it, becomes one U+FFFD: a
// byte that leads none, a lead byte whose next bytes fit no character (they
// are then read afresh), one that the end cuts off, and a four-byte sequence
// GB18030 leaves unassigned.
//
// Windows: the system's conversion from the ANSI code page, whatever it puts
// for an invalid sequence (on 936, a '?').
std::string LegacyToUtf8(std::string_view bytes);

} // namespace keypad
