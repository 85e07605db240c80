#include "tests/form/holder_process.h"

#include "tests/support/pty_pair.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace formtest {

HolderProcess::HolderProcess(const std::string& device) {
    int input[2] = {-1, -1};
    int output[2] = {-1, -1};
    if (pipe2(input, O_CLOEXEC) != 0) {
        return;
    }
    if (pipe2(output, O_CLOEXEC) != 0) {
        close(input[0]);
        close(input[1]);
        return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
    std::string program = COMC_PORT_HOLDER;
    std::string deviceArg = device;
    char* argv[] = {program.data(), deviceArg.data(), nullptr};
    pid_t pid = -1;
    if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ) == 0) {
        pid_ = pid;
    }
    posix_spawn_file_actions_destroy(&actions);
    close(input[0]);
    close(output[1]);
    toChild_ = input[1];
    fromChild_ = output[0];
}

HolderProcess::~HolderProcess() {
    if (pid_ > 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    if (toChild_ >= 0) {
        close(toChild_);
    }
    if (fromChild_ >= 0) {
        close(fromChild_);
    }
}

std::string HolderProcess::FirstLine() {
    std::string line;
    char c = 0;
    const bool complete = serialtest::WaitFor([&] {
        pollfd pfd{fromChild_, POLLIN, 0};
        while (poll(&pfd, 1, 0) > 0) {
            const ssize_t n = read(fromChild_, &c, 1);
            if (n <= 0) {
                return true; // the holder went away
            }
            if (c == '\n') {
                return true;
            }
            line += c;
        }
        return false;
    });
    return complete ? line : std::string();
}

bool HolderProcess::Stop(int status) {
    if (pid_ <= 0) {
        return false;
    }
    close(toChild_);
    toChild_ = -1;
    int wstatus = 0;
    pid_t done = 0;
    serialtest::WaitFor([&] {
        done = waitpid(pid_, &wstatus, WNOHANG);
        return done != 0 && !(done < 0 && errno == EINTR);
    });
    if (done != pid_) {
        return false; // still running: the destructor kills it
    }
    pid_ = -1;
    return WIFEXITED(wstatus) && WEXITSTATUS(wstatus) == status;
}

} // namespace formtest
