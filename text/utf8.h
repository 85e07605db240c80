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

} // namespace text
