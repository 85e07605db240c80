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

namespace comcd {

bool HasUnixSockets() {
    return true;
}

PlatformHelp PlatformUsage() {
    PlatformHelp help;
    help.synopsis = "             [--socket PATH | --no-socket]\n"
                    "             [--socket-group GROUP] [--listen [ADDRESS:]PORT]";
    help.options =
        "  --socket PATH        the Unix socket to serve; default $RUNTIME_DIRECTORY/lircd\n"
        "                       under systemd, else $XDG_RUNTIME_DIR/comcd-lircd\n"
        "  --socket-group GROUP give the socket to GROUP (mode 0660: its members may\n"
        "                       use it); default the daemon's own group\n"
        "  --no-socket          serve no Unix socket (TCP or MQTT only)\n"
        "  --listen [ADDRESS:]PORT\n"
        "                       serve TCP too, on ADDRESS (default 127.0.0.1) and PORT\n"
        "                       (default 8765); any other address than loopback lets\n"
        "                       every host that reaches it send keys\n";
    help.tokenFile =
        "                       the page's token, made (mode 0600) when FILE does not\n"
        "                       exist; default $STATE_DIRECTORY/http-token under\n"
        "                       systemd, else ~/.local/state/comcd/http-token\n";
    return help;
}

} // namespace comcd
