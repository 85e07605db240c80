// Turning the bytes of a caption file into UTF-8 text.
#pragma once

#include <string>
#include <string_view>

namespace keypad {

// Decodes `bytes` by their byte-order mark: a UTF-8 mark means UTF-8, a UTF-16LE
// mark means UTF-16LE. Without a mark the bytes are UTF-8 when all of them are
// valid UTF-8, and GB18030 (a superset of GBK and GB2312, what a Chinese Windows
// system writes) otherwise. The mark itself is dropped. Invalid sequences become
// U+FFFD, so the result is always valid UTF-8.
//
// `cutShort` says the bytes stop at a read limit rather than at the end of the
// file: a character split by that cut is dropped instead of being replaced, and
// does not turn UTF-8 into GB18030.
std::string DecodeProfileBytes(std::string_view bytes, bool cutShort);

} // namespace keypad
