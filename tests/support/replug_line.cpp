#include "tests/support/replug_line.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <unistd.h>

namespace serialtest {

ReplugLine::ReplugLine() {
    std::string pattern = (std::filesystem::temp_directory_path() / "comc-replug-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        return;
    }
    dir_ = pattern;
    path_ = dir_ + "/ttyUSB0";
    Plug();
}

ReplugLine::~ReplugLine() {
    if (!dir_.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }
}

void ReplugLine::Unplug() {
    if (line_ != nullptr) {
        line_->CloseMaster();
    }
    (void)unlink(path_.c_str());
}

bool ReplugLine::Plug() {
    if (dir_.empty()) {
        return false;
    }
    auto fresh = std::make_unique<PtyPair>();
    if (!fresh->ok()) {
        return false;
    }
    // The new name appears at once, whole, as a device node does.
    const std::string staged = path_ + ".new";
    (void)unlink(staged.c_str());
    if (symlink(fresh->slaveName().c_str(), staged.c_str()) != 0 ||
        rename(staged.c_str(), path_.c_str()) != 0) {
        return false;
    }
    line_ = std::move(fresh);
    return true;
}

} // namespace serialtest
