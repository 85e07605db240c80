// The rules for reading entries of the key caption file, on small fixture files.
#include "keypad/caption_file.h"
#include "keypad/key_caption.h"
#include "keypad/linux_key_names.h"

#include "fixture_dir.h"
#include "other_entries.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace {

struct Lookup {
    std::string section;
    std::string ident;
    std::string defaultValue;
    std::string expected;
};

struct RuleCase {
    const char* name;
    std::string contents;
    std::vector<Lookup> lookups;
};

void PrintTo(const RuleCase& c, std::ostream* os) {
    *os << c.name;
}

class CaptionRuleTest : public ::testing::TestWithParam<RuleCase> {};

TEST_P(CaptionRuleTest, ReadsTheEntry) {
    const FixtureDir dir;
    const keypad::CaptionFile file(dir.Write("comc.ini", GetParam().contents));
    for (const Lookup& l : GetParam().lookups) {
        EXPECT_EQ(file.ReadString(l.section, l.ident, l.defaultValue), l.expected)
            << "[" << l.section << "] " << l.ident;
    }
}

// The same rules hold for names the reader was told to want, after more
// entries than it keeps of the others, from its one pass: the file is gone
// before the lookups.
TEST_P(CaptionRuleTest, ReadsAWantedEntryAfterManyOthers) {
    const FixtureDir dir;
    std::vector<keypad::CaptionName> wanted;
    for (const Lookup& l : GetParam().lookups) {
        wanted.push_back({l.section, l.ident});
    }
    const std::string path = dir.Write("comc.ini", OtherEntries() + GetParam().contents);
    const keypad::CaptionFile file(path, wanted);
    ASSERT_EQ(std::remove(path.c_str()), 0);
    for (const Lookup& l : GetParam().lookups) {
        EXPECT_EQ(file.ReadString(l.section, l.ident, l.defaultValue), l.expected)
            << "[" << l.section << "] " << l.ident;
    }
}

Lookup Key(int k, std::string expected) {
    return {"KEY", "KEY" + std::to_string(k), std::to_string(k), std::move(expected)};
}

Lookup KeyDefault(int k) {
    return Key(k, std::to_string(k));
}

const std::string Long3000(3000, 'a');

