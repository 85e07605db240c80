// Reading a small file that must be a plain file: a secret, which a FIFO, a
// device or a directory at its path must not stand in for (a FIFO with no
// writer would hold the start for good; a directory reads as empty).
#pragma once

#include <cstddef>
#include <string>

namespace comcd {

// Reads at most `limit` bytes of `path` into `text`. Empty, or why not, to
// follow the file's name ("is a directory", "cannot be read: ...").
std::string ReadRegularFile(const std::string& path, std::size_t limit, std::string* text);

} // namespace comcd
