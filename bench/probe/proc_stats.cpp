#include "bench/probe/proc_stats.h"

#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <string>

namespace probe {

std::int64_t CpuTimeNs(pid_t pid) {
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    DIR* dir = opendir(tasks.c_str());
    if (dir == nullptr) {
        return -1;
    }
    std::int64_t total = 0;
    while (const dirent* entry = readdir(dir)) {
        if (entry->d_name[0] == '.') {
            continue;
        }
        const std::string path = tasks + "/" + entry->d_name + "/schedstat";
        if (FILE* f = std::fopen(path.c_str(), "r")) {
            long long onCpu = 0;
            if (std::fscanf(f, "%lld", &onCpu) == 1) {
                total += onCpu;
            }
            std::fclose(f);
        }
    }
    closedir(dir);
    return total;
}

long RssKiB(pid_t pid) {
    const std::string path = "/proc/" + std::to_string(pid) + "/status";
    FILE* f = std::fopen(path.c_str(), "r");
    if (f == nullptr) {
        return -1;
    }
    long rss = -1;
    char line[256];
    while (std::fgets(line, sizeof line, f) != nullptr) {
        if (std::strncmp(line, "VmRSS:", 6) == 0) {
            std::sscanf(line + 6, "%ld", &rss);
            break;
        }
    }
    std::fclose(f);
    return rss;
}

} // namespace probe