INSTANTIATE_TEST_SUITE_P(
    Rules, CaptionRuleTest,
    ::testing::Values(
        RuleCase{"PlainEntries",
                 "[KEY]\nKEY0=Power\nKEY1=Vol+\nKEY33=Last\n",
                 {Key(0, "Power"), Key(1, "Vol+"), Key(33, "Last"), KeyDefault(2)}},
        RuleCase{
            "EmptyValueIsNotTheDefault", "[KEY]\nKEY7=\nKEY8 =  \t\n", {Key(7, ""), Key(8, "")}},
        RuleCase{"LeadingZeroNameIsAnotherEntry",
                 "[KEY]\nKEY07=seven\n",
                 {KeyDefault(7), {"KEY", "KEY07", "x", "seven"}}},
        RuleCase{"Quotes",
                 "[KEY]\nKEY1=\"a b\"\nKEY2='c d'\nKEY3=\"mixed'\nKEY4=\"\"\nKEY5=\"\n"
                 "KEY6=\"\"inner\"\"\nKEY7=  \" padded \"  \nKEY8=in \"the\" middle\n"
                 "KEY9='\n",
                 {Key(1, "a b"), Key(2, "c d"), Key(3, "\"mixed'"), Key(4, ""), Key(5, "\""),
                  Key(6, "\"inner\""), Key(7, " padded "), Key(8, "in \"the\" middle"),
                  Key(9, "'")}},
        RuleCase{"BlanksAroundNamesAndValues",
                 "  [ KEY ]  \n  KEY1  =  one two \t\n\tKEY2\t=\ttab\t\nKEY3=a  =  b\n",
                 {Key(1, "one two"),
                  Key(2, "tab"),
                  Key(3, "a  =  b"),
                  {" KEY ", " KEY1 ", "x", "one two"}}},
        RuleCase{"NamesIgnoreCase",
                 "[key]\nkey1=lower\nKeY2=mixed\n",
                 {Key(1, "lower"), Key(2, "mixed"), {"Key", "KEY1", "x", "lower"}}},
        RuleCase{"CrLfLines",
                 "[KEY]\r\nKEY1=one\r\nKEY2=\"two\"\r\nKEY3=\r\n",
                 {Key(1, "one"), Key(2, "two"), Key(3, "")}},
        // A lone CR ends a line too, so doubled CRs (a second CRLF conversion) change nothing.
        RuleCase{"CrOnlyLines",
                 "[KEY]\rKEY1=one\rKEY2= two \r[PORT]\rCOM1=/dev/ttyUSB0\r",
                 {Key(1, "one"), Key(2, "two"), {"PORT", "COM1", "x", "/dev/ttyUSB0"}}},
        RuleCase{"DoubledCrLines",
                 "[KEY]\r\r\nKEY1=one\r\r\nKEY2=\"two\"\r\r\n[PORT]\r\r\nCOM1=/dev/ttyUSB0\r\r\n",
                 {Key(1, "one"), Key(2, "two"), {"PORT", "COM1", "x", "/dev/ttyUSB0"}}},
        RuleCase{"MixedLineEnds",
                 "[KEY]\nKEY1=lf\r\nKEY2=crlf\rKEY3=cr\n\rKEY4=lfcr",
                 {Key(1, "lf"), Key(2, "crlf"), Key(3, "cr"), Key(4, "lfcr")}},
        // A NUL ends a value, after its quotes are taken off; before any name it
        // is just another character of a name.
        RuleCase{"NulEndsAValue",
                 std::string("[KEY]\nKEY1=ab\0cd\nKEY2=\"ab\0cd\"\nKEY3=\0x\nKEY4=\"a\0\n"
                             "KEY5=ab \0 cd\n\0KEY6=x\nKEY7=seven\n",
                             79),
                 {Key(1, "ab"), Key(2, "ab"), Key(3, ""), Key(4, "\"a"), Key(5, "ab "),
                  KeyDefault(6), Key(7, "seven")}},
        RuleCase{"LastLineWithoutLineEnd", "[KEY]\nKEY1=last", {Key(1, "last")}},
        RuleCase{"FirstDuplicateEntryWins",
                 "[KEY]\nKEY1=first\nkey1=second\nKEY1=third\n",
                 {Key(1, "first")}},
        RuleCase{"FirstDuplicateSectionWins",
                 "[KEY]\nKEY1=a\n[OTHER]\nKEY2=o\n[key]\nKEY1=b\nKEY2=c\n",
                 {Key(1, "a"), KeyDefault(2)}},
        RuleCase{"OtherSectionsIgnored",
                 "KEY0=before any section\n[PORT]\nKEY1=port\nCOM1=/dev/ttyUSB0\n[KEY]\n"
                 "KEY2=key\n[KEYS]\nKEY3=keys\n[OTHER]\nKEY4=other\n",
                 {KeyDefault(0),
                  KeyDefault(1),
                  Key(2, "key"),
                  KeyDefault(3),
                  KeyDefault(4),
                  {"PORT", "COM1", "/dev/ttyS0", "/dev/ttyUSB0"},
                  {"PORT", "COM2", "/dev/ttyS1", "/dev/ttyS1"}}},
        RuleCase{"MissingSection", "[PORT]\nCOM1=/dev/ttyUSB0\n", {KeyDefault(0), KeyDefault(33)}},
        RuleCase{"CommentsAreNotEntries",
                 "[KEY]\n;KEY1=c\n  ; KEY2=c\nKEY3=x ; not a comment\n",
                 {KeyDefault(1), KeyDefault(2), Key(3, "x ; not a comment")}},
        RuleCase{"LineWithoutEqualsIsNotAnEntry",
                 "[KEY]\nKEY1\nKEY2 two\nKEY1=one\n",
                 {Key(1, "one"), KeyDefault(2)}},
        RuleCase{"BracketLineWithoutCloseIsNoSection",
                 "[KEY\nKEY1=x\n[KEY]\n[oops\nKEY2=y\n",
                 {KeyDefault(1), Key(2, "y")}},
        RuleCase{"TextAfterSectionCloseIgnored", "[KEY] trailing\nKEY1=x\n", {Key(1, "x")}},
        RuleCase{"EntriesBeyondTheKeyPadAreStillEntries",
                 "[KEY]\nKEY34=x\nKEY100=y\n",
                 {KeyDefault(33), Key(34, "x"), Key(100, "y")}},
        RuleCase{"EmptyFile", "", {KeyDefault(0)}},
        RuleCase{"LongValueTruncatedTo2047Bytes",
                 "[KEY]\nKEY1=" + Long3000 + "\nKEY2=\"" + Long3000 +
                     "\"\nKEY3=" + std::string(2047, 'b') + "\nKEY4=" + std::string(2048, 'c') +
                     "\nKEY5=" + std::string(2046, 'd') + "\n",
                 {Key(1, std::string(2047, 'a')), Key(2, std::string(2047, 'a')),
                  Key(3, std::string(2047, 'b')), Key(4, std::string(2047, 'c')),
                  Key(5, std::string(2046, 'd'))}},
        // A character that would straddle the 2047th byte is left out whole, so the
        // caption stays valid UTF-8 ("学" is three bytes).
        RuleCase{"TruncationKeepsWholeCharacters",
                 "[KEY]\nKEY1=" + std::string(2046, 'a') + "学\nKEY2=" + std::string(2045, 'a') +
                     "学\nKEY3=" + std::string(2044, 'a') + "学学\n",
                 {Key(1, std::string(2046, 'a')), Key(2, std::string(2045, 'a')),
                  Key(3, std::string(2044, 'a') + "学")}}),
    [](const ::testing::TestParamInfo<RuleCase>& info) { return std::string(info.param.name); });

