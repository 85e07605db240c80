#include "comcd/core/wait_ready.h"

#include <cerrno>
#include <poll.h>

namespace comcd {

bool WaitReady(std::vector<ReadyEntry>& entries, int timeoutMs) {
    std::vector<pollfd> fds;
    fds.reserve(entries.size());
    for (const ReadyEntry& entry : entries) {
        short events = 0;
        if ((entry.events & Readable) != 0) {
            events |= POLLIN;
        }
        if ((entry.events & Writable) != 0) {
            events |= POLLOUT;
        }
        fds.push_back({static_cast<int>(entry.fd), events, 0});
    }
    const int ready = poll(fds.data(), fds.size(), timeoutMs);
    if (ready < 0) {
        return errno == EINTR;
    }
    for (std::size_t i = 0; i < fds.size(); ++i) {
        const short revents = fds[i].revents;
        unsigned occurred = 0;
        if ((revents & POLLIN) != 0) {
            occurred |= Readable;
        }
        if ((revents & POLLOUT) != 0) {
            occurred |= Writable;
        }
        if ((revents & POLLHUP) != 0) {
            occurred |= HungUp;
        }
        if ((revents & (POLLERR | POLLNVAL)) != 0) {
            occurred |= Failed;
        }
        entries[i].occurred = occurred;
    }
    return true;
}

} // namespace comcd
