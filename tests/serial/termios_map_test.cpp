// The record-to-termios mapping on plain termios records, every byte format.
#include "serial/posix/termios_map.h"
#include "serial/unit_line.h"

#include "case_name.h"

#include <gtest/gtest.h>

namespace serialtest {
namespace {

// A terminal as a login shell leaves it: line editing, echo, signals,
// CR/LF translation, XON/XOFF, and a 7E2 format with hardware flow control.
termios Cooked() {
    termios tio{};
    tio.c_iflag = ICRNL | IXON | IXOFF | IXANY | BRKINT | ISTRIP | INLCR | IGNCR | PARMRK | IGNPAR |
                  IMAXBEL | INPCK;
    tio.c_oflag = OPOST | ONLCR;
    tio.c_lflag = ICANON | ECHO | ECHOE | ISIG | IEXTEN;
    tio.c_cflag = CS7 | PARENB | CSTOPB | CRTSCTS | HUPCL;
    tio.c_cc[VMIN] = 1;
    tio.c_cc[VTIME] = 5;
    cfsetispeed(&tio, B38400);
    cfsetospeed(&tio, B38400);
    return tio;
}

serial::LineSettings Unit() {
    serial::LineSettings dcb;
    serial::SetUnitLineFields(serial::RemoteControlUnit, dcb);
    return dcb;
}

TEST(TermiosMapTest, UnitSettingsMakeARawLine) {
    serial::LineSettings dcb = Unit();
    dcb.fOutX = true; // reported by a terminal; must not switch XON/XOFF on
    dcb.fInX = true;
    termios tio = Cooked();
    serial::ApplyLineSettings(dcb, tio);
    EXPECT_EQ(tio.c_iflag, 0u);
    EXPECT_EQ(tio.c_oflag, 0u);
    EXPECT_EQ(tio.c_lflag, 0u);
    EXPECT_EQ(tio.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    EXPECT_EQ(tio.c_cflag & (PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS), 0u);
    EXPECT_EQ(tio.c_cflag & (CREAD | CLOCAL | HUPCL),
              static_cast<tcflag_t>(CREAD | CLOCAL | HUPCL));
    EXPECT_EQ(cfgetispeed(&tio), static_cast<speed_t>(B9600));
    EXPECT_EQ(cfgetospeed(&tio), static_cast<speed_t>(B9600));
    EXPECT_EQ(tio.c_cc[VMIN], 0);
    EXPECT_EQ(tio.c_cc[VTIME], 0);
    EXPECT_EQ(tio.c_cc[VSTART], 0x11);
    EXPECT_EQ(tio.c_cc[VSTOP], 0x13);
}

struct FormatCase {
    std::uint8_t byteSize;
    std::uint8_t parity;
    std::uint8_t stopBits;
    bool errorChar;
    tcflag_t size;
    tcflag_t parityFlags;
    bool twoStop;
    bool checked;
};

std::ostream& operator<<(std::ostream& out, const FormatCase& c) {
    static const char* const parity = "NOEMS";
    static const char* const stop[] = {"1", "1.5", "2"};
    return out << int(c.byteSize) << parity[c.parity] << stop[c.stopBits]
               << (c.errorChar ? "" : " no error char");
}

class FormatTest : public ::testing::TestWithParam<FormatCase> {};

TEST_P(FormatTest, MapsAndReadsBack) {
    const FormatCase& c = GetParam();
    serial::LineSettings dcb = Unit();
    dcb.ByteSize = c.byteSize;
    dcb.Parity = c.parity;
    dcb.StopBits = c.stopBits;
    dcb.fErrorChar = c.errorChar;
    ASSERT_TRUE(serial::ValidLineSettings(dcb));
    termios tio = Cooked();
    serial::ApplyLineSettings(dcb, tio);
    EXPECT_EQ(tio.c_cflag & CSIZE, c.size);
    EXPECT_EQ(tio.c_cflag & (PARENB | PARODD | CMSPAR), c.parityFlags);
    EXPECT_EQ((tio.c_cflag & CSTOPB) != 0, c.twoStop);
    EXPECT_EQ(tio.c_iflag, c.checked ? static_cast<tcflag_t>(INPCK) : 0u);

    serial::LineSettings back = dcb;
    back.ByteSize = 0;
    back.Parity = 0xFF;
    serial::ReadLineSettings(tio, back);
    EXPECT_EQ(back.ByteSize, c.byteSize);
    EXPECT_EQ(back.Parity, c.parity);
    EXPECT_EQ(back.StopBits, c.stopBits);
    if (c.parity != serial::NOPARITY) {
        EXPECT_EQ(back.fParity, c.checked);
        EXPECT_EQ(back.fErrorChar, c.checked);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Formats, FormatTest,
    ::testing::Values(
        FormatCase{8, serial::NOPARITY, serial::ONESTOPBIT, true, CS8, 0, false, false},
        FormatCase{8, serial::ODDPARITY, serial::ONESTOPBIT, true, CS8, PARENB | PARODD, false,
                   true},
        FormatCase{7, serial::EVENPARITY, serial::TWOSTOPBITS, true, CS7, PARENB, true, true},
        FormatCase{6, serial::MARKPARITY, serial::ONESTOPBIT, true, CS6, PARENB | PARODD | CMSPAR,
                   false, true},
        FormatCase{5, serial::SPACEPARITY, serial::ONE5STOPBITS, true, CS5, PARENB | CMSPAR, true,
                   true},
        FormatCase{5, serial::NOPARITY, serial::TWOSTOPBITS, true, CS5, 0, true, false},
        // Without an error character a bad byte is passed as it came.
        FormatCase{7, serial::EVENPARITY, serial::ONESTOPBIT, false, CS7, PARENB, false, false}),
    CaseName<FormatCase>);

struct RateCase {
    std::uint32_t baud;
    speed_t speed;
};

std::ostream& operator<<(std::ostream& out, const RateCase& c) {
    return out << c.baud;
}

class RateTest : public ::testing::TestWithParam<RateCase> {};

TEST_P(RateTest, SetsBothDirectionsAndReadsBack) {
    serial::LineSettings dcb = Unit();
    dcb.BaudRate = GetParam().baud;
    termios tio = Cooked();
    serial::ApplyLineSettings(dcb, tio);
    EXPECT_EQ(cfgetispeed(&tio), GetParam().speed);
    EXPECT_EQ(cfgetospeed(&tio), GetParam().speed);
    serial::LineSettings back;
    serial::ReadLineSettings(tio, back);
    EXPECT_EQ(back.BaudRate, GetParam().baud);
}

INSTANTIATE_TEST_SUITE_P(Rates, RateTest,
                         ::testing::Values(RateCase{50, B50}, RateCase{110, B110},
                                           RateCase{300, B300}, RateCase{1200, B1200},
                                           RateCase{2400, B2400}, RateCase{4800, B4800},
                                           RateCase{9600, B9600}, RateCase{19200, B19200},
                                           RateCase{38400, B38400}, RateCase{57600, B57600},
                                           RateCase{115200, B115200}, RateCase{230400, B230400},
                                           RateCase{921600, B921600}, RateCase{4000000, B4000000}),
                         CaseName<RateCase>);

TEST(TermiosMapTest, UnknownRateKeepsTheSpeed) {
    for (const std::uint32_t baud : {0u, 1u, 12345u, 250000u, 4000001u}) {
        SCOPED_TRACE(baud);
        serial::LineSettings dcb = Unit();
        dcb.BaudRate = baud;
        termios tio = Cooked();
        EXPECT_FALSE(serial::ApplyLineSettings(dcb, tio));
        EXPECT_EQ(cfgetospeed(&tio), static_cast<speed_t>(B38400));
        EXPECT_EQ(cfgetispeed(&tio), static_cast<speed_t>(B38400));
    }
}

TEST(TermiosMapTest, HardwareFlowFromCtsOrRtsHandshake) {
    for (const bool cts : {false, true}) {
        for (const std::uint8_t rts : {serial::RTS_CONTROL_DISABLE, serial::RTS_CONTROL_ENABLE,
                                       serial::RTS_CONTROL_HANDSHAKE, serial::RTS_CONTROL_TOGGLE}) {
            SCOPED_TRACE(testing::Message() << "cts " << cts << " rts " << int(rts));
            serial::LineSettings dcb = Unit();
            dcb.fOutxCtsFlow = cts;
            dcb.fRtsControl = rts;
            termios tio = Cooked();
            serial::ApplyLineSettings(dcb, tio);
            EXPECT_EQ((tio.c_cflag & CRTSCTS) != 0, cts || rts == serial::RTS_CONTROL_HANDSHAKE);
        }
    }
}

TEST(TermiosMapTest, ReadsTheTerminalsOwnFlowControl) {
    serial::LineSettings dcb;
    termios tio = Cooked();
    tio.c_cc[VSTART] = 0x11;
    tio.c_cc[VSTOP] = 0x13;
    serial::ReadLineSettings(tio, dcb);
    EXPECT_TRUE(dcb.fOutX);
    EXPECT_TRUE(dcb.fInX);
    EXPECT_TRUE(dcb.fOutxCtsFlow);
    EXPECT_EQ(dcb.fRtsControl, serial::RTS_CONTROL_HANDSHAKE);
    EXPECT_EQ(dcb.XonChar, 0x11);
    EXPECT_EQ(dcb.XoffChar, 0x13);
    EXPECT_EQ(dcb.BaudRate, 38400u);
    EXPECT_EQ(dcb.ByteSize, 7);
    EXPECT_EQ(dcb.Parity, serial::EVENPARITY);
    EXPECT_EQ(dcb.StopBits, serial::TWOSTOPBITS);
    // Checking is on but marked, not zeroed.
    EXPECT_TRUE(dcb.fParity);
    EXPECT_FALSE(dcb.fErrorChar);
}

TEST(TermiosMapTest, LineMatchesOnlyWhatTheDeviceTookWhole) {
    termios wanted = Cooked();
    serial::ApplyLineSettings(Unit(), wanted);
    termios actual = wanted;
    actual.c_cflag |= HUPCL; // not part of the line format
    EXPECT_TRUE(serial::LineMatches(wanted, actual));

    actual = wanted;
    actual.c_cflag = (actual.c_cflag & ~static_cast<tcflag_t>(CSIZE)) | CS7;
    EXPECT_FALSE(serial::LineMatches(wanted, actual));
    actual = wanted;
    actual.c_cflag |= PARENB;
    EXPECT_FALSE(serial::LineMatches(wanted, actual));
    actual = wanted;
    actual.c_iflag |= IXON;
    EXPECT_FALSE(serial::LineMatches(wanted, actual));
    actual = wanted;
    cfsetispeed(&actual, B19200);
    EXPECT_FALSE(serial::LineMatches(wanted, actual));
}

} // namespace
} // namespace serialtest
