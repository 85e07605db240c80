// The port holder (port_holder.cpp) run as a child process: another instance
// of the program on the line. The child is killed and reaped when this goes.
#pragma once

#include <string>
#include <sys/types.h>

namespace formtest {

class HolderProcess {
public:
    // Starts the holder on `device`; FirstLine() tells whether it got the port.
    explicit HolderProcess(const std::string& device);
    ~HolderProcess();
    HolderProcess(const HolderProcess&) = delete;
    HolderProcess& operator=(const HolderProcess&) = delete;

    bool started() const { return pid_ > 0; }

    // The holder's first line ("held" or "refused"), or empty if none came.
    std::string FirstLine();

    // Closes the holder's input, so it lets the port go and ends; true when it
    // ended by itself with exit status `status`.
    bool Stop(int status);

private:
    pid_t pid_ = -1;
    int toChild_ = -1;
    int fromChild_ = -1;
};

} // namespace formtest
