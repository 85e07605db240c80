#include "tools/comc-unit/pty_line.h"

#include "serial/posix/termios_map.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <stdexcept>
#include <termios.h>
#include <unistd.h>

namespace unit {

namespace {

[[noreturn]] void Fail(const char* what) {
    throw std::runtime_error(std::string(what) + ": " + std::strerror(errno));
}

} // namespace

PtyLine::PtyLine() {
    char name[256] = {};
    int slave = -1;
    if (openpty(&master_, &slave, name, nullptr, nullptr) != 0) {
        Fail("openpty");
    }
    device_ = name;
    // The line is set up through the slave's first open; from then on only
    // the panel holds that end.
    close(slave);
    if (fcntl(master_, F_SETFD, FD_CLOEXEC) != 0) {
        Fail("fcntl");
    }
    if (fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK) != 0) {
        Fail("fcntl");
    }
    // Bytes pass untouched until the panel sets the line up itself.
    termios tio{};
    if (tcgetattr(master_, &tio) != 0) {
        Fail("tcgetattr");
    }
    cfmakeraw(&tio);
    if (tcsetattr(master_, TCSANOW, &tio) != 0) {
        Fail("tcsetattr");
    }
}

PtyLine::~PtyLine() {
    close(master_);
}

bool PtyLine::PeerOpen() const {
    pollfd pfd{master_, POLLOUT, 0};
    return poll(&pfd, 1, 0) >= 0 && (pfd.revents & POLLHUP) == 0;
}

void PtyLine::DiscardUnread() const {
    // What already reached the panel's end is only flushed from that end.
    const int slave = open(device_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (slave >= 0) {
        (void)tcflush(slave, TCIFLUSH);
        close(slave);
    }
    (void)tcflush(master_, TCOFLUSH);
}

std::string PtyLine::Settings() const {
    termios tio{};
    if (tcgetattr(master_, &tio) != 0) {
        return "?";
    }
    const std::uint32_t baud = serial::BaudFromSpeed(cfgetospeed(&tio));
    std::string text = baud != 0 ? std::to_string(baud) : "other speed";
    switch (tio.c_cflag & CSIZE) {
    case CS5:
        text += " 5";
        break;
    case CS6:
        text += " 6";
        break;
    case CS7:
        text += " 7";
        break;
    default:
        text += " 8";
        break;
    }
    if ((tio.c_cflag & PARENB) == 0) {
        text += 'N';
    } else {
        text += (tio.c_cflag & PARODD) != 0 ? 'O' : 'E';
    }
    text += (tio.c_cflag & CSTOPB) != 0 ? '2' : '1';
    return text;
}

} // namespace unit
