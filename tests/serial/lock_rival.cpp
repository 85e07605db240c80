// Preloaded into a program that opens a port (LD_PRELOAD), this plays
// another program taking the same stale lock at the worst moment: just before
// the program removes or moves the lock file it found stale, the rival
// removes that file too and links its own lock, naming the process
// COMC_RIVAL_PID, in its place. It does so once.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace {

template <typename Function> Function Next(const char* name) {
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

using Unlink = int (*)(const char*);
using Rename = int (*)(const char*, const char*);

bool acted = false;

void RivalTakesTheLock(const char* path) {
    const char* rival = std::getenv("COMC_RIVAL_PID");
    if (acted || rival == nullptr || std::strstr(path, "/LCK..") == nullptr) {
        return;
    }
    acted = true;
    const Unlink unlinkFile = Next<Unlink>("unlink");
    unlinkFile(path);
    const std::string own = std::string(path) + ".rival";
    const int fd = open(own.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) {
        return;
    }
    const std::string text = std::string(10 - std::strlen(rival), ' ') + rival + "\n";
    (void)!write(fd, text.data(), text.size());
    close(fd);
    link(own.c_str(), path);
    unlinkFile(own.c_str());
}

} // namespace

extern "C" int unlink(const char* path) noexcept {
    RivalTakesTheLock(path);
    return Next<Unlink>("unlink")(path);
}

extern "C" int rename(const char* from, const char* to) noexcept {
    RivalTakesTheLock(from);
    return Next<Rename>("rename")(from, to);
}
