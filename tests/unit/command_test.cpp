#include "comc/reply_text.h"
#include "serial/command.h"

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
    EXPECT_EQ(form1::ReplyText(GetParam().byte), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(Bytes, ReplyTextTest,
                         ::testing::Values(Reply{0x0A, "返回值:0A"}, Reply{0xFF, "返回值:FF"},
                                           Reply{0x00, "返回值:00"}, Reply{0x45, "返回值:45"},
                                           Reply{0xA5, "返回值:A5"}, Reply{0x10, "返回值:10"}));

} // namespace
