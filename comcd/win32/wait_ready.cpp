// select(), which every Windows from XP on has (WSAPoll came with Vista).
// The sets are filled and read directly: FD_SET and FD_ISSET search the whole
// set on each call, which would make a round with a thousand clients quadratic.
#include "comcd/core/wait_ready.h"

#include "comcd/win32/winsock.h"

#include <unordered_map>
#include <windows.h>

namespace comcd {

namespace {

struct SocketSet {
    u_int count = 0;
    SOCKET sockets[FD_SETSIZE];
};

void Add(SocketSet& set, SOCKET s) {
    set.sockets[set.count++] = s;
}

fd_set* AsFdSet(SocketSet& set) {
    return set.count > 0 ? reinterpret_cast<fd_set*>(&set) : nullptr;
}

} // namespace

bool WaitReady(std::vector<ReadyEntry>& entries, int timeoutMs) {
    if (entries.empty()) {
        // select() refuses to wait on no socket at all.
        Sleep(timeoutMs < 0 ? INFINITE : static_cast<DWORD>(timeoutMs));
        return true;
    }
    if (entries.size() > FD_SETSIZE) {
        return false;
    }
    // Static: three sets of 2100 sockets are too big for the stack of a
    // service's thread; the daemon waits on one thread only.
    static SocketSet reads, writes, faults;
    reads.count = writes.count = faults.count = 0;
    std::unordered_map<SOCKET, std::size_t> index;
    index.reserve(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const SOCKET s = static_cast<SOCKET>(entries[i].fd);
        entries[i].occurred = 0;
        index[s] = i;
        if ((entries[i].events & Readable) != 0) {
            Add(reads, s);
        }
        if ((entries[i].events & Writable) != 0) {
            Add(writes, s);
        }
        // A failed connect shows here rather than as writable.
        Add(faults, s);
    }
    timeval timeout{};
    timeout.tv_sec = timeoutMs / 1000;
    timeout.tv_usec = (timeoutMs % 1000) * 1000;
    const int ready = select(0, AsFdSet(reads), AsFdSet(writes), AsFdSet(faults),
                             timeoutMs < 0 ? nullptr : &timeout);
    if (ready == SOCKET_ERROR) {
        return WSAGetLastError() == WSAEINTR;
    }
    // select() leaves in each set only the sockets that are ready.
    for (const auto& [set, bit] : {std::pair<SocketSet*, unsigned>{&reads, Readable},
                                   {&writes, Writable},
                                   {&faults, Failed}}) {
        for (u_int i = 0; i < set->count; ++i) {
            if (const auto found = index.find(set->sockets[i]); found != index.end()) {
                entries[found->second].occurred |= bit;
            }
        }
    }
    return true;
}

} // namespace comcd