TEST(CaptionFile, MissingFileGivesEveryDefault) {
    const FixtureDir dir;
    const keypad::CaptionFile file(dir.Path("absent.ini"));
    for (int k = 0; k < 34; ++k) {
        EXPECT_EQ(file.ReadString("KEY", "KEY" + std::to_string(k), std::to_string(k)),
                  std::to_string(k));
    }
}

TEST(CaptionFile, IsReadOnceWhenCreated) {
    const FixtureDir dir;
    const std::string path = dir.Write("comc.ini", "[KEY]\nKEY1=before\n");
    const keypad::CaptionFile file(path);
    dir.Write("comc.ini", "[KEY]\nKEY1=after\n");
    EXPECT_EQ(file.ReadString("KEY", "KEY1", "1"), "before");
}

// Section LINUX: the Linux key name beside each caption, for the programs that
// look keys up by name; an entry of any other form counts as none.
struct LinuxNameCase {
    const char* name;
    std::string contents;
    std::vector<std::pair<int, std::string>> expected; // keys with a name; the rest have none
};

void PrintTo(const LinuxNameCase& c, std::ostream* os) {
    *os << c.name;
}

class LinuxKeyNameTest : public ::testing::TestWithParam<LinuxNameCase> {};

TEST_P(LinuxKeyNameTest, ReadsTheNames) {
    const FixtureDir dir;
    // After more entries than the reader keeps of names nobody asked for: the
    // programs want these names by themselves.
    const keypad::CaptionFile file(dir.Write("comc.ini", OtherEntries() + GetParam().contents),
                                   keypad::KeyLookupNames());
    keypad::LinuxKeyNames expected;
    for (const auto& [key, name] : GetParam().expected) {
        expected[static_cast<std::size_t>(key)] = name;
    }
    EXPECT_EQ(keypad::ReadLinuxKeyNames(file), expected);
}

INSTANTIATE_TEST_SUITE_P(
    CaptionFile, LinuxKeyNameTest,
    ::testing::Values(
        LinuxNameCase{"BesideTheCaption",
                      "[KEY]\nKEY0=电源\n[LINUX]\nKEY0=KEY_POWER\nKEY33=KEY_BACK\n",
                      {{0, "KEY_POWER"}, {33, "KEY_BACK"}}},
        LinuxNameCase{"ByTheProfileRules",
                      "[linux]\n key1 = 'KEY_VOLUMEUP'\nKEY1=KEY_MUTE\nBTN_0=x\nKEY2=btn_left\n",
                      {{1, "KEY_VOLUMEUP"}, {2, "btn_left"}}},
        LinuxNameCase{"OtherFormsAreNone",
                      "[LINUX]\nKEY0=电源\nKEY1=KEY_\nKEY2=KEY POWER\nKEY3=POWER\nKEY4=KEY_A-B\n"
                      "KEY5=KEY_" +
                          std::string(60, 'X') + "\nKEY6=KEY_" + std::string(61, 'X') + "\n",
                      {{5, "KEY_" + std::string(60, 'X')}}},
        LinuxNameCase{"NoSectionNoNames", "[KEY]\nKEY0=KEY_POWER\n", {}}),
    [](const ::testing::TestParamInfo<LinuxNameCase>& info) {
        return std::string(info.param.name);
    });

TEST(CaptionFile, LinuxKeyNameFindsTheFirstKeyOfThatNameInAnyCase) {
    keypad::LinuxKeyNames names;
    names[3] = "KEY_MUTE";
    names[7] = "key_mute";
    names[9] = "KEY_OK";
    const std::vector<std::pair<std::string, std::optional<int>>> cases = {
        {"KEY_MUTE", 3},    {"Key_Mute", 3},           {"KEY_OK", 9}, {"KEY_POWER", std::nullopt},
        {"", std::nullopt}, {"KEY_OK ", std::nullopt},
    };
    for (const auto& [name, key] : cases) {
        EXPECT_EQ(keypad::KeyByLinuxName(name, names), key) << name;
    }
}

TEST(CaptionFile, TheWindowsCaptionsIgnoreTheLinuxSection) {
    const FixtureDir dir;
    const keypad::CaptionFile file(
        dir.Write("comc.ini", "[LINUX]\nKEY0=KEY_POWER\n[KEY]\nKEY1=音量+\n"));
    EXPECT_EQ(keypad::KeyCaption(file, 0), "0");
    EXPECT_EQ(keypad::KeyCaption(file, 1), "音量+");
}

} // namespace
