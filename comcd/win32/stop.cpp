#include "comcd/win32/stop.h"

#include "comcd/win32/winsock.h"

#include <atomic>
#include <windows.h>

namespace comcd::win32 {

namespace {

std::atomic<const char*> requested{nullptr};
std::atomic<SOCKET> bell{INVALID_SOCKET};
HANDLE stoppedEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);

void Ring(SOCKET s) {
    const char byte = 1;
    send(s, &byte, 1, 0);
}

// A connected pair on loopback. The listener is open to any local program for
// a moment, so the connection taken must be the one made here.
bool SocketPair(SOCKET& reader, SOCKET& writer) {
    const SOCKET listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (listener == INVALID_SOCKET) {
        return false;
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int length = sizeof address;
    writer = reader = INVALID_SOCKET;
    bool made = false;
    if (bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) == 0 &&
        listen(listener, 4) == 0) {
        writer = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        sockaddr_in mine{};
        int mineLength = sizeof mine;
        if (writer != INVALID_SOCKET &&
            connect(writer, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
            getsockname(writer, reinterpret_cast<sockaddr*>(&mine), &mineLength) == 0) {
            for (int tries = 0; tries < 8 && !made; ++tries) {
                sockaddr_in peer{};
                int peerLength = sizeof peer;
                reader = accept(listener, reinterpret_cast<sockaddr*>(&peer), &peerLength);
                if (reader == INVALID_SOCKET) {
                    break;
                }
                made =
                    peer.sin_port == mine.sin_port && peer.sin_addr.s_addr == mine.sin_addr.s_addr;
                if (!made) {
                    closesocket(reader);
                    reader = INVALID_SOCKET;
                }
            }
        }
    }
    closesocket(listener);
    if (!made || !SetNonBlocking(reader)) {
        if (writer != INVALID_SOCKET) {
            closesocket(writer);
        }
        if (reader != INVALID_SOCKET) {
            closesocket(reader);
        }
        writer = reader = INVALID_SOCKET;
        return false;
    }
    return true;
}

} // namespace

void RequestStop(const char* why) {
    const char* expected = nullptr;
    requested.compare_exchange_strong(expected, why);
    if (const SOCKET s = bell.load(); s != INVALID_SOCKET) {
        Ring(s);
    }
}

bool ListenForStop(EventLoop& loop, std::string& why) {
    static SOCKET reader = INVALID_SOCKET;
    if (reader == INVALID_SOCKET) {
        SOCKET writer = INVALID_SOCKET;
        if (!SocketPair(reader, writer)) {
            return false;
        }
        bell.store(writer);
    }
    loop.Watch(static_cast<Descriptor>(reader), Readable, [&loop, &why](unsigned) {
        char bytes[16];
        while (recv(reader, bytes, sizeof bytes, 0) > 0) {
        }
        if (const char* cause = requested.load(); cause != nullptr) {
            why = cause;
            loop.Stop();
        }
    });
    // A request that came before the bell was there.
    if (requested.load() != nullptr) {
        Ring(bell.load());
    }
    return true;
}

void Stopped() {
    SetEvent(stoppedEvent);
}

void AwaitStopped(unsigned long ms) {
    WaitForSingleObject(stoppedEvent, ms);
}

} // namespace comcd::win32
