// Where the Linux build looks for its caption file.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace keypad {

// The variables the search depends on; an unset variable is nullopt.
struct ConfigEnvironment {
    std::optional<std::string> home;
    std::optional<std::string> xdgConfigHome;
    std::optional<std::string> xdgConfigDirs;
};

// This process's environment; HOME, when unset, comes from the password database.
ConfigEnvironment ProcessConfigEnvironment();

// Every place a caption file may be, in the order they are tried: beside the
// executable, then the XDG Base Directory places: $XDG_CONFIG_HOME/comc/comc.ini
// (default ~/.config), then <dir>/comc/comc.ini for each directory of
// $XDG_CONFIG_DIRS (default /etc/xdg). Empty and relative directories are
// skipped, as the XDG rules ask, and so is an empty executable path.
std::vector<std::string> CaptionFileCandidates(const std::string& exePath,
                                               const ConfigEnvironment& env);

// The first candidate that is a file (host::IsRegularFile): one the reader
// can read; the file beside the executable when none is.
std::string FindCaptionFileIn(const std::string& exePath, const ConfigEnvironment& env);

} // namespace keypad
