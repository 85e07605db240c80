#include "tools/comc-unit/log.h"

#include <cstdio>
#include <ctime>
#include <sys/time.h>

namespace unit {

void Log(const std::string& text) {
    timeval now{};
    gettimeofday(&now, nullptr);
    tm local{};
    localtime_r(&now.tv_sec, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%H:%M:%S", &local);
    std::printf("%s.%03ld  %s\n", stamp, static_cast<long>(now.tv_usec / 1000), text.c_str());
    std::fflush(stdout);
}

} // namespace unit
