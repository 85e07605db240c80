// UTF-8 as RFC 3629 defines it: what comcd accepts from outside (a broker's
// topics and payloads) and what it writes into JSON.
#pragma once

#include <cstddef>
#include <string_view>

namespace text {

// Length of the valid UTF-8 sequence that starts `text` (1 for ASCII), or 0
// when none does: no overlong forms, no surrogates, nothing above U+10FFFF.
std::size_t Utf8SequenceLength(std::string_view text);

bool IsValidUtf8(std::string_view text);

// Length of the printable character that starts `text`, or 0 when none does:
// a control (C0, DEL, or C1 written as UTF-8: U+009B is CSI to a UTF-8
// terminal) or a byte that does not start valid UTF-8. What a reply or a log
// line may carry as it came.
std::size_t PrintableLength(std::string_view text);

} // namespace text
