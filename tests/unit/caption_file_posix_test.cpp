// The Linux reader: how it decodes caption files and what it does with files
// that are not caption files at all.
#include "keypad/caption_file.h"

#include "fixture_dir.h"
#include "other_entries.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fcntl.h>
#include <fstream>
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
const std::string GbkElectric = "\xB5\xE7"; // 电

std::string Repeat(const std::string& text, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) {
        out += text;
    }
    return out;
}

std::u16string RepeatUtf16(const std::u16string& text, int times) {
    std::u16string out;
    for (int i = 0; i < times; ++i) {
        out += text;
    }
    return out;
}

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

// The same file with a section of other entries, more than the reader keeps,
// after its byte-order mark and in its encoding: the captions come from the
// one pass, so they are there after the file is gone.
TEST_P(CaptionEncodingTest, GivesUtf8AfterManyOtherEntries) {
    const std::string& contents = GetParam().contents;
    std::string bytes;
    if (contents.rfind("\xFF\xFE", 0) == 0) {
        const std::string others = OtherEntries();
        bytes = Utf16Le(std::u16string(others.begin(), others.end())) + contents.substr(2);
    } else {
        const std::size_t mark = contents.rfind("\xEF\xBB\xBF", 0) == 0 ? 3 : 0;
        bytes = contents.substr(0, mark) + OtherEntries() + contents.substr(mark);
    }
    const FixtureDir dir;
    const std::string path = dir.Write("comc.ini", bytes);
    const keypad::CaptionFile file(path);
    ASSERT_EQ(std::remove(path.c_str()), 0);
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
        // An unassigned four-byte sequence is one character, so one U+FFFD.
        EncodingCase{"InvalidGb18030BytesAreReplaced",
                     "[KEY]\nKEY1=" + GbkSend + "\xFF\nKEY2=x\x84\x31\xA5\x30y\n",
                     {{1, "发码\xEF\xBF\xBD"}, {2, "x\xEF\xBF\xBDy"}}},
        // Code page 936, what a Chinese Windows system writes, has "€" at 0x80.
        EncodingCase{"EuroSignOfCodePage936",
                     "[KEY]\r\nKEY1=" + GbkSend + "\x80\r\nKEY2=\x80\r\n",
                     {{1, "发码€"}, {2, "€"}}},
        // The cut to 2047 bytes counts the file's bytes: 1,023 two-byte GBK
        // characters, 1,023 UTF-16 ones, 682 three-byte UTF-8 ones.
        EncodingCase{"GbkValueCutInWholeCharacters",
                     "[KEY]\r\nKEY1=" + Repeat(GbkElectric, 1500) + "\r\nKEY2=a" +
                         Repeat(GbkElectric, 1500) + "\r\n",
                     {{1, Repeat("电", 1023)}, {2, "a" + Repeat("电", 1023)}}},
        EncodingCase{"Utf16LeValueCutInWholeCharacters",
                     Utf16Le(u"[KEY]\r\nKEY1=" + RepeatUtf16(u"电", 1500) + u"\r\nKEY2=a" +
                             RepeatUtf16(u"\U0001F600", 600) + u"\r\n"),
                     {{1, Repeat("电", 1023)}, {2, "a" + Repeat("\U0001F600", 511)}}},
        EncodingCase{"Utf8ValueCutInWholeCharacters",
                     "[KEY]\nKEY1=" + Repeat("电", 1500) + "\n",
                     {{1, Repeat("电", 682)}}},
        EncodingCase{"GbkCrOnlyLines",
                     "[KEY]\rKEY1=" + GbkLearn + "\rKEY2=" + GbkSend + "\r",
                     {{1, "学习"}, {2, "发码"}}},
        EncodingCase{"Utf16LeCrOnlyLinesAndNul",
                     Utf16Le(u"[KEY]\rKEY1=学习\rKEY2=发") + std::string(2, '\0') +
                         Utf16Le(u"码\r").substr(2),
                     {{1, "学习"}, {2, "发"}}},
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

// Long files are read to their end: entries after a line longer than any
// buffer, after a table of entries too big to keep, and after a long stretch
// of UTF-8 whose characters straddle every read.
TEST(CaptionFilePosix, EntriesAfterAHugeLineAreFound) {
    const FixtureDir dir;
    std::string contents = "[KEY]\nKEY0=zero\nKEY1=";
    contents.append(std::size_t{24} << 20, 'x');
    contents += "\r\n;" + std::string(std::size_t{8} << 20, '[') + "\rKEY2=after\n";
    const keypad::CaptionFile file(dir.Write("comc.ini", contents));
    EXPECT_EQ(Key(file, 0), "zero");
    EXPECT_EQ(Key(file, 1), std::string(2047, 'x'));
    EXPECT_EQ(Key(file, 2), "after");
}

TEST(CaptionFilePosix, EntriesBeyondWhatTheTableKeepsAreFound) {
    const FixtureDir dir;
    std::string contents = "[KEY]\nKEY0=zero\n";
    for (int i = 0; contents.size() < (std::size_t{3} << 20); ++i) {
        contents += "FILLER" + std::to_string(i) + "=" + std::string(40, 'f') + "\n";
    }
    contents += "KEY0=again\nKEY5=five\n[PORT]\nCOM1=/dev/ttyUSB0\n[KEY]\nKEY6=six\n";
    const keypad::CaptionFile file(dir.Write("comc.ini", contents));
    EXPECT_EQ(Key(file, 0), "zero");
    EXPECT_EQ(Key(file, 5), "five");
    EXPECT_EQ(Key(file, 6), "6");
    EXPECT_EQ(file.ReadString("PORT", "COM1", "x"), "/dev/ttyUSB0");
    EXPECT_EQ(file.ReadString("PORT", "COM2", "x"), "x");
}

TEST(CaptionFilePosix, Utf8SplitByEveryReadStaysUtf8) {
    const FixtureDir dir;
    std::string contents = "[KEY]\nKEY1=学习\n;";
    while (contents.size() < (std::size_t{1} << 20)) {
        contents += "学";
    }
    contents += "\nKEY2=发码\n";
    const keypad::CaptionFile file(dir.Write("comc.ini", contents));
    EXPECT_EQ(Key(file, 1), "学习");
    EXPECT_EQ(Key(file, 2), "发码");
}

// The peak of the process's resident memory (VmHWM), reset first: Linux
// starts it afresh when "5" is written to clear_refs.
std::size_t PeakKilobytesSinceReset(bool reset) {
    if (reset) {
        std::ofstream("/proc/self/clear_refs") << "5";
    }
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0) {
            return std::stoul(line.substr(6));
        }
    }
    return 0;
}

