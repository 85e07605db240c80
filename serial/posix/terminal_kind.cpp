#include "serial/posix/terminal_kind.h"

#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace serial {

namespace {

// Device numbers as the kernel's devices.txt fixes them.
constexpr unsigned AltTtyMajor = 5; // 0 /dev/tty, 1 /dev/console, 2 /dev/ptmx
constexpr unsigned VirtualConsoleMajor = 4;
constexpr unsigned VirtualConsoleCount = 64; // tty0..tty63; ttyS* follow from 64
constexpr unsigned BsdPtyMasterMajor = 2;
constexpr unsigned Unix98PtyMasterFirst = 128;
constexpr unsigned Unix98PtyMasterLast = 135;

} // namespace

bool MayBeSerialLine(dev_t device, dev_t controlling) {
    const unsigned kind = major(device);
    const unsigned number = minor(device);
    if (controlling != 0 && device == controlling) {
        return false;
    }
    if (kind == AltTtyMajor && number <= 2) {
        return false;
    }
    if (kind == VirtualConsoleMajor && number < VirtualConsoleCount) {
        return false;
    }
    return kind != BsdPtyMasterMajor && (kind < Unix98PtyMasterFirst || kind > Unix98PtyMasterLast);
}

dev_t ControllingTerminal() {
    const int fd = open("/proc/self/stat", O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return 0;
    }
    char text[1024];
    const ssize_t n = read(fd, text, sizeof text - 1);
    close(fd);
    if (n <= 0) {
        return 0;
    }
    text[n] = '\0';
    // The program's name may hold anything, ')' too: the fields start after the last one.
    const char* fields = std::strrchr(text, ')');
    char state = 0;
    long parent = 0;
    long group = 0;
    long session = 0;
    unsigned long terminal = 0;
    if (fields == nullptr || std::sscanf(fields + 1, " %c %ld %ld %ld %lu", &state, &parent, &group,
                                         &session, &terminal) != 5) {
        return 0;
    }
    // tty_nr is encoded as the C library encodes a dev_t below 2^32.
    return static_cast<dev_t>(terminal);
}

} // namespace serial
