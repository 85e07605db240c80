// Opens a device for the unit through the port layer, then answers one
// request a line on standard input about the line as the driver has it,
// read on the very descriptor the port layer holds:
//   settings     speed, frame, raw or not, modem lines, exclusive flag
//   write HEX    the bytes through the port layer
//   read MS      what arrives within MS milliseconds (waits for the first
//                byte, then for a pause)
//   fill         writes until the line takes no more
//   close        closes the port; says how long that took
// It first prints "opened", or "refused " and the reason in comc-send's words.
#include "serial/failure_english.h"
#include "serial/port.h"
#include "serial/unit_port.h"
#include "text/hex.h"

#include <chrono>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <string>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// The descriptor the port layer opened: the only one of this process on the device.
int PortDescriptor(const std::string& device) {
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::path target = fs::canonical(device, error);
    for (const auto& entry : fs::directory_iterator("/proc/self/fd", error)) {
        std::error_code linkError;
        if (fs::read_symlink(entry.path(), linkError) == target && !linkError) {
            return std::stoi(entry.path().filename().string());
        }
    }
    return -1;
}

std::string Baud(speed_t speed) {
    constexpr std::pair<speed_t, int> known[] = {{B1200, 1200},   {B2400, 2400},    {B4800, 4800},
                                                 {B9600, 9600},   {B19200, 19200},  {B38400, 38400},
                                                 {B57600, 57600}, {B115200, 115200}};
    for (const auto& [constant, baud] : known) {
        if (constant == speed) {
            return std::to_string(baud);
        }
    }
    return "other";
}

std::string Settings(int fd) {
    termios tio{};
    if (tcgetattr(fd, &tio) != 0) {
        return "settings failed";
    }
    std::string out = "settings speed=" + Baud(cfgetospeed(&tio));
    out += " ispeed=" + Baud(cfgetispeed(&tio));
    const tcflag_t size = tio.c_cflag & CSIZE;
    out += " csize=" + std::to_string(size == CS8 ? 8 : size == CS7 ? 7 : size == CS6 ? 6 : 5);
    out += std::string(" parity=") + ((tio.c_cflag & PARENB) != 0 ? "on" : "none");
    out += std::string(" stop=") + ((tio.c_cflag & CSTOPB) != 0 ? "2" : "1");
    out += std::string(" cread=") + ((tio.c_cflag & CREAD) != 0 ? "on" : "off");
    out += std::string(" crtscts=") + ((tio.c_cflag & CRTSCTS) != 0 ? "on" : "off");
    // Whatever would alter or hold back the bytes either way.
    std::string cooked;
    const auto flag = [&cooked](bool set, const char* name) {
        if (set) {
            cooked += cooked.empty() ? name : std::string(",") + name;
        }
    };
    flag((tio.c_lflag & ICANON) != 0, "icanon");
    flag((tio.c_lflag & (ECHO | ECHONL)) != 0, "echo");
    flag((tio.c_lflag & ISIG) != 0, "isig");
    flag((tio.c_lflag & IEXTEN) != 0, "iexten");
    flag((tio.c_oflag & OPOST) != 0, "opost");
    flag((tio.c_iflag & (IXON | IXOFF)) != 0, "ixon");
    flag((tio.c_iflag & (ICRNL | INLCR | IGNCR)) != 0, "crlf");
    flag((tio.c_iflag & ISTRIP) != 0, "istrip");
    out += " cooked=" + (cooked.empty() ? std::string("none") : cooked);
    int lines = 0;
    if (ioctl(fd, TIOCMGET, &lines) == 0) {
        out += std::string(" dtr=") + ((lines & TIOCM_DTR) != 0 ? "on" : "off");
        out += std::string(" rts=") + ((lines & TIOCM_RTS) != 0 ? "on" : "off");
    } else {
        out += " dtr=unknown rts=unknown";
    }
    int exclusive = 0;
    out += " excl=" + std::string(ioctl(fd, TIOCGEXCL, &exclusive) != 0 ? "unknown"
                                  : exclusive != 0                      ? "on"
                                                                        : "off");
    return out;
}

