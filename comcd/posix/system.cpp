#include "comcd/core/system.h"

#include <csignal>
#include <cstring>
#include <sys/resource.h>
#include <sys/signalfd.h>
#include <unistd.h>

namespace comcd {

unsigned long RaiseDescriptorLimit(unsigned long wanted) {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0) {
        return 0;
    }
    if (limit.rlim_cur < wanted) {
        limit.rlim_cur =
            limit.rlim_max == RLIM_INFINITY || limit.rlim_max > wanted ? wanted : limit.rlim_max;
        setrlimit(RLIMIT_NOFILE, &limit);
        getrlimit(RLIMIT_NOFILE, &limit);
    }
    return limit.rlim_cur;
}

bool StopOnSignals(EventLoop& loop, std::string& signalName) {
    std::signal(SIGPIPE, SIG_IGN);
    sigset_t stops;
    sigemptyset(&stops);
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        sigaddset(&stops, signal);
    }
    if (sigprocmask(SIG_BLOCK, &stops, nullptr) != 0) {
        return false;
    }
    const int fd = signalfd(-1, &stops, SFD_NONBLOCK | SFD_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    loop.Watch(fd, Readable, [&loop, &signalName, fd](unsigned) {
        signalfd_siginfo info{};
        if (read(fd, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
            const char* name = sigabbrev_np(static_cast<int>(info.ssi_signo));
            signalName = name != nullptr ? std::string("SIG") + name : "a signal";
            loop.Stop();
        }
    });
    return true;
}

} // namespace comcd
