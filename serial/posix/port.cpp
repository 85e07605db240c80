// The port layer on a POSIX terminal device (termios).
#include "serial/port.h"

#include "serial/posix/terminal_kind.h"
#include "serial/posix/termios_map.h"
#include "serial/posix/uucp_lock.h"

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace serial {

struct PortObject {
    int fd = -1;
    // Reads never take more than the input queue size the caller asked for.
    std::uint32_t readCap = 4096;
    // The record as last applied (or as found at open). Termios has no place
    // for some of its fields, so they are reported back from here.
    LineSettings applied;
    // Our UUCP lock file, empty when none could be taken.
    std::string lockPath;
    // Set by the first call that found the device gone.
    bool gone = false;
    PortLoss loss;
    // The next port still open, and the process that opened it, for the
    // release at exit.
    PortObject* next = nullptr;
    pid_t opener = getpid();
};

namespace {

// Every port this process holds open. The program's single thread opens and
// closes them; the release at exit walks what is left.
PortObject* openPorts = nullptr;

// Reads DTR and RTS back where the device has modem lines.
void ReadModemLines(int fd, LineSettings& dcb) {
    int lines = 0;
    if (ioctl(fd, TIOCMGET, &lines) != 0) {
        return; // a pty has none: report what was last asked for
    }
    if (dcb.fDtrControl != DTR_CONTROL_HANDSHAKE) {
        dcb.fDtrControl = (lines & TIOCM_DTR) != 0 ? DTR_CONTROL_ENABLE : DTR_CONTROL_DISABLE;
    }
    if (dcb.fRtsControl != RTS_CONTROL_HANDSHAKE && dcb.fRtsControl != RTS_CONTROL_TOGGLE) {
        dcb.fRtsControl = (lines & TIOCM_RTS) != 0 ? RTS_CONTROL_ENABLE : RTS_CONTROL_DISABLE;
    }
}

// Raises or drops one modem line. A device without modem lines (a pty)
// refuses; there is nothing to hold, so that is not an error.
void SetModemLine(int fd, int line, bool raise) {
    (void)ioctl(fd, raise ? TIOCMBIS : TIOCMBIC, &line);
}

// close() waits for unsent output to drain, up to the driver's closing wait
// (30 s by default) on a stalled line, whatever O_NONBLOCK says. What is
// queued gets the moment a working line needs for a few command bytes; what
// is still there then is dropped. Bytes already handed over (all a pty ever
// reports) stay with the other side.
void DropStalledOutput(int fd) {
    constexpr int DrainBoundMs = 50;
    for (int waited = 0; waited < DrainBoundMs; ++waited) {
        int unsent = 0;
        if (ioctl(fd, TIOCOUTQ, &unsent) != 0 || unsent <= 0) {
            return;
        }
        const timespec step{0, 1000000};
        nanosleep(&step, nullptr);
    }
    (void)tcflush(fd, TCOFLUSH);
}

// The errors a tty gives once its device has gone: a USB adapter pulled out
// answers EIO (and ENODEV or ENXIO on the way out), as does a pty whose far
// end has closed.
bool GoneError(int error) {
    return error == EIO || error == ENXIO || error == ENODEV;
}

// Notes that the device has gone; `error` 0 is a hang-up without an error.
bool Lose(PortObject& port, int error) {
    if (!port.gone) {
        port.gone = true;
        port.loss.code = error;
        port.loss.message = error != 0 ? std::strerror(error) : "";
    }
    return false;
}

bool HungUp(int fd) {
    pollfd pfd{fd, POLLIN, 0};
    return poll(&pfd, 1, 0) > 0 && (pfd.revents & (POLLHUP | POLLERR)) != 0;
}

void Record(Overlapped& overlapped, int error, std::uint32_t bytes) {
    overlapped.Internal = static_cast<std::uintptr_t>(error);
    overlapped.InternalHigh = bytes;
}

// One read or write on the non-blocking descriptor: tried again once when a
// signal cuts it short, and counted as nothing moved when the line has
// nothing to give or cannot take it now (what a write could not hand over
// is dropped, like a write that times out). An error that says the device
// has gone loses the port. `done` is what moved.
template <typename Call>
bool Transfer(PortObject& port, Call call, std::uint32_t& done, Overlapped& overlapped) {
    ssize_t n = call();
    if (n < 0 && errno == EINTR) {
        n = call();
    }
    if (n < 0) {
        const int error = errno;
        if (error == EAGAIN || error == EWOULDBLOCK || error == EINTR) {
            Record(overlapped, 0, 0);
            return true;
        }
        Record(overlapped, error, 0);
        return GoneError(error) ? Lose(port, error) : false;
    }
    done = static_cast<std::uint32_t>(n);
    Record(overlapped, 0, done);
    return true;
}

OpenFault FaultOf(int error) {
    switch (error) {
    case ENOENT:
    case ENODEV:
    case ENXIO:
    case EIO:
    case ENOTDIR:
        return OpenFault::Missing;
    case EACCES:
    case EPERM:
    case EROFS:
        return OpenFault::NoAccess;
    case EBUSY:
    case EWOULDBLOCK:
        return OpenFault::InUse;
    case ENOTTY:
    case EISDIR:
    case EINVAL:
        return OpenFault::NotSerial;
    case ELOOP:
        return OpenFault::LinkLoop;
    case ENAMETOOLONG:
        return OpenFault::NameTooLong;
    default:
        return OpenFault::Other;
    }
}

void Describe(const std::string& deviceName, int error, OpenFailure& why) {
    why.fault = FaultOf(error);
    why.code = error;
    why.message = std::strerror(error);
    if (why.fault == OpenFault::NoAccess) {
        struct stat st {};
        const group* owner = stat(deviceName.c_str(), &st) == 0 ? getgrgid(st.st_gid) : nullptr;
        if (owner != nullptr && st.st_gid != 0) {
            why.group = owner->gr_name;
        }
    }
}

// Undoes whatever a refused open did, so the device is left as it was found.
Handle Refuse(int fd, const std::string& lockPath, int error, const std::string& deviceName,
              OpenFailure& why) {
    if (fd >= 0) {
        close(fd);
    }
    if (!lockPath.empty()) {
        uucp::Release(lockPath);
    }
    Describe(deviceName, error, why);
    return nullptr;
}

bool CouldBeTheLine(const struct stat& st) {
    return !S_ISCHR(st.st_mode) || MayBeSerialLine(st.st_rdev, ControllingTerminal());
}

// A descriptor above standard input, output and error: a program started
// with one of those closed would otherwise print its text down the line.
int AboveStandardStreams(int fd) {
    if (fd < 0 || fd > STDERR_FILENO) {
        return fd;
    }
    const int moved = fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    const int error = errno;
    close(fd);
    errno = error;
    return moved;
}

Handle OpenTerminal(const std::string& deviceName, OpenFailure& why) {
    // A terminal another program has locked is not even opened: opening
    // raises the modem lines under that program's feet. A user who may not
    // open the device takes no lock on it either, and a terminal that is no
    // serial line is neither locked nor opened.
    std::string lockPath;
    struct stat st {};
    if (stat(deviceName.c_str(), &st) == 0 && S_ISCHR(st.st_mode)) {
        if (!CouldBeTheLine(st)) {
            Describe(deviceName, ENOTTY, why);
            return nullptr;
        }
        if (access(deviceName.c_str(), R_OK | W_OK) == 0) {
            const uucp::Attempt lock = uucp::Take(deviceName);
            if (lock.result == uucp::Attempt::Held) {
                Describe(deviceName, EBUSY, why);
                why.holderPid = lock.holderPid;
                why.holderProgram = lock.holderPid != 0 ? uucp::ProgramOf(lock.holderPid) : "";
                return nullptr;
            }
            if (lock.result == uucp::Attempt::Unreadable) {
                Describe(deviceName, EBUSY, why);
                why.fault = OpenFault::LockUnreadable;
                why.lockFile = lock.path;
                return nullptr;
            }
            if (lock.result == uucp::Attempt::Taken) {
                lockPath = lock.path;
            }
        }
    }
    const int fd =
        AboveStandardStreams(open(deviceName.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    if (fd < 0) {
        return Refuse(-1, lockPath, errno, deviceName, why);
    }
    // What was opened, should the name have changed under us since it was looked at.
    if (fstat(fd, &st) != 0 || !CouldBeTheLine(st)) {
        return Refuse(fd, lockPath, ENOTTY, deviceName, why);
    }
    termios tio{};
    // Only a terminal will do (tcgetattr fails on anything else).
    if (tcgetattr(fd, &tio) != 0) {
        return Refuse(fd, lockPath, ENOTTY, deviceName, why);
    }
    // The advisory lock stops a second open by another instance of this
    // program, root included. It comes before TIOCEXCL, which keeps other
    // users out: a refused open must not leave that flag on the tty.
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        return Refuse(fd, lockPath, EBUSY, deviceName, why);
    }
    if (ioctl(fd, TIOCEXCL) != 0) {
        return Refuse(fd, lockPath, errno, deviceName, why);
    }
    auto* port = new PortObject;
    port->fd = fd;
    port->lockPath = lockPath;
    port->applied.fBinary = true;
    port->applied.fParity = (tio.c_iflag & INPCK) != 0;
    port->applied.fErrorChar = port->applied.fParity && (tio.c_iflag & (IGNPAR | PARMRK)) == 0;
    ReadLineSettings(tio, port->applied);
    ReadModemLines(fd, port->applied);
    return port;
}

// Lets go of the device: the exclusive flag, the advisory lock, the
// descriptor and the lock file.
void LetGo(const PortObject& port) {
    // The exclusive flag stays on the tty after close while someone else (a
    // pty's master) keeps it alive.
    (void)ioctl(port.fd, TIOCNXCL);
    DropStalledOutput(port.fd);
    (void)flock(port.fd, LOCK_UN);
    close(port.fd);
    if (!port.lockPath.empty()) {
        uucp::Release(port.lockPath);
    }
}

// A program that ends without closing its port (a library calling exit(),
// as Qt does when the display goes away) would leave the exclusive flag on
// the tty and its lock file behind.
void LetGoAtExit() {
    for (PortObject* port = openPorts; port != nullptr; port = port->next) {
        // A child that inherited the port shares its flags and advisory lock
        // with the parent, which still holds it.
        if (port->opener == getpid()) {
            LetGo(*port);
        }
    }
    openPorts = nullptr;
}

void Remember(PortObject* port) {
    static const bool registered = std::atexit(LetGoAtExit) == 0;
    (void)registered;
    port->next = openPorts;
    openPorts = port;
}

void Forget(const PortObject* port) {
    for (PortObject** link = &openPorts; *link != nullptr; link = &(*link)->next) {
        if (*link == port) {
            *link = port->next;
            return;
        }
    }
}

} // namespace

std::string DefaultDeviceName(const std::string& item) {
    const std::string prefix = "COM";
    if (item.size() <= prefix.size() || item.size() > prefix.size() + 6 ||
        item.compare(0, prefix.size(), prefix) != 0 || item[prefix.size()] == '0') {
        return item;
    }
    unsigned long n = 0;
    for (std::size_t i = prefix.size(); i < item.size(); ++i) {
        if (item[i] < '0' || item[i] > '9') {
            return item;
        }
        n = n * 10 + static_cast<unsigned long>(item[i] - '0');
    }
    return "/dev/ttyS" + std::to_string(n - 1);
}

Handle Open(const std::string& deviceName, OpenFailure* failure) {
    OpenFailure why;
    const Handle port = OpenTerminal(deviceName, why);
    if (port == nullptr && failure != nullptr) {
        *failure = why;
        failure->device = deviceName;
    }
    if (port != nullptr) {
        Remember(port);
    }
    return port;
}

bool SetupQueues(Handle port, std::uint32_t inQueue, std::uint32_t outQueue) {
    if (port == nullptr) {
        return false;
    }
    if (inQueue != 0) {
        port->readCap = inQueue;
    }
    // The tty's output buffer is the kernel's to size; writes never wait on it.
    (void)outQueue;
    return true;
}

bool GetLineSettings(Handle port, LineSettings& dcb) {
    if (port == nullptr) {
        return false;
    }
    termios tio{};
    if (tcgetattr(port->fd, &tio) != 0) {
        return false;
    }
    dcb = port->applied;
    ReadLineSettings(tio, dcb);
    ReadModemLines(port->fd, dcb);
    return true;
}

bool SetLineSettings(Handle port, const LineSettings& dcb) {
    if (port == nullptr || !ValidLineSettings(dcb)) {
        return false;
    }
    termios tio{};
    if (tcgetattr(port->fd, &tio) != 0) {
        return false;
    }
    // A rate termios has no speed for is refused like a format the device
    // cannot do (a pty only ever has 8 bits without parity), which it keeps
    // quietly: what it could take is in force, so the modem lines are still
    // set as asked, but the call reports the refusal.
    const bool known = ApplyLineSettings(dcb, tio);
    (void)tcsetattr(port->fd, TCSANOW, &tio);
    termios now{};
    const bool applied = known && tcgetattr(port->fd, &now) == 0 && LineMatches(tio, now);

    SetModemLine(port->fd, TIOCM_DTR, dcb.fDtrControl != DTR_CONTROL_DISABLE);
    // RTS follows the flow control when it is a handshake; toggling around
    // each send has no termios form, so the line then idles low.
    SetModemLine(port->fd, TIOCM_RTS,
                 dcb.fRtsControl == RTS_CONTROL_ENABLE || dcb.fRtsControl == RTS_CONTROL_HANDSHAKE);
    port->applied = dcb;
    return applied;
}

bool ClearError(Handle port, Status& status) {
    status = Status{};
    if (port == nullptr) {
        return false;
    }
    // A device that went away (unplugged, the pty's other side closed) hangs
    // up; report it as gone rather than as an empty queue. The line is set
    // CLOCAL, so carrier loss on a present device hangs nothing up.
    if (HungUp(port->fd)) {
        return Lose(*port, 0);
    }
    int waiting = 0;
    if (ioctl(port->fd, FIONREAD, &waiting) != 0) {
        const int error = errno;
        return GoneError(error) ? Lose(*port, error) : false;
    }
    if (waiting < 0) {
        return false;
    }
    int unsent = 0;
    if (ioctl(port->fd, TIOCOUTQ, &unsent) != 0 || unsent < 0) {
        unsent = 0;
    }
    status.cbInQue = static_cast<std::uint32_t>(waiting);
    status.cbOutQue = static_cast<std::uint32_t>(unsent);
    return true;
}

bool Read(Handle port, void* buffer, std::uint32_t count, std::uint32_t& got,
          Overlapped& overlapped) {
    got = 0;
    if (port == nullptr) {
        return false;
    }
    const std::size_t want = count < port->readCap ? count : port->readCap;
    if (want == 0) {
        Record(overlapped, 0, 0);
        return true;
    }
    bool ended = false;
    const bool moved = Transfer(
        *port,
        [&] {
            const ssize_t n = read(port->fd, buffer, want);
            ended = n == 0;
            return n;
        },
        got, overlapped);
    // With VMIN and VTIME 0 an empty read is also just an empty queue; only a
    // hang-up makes it end of file.
    if (moved && ended) {
        return HungUp(port->fd) ? Lose(*port, 0) : true;
    }
    return moved;
}

bool Write(Handle port, const void* buffer, std::uint32_t count, std::uint32_t& written,
           Overlapped& overlapped) {
    written = 0;
    if (port == nullptr) {
        return false;
    }
    if (count == 0) {
        Record(overlapped, 0, 0);
        return true;
    }
    return Transfer(
        *port, [&] { return write(port->fd, buffer, count); }, written, overlapped);
}

std::intptr_t WaitableHandle(Handle port) {
    return port != nullptr ? port->fd : -1;
}

bool DeviceGone(Handle port, PortLoss* loss) {
    if (port == nullptr || !port->gone) {
        return false;
    }
    if (loss != nullptr) {
        *loss = port->loss;
    }
    return true;
}

void Close(Handle port) {
    if (port == nullptr) {
        return;
    }
    Forget(port);
    LetGo(*port);
    delete port;
}

} // namespace serial
