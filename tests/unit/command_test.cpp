#include "serial/command.h"
#include "serial/line_settings.h"

#include <gtest/gtest.h>

namespace {

struct Command {
    int mode;
    int key;
    std::uint8_t byte;
};

class CommandByteTest : public ::testing::TestWithParam<Command> {};

TEST_P(CommandByteTest, IsModeBasePlusKey) {
    const Command& c = GetParam();
    EXPECT_EQ(serial::CommandByte(c.mode, c.key), c.byte);
}

INSTANTIATE_TEST_SUITE_P(BothModes, CommandByteTest,
                         ::testing::Values(Command{0, 0, 0x00}, Command{0, 5, 0x05},
                                           Command{0, 33, 0x21}, Command{1, 0, 0x40},
                                           Command{1, 5, 0x45}, Command{1, 33, 0x61},
                                           // kept to 8 bits
                                           Command{1, 0xC0, 0x00}, Command{1, 0xC1, 0x01}));

struct Reply {
    std::uint8_t byte;
    const char* text;
};

class ReplyTextTest : public ::testing::TestWithParam<Reply> {};

TEST_P(ReplyTextTest, IsLabelThenTwoUpperCaseHexDigits) {
    EXPECT_EQ(serial::ReplyText(GetParam().byte), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(Bytes, ReplyTextTest,
                         ::testing::Values(Reply{0x0A, "返回值:0A"}, Reply{0xFF, "返回值:FF"},
                                           Reply{0x00, "返回值:00"}, Reply{0x45, "返回值:45"},
                                           Reply{0xA5, "返回值:A5"}, Reply{0x10, "返回值:10"}));

// What a driver might report: every field different from what the unit needs.
serial::LineSettings ReportedByDriver() {
    serial::LineSettings dcb;
    dcb.BaudRate = 115200;
    dcb.fBinary = false;
    dcb.fParity = false;
    dcb.fOutxCtsFlow = true;
    dcb.fOutxDsrFlow = true;
    dcb.fDtrControl = serial::DTR_CONTROL_HANDSHAKE;
    dcb.fDsrSensitivity = false;
    dcb.fTXContinueOnXoff = true;
    dcb.fOutX = true;
    dcb.fInX = true;
    dcb.fErrorChar = false;
    dcb.fNull = true;
    dcb.fRtsControl = serial::RTS_CONTROL_TOGGLE;
    dcb.fAbortOnError = true;
    dcb.fDummy2 = 0x1ABCD;
    dcb.XonLim = 2048;
    dcb.XoffLim = 512;
    dcb.ByteSize = 7;
    dcb.Parity = serial::EVENPARITY;
    dcb.StopBits = serial::TWOSTOPBITS;
    dcb.XonChar = 'q';
    dcb.XoffChar = 's';
    dcb.ErrorChar = '?';
    dcb.EofChar = 0x1A;
    dcb.EvtChar = '\n';
    return dcb;
}

TEST(SetUnitLineFields, SetsTheListedFields) {
    serial::LineSettings dcb = ReportedByDriver();
    serial::SetUnitLineFields(dcb);
    EXPECT_EQ(dcb.BaudRate, 9600u);
    EXPECT_EQ(dcb.ByteSize, 8);
    EXPECT_EQ(dcb.Parity, serial::NOPARITY);
    EXPECT_EQ(dcb.StopBits, serial::ONESTOPBIT);
    EXPECT_TRUE(dcb.fBinary);
    EXPECT_TRUE(dcb.fParity);
    EXPECT_FALSE(dcb.fOutxCtsFlow);
    EXPECT_FALSE(dcb.fOutxDsrFlow);
    EXPECT_EQ(dcb.fDtrControl, serial::DTR_CONTROL_DISABLE);
    EXPECT_TRUE(dcb.fDsrSensitivity);
    EXPECT_FALSE(dcb.fTXContinueOnXoff);
    EXPECT_TRUE(dcb.fErrorChar);
    EXPECT_FALSE(dcb.fNull);
    EXPECT_EQ(dcb.fRtsControl, serial::RTS_CONTROL_DISABLE);
    EXPECT_FALSE(dcb.fAbortOnError);
    EXPECT_EQ(dcb.XonChar, 0x11);
    EXPECT_EQ(dcb.XoffChar, 0x13);
    EXPECT_EQ(dcb.ErrorChar, 0x00);
    EXPECT_EQ(dcb.EofChar, 0x00);
    EXPECT_EQ(dcb.EvtChar, 0x00);
}

TEST(SetUnitLineFields, KeepsTheFieldsItDoesNotList) {
    const serial::LineSettings reported = ReportedByDriver();
    for (serial::LineSettings dcb : {reported, serial::LineSettings{}}) {
        const serial::LineSettings before = dcb;
        serial::SetUnitLineFields(dcb);
        EXPECT_EQ(dcb.XonLim, before.XonLim);
        EXPECT_EQ(dcb.XoffLim, before.XoffLim);
        EXPECT_EQ(dcb.fOutX, before.fOutX);
        EXPECT_EQ(dcb.fInX, before.fInX);
        EXPECT_EQ(dcb.fDummy2, before.fDummy2);
    }
}

} // namespace
