#include "bench/probe/exec_to_wire.h"

#include "bench/probe/clock.h"
#include "bench/probe/far_end.h"

#include <cstdint>
#include <cstdio>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace probe {

int RunExecToWire(const ExecToWireOptions& options) {
    // The program must not inherit the line's far end.
    fcntl(options.masterFd, F_SETFD, FD_CLOEXEC);
    std::vector<char*> argv;
    for (const std::string& arg : options.command) {
        argv.push_back(const_cast<char*>(arg.c_str()));
    }
    argv.push_back(nullptr);
    // What the program prints is not the probe's report.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);

    std::vector<double> latencies;
    int lost = 0;
    int wrong = 0;
    int failed = 0;
    for (int i = 0; i < options.count; ++i) {
        Drain(options.masterFd);
        const double started = NowMs();
        pid_t pid = 0;
        if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
            std::fprintf(stderr, "comc-probe: cannot start %s\n", argv[0]);
            posix_spawn_file_actions_destroy(&actions);
            return 1;
        }
        std::uint8_t byte = 0;
        double arrived = 0;
        if (!AwaitByte(options.masterFd, options.timeoutMs, byte, arrived)) {
            ++lost;
        } else {
            if (byte != static_cast<std::uint8_t>(options.expect)) {
                ++wrong;
            }
            latencies.push_back((arrived - started) * 1e3);
            (void)write(options.masterFd, &byte, 1);
        }
        int status = 0;
        if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            ++failed;
        }
    }
    posix_spawn_file_actions_destroy(&actions);
    std::printf("{\"lost\": %d, \"wrong\": %d, \"failed\": %d, \"latency_us\": [", lost, wrong,
                failed);
    for (std::size_t i = 0; i < latencies.size(); ++i) {
        std::printf("%s%.1f", i == 0 ? "" : ", ", latencies[i]);
    }
    std::printf("]}\n");
    return lost == 0 && wrong == 0 && failed == 0 ? 0 : 1;
}

} // namespace probe
