#include "bench/probe/startup.h"

#include "bench/probe/clock.h"
#include "bench/probe/proc_stats.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace probe {

namespace {

pid_t Spawn(const std::vector<std::string>& command) {
    std::vector<char*> argv;
    for (const std::string& arg : command) {
        argv.push_back(const_cast<char*>(arg.c_str()));
    }
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        execvp(argv[0], argv.data());
        std::fprintf(stderr, "comc-probe: cannot run %s: %s\n", argv[0], std::strerror(errno));
        _exit(127);
    }
    return pid;
}

bool Exited(pid_t pid) {
    int status = 0;
    return waitpid(pid, &status, WNOHANG) == pid;
}

void Stop(pid_t pid) {
    kill(pid, SIGTERM);
    for (int i = 0; i < 300; ++i) {
        if (Exited(pid)) {
            return;
        }
        usleep(10000);
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

void WaitForEndOfInput() {
    char buffer[256];
    while (read(STDIN_FILENO, buffer, sizeof buffer) > 0 || errno == EINTR) {
        errno = 0;
    }
}

// A frame of watched pixels and when it last changed.
class Watch {
public:
    // Starts from what the whole screen showed before the program ran.
    void Begin(const std::vector<std::uint8_t>& screen, const Rect& screenRect, const Rect& area) {
        const std::size_t pixel = screen.size() / (static_cast<std::size_t>(screenRect.width) *
                                                   static_cast<std::size_t>(screenRect.height));
        frame_.clear();
        for (int row = 0; row < area.height; ++row) {
            const std::size_t from =
                (static_cast<std::size_t>(area.y + row) * screenRect.width + area.x) * pixel;
            frame_.insert(frame_.end(), screen.begin() + from,
                          screen.begin() + from + area.width * pixel);
        }
    }
    void Take(XScreen& screen, const Rect& area, double now) {
        std::size_t bytes = 0;
        const std::uint8_t* pixels = screen.Capture(area, bytes);
        if (frame_.size() == bytes && std::memcmp(frame_.data(), pixels, bytes) == 0) {
            return;
        }
        frame_.assign(pixels, pixels + bytes);
        lastChange = now;
        changes.push_back(now);
    }
    double lastChange = -1;
    std::vector<double> changes;

private:
    std::vector<std::uint8_t> frame_;
};

} // namespace

int RunStartup(const StartupOptions& options) {
    XScreen screen;
    screen.WatchMaps();
    const Rect screenRect = screen.Bounds();
    std::size_t bytes = 0;
    const std::uint8_t* pixels = screen.Capture(screenRect, bytes);
    const std::vector<std::uint8_t> before(pixels, pixels + bytes);

    const double start = NowMs();
    const pid_t pid = Spawn(options.command);
    if (pid < 0) {
        std::perror("comc-probe: fork");
        return 1;
    }

    std::uint32_t window = 0;
    Rect place;
    Rect area;
    double mapped = -1;
    std::int64_t cpu = 0;
    double lastCpuChange = 0;
    Watch watch;
    double nextCapture = 0;
    const char* failure = nullptr;

    for (;;) {
        const double now = NowMs() - start;
        const std::int64_t used = CpuTimeNs(pid);
        if (used < 0 || Exited(pid)) {
            failure = "the program exited during start-up";
            break;
        }
        if (used != cpu) {
            cpu = used;
            lastCpuChange = now;
        }
        if (now > options.timeoutMs) {
            failure = "the program did not settle in time";
            break;
        }
        if (mapped < 0) {
            if (screen.WaitForMap(1, window, place)) {
                mapped = NowMs() - start;
                area = {place.x + options.watch.x, place.y + options.watch.y, options.watch.width,
                        options.watch.height};
                if (area.x < 0 || area.y < 0 || area.x + area.width > screenRect.width ||
                    area.y + area.height > screenRect.height) {
                    failure = "the window is not wholly on the screen";
                    break;
                }
                watch.Begin(before, screenRect, area);
            }
            continue;
        }
        if (now >= nextCapture) {
            watch.Take(screen, area, now);
            // Every millisecond while pixels are changing, then every 10 ms so
            // the probe's own reads stay out of the measured program's way.
            const double settled = watch.lastChange < 0 ? now - mapped : now - watch.lastChange;
            nextCapture = now + (settled < 100 ? 1 : 10);
        }
        if (watch.lastChange >= 0 && now - lastCpuChange >= options.quietMs &&
            now - watch.lastChange >= options.quietMs) {
            break;
        }
        usleep(1000);
    }

    if (failure != nullptr) {
        std::printf("{\"error\": \"%s\"}\n", failure);
        std::fflush(stdout);
        Stop(pid);
        return 1;
    }
    std::printf("{\"pid\": %d, \"window\": %u, \"x\": %d, \"y\": %d, \"width\": %d, "
                "\"height\": %d, \"mapped_ms\": %.3f, \"painted_ms\": %.3f, "
                "\"idle_ms\": %.3f, \"cpu_ms\": %.3f, \"rss_kib\": %ld, \"changes_ms\": [",
                pid, window, place.x, place.y, place.width, place.height, mapped, watch.lastChange,
                lastCpuChange, cpu / 1e6, RssKiB(pid));
    for (std::size_t i = 0; i < watch.changes.size(); ++i) {
        std::printf("%s%.3f", i == 0 ? "" : ", ", watch.changes[i]);
    }
    std::printf("]}\n");
    std::fflush(stdout);

    WaitForEndOfInput();
    Stop(pid);
    return 0;
}

} // namespace probe
