// Line settings as the other side of the line sees them.
#include "case_name.h"
#include "comc/form1_text.h"
#include "serial/failure_english.h"
#include "serial/unit_port.h"
#include "tests/support/pty_pair.h"

#include <termios.h>

namespace serialtest {
namespace {

termios OtherSide(const PtyPair& pty) {
    termios tio{};
    EXPECT_EQ(tcgetattr(pty.master(), &tio), 0);
    return tio;
}

using PortSettingsTest = PtyTest;

TEST_F(PortSettingsTest, UnitSettingsAre9600EightNoneOneRaw) {
    port = OpenForUnit(pty.slaveName());
    ASSERT_NE(port, nullptr);
    const termios tio = OtherSide(pty);
    EXPECT_EQ(cfgetospeed(&tio), static_cast<speed_t>(B9600));
    EXPECT_EQ(cfgetispeed(&tio), static_cast<speed_t>(B9600));
    EXPECT_EQ(tio.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    EXPECT_EQ(tio.c_cflag & (PARENB | CSTOPB | CRTSCTS), 0u);
    EXPECT_EQ(tio.c_cflag & (CREAD | CLOCAL), static_cast<tcflag_t>(CREAD | CLOCAL));
    EXPECT_EQ(tio.c_lflag & (ICANON | ECHO | ECHONL | ISIG | IEXTEN), 0u);
    EXPECT_EQ(tio.c_iflag & (IXON | IXOFF | IXANY | ICRNL | INLCR | IGNCR | ISTRIP | PARMRK |
                             IGNPAR | BRKINT),
              0u);
    EXPECT_EQ(tio.c_oflag & OPOST, 0u);
    EXPECT_EQ(tio.c_cc[VMIN], 0);
    EXPECT_EQ(tio.c_cc[VTIME], 0);
}

// Whatever the line was left at by the last program, the unit's settings
// replace it: a line at 115200 with two stop bits and both kinds of flow
// control comes out as the plain 9600 8N1 line the unit speaks.
TEST_F(PortSettingsTest, UnitSettingsReplaceWhatTheLineHadBefore) {
    termios before = OtherSide(pty);
    cfsetospeed(&before, B115200);
    cfsetispeed(&before, B115200);
    before.c_cflag |= CSTOPB | CRTSCTS;
    before.c_iflag |= IXON | IXOFF;
    ASSERT_EQ(tcsetattr(pty.master(), TCSANOW, &before), 0);

    port = OpenForUnit(pty.slaveName());
    ASSERT_NE(port, nullptr);
    const termios tio = OtherSide(pty);
    EXPECT_EQ(cfgetospeed(&tio), static_cast<speed_t>(B9600));
    EXPECT_EQ(tio.c_cflag & (CSTOPB | CRTSCTS), 0u);
    EXPECT_EQ(tio.c_iflag & (IXON | IXOFF), 0u);
}

TEST_F(PortSettingsTest, ReportsWhatWasApplied) {
    port = OpenForUnit(pty.slaveName());
    ASSERT_NE(port, nullptr);
    serial::LineSettings dcb;
    ASSERT_TRUE(serial::GetLineSettings(port, dcb));
    EXPECT_EQ(dcb.BaudRate, 9600u);
    EXPECT_EQ(dcb.ByteSize, 8);
    EXPECT_EQ(dcb.Parity, serial::NOPARITY);
    EXPECT_EQ(dcb.StopBits, serial::ONESTOPBIT);
    EXPECT_TRUE(dcb.fBinary);
    EXPECT_TRUE(dcb.fParity);
    EXPECT_FALSE(dcb.fOutxCtsFlow);
    EXPECT_FALSE(dcb.fOutX);
    EXPECT_FALSE(dcb.fInX);
    EXPECT_EQ(dcb.fDtrControl, serial::DTR_CONTROL_DISABLE);
    EXPECT_EQ(dcb.fRtsControl, serial::RTS_CONTROL_DISABLE);
    EXPECT_TRUE(dcb.fErrorChar);
    EXPECT_EQ(dcb.XonChar, 0x11);
    EXPECT_EQ(dcb.XoffChar, 0x13);
    EXPECT_EQ(dcb.ErrorChar, 0);
}

TEST_F(PortSettingsTest, FieldsWithoutTerminalFormKeepTheirValues) {
    port = serial::Open(pty.slaveName());
    ASSERT_NE(port, nullptr);
    serial::LineSettings dcb;
    ASSERT_TRUE(serial::GetLineSettings(port, dcb));
    dcb.XonLim = 2048;
    dcb.XoffLim = 512;
    dcb.fDummy2 = 0x1234;
    dcb.fNull = true;
    dcb.EofChar = 0x1A;
    dcb.EvtChar = 0x7E;
    ASSERT_TRUE(serial::SetLineSettings(port, dcb));
    serial::LineSettings back;
    ASSERT_TRUE(serial::GetLineSettings(port, back));
    EXPECT_EQ(back.XonLim, 2048);
    EXPECT_EQ(back.XoffLim, 512);
    EXPECT_EQ(back.fDummy2, 0x1234u);
    EXPECT_TRUE(back.fNull);
    EXPECT_EQ(back.EofChar, 0x1A);
    EXPECT_EQ(back.EvtChar, 0x7E);
}

TEST_F(PortSettingsTest, XonXoffNeverReachTheTerminal) {
    port = serial::Open(pty.slaveName());
    ASSERT_NE(port, nullptr);
    serial::LineSettings dcb;
    ASSERT_TRUE(serial::GetLineSettings(port, dcb));
    dcb.fOutX = true;
    dcb.fInX = true;
    ASSERT_TRUE(serial::SetLineSettings(port, dcb));
    EXPECT_EQ(OtherSide(pty).c_iflag & (IXON | IXOFF), 0u);
}

// A pty keeps the speed, the stop bits and the flow control, but only ever
// 8 bits without parity; the other byte formats are checked on termios
// records alone.
struct LineCase {
    std::uint32_t baud;
    std::uint8_t stopBits;
    bool ctsFlow;
    speed_t speed;
};

std::ostream& operator<<(std::ostream& out, const LineCase& c) {
    return out << c.baud << " baud, stop bits " << int(c.stopBits) << (c.ctsFlow ? ", CTS" : "");
}

class LineCaseTest : public PtyTest, public ::testing::WithParamInterface<LineCase> {};

TEST_P(LineCaseTest, OtherSideSeesItAndRecordRoundTrips) {
    const LineCase& c = GetParam();
    port = serial::Open(pty.slaveName());
    ASSERT_NE(port, nullptr);
    serial::LineSettings dcb;
    ASSERT_TRUE(serial::GetLineSettings(port, dcb));
    serial::SetUnitLineFields(serial::RemoteControlUnit, dcb);
    dcb.BaudRate = c.baud;
    dcb.StopBits = c.stopBits;
    dcb.fOutxCtsFlow = c.ctsFlow;
    ASSERT_TRUE(serial::SetLineSettings(port, dcb));

    const termios tio = OtherSide(pty);
    EXPECT_EQ(cfgetospeed(&tio), c.speed);
    EXPECT_EQ(cfgetispeed(&tio), c.speed);
    EXPECT_EQ((tio.c_cflag & CSTOPB) != 0, c.stopBits == serial::TWOSTOPBITS);
    EXPECT_EQ((tio.c_cflag & CRTSCTS) != 0, c.ctsFlow);

    serial::LineSettings back;
    ASSERT_TRUE(serial::GetLineSettings(port, back));
    EXPECT_EQ(back.BaudRate, c.baud);
    EXPECT_EQ(back.StopBits, c.stopBits);
    EXPECT_EQ(back.fOutxCtsFlow, c.ctsFlow);
    EXPECT_EQ(back.fRtsControl,
              c.ctsFlow ? serial::RTS_CONTROL_HANDSHAKE : serial::RTS_CONTROL_DISABLE);
}

INSTANTIATE_TEST_SUITE_P(Lines, LineCaseTest,
                         ::testing::Values(LineCase{9600, serial::ONESTOPBIT, false, B9600},
                                           LineCase{115200, serial::TWOSTOPBITS, false, B115200},
                                           LineCase{1200, serial::ONESTOPBIT, true, B1200},
                                           LineCase{50, serial::TWOSTOPBITS, false, B50},
                                           LineCase{4000000, serial::ONESTOPBIT, false, B4000000}),
                         CaseName<LineCase>);

TEST_F(PortSettingsTest, RefusedFormatIsReportedAsTheDeviceHasIt) {
    port = OpenForUnit(pty.slaveName());
    ASSERT_NE(port, nullptr);
    serial::LineSettings dcb;
    ASSERT_TRUE(serial::GetLineSettings(port, dcb));
    dcb.ByteSize = 7;
    dcb.Parity = serial::EVENPARITY;
    dcb.BaudRate = 19200;
    EXPECT_FALSE(serial::SetLineSettings(port, dcb));
    serial::LineSettings back;
    ASSERT_TRUE(serial::GetLineSettings(port, back));
    EXPECT_EQ(back.ByteSize, 8);
    EXPECT_EQ(back.Parity, serial::NOPARITY);
    EXPECT_EQ(back.BaudRate, 19200u);
    EXPECT_EQ(OtherSide(pty).c_lflag & (ICANON | ECHO | ISIG), 0u);
}

TEST_F(PortSettingsTest, UnsupportedRateIsRefusedAndKeepsTheCurrentOne) {
    port = OpenForUnit(pty.slaveName());
    ASSERT_NE(port, nullptr);
    serial::LineSettings dcb;
    ASSERT_TRUE(serial::GetLineSettings(port, dcb));
    dcb.BaudRate = 12345;
    dcb.StopBits = serial::TWOSTOPBITS;
    EXPECT_FALSE(serial::SetLineSettings(port, dcb));
    const termios tio = OtherSide(pty);
    EXPECT_EQ(cfgetospeed(&tio), static_cast<speed_t>(B9600));
    EXPECT_NE(tio.c_cflag & CSTOPB, 0u);
}

struct BadRecord {
    const char* what;
    std::uint8_t byteSize;
    std::uint8_t parity;
    std::uint8_t stopBits;
};

std::ostream& operator<<(std::ostream& out, const BadRecord& c) {
    return out << c.what;
}

class BadRecordTest : public PtyTest, public ::testing::WithParamInterface<BadRecord> {};

TEST_P(BadRecordTest, IsRefusedAndChangesNothing) {
    port = OpenForUnit(pty.slaveName());
    ASSERT_NE(port, nullptr);
    serial::LineSettings dcb;
    ASSERT_TRUE(serial::GetLineSettings(port, dcb));
    dcb.BaudRate = 19200;
    dcb.ByteSize = GetParam().byteSize;
    dcb.Parity = GetParam().parity;
    dcb.StopBits = GetParam().stopBits;
    EXPECT_FALSE(serial::SetLineSettings(port, dcb));
    const termios tio = OtherSide(pty);
    EXPECT_EQ(cfgetospeed(&tio), static_cast<speed_t>(B9600));
    EXPECT_EQ(tio.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
}

INSTANTIATE_TEST_SUITE_P(Records, BadRecordTest,
                         ::testing::Values(BadRecord{"four bits", 4, 0, 0},
                                           BadRecord{"nine bits", 9, 0, 0},
                                           BadRecord{"parity 5", 8, 5, 0},
                                           BadRecord{"stop bits 3", 8, 0, 3},
                                           BadRecord{"1.5 stop bits at 8 bits", 8, 0, 1}),
                         CaseName<BadRecord>);
struct RefusedLine {
    const char* what;
    serial::UnitLine line;
};

std::ostream& operator<<(std::ostream& out, const RefusedLine& c) {
    return out << c.what;
}

class RefusedLineTest : public PtyTest, public ::testing::WithParamInterface<RefusedLine> {};

// A unit whose line the device will not take does not get a port that
// seems open: the open fails with that reason and lets the device go.
TEST_P(RefusedLineTest, FailsTheOpenWithItsReason) {
    serial::OpenFailure failure;
    EXPECT_EQ(serial::OpenUnitPort(pty.slaveName(), GetParam().line, &failure), nullptr);
    EXPECT_EQ(failure.fault, serial::OpenFault::LineRefused);
    EXPECT_EQ(failure.device, pty.slaveName());
    EXPECT_EQ(form1::OpenFailureText(failure),
              "无法打开 " + pty.slaveName() + "：设备不接受遥控器所需的线路设置。");
    EXPECT_EQ(serial::EnglishOpenFailure(failure), "the device refused the unit's line settings");
    port = OpenForUnit(pty.slaveName());
    EXPECT_NE(port, nullptr);
}

constexpr serial::UnitLine Unit = serial::RemoteControlUnit;

INSTANTIATE_TEST_SUITE_P(
    Lines, RefusedLineTest,
    ::testing::Values(
        RefusedLine{"rate without a speed",
                    {12345, 8, serial::NOPARITY, serial::ONESTOPBIT, false, false, 1024}},
        RefusedLine{"seven bits even parity",
                    {Unit.baudRate, 7, serial::EVENPARITY, Unit.stopBits, false, false, 1024}},
        RefusedLine{"nine bits",
                    {Unit.baudRate, 9, serial::NOPARITY, Unit.stopBits, false, false, 1024}}),
    CaseName<RefusedLine>);

TEST(PortSettingsNullTest, NullHandleFails) {
    serial::LineSettings dcb;
    EXPECT_FALSE(serial::GetLineSettings(nullptr, dcb));
    EXPECT_FALSE(serial::SetLineSettings(nullptr, dcb));
    EXPECT_FALSE(serial::SetupQueues(nullptr, 1024, 1024));
}

} // namespace
} // namespace serialtest
