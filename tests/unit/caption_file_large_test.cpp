// Caption files with more entries than the reader keeps of names nobody asked
// for: what the programs read at their start (every key, COM1 to COM8) comes
// from the one pass wherever it stands, so each case removes the file before
// its lookups.
#include "keypad/caption_file.h"
#include "keypad/key_caption.h"

#include "fixture_dir.h"
#include "other_entries.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr std::size_t Plenty = std::size_t{3} << 20;

struct LayoutCase {
    const char* name;
    std::string contents;
    std::vector<std::pair<int, std::string>> keys;            // key, caption
    std::vector<std::pair<std::string, std::string>> devices; // item, device
};

void PrintTo(const LayoutCase& c, std::ostream* os) {
    *os << c.name;
}

class CaptionLayoutTest : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(CaptionLayoutTest, ReadsWhatTheProgramsWantInOnePass) {
    const FixtureDir dir;
    const std::string path = dir.Write("comc.ini", GetParam().contents);
    const keypad::CaptionFile file(path);
    ASSERT_EQ(std::remove(path.c_str()), 0);
    for (const auto& [key, caption] : GetParam().keys) {
        EXPECT_EQ(keypad::KeyCaption(file, key), caption) << "KEY" << key;
    }
    for (const auto& [item, device] : GetParam().devices) {
        EXPECT_EQ(keypad::MappedDevice(file, item, "none"), device) << item;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, CaptionLayoutTest,
    ::testing::Values(
        LayoutCase{"KeyAndPortAtTheEnd",
                   OtherEntries(Plenty) + "[KEY]\nKEY2=静音\n[PORT]\nCOM1=/dev/ttyUSB0\n",
                   {{2, "静音"}, {1, "1"}, {33, "33"}},
                   {{"COM1", "/dev/ttyUSB0"}, {"COM2", "none"}}},
        // Only the first section of a name counts, and in it the first entry.
        LayoutCase{"ManyEntriesInsideTheKeySection",
                   "[KEY]\nKEY0=zero\nKEY1=one\n" + FillerEntries(Plenty) +
                       "KEY1=again\nKEY33=last\n[PORT]\nCOM8=/dev/ttyACM0\n[KEY]\nKEY5=late\n",
                   {{0, "zero"}, {1, "one"}, {33, "last"}, {5, "5"}},
                   {{"COM8", "/dev/ttyACM0"}}},
        LayoutCase{"NamesInAnyCaseWithBlanks",
                   "[port]\n com3 = /dev/ttyS9 \n" + OtherEntries(Plenty) +
                       "[ Key ]\nkey4=\"four\"\n" + FillerEntries(Plenty),
                   {{4, "four"}},
                   {{"COM3", "/dev/ttyS9"}, {"COM4", "none"}}},
        LayoutCase{"LongValueWithCrLineEnds",
                   OtherEntries(Plenty) + "[KEY]\rKEY6=" + std::string(3000, 'v') + "\rKEY7=x\r",
                   {{6, std::string(2047, 'v')}, {7, "x"}},
                   {}},
        LayoutCase{"GbkAtTheEnd",
                   OtherEntries(Plenty) + "[KEY]\r\nKEY2=\xBE\xB2\xD2\xF4\r\n",
                   {{2, "静音"}},
                   {}}),
    [](const ::testing::TestParamInfo<LayoutCase>& info) { return std::string(info.param.name); });

// Another program's names (a daemon's remotes) come from the same pass when it
// says it wants them; a name it did not ask for is still found, by reading the
// file again.
TEST(CaptionFileLarge, NamesACallerWantsComeFromThePass) {
    const FixtureDir dir;
    const std::string contents =
        OtherEntries(Plenty) + "[REMOTE]\nPOWER=on\nMUTE=off\n[KEY]\nKEY3=three\n";
    const std::string path = dir.Write("comc.ini", contents);
    std::vector<keypad::CaptionName> wanted = keypad::KeypadNames();
    wanted.push_back({"remote", "power"});
    const keypad::CaptionFile file(path, wanted);
    const keypad::CaptionFile keypadOnly(path);
    EXPECT_EQ(keypadOnly.ReadString("REMOTE", "MUTE", "x"), "off");
    EXPECT_EQ(keypadOnly.ReadString("REMOTE", "ABSENT", "x"), "x");
    ASSERT_EQ(std::remove(path.c_str()), 0);
    EXPECT_EQ(file.ReadString("REMOTE", "POWER", "x"), "on");
    EXPECT_EQ(keypad::KeyCaption(file, 3), "three");
    EXPECT_EQ(keypad::KeyCaption(keypadOnly, 3), "three");
}

} // namespace
