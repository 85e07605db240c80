#include "tools/comc-unit/reply.h"

namespace unit {

std::vector<std::uint8_t> ReplyFor(const Options& options, std::uint8_t command) {
    std::vector<std::uint8_t> bytes;
    if (options.silent) {
        return bytes;
    }
    const std::uint8_t first = options.replyByte.value_or(command);
    bytes.reserve(options.burst);
    for (unsigned i = 0; i < options.burst; ++i) {
        bytes.push_back(static_cast<std::uint8_t>(first + i));
    }
    return bytes;
}

} // namespace unit
