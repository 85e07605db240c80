#include "keypad/caption_file_location_posix.h"

#include "host/host.h"
#include "keypad/caption_file.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <pwd.h>
#include <unistd.h>

namespace keypad {

namespace {

namespace fs = std::filesystem;

std::optional<std::string> Variable(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? std::optional<std::string>(value) : std::nullopt;
}

std::optional<std::string> PasswordHome() {
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::string buffer(size > 0 ? static_cast<std::size_t>(size) : 16384, '\0');
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 ||
        found == nullptr || found->pw_dir == nullptr) {
        return std::nullopt;
    }
    return std::string(found->pw_dir);
}

// The XDG rules accept absolute directories only; a relative one is ignored.
bool Usable(const std::optional<std::string>& dir) {
    return dir && !dir->empty() && (*dir)[0] == '/';
}

std::string InConfigDir(const fs::path& dir) {
    return (dir / "comc" / "comc.ini").string();
}

} // namespace

ConfigEnvironment ProcessConfigEnvironment() {
    ConfigEnvironment env{Variable("HOME"), Variable("XDG_CONFIG_HOME"),
                          Variable("XDG_CONFIG_DIRS")};
    if (!env.home || env.home->empty()) {
        env.home = PasswordHome();
    }
    return env;
}

std::vector<std::string> CaptionFileCandidates(const std::string& exePath,
                                               const ConfigEnvironment& env) {
    std::vector<std::string> candidates;
    if (!exePath.empty()) {
        candidates.push_back(CaptionFilePath(exePath));
    }
    if (Usable(env.xdgConfigHome)) {
        candidates.push_back(InConfigDir(*env.xdgConfigHome));
    } else if (Usable(env.home)) {
        candidates.push_back(InConfigDir(fs::path(*env.home) / ".config"));
    }
    const std::string dirs =
        env.xdgConfigDirs && !env.xdgConfigDirs->empty() ? *env.xdgConfigDirs : "/etc/xdg";
    for (std::size_t start = 0; start <= dirs.size();) {
        const std::size_t end = std::min(dirs.find(':', start), dirs.size());
        const std::string dir = dirs.substr(start, end - start);
        if (Usable(dir)) {
            candidates.push_back(InConfigDir(dir));
        }
        start = end + 1;
    }
    return candidates;
}

std::string FindCaptionFileIn(const std::string& exePath, const ConfigEnvironment& env) {
    for (const std::string& candidate : CaptionFileCandidates(exePath, env)) {
        if (host::IsRegularFile(candidate)) {
            return candidate;
        }
    }
    return CaptionFilePath(exePath);
}

std::string FindCaptionFile(const std::string& exePath) {
    return FindCaptionFileIn(exePath, ProcessConfigEnvironment());
}

} // namespace keypad
