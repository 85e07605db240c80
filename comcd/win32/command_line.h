// One argument as Windows programs split their command line (the C
// runtime's rules, CommandLineToArgvW's): what the service's recorded
// command line is made of, so that every option reaches the service as given.
#pragma once

#include <string>

namespace comcd::win32 {

// `argument` quoted where it needs it: spaces, tabs, quotes, or empty.
std::wstring QuoteArgument(const std::wstring& argument);

} // namespace comcd::win32
