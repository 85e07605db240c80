#include "keypad/text_encoding.h"

#include <gtest/gtest.h>

#include <string>

namespace {

#define FFFD "\xEF\xBF\xBD"

struct DecodeCase {
    const char* name;
    std::string bytes;
    bool cutShort;
    std::string text;
};

void PrintTo(const DecodeCase& c, std::ostream* os) {
    *os << c.name;
}

class DecodeTest : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(DecodeTest, GivesUtf8) {
    EXPECT_EQ(keypad::DecodeProfileBytes(GetParam().bytes, GetParam().cutShort), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Bytes, DecodeTest,
    ::testing::Values(DecodeCase{"Empty", "", false, ""},
                      DecodeCase{"Ascii", "[KEY]\r\nKEY1=a\r\n", false, "[KEY]\r\nKEY1=a\r\n"},
                      DecodeCase{"Utf8", "学\xF0\x9F\x98\x80", false, "学\xF0\x9F\x98\x80"},
                      DecodeCase{"Utf8MarkIsDropped", "\xEF\xBB\xBFx", false, "x"},
                      DecodeCase{"Utf8MarkAlone", "\xEF\xBB\xBF", false, ""},
                      DecodeCase{"Utf16LeMarkIsDropped", std::string("\xFF\xFEx\0", 4), false, "x"},
                      DecodeCase{"Gbk", "\xD1\xA7\xCF\xB0\xB7\xA2\xC2\xEB", false, "学习发码"},
                      // After a UTF-8 mark, each ill-formed piece becomes one U+FFFD: a stray
                      // continuation byte, an overlong form, a surrogate, a value beyond U+10FFFF.
                      DecodeCase{"IllFormedUtf8AfterMark",
                                 "\xEF\xBB\xBF"
                                 "a\x80"
                                 "b\xC0\xAF"
                                 "c\xED\xA0\x80"
                                 "d\xF4\x90\x80\x80"
                                 "e\xE5\xAD"
                                 "f",
                                 false,
                                 "a" FFFD "b" FFFD FFFD "c" FFFD FFFD FFFD "d" FFFD FFFD FFFD FFFD
                                 "e" FFFD "f"},
                      // A character cut by the read limit is dropped; at the true end of the file
                      // it is an error.
                      DecodeCase{"Utf8CutByLimit", "ab\xE5\xAD", true, "ab"},
                      DecodeCase{"Utf8MarkCutByLimit",
                                 "\xEF\xBB\xBF"
                                 "ab\xE5\xAD",
                                 true, "ab"},
                      DecodeCase{"Utf8MarkIncompleteAtEnd",
                                 "\xEF\xBB\xBF"
                                 "ab\xE5\xAD",
                                 false, "ab" FFFD},
                      DecodeCase{"Gb18030CutByLimit", "\xB7\xA2\xC2", true, "发"},
                      DecodeCase{"Gb18030IncompleteAtEnd", "\xB7\xA2\xC2", false, "发" FFFD},
                      DecodeCase{"Gb18030FourByteCutByLimit", "\xB7\xA2\x94\x39\xFC", true, "发"},
                      DecodeCase{"Utf16LeCutByLimit",
                                 std::string("\xFF\xFE"
                                             "a\0=",
                                             5),
                                 true, "a"},
                      DecodeCase{"Utf16LeHighSurrogateCutByLimit",
                                 std::string("\xFF\xFE"
                                             "a\0\x3D\xD8",
                                             6),
                                 true, "a"},
                      DecodeCase{"Utf16LeOddByteAtEnd",
                                 std::string("\xFF\xFE"
                                             "a\0=",
                                             5),
                                 false, "a" FFFD},
                      DecodeCase{"Utf16LeLoneLowSurrogate",
                                 std::string("\xFF\xFE\x00\xDC"
                                             "b\0",
                                             6),
                                 false, FFFD "b"}),
    [](const ::testing::TestParamInfo<DecodeCase>& info) { return std::string(info.param.name); });

} // namespace
