// How much of a caption file the POSIX reader looks at.
#pragma once

#include <cstddef>

namespace keypad {

// A caption file holds a few dozen short lines; reading stops after this many
// bytes, so a huge file in its place costs bounded memory and time. Entries that
// start beyond the limit are not seen; a value cut by it comes back shortened.
constexpr std::size_t CaptionFileReadLimit = std::size_t{4} * 1024 * 1024;

} // namespace keypad
