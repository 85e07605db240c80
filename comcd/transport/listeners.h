// The listening sockets a stream front end serves: a Unix socket at a path,
// and TCP. The implementation is the platform's (posix/sockets.cpp,
// win32/sockets.cpp, which has no Unix socket: ListenUnix fails there).
#pragma once

#include "comcd/core/event_loop.h"
#include "comcd/core/options.h"

#include <string>
#include <sys/types.h>

namespace comcd {

// The Unix socket's file as made, so that only it is removed at the end.
struct SocketFile {
    std::string path;
    dev_t device = 0;
    ino_t inode = 0;
};

// The default path: $RUNTIME_DIRECTORY/lircd (systemd's RuntimeDirectory=),
// else $XDG_RUNTIME_DIR/comcd-lircd; empty when neither is set.
std::string DefaultSocketPath();

// Listens on a new Unix socket at `path`, mode 0660. Whatever is already at
// the path is left alone and refused, except a socket of this user's that
// nobody answers on any more (a daemon's left after a crash): that one is
// replaced. The socket is given to `group` when it is not empty. -1 with
// `error` set on failure.
Descriptor ListenUnix(const std::string& path, const std::string& group, SocketFile& made,
                      std::string& error);

// Removes the socket file if it is still the one made.
void RemoveUnix(const SocketFile& made);

// Listens on TCP; `loopback` says whether only this host can reach it.
Descriptor ListenTcp(const ListenAddress& where, bool& loopback, std::string& error);

// Closes a listening socket (a Unix socket's file stays: RemoveUnix).
void CloseListener(Descriptor fd);

} // namespace comcd
