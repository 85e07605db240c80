// Decoding a caption file's bytes piece by piece: every way of cutting the
// stream into pieces gives what the whole would.
#include "keypad/legacy_code_page.h"
#include "keypad/text_encoding.h"

#include <gtest/gtest.h>

#include <string>

namespace {

#define FFFD "\xEF\xBF\xBD"

struct Utf8Case {
    const char* name;
    std::string bytes;
    bool valid;
    std::string sanitized;
};

void PrintTo(const Utf8Case& c, std::ostream* os) {
    *os << c.name;
}

class Utf8Test : public ::testing::TestWithParam<Utf8Case> {};

TEST_P(Utf8Test, SanitizesWhole) {
    EXPECT_EQ(keypad::SanitizeUtf8(GetParam().bytes), GetParam().sanitized);
}

TEST_P(Utf8Test, ValidatesInAnyTwoPieces) {
    const std::string& bytes = GetParam().bytes;
    for (std::size_t cut = 0; cut <= bytes.size(); ++cut) {
        keypad::Utf8Validator validator;
        validator.Feed(std::string_view(bytes).substr(0, cut));
        validator.Feed(std::string_view(bytes).substr(cut));
        EXPECT_EQ(validator.Finish(), GetParam().valid) << "cut at " << cut;
    }
}

TEST_P(Utf8Test, ValidatesByteByByte) {
    keypad::Utf8Validator validator;
    for (const char c : GetParam().bytes) {
        validator.Feed(std::string_view(&c, 1));
    }
    EXPECT_EQ(validator.Finish(), GetParam().valid);
}

INSTANTIATE_TEST_SUITE_P(
    Bytes, Utf8Test,
    ::testing::Values(
        Utf8Case{"Empty", "", true, ""},
        Utf8Case{"Ascii", "[KEY]\r\nKEY1=a\r\n", true, "[KEY]\r\nKEY1=a\r\n"},
        Utf8Case{"AllLengths", "a\xC3\xA9学\xF0\x9F\x98\x80", true, "a\xC3\xA9学\xF0\x9F\x98\x80"},
        // Each ill-formed piece becomes one U+FFFD: a stray continuation
        // byte, an overlong form, a surrogate, a value beyond U+10FFFF.
        Utf8Case{"IllFormed",
                 "a\x80"
                 "b\xC0\xAF"
                 "c\xED\xA0\x80"
                 "d\xF4\x90\x80\x80"
                 "e\xE5\xAD"
                 "f",
                 false,
                 "a" FFFD "b" FFFD FFFD "c" FFFD FFFD FFFD "d" FFFD FFFD FFFD FFFD "e" FFFD "f"},
        Utf8Case{"CutOffAtTheEnd", "ab\xE5\xAD", false, "ab" FFFD},
        Utf8Case{"Gbk", "\xB7\xA2\xC2\xEB", false, FFFD FFFD FFFD FFFD}),
    [](const ::testing::TestParamInfo<Utf8Case>& info) { return std::string(info.param.name); });

TEST(Utf8CharLength, GivesWholeSequencesAndIllFormedPieces) {
    EXPECT_EQ(keypad::Utf8CharLength("a"), 1u);
    EXPECT_EQ(keypad::Utf8CharLength("学x"), 3u);
    EXPECT_EQ(keypad::Utf8CharLength("\xF0\x9F\x98\x80"), 4u);
    EXPECT_EQ(keypad::Utf8CharLength("\xE5\xAD"), 2u); // cut off
    EXPECT_EQ(keypad::Utf8CharLength("\xE5\xAD]"), 2u);
    EXPECT_EQ(keypad::Utf8CharLength("\xFF]"), 1u);
}

struct Utf16Case {
    const char* name;
    std::string bytes; // after the byte-order mark
    std::string text;
};

void PrintTo(const Utf16Case& c, std::ostream* os) {
    *os << c.name;
}

class Utf16Test : public ::testing::TestWithParam<Utf16Case> {};

TEST_P(Utf16Test, DecodesInAnyTwoPieces) {
    const std::string& bytes = GetParam().bytes;
    for (std::size_t cut = 0; cut <= bytes.size(); ++cut) {
        keypad::Utf16LeDecoder decoder;
        std::string text;
        decoder.Feed(std::string_view(bytes).substr(0, cut), text);
        decoder.Feed(std::string_view(bytes).substr(cut), text);
        decoder.Finish(text);
        EXPECT_EQ(text, GetParam().text) << "cut at " << cut;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Bytes, Utf16Test,
    ::testing::Values(Utf16Case{"Empty", "", ""},
                      Utf16Case{"Text", std::string("x\0\x66\x5B\0\0", 6), std::string("x学\0", 5)},
                      Utf16Case{"SurrogatePair", std::string("\x3D\xD8\x00\xDE", 4),
                                "\xF0\x9F\x98\x80"},
                      Utf16Case{"LoneLowSurrogate",
                                std::string("\x00\xDC"
                                            "b\0",
                                            4),
                                FFFD "b"},
                      Utf16Case{"HighSurrogateThenText",
                                std::string("\x3D\xD8"
                                            "b\0",
                                            4),
                                FFFD "b"},
                      Utf16Case{"HighSurrogateAtTheEnd", "\x3D\xD8", FFFD},
                      Utf16Case{"OddByteAtTheEnd", std::string("a\0=", 3), "a" FFFD}),
    [](const ::testing::TestParamInfo<Utf16Case>& info) { return std::string(info.param.name); });

TEST(LegacyCodePage, FramesGb18030Characters) {
    EXPECT_EQ(keypad::LegacyCharLength("a"), 1u);
    EXPECT_EQ(keypad::LegacyCharLength("\xB7\xA2"), 2u);
    // GBK's second byte may be ']', which then ends no section header.
    EXPECT_EQ(keypad::LegacyCharLength("\x81]"), 2u);
    EXPECT_EQ(keypad::LegacyCharLength("\x94\x39\xFC\x36"), 4u);
    EXPECT_EQ(keypad::LegacyCharLength("\x94\x39\xFC"), 1u);
    EXPECT_EQ(keypad::LegacyCharLength("\x81\n"), 1u);
    EXPECT_EQ(keypad::LegacyCharLength("\x81"), 1u);
    EXPECT_EQ(keypad::LegacyCharLength("\xFF\xA1"), 1u);
}

TEST(LegacyCodePage, DecodesGb18030) {
    EXPECT_EQ(keypad::LegacyToUtf8("\xD1\xA7\xCF\xB0\xB7\xA2\xC2\xEB"), "学习发码");
    EXPECT_EQ(keypad::LegacyToUtf8("\x94\x39\xFC\x36"), "\xF0\x9F\x98\x80");
    EXPECT_EQ(keypad::LegacyToUtf8("x\xFF"
                                   "y\x81"),
              "x" FFFD "y" FFFD);
}

// What a file from a Chinese Windows system holds, in GB18030 with code page
// 936's euro sign: each sequence that is no character is one U+FFFD, and the
// bytes after a lead byte that fit no character are read afresh.
struct LegacyCase {
    const char* name;
    std::string bytes;
    std::string text;
};

void PrintTo(const LegacyCase& c, std::ostream* os) {
    *os << c.name;
}

class LegacyDecodeTest : public ::testing::TestWithParam<LegacyCase> {};

TEST_P(LegacyDecodeTest, GivesTheCodePagesText) {
    EXPECT_EQ(keypad::LegacyToUtf8(GetParam().bytes), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Gb18030, LegacyDecodeTest,
    ::testing::Values(
        LegacyCase{"TwoByte", "\xB7\xA2\xC2\xEB\x81\x40\xA1\xA4", "发码丂·"},
        LegacyCase{"TwoByteUserDefined", "\xAA\xA1", "\xEE\x80\x80"}, // U+E000
        // Code page 936 has the euro sign at 0x80; GB18030 itself has no 0x80.
        LegacyCase{"EuroSignOfCodePage936", "x\x80y\x80", "x€y€"},
        LegacyCase{"FourByteFirstAndLastOfTheBasicPlane", "\x81\x30\x81\x30\x84\x31\xA4\x39",
                   "\xC2\x80\xEF\xBF\xBF"},
        LegacyCase{"FourByteBeyondTheBasicPlane",
                   "\x90\x30\x81\x30\x94\x39\xFC\x36\xE3\x32\x9A\x35",
                   "\U00010000\U0001F600\U0010FFFF"},
        LegacyCase{"FourByteUnassigned",
                   "a\x84\x31\xA5\x30"
                   "b\x8F\x39\xFE\x39\xE3\x32\x9A\x36\xFE\x39\xFE\x39",
                   "a" FFFD "b" FFFD FFFD FFFD},
        LegacyCase{"CutOffByTheEnd", "a\xB7", "a" FFFD},
        LegacyCase{"FourByteCutOffByTheEnd", "\x94\x39\xFC", FFFD "9" FFFD},
        LegacyCase{"NoLeadByte", "\xFF\xA1", FFFD FFFD},
        LegacyCase{"TrailThatFitsNoCharacter", "\x81\x7F\x81\xFF", FFFD "\x7F" FFFD FFFD},
        LegacyCase{"FourByteThatGoesWrong", "\x81\x30\x41\x81\x39\x81\x41", FFFD "0A" FFFD "9丄"}),
    [](const ::testing::TestParamInfo<LegacyCase>& info) { return std::string(info.param.name); });

} // namespace