std::string Read(serial::Handle port, serial::Overlapped& overlapped, int waitMs) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(waitMs);
    auto last = Clock::now();
    std::vector<std::uint8_t> got;
    for (;;) {
        serial::Status status;
        if (!serial::ClearError(port, status)) {
            return "read lost";
        }
        if (status.cbInQue > 0) {
            std::uint8_t buffer[serial::RemoteControlUnit.queueSize];
            std::uint32_t n = 0;
            if (serial::Read(port, buffer, sizeof buffer, n, overlapped)) {
                got.insert(got.end(), buffer, buffer + n);
                last = Clock::now();
            }
        }
        const auto now = Clock::now();
        if (now >= deadline || (!got.empty() && now - last > std::chrono::milliseconds(100))) {
            break;
        }
        usleep(2000);
    }
    std::string out = "read";
    for (const std::uint8_t byte : got) {
        out += ' ' + text::HexByte(byte);
    }
    return out;
}

std::string Write(serial::Handle port, serial::Overlapped& overlapped, const std::string& hex) {
    std::vector<std::uint8_t> bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        bytes.push_back(static_cast<std::uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    }
    std::uint32_t written = 0;
    const bool ok = serial::Write(port, bytes.data(), static_cast<std::uint32_t>(bytes.size()),
                                  written, overlapped);
    return ok ? "written " + std::to_string(written) : "write failed";
}

// Writes until the line has taken nothing for a while: the output queue is full.
std::string Fill(serial::Handle port, serial::Overlapped& overlapped, int fd) {
    const std::vector<std::uint8_t> block(256, 0x55);
    long total = 0;
    const auto start = Clock::now();
    auto lastTaken = start;
    while (Clock::now() - lastTaken < std::chrono::milliseconds(500) &&
           Clock::now() - start < std::chrono::seconds(60)) {
        std::uint32_t written = 0;
        if (!serial::Write(port, block.data(), static_cast<std::uint32_t>(block.size()), written,
                           overlapped)) {
            return "fill failed";
        }
        if (written > 0) {
            total += written;
            lastTaken = Clock::now();
        } else {
            usleep(5000);
        }
    }
    int unsent = 0;
    (void)ioctl(fd, TIOCOUTQ, &unsent);
    return "filled " + std::to_string(total) + " unsent=" + std::to_string(unsent);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s DEVICE\n", argv[0]);
        return 2;
    }
    const std::string device = argv[1];
    serial::OpenFailure failure;
    serial::Handle port = serial::OpenUnitPort(device, serial::RemoteControlUnit, &failure);
    std::cout << (port != nullptr ? "opened" : "refused " + serial::EnglishOpenFailure(failure))
              << std::endl;
    if (port == nullptr) {
        return 1;
    }
    const int fd = PortDescriptor(device);
    serial::Overlapped overlapped{};
    std::string line;
    while (std::getline(std::cin, line)) {
        const std::string verb = line.substr(0, line.find(' '));
        const std::string rest = line.size() > verb.size() ? line.substr(verb.size() + 1) : "";
        if (verb == "settings") {
            std::cout << Settings(fd) << std::endl;
        } else if (verb == "write" && port != nullptr) {
            std::cout << Write(port, overlapped, rest) << std::endl;
        } else if (verb == "read" && port != nullptr) {
            std::cout << Read(port, overlapped, std::stoi(rest)) << std::endl;
        } else if (verb == "fill" && port != nullptr) {
            std::cout << Fill(port, overlapped, fd) << std::endl;
        } else if (verb == "close" && port != nullptr) {
            const auto start = Clock::now();
            serial::Close(port);
            port = nullptr;
            const auto took =
                std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
            std::cout << "closed " << took.count() << std::endl;
        } else {
            std::cout << "unknown " << line << std::endl;
        }
    }
    serial::Close(port);
    return 0;
}
