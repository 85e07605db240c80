#include "serial/posix/termios_map.h"

#include <array>
#include <utility>

namespace serial {

namespace {

constexpr std::array<std::pair<speed_t, std::uint32_t>, 30> kSpeeds = {{
    {B50, 50},           {B75, 75},           {B110, 110},         {B134, 134},
    {B150, 150},         {B200, 200},         {B300, 300},         {B600, 600},
    {B1200, 1200},       {B1800, 1800},       {B2400, 2400},       {B4800, 4800},
    {B9600, 9600},       {B19200, 19200},     {B38400, 38400},     {B57600, 57600},
    {B115200, 115200},   {B230400, 230400},   {B460800, 460800},   {B500000, 500000},
    {B576000, 576000},   {B921600, 921600},   {B1000000, 1000000}, {B1152000, 1152000},
    {B1500000, 1500000}, {B2000000, 2000000}, {B2500000, 2500000}, {B3000000, 3000000},
    {B3500000, 3500000}, {B4000000, 4000000},
}};

constexpr std::array<std::pair<tcflag_t, std::uint8_t>, 4> kSizes = {{
    {CS5, 5},
    {CS6, 6},
    {CS7, 7},
    {CS8, 8},
}};

constexpr std::array<tcflag_t, 5> kParityFlags = {
    0,                        // NOPARITY
    PARENB | PARODD,          // ODDPARITY
    PARENB,                   // EVENPARITY
    PARENB | CMSPAR | PARODD, // MARKPARITY: the "odd" bit picks a stuck 1
    PARENB | CMSPAR,          // SPACEPARITY
};

constexpr tcflag_t kParityMask = PARENB | PARODD | CMSPAR;

} // namespace

bool ValidLineSettings(const LineSettings& dcb) {
    if (dcb.ByteSize < 5 || dcb.ByteSize > 8 || dcb.Parity > SPACEPARITY ||
        dcb.StopBits > TWOSTOPBITS) {
        return false;
    }
    // A UART sends 1.5 stop bits only after 5-bit bytes.
    return dcb.StopBits != ONE5STOPBITS || dcb.ByteSize == 5;
}

std::uint32_t BaudFromSpeed(speed_t speed) {
    for (const auto& entry : kSpeeds) {
        if (entry.first == speed) {
            return entry.second;
        }
    }
    return 0;
}

bool SpeedFromBaud(std::uint32_t baud, speed_t& speed) {
    for (const auto& entry : kSpeeds) {
        if (entry.second == baud) {
            speed = entry.first;
            return true;
        }
    }
    return false;
}

bool ApplyLineSettings(const LineSettings& dcb, termios& tio) {
    const bool parity = dcb.Parity != NOPARITY;
    // Raw both ways: no line editing, signals, echo, translation or
    // software flow control, which would eat or alter reply bytes.
    tio.c_iflag = 0;
    if (parity && dcb.fParity && dcb.fErrorChar) {
        tio.c_iflag |= INPCK; // without IGNPAR or PARMRK such a byte reads as 0x00
    }
    tio.c_oflag = 0;
    tio.c_lflag = 0;
    tio.c_cflag &= ~static_cast<tcflag_t>(CSIZE | kParityMask | CSTOPB | CRTSCTS);
    tio.c_cflag |= CREAD | CLOCAL;
    for (const auto& entry : kSizes) {
        if (entry.second == dcb.ByteSize) {
            tio.c_cflag |= entry.first;
        }
    }
    if (dcb.Parity < kParityFlags.size()) {
        tio.c_cflag |= kParityFlags[dcb.Parity];
    }
    // Two stop bits; the UART makes it 1.5 after 5-bit bytes.
    if (dcb.StopBits != ONESTOPBIT) {
        tio.c_cflag |= CSTOPB;
    }
    if (dcb.fOutxCtsFlow || dcb.fRtsControl == RTS_CONTROL_HANDSHAKE) {
        tio.c_cflag |= CRTSCTS;
    }
    tio.c_cc[VSTART] = static_cast<cc_t>(dcb.XonChar);
    tio.c_cc[VSTOP] = static_cast<cc_t>(dcb.XoffChar);
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    speed_t speed = B0;
    if (!SpeedFromBaud(dcb.BaudRate, speed)) {
        return false;
    }
    cfsetispeed(&tio, speed);
    cfsetospeed(&tio, speed);
    return true;
}

void ReadLineSettings(const termios& tio, LineSettings& dcb) {
    dcb.BaudRate = BaudFromSpeed(cfgetospeed(&tio));
    dcb.ByteSize = 8;
    for (const auto& entry : kSizes) {
        if ((tio.c_cflag & CSIZE) == entry.first) {
            dcb.ByteSize = entry.second;
        }
    }
    dcb.Parity = NOPARITY;
    if ((tio.c_cflag & PARENB) != 0) {
        for (std::uint8_t p = ODDPARITY; p <= SPACEPARITY; ++p) {
            if ((tio.c_cflag & kParityMask) == kParityFlags[p]) {
                dcb.Parity = p;
            }
        }
    }
    if ((tio.c_cflag & CSTOPB) == 0) {
        dcb.StopBits = ONESTOPBIT;
    } else if (dcb.ByteSize != 5 || dcb.StopBits != ONE5STOPBITS) {
        dcb.StopBits = TWOSTOPBITS; // after 5-bit bytes both read the same way
    }
    const bool hardwareFlow = (tio.c_cflag & CRTSCTS) != 0;
    dcb.fOutxCtsFlow = hardwareFlow;
    if (hardwareFlow) {
        dcb.fRtsControl = RTS_CONTROL_HANDSHAKE;
    } else if (dcb.fRtsControl == RTS_CONTROL_HANDSHAKE) {
        dcb.fRtsControl = RTS_CONTROL_ENABLE; // the line was left up
    }
    dcb.fOutX = (tio.c_iflag & IXON) != 0;
    dcb.fInX = (tio.c_iflag & IXOFF) != 0;
    dcb.XonChar = static_cast<char>(tio.c_cc[VSTART]);
    dcb.XoffChar = static_cast<char>(tio.c_cc[VSTOP]);
    // Parity checking only means something while a parity bit is sent.
    if (dcb.Parity != NOPARITY) {
        dcb.fParity = (tio.c_iflag & INPCK) != 0;
        dcb.fErrorChar = dcb.fParity && (tio.c_iflag & (IGNPAR | PARMRK)) == 0;
        if (dcb.fErrorChar) {
            dcb.ErrorChar = 0;
        }
    }
}

bool LineMatches(const termios& wanted, const termios& actual) {
    constexpr tcflag_t line = CSIZE | kParityMask | CSTOPB | CRTSCTS | CREAD | CLOCAL;
    return (wanted.c_cflag & line) == (actual.c_cflag & line) && wanted.c_iflag == actual.c_iflag &&
           wanted.c_oflag == actual.c_oflag && wanted.c_lflag == actual.c_lflag &&
           cfgetispeed(&wanted) == cfgetispeed(&actual) &&
           cfgetospeed(&wanted) == cfgetospeed(&actual);
}

} // namespace serial
