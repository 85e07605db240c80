// Made-up entries, more than the caption file reader keeps of names nobody
// asked for, to put before or among the entries a test reads.
#pragma once

#include <cstddef>
#include <string>

// Entry lines of `bytes` bytes or a few more, none of them a key's or a port's.
inline std::string FillerEntries(std::size_t bytes = std::size_t{2} << 20) {
    std::string text;
    for (int i = 0; text.size() < bytes; ++i) {
        const std::string n = std::to_string(i);
        text.append("BUTTON").append(n).append(" = remote button ").append(n).append("\r\n");
    }
    return text;
}

// The same in a section of their own.
inline std::string OtherEntries(std::size_t bytes = std::size_t{2} << 20) {
    return "[OTHER]\r\n" + FillerEntries(bytes);
}