// A quarter of a gigabyte (sparse, so it costs no disk) with the entry at its
// end: the reader's memory stays where it was, far below the file's size.
TEST(CaptionFilePosix, MemoryStaysFlatOnAHugeFile) {
    const FixtureDir dir;
    const std::string path = dir.Write("comc.ini", "[KEY]\nKEY0=zero\nKEY1=");
    const off_t hole = off_t{256} << 20;
    ASSERT_EQ(truncate(path.c_str(), hole), 0);
    {
        std::ofstream tail(path, std::ios::binary | std::ios::app);
        tail << "\nKEY2=two\n";
    }
    const std::size_t before = PeakKilobytesSinceReset(true);
    if (before == 0) {
        GTEST_SKIP() << "no VmHWM in /proc/self/status";
    }
    const keypad::CaptionFile file(path);
    const std::size_t peak = PeakKilobytesSinceReset(false);
    EXPECT_EQ(Key(file, 0), "zero");
    EXPECT_EQ(Key(file, 1), ""); // the hole's first byte, a NUL, ends the value
    EXPECT_EQ(Key(file, 2), "two");
    // A few buffers of 64 KiB; the file is 262,144 KiB.
    EXPECT_LT(peak - before, 4096u) << "peak " << peak << " KiB, before " << before << " KiB";
}

// A file of entries, 48 MiB of them, with the keys at its end: what the
// reader keeps of them has a bound of its own, far below the file's size.
TEST(CaptionFilePosix, MemoryStaysFlatOnAHugeFileOfEntries) {
    const FixtureDir dir;
    const std::string path =
        dir.Write("comc.ini", OtherEntries(std::size_t{48} << 20) + "[KEY]\nKEY2=two\n");
    const std::size_t before = PeakKilobytesSinceReset(true);
    if (before == 0) {
        GTEST_SKIP() << "no VmHWM in /proc/self/status";
    }
    const keypad::CaptionFile file(path);
    const std::size_t peak = PeakKilobytesSinceReset(false);
    EXPECT_EQ(Key(file, 2), "two");
    // A megabyte of entries kept, at some twice that in the process; the file
    // is 49,152 KiB.
    EXPECT_LT(peak - before, 8192u) << "peak " << peak << " KiB, before " << before << " KiB";
}

// Random bytes, with and without encoding marks and entry lines among them: every
// caption is either its default or valid UTF-8 of at most 2047 of the file's
// bytes, which take at most three bytes each in UTF-8 (one invalid byte is one
// U+FFFD).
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
            EXPECT_LE(caption.size(), 3 * 2047u);
            EXPECT_TRUE(IsValidUtf8(caption)) << "round " << round << " KEY" << k;
        }
    }
}

} // namespace
