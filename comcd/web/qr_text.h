// A QR code of a short text drawn with block characters, two rows of modules
// to a line, for an address a phone's camera can take from a terminal or the
// journal. Light modules are drawn (as on a dark terminal), with the quiet
// zone around them scanners need.
#pragma once

#include <string>
#include <vector>

namespace comcd::web {

// Empty when the text does not fit a QR code.
std::vector<std::string> QrLines(const std::string& text);

} // namespace comcd::web
