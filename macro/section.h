// Section MACRO of a caption file, entry by entry with their lines.
#pragma once

#include "keypad/byte_source.h"
#include "macro/book.h"

#include <string>
#include <vector>

namespace macro {

// The first section named MACRO (any case), read by the caption file's
// rules; nothing when there is none or reading failed.
Section ReadSection(keypad::ByteSource& source);

} // namespace macro
