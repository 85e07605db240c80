// The Linux reader: how it decodes caption files and what it does with files
// that are not caption files at all.
#include "keypad/caption_file.h"
#include "keypad/caption_file_posix.h"

#include "fixture_dir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <random>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

std::string Key(const keypad::CaptionFile& file, int k) {
    return file.ReadString("KEY", "KEY" + std::to_string(k), std::to_string(k));
}

bool IsValidUtf8(const std::string& s) {
    std::size_t i = 0;
    while (i < s.size()) {
        const auto lead = static_cast<unsigned char>(s[i]);
        const std::size_t length = lead < 0x80   ? 1
                                   : lead < 0xC2 ? 0
                                   : lead < 0xE0 ? 2
                                   : lead < 0xF0 ? 3
                                   : lead < 0xF5 ? 4
                                                 : 0;
        if (length == 0 || i + length > s.size()) {
            return false;
        }
        for (std::size_t j = 1; j < length; ++j) {
            if ((static_cast<unsigned char>(s[i + j]) & 0xC0) != 0x80) {
                return false;
            }
        }
        i += length;
    }
    return true;
}

// The bytes of `text` in UTF-16LE, after the byte-order mark.
std::string Utf16Le(const std::u16string& text) {
    std::string bytes = "\xFF\xFE";
    for (const char16_t unit : text) {
        bytes += static_cast<char>(unit & 0xFF);
        bytes += static_cast<char>(unit >> 8);
    }
    return bytes;
}

// 学习 发码 in GBK, as a Chinese Windows system writes them.
const std::string GbkLearn = "\xD1\xA7\xCF\xB0";
const std::string GbkSend = "\xB7\xA2\xC2\xEB";

struct EncodingCase {
    const char* name;
    std::string contents;
    std::vector<std::pair<int, std::string>> captions;
};

void PrintTo(const EncodingCase& c, std::ostream* os) {
    *os << c.name;
}

class CaptionEncodingTest : public ::testing::TestWithParam<EncodingCase> {};

