// The token as text, the same on every platform: what a new one looks like
// and what a token read from its file must be (token_file.h reads and
// writes the file).
#pragma once

#include <cstddef>
#include <string>

namespace comcd::web {

// Random bytes as URL-safe base64 (24 bytes: 32 characters), nothing to
// escape in an address or a header.
std::string TokenFromBytes(const unsigned char* bytes, std::size_t count);

// The token in a file's text `text` from `path`, its line end dropped;
// empty with `error` set when it may not serve (too short, characters
// outside - _ . ~ letters and digits).
std::string TokenFromFile(std::string text, const std::string& path, std::string& error);

} // namespace comcd::web
