#include "comcd/core/this_process.h"

#include <climits>
#include <unistd.h>

namespace comcd {

std::string ThisProcess() {
    char host[HOST_NAME_MAX + 1] = {};
    if (gethostname(host, sizeof host - 1) != 0) {
        host[0] = '\0';
    }
    return "pid " + std::to_string(getpid()) +
           (host[0] != '\0' ? " on host " + std::string(host) : "");
}

} // namespace comcd
