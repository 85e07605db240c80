// Conversion between byte strings in a code page and the wide (UTF-16) text
// of the Win32 API. Windows only; every Win32 layer converts through here.
#pragma once

#include <string>
#include <string_view>

namespace text {

// Code pages as the system numbers them.
constexpr unsigned CodePageUtf8 = 65001; // CP_UTF8
constexpr unsigned CodePageAnsi = 0;     // CP_ACP, the system's ANSI code page

// Bytes in `codePage` to UTF-16. Invalid sequences become U+FFFD.
std::wstring Widen(std::string_view bytes, unsigned codePage = CodePageUtf8);

// UTF-16 to bytes in `codePage`. When `lossless` is given it tells whether every
// character had a counterpart in the code page (always true for UTF-8).
std::string Narrow(std::wstring_view wide, unsigned codePage = CodePageUtf8,
                   bool* lossless = nullptr);

} // namespace text
