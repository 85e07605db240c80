// The web page's token: read from its file, or made (from the system's
// random generator) and written there, readable by the daemon's user alone.
// The implementation is the platform's (posix/token_file.cpp).
#pragma once

#include <string>

namespace comcd::web {

// Tokens shorter than this are refused: they could be guessed.
constexpr std::size_t MinTokenLength = 16;

// The default file: $STATE_DIRECTORY/http-token (systemd's StateDirectory=),
// else $XDG_STATE_HOME/comcd/http-token, else ~/.local/state/comcd/http-token;
// empty when none of them is known.
std::string DefaultTokenPath();

struct TokenFile {
    std::string token;
    bool created = false; // made now: its address is worth telling once
    std::string warning;  // a file others may read, said at start
};

// Reads the token in `path`, or creates the file (mode 0600, its folder
// 0700 when missing) with a new one. False with `error` set when it cannot.
bool LoadOrCreateToken(const std::string& path, TokenFile& result, std::string& error);

// An address on this host that others on the network may reach, for the
// address logged when the page listens on every address; empty if none.
std::string ReachableHostAddress();

} // namespace comcd::web