TEST_P(CaptionEncodingTest, GivesUtf8) {
    const FixtureDir dir;
    const keypad::CaptionFile file(dir.Write("comc.ini", GetParam().contents));
    for (const auto& [k, caption] : GetParam().captions) {
        EXPECT_EQ(Key(file, k), caption) << "KEY" << k;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Encodings, CaptionEncodingTest,
    ::testing::Values(
        EncodingCase{"Utf8", "[KEY]\nKEY1=学习\nKEY2=发码\n", {{1, "学习"}, {2, "发码"}}},
        EncodingCase{"Utf8WithMark", "\xEF\xBB\xBF[KEY]\r\nKEY1=学习\r\n", {{1, "学习"}}},
        EncodingCase{"Gbk",
                     "[KEY]\r\nKEY1=" + GbkLearn + "\r\nKEY2=" + GbkSend + "\r\n",
                     {{1, "学习"}, {2, "发码"}}},
        // Four-byte GB18030 sequences, beyond GBK: U+1F600.
        EncodingCase{
            "Gb18030", "[KEY]\nKEY1=" + GbkSend + "\x94\x39\xFC\x36\n", {{1, "发码\U0001F600"}}},
        // GBK's 学习 happens to be valid UTF-8 on its own; with nothing else to tell
        // the two apart, valid UTF-8 is read as UTF-8.
        EncodingCase{"GbkThatIsValidUtf8ReadsAsUtf8",
                     "[KEY]\nKEY1=" + GbkLearn + "\n",
                     {{1, "\xD1\xA7\xCF\xB0"}}},
        EncodingCase{"Utf16LeWithMark",
                     Utf16Le(u"[KEY]\r\nKEY1=学习\r\nKEY2=\" \"\r\n"),
                     {{1, "学习"}, {2, " "}, {3, "3"}}},
        // A lone surrogate and an odd last byte are invalid UTF-16.
        EncodingCase{"InvalidUtf16IsReplaced",
                     Utf16Le(u"[KEY]\nKEY1=a") + std::string("\x00\xD8", 2) +
                         Utf16Le(u"b\nKEY2=c").substr(2) + "d",
                     {{1, "a\xEF\xBF\xBD"
                          "b"},
                      {2, "c\xEF\xBF\xBD"}}},
        EncodingCase{"InvalidBytesAfterUtf8MarkAreReplaced",
                     "\xEF\xBB\xBF[KEY]\nKEY1=a\xFF"
                     "b\nKEY2=c\n",
                     {{1, "a\xEF\xBF\xBD"
                          "b"},
                      {2, "c"}}},
        EncodingCase{"InvalidGb18030BytesAreReplaced",
                     "[KEY]\nKEY1=" + GbkSend + "\xFF\nKEY2=x\x80y\n",
                     {{1, "发码\xEF\xBF\xBD"}, {2, "x\xEF\xBF\xBDy"}}},
        // A GB18030 lead byte at the very end of a line must not swallow the line end.
        EncodingCase{"Gb18030LeadByteBeforeLineEnd",
                     "[KEY]\nKEY1=" + GbkSend + "\x81\nKEY2=two\n",
                     {{1, "发码\xEF\xBF\xBD"}, {2, "two"}}}),
    [](const ::testing::TestParamInfo<EncodingCase>& info) {
        return std::string(info.param.name);
    });

TEST(CaptionFilePosix, DirectoryInPlaceGivesDefaults) {
    const FixtureDir dir;
    ASSERT_EQ(mkdir(dir.Path("comc.ini").c_str(), 0755), 0);
    const keypad::CaptionFile file(dir.Path("comc.ini"));
    EXPECT_EQ(Key(file, 0), "0");
    EXPECT_EQ(Key(file, 33), "33");
}

// A FIFO with no writer would block an ordinary open or read forever.
TEST(CaptionFilePosix, FifoInPlaceGivesDefaultsWithoutWaiting) {
    const FixtureDir dir;
    ASSERT_EQ(mkfifo(dir.Path("comc.ini").c_str(), 0644), 0);
    const keypad::CaptionFile file(dir.Path("comc.ini"));
    EXPECT_EQ(Key(file, 5), "5");
}

TEST(CaptionFilePosix, SymlinkLoopGivesDefaults) {
    const FixtureDir dir;
    ASSERT_EQ(symlink("b.ini", dir.Path("comc.ini").c_str()), 0);
    ASSERT_EQ(symlink("comc.ini", dir.Path("b.ini").c_str()), 0);
    const keypad::CaptionFile file(dir.Path("comc.ini"));
    EXPECT_EQ(Key(file, 5), "5");
}

TEST(CaptionFilePosix, SymlinkToAFileIsFollowed) {
    const FixtureDir dir;
    dir.Write("real.ini", "[KEY]\nKEY5=five\n");
    ASSERT_EQ(symlink("real.ini", dir.Path("comc.ini").c_str()), 0);
    const keypad::CaptionFile file(dir.Path("comc.ini"));
    EXPECT_EQ(Key(file, 5), "five");
}

TEST(CaptionFilePosix, DeviceInPlaceGivesDefaults) {
    const keypad::CaptionFile file("/dev/zero");
    EXPECT_EQ(Key(file, 5), "5");
}

TEST(CaptionFilePosix, FileWithoutReadPermissionGivesDefaults) {
    if (geteuid() == 0) {
        GTEST_SKIP() << "root reads files whatever their mode";
    }
    const FixtureDir dir;
    const std::string path = dir.Write("comc.ini", "[KEY]\nKEY5=five\n");
    ASSERT_EQ(chmod(path.c_str(), 0), 0);
    const keypad::CaptionFile file(path);
    EXPECT_EQ(Key(file, 5), "5");
}

// A regular file whose read fails: /proc/self/mem at offset 0 is unmapped memory,
// so read() reports EIO, whoever runs the test.
TEST(CaptionFilePosix, FileWhoseReadFailsGivesDefaults) {
    const int fd = open("/proc/self/mem", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    char byte;
    const ssize_t n = read(fd, &byte, 1);
    close(fd);
    if (n != -1) {
        GTEST_SKIP() << "this system maps address 0, so the read does not fail";
    }
    const keypad::CaptionFile file("/proc/self/mem");
    EXPECT_EQ(Key(file, 5), "5");
}

TEST(CaptionFilePosix, HugeOneLineValueIsTruncated) {
    const FixtureDir dir;
    std::string contents = "[KEY]\nKEY0=zero\nKEY1=";
    contents.append(2 * keypad::CaptionFileReadLimit, 'x');
    contents += "\nKEY2=beyond the read limit\n";
    const keypad::CaptionFile file(dir.Write("comc.ini", contents));
    EXPECT_EQ(Key(file, 0), "zero");
    EXPECT_EQ(Key(file, 1), std::string(2047, 'x'));
    EXPECT_EQ(Key(file, 2), "2");
}

TEST(CaptionFilePosix, EntriesBeforeTheReadLimitAreFound) {
    const FixtureDir dir;
    const std::string tail = "KEY5=five\n";
    std::string contents = "[KEY]\n";
    const std::string filler = ";" + std::string(98, '-') + "\n";
    while (contents.size() + filler.size() + tail.size() <= keypad::CaptionFileReadLimit) {
        contents += filler;
    }
    contents += tail;
    // Blank lines up to the limit, so that KEY6 starts right after it.
    contents.append(keypad::CaptionFileReadLimit - contents.size(), '\n');
    contents += "KEY6=six\n" + filler;
    const keypad::CaptionFile file(dir.Write("comc.ini", contents));
    EXPECT_EQ(Key(file, 5), "five");
    EXPECT_EQ(Key(file, 6), "6");
}

// The read limit may split a UTF-8 character; that must not make the file look
// like GB18030.
TEST(CaptionFilePosix, ReadLimitSplittingACharacterKeepsUtf8) {
    const FixtureDir dir;
    const std::string head = "[KEY]\nKEY1=学习\nKEY2=";
    std::string contents = head;
    while (contents.size() <= keypad::CaptionFileReadLimit + 3) {
        contents += "学";
    }
    ASSERT_NE((keypad::CaptionFileReadLimit - head.size()) % 3, 0u)
        << "the limit must split a character";
    const keypad::CaptionFile file(dir.Write("comc.ini", contents));
    EXPECT_EQ(Key(file, 1), "学习");
    std::string expected;
    while (expected.size() + 3 <= 2047) {
        expected += "学";
    }
    EXPECT_EQ(Key(file, 2), expected);
}

TEST(CaptionFilePosix, SparseGigabyteFileIsReadOnlyAtItsStart) {
    const FixtureDir dir;
    const std::string path = dir.Write("comc.ini", "[KEY]\nKEY0=zero\n");
    ASSERT_EQ(truncate(path.c_str(), off_t{1} << 30), 0);
    const keypad::CaptionFile file(path);
    EXPECT_EQ(Key(file, 0), "zero");
    EXPECT_EQ(Key(file, 1), "1");
}

// Random bytes, with and without encoding marks and entry lines among them: every
// caption is either its default or valid UTF-8 of at most 2047 bytes.
TEST(CaptionFilePosix, GarbageGivesDefaultsOrBoundedUtf8) {
    const FixtureDir dir;
    std::mt19937 generator(20240601);
    const std::string prefixes[] = {"", "\xEF\xBB\xBF", "\xFF\xFE",
                                    "[KEY]\nKEY1=", Utf16Le(u"[KEY]\nKEY1=")};
    for (int round = 0; round < 40; ++round) {
        std::string contents = prefixes[round % 5];
        const std::size_t size = 1 + generator() % 8192;
        for (std::size_t i = 0; i < size; ++i) {
            contents += static_cast<char>(generator() % 8 == 0 ? "[]=\n\r;'\""[generator() % 8]
                                                               : generator() % 256);
        }
        if (round % 3 == 0) {
            contents += "\n[KEY]\nKEY1=" + contents.substr(0, 4000) + "\n";
        }
        const keypad::CaptionFile file(dir.Write("comc.ini", contents));
        for (int k = 0; k < 34; ++k) {
            const std::string caption = Key(file, k);
            EXPECT_LE(caption.size(), 2047u);
            EXPECT_TRUE(IsValidUtf8(caption)) << "round " << round << " KEY" << k;
        }
    }
}

} // namespace
