// A device name that can vanish and come back, as an adapter's does when it is
// pulled out and plugged in again: a link in a scratch directory to a pty
// whose far end the test plays.
#pragma once

#include "tests/support/pty_pair.h"

#include <memory>
#include <string>

namespace serialtest {

class ReplugLine {
public:
    ReplugLine();
    ~ReplugLine();
    ReplugLine(const ReplugLine&) = delete;
    ReplugLine& operator=(const ReplugLine&) = delete;

    bool ok() const { return line_ != nullptr && line_->ok(); }
    // The device name a program opens.
    const std::string& path() const { return path_; }
    // The pty behind the name now (the last one, once unplugged).
    PtyPair& line() { return *line_; }

    // The far end goes (the pty's slave hangs up and its node goes with it),
    // and the name with it.
    void Unplug();
    // A new pty behind the same name.
    bool Plug();

private:
    std::string dir_;
    std::string path_;
    std::unique_ptr<PtyPair> line_;
};

} // namespace serialtest
