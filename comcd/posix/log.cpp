#include "comcd/core/log.h"

#include <cstdio>

namespace comcd {

void Log(const std::string& line) {
    const std::string text = "comcd: " + line + '\n';
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
}

} // namespace comcd
