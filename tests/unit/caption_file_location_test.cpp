// Where the Linux build looks for its caption file: the order of the places
// for each state of the environment, and which existing file wins.
#include "keypad/caption_file_location_posix.h"

#include "fixture_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace {

using keypad::ConfigEnvironment;
using Strings = std::vector<std::string>;
const std::nullopt_t unset = std::nullopt;

struct OrderCase {
    const char* name;
    ConfigEnvironment env;
    Strings expected;
};

class CaptionFileOrderTest : public ::testing::TestWithParam<OrderCase> {};

TEST_P(CaptionFileOrderTest, BesideTheExecutableThenTheXdgPlaces) {
    EXPECT_EQ(keypad::CaptionFileCandidates("/opt/comc/comc", GetParam().env), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Environments, CaptionFileOrderTest,
    ::testing::Values(
        OrderCase{
            "NothingSet",
            {"/home/u", unset, unset},
            {"/opt/comc/comc.ini", "/home/u/.config/comc/comc.ini", "/etc/xdg/comc/comc.ini"}},
        OrderCase{
            "EmptyMeansUnset",
            {"/home/u", "", ""},
            {"/opt/comc/comc.ini", "/home/u/.config/comc/comc.ini", "/etc/xdg/comc/comc.ini"}},
        OrderCase{"ConfigHomeReplacesDotConfig",
                  {"/home/u", "/data/cfg/", unset},
                  {"/opt/comc/comc.ini", "/data/cfg/comc/comc.ini", "/etc/xdg/comc/comc.ini"}},
        OrderCase{"ConfigDirsInTheirOrderInsteadOfEtcXdg",
                  {"/home/u", unset, "/usr/local/etc/xdg:/etc/xdg/site/"},
                  {"/opt/comc/comc.ini", "/home/u/.config/comc/comc.ini",
                   "/usr/local/etc/xdg/comc/comc.ini", "/etc/xdg/site/comc/comc.ini"}},
        OrderCase{
            "RelativeAndEmptyDirectoriesIgnored",
            {"/home/u", "cfg", ":relative::/srv/xdg:"},
            {"/opt/comc/comc.ini", "/home/u/.config/comc/comc.ini", "/srv/xdg/comc/comc.ini"}},
        OrderCase{"NoHomeAndNoConfigHomeSkipsThePerUserPlace",
                  {unset, unset, unset},
                  {"/opt/comc/comc.ini", "/etc/xdg/comc/comc.ini"}},
        OrderCase{"RelativeHomeSkipsThePerUserPlace",
                  {"home", unset, "/etc/xdg"},
                  {"/opt/comc/comc.ini", "/etc/xdg/comc/comc.ini"}},
        OrderCase{"ConfigHomeNeedsNoHome",
                  {unset, "/cfg", "/x"},
                  {"/opt/comc/comc.ini", "/cfg/comc/comc.ini", "/x/comc/comc.ini"}}),
    [](const auto& info) { return info.param.name; });

TEST(CaptionFileOrderTest, UnknownExecutableStartsWithTheXdgPlaces) {
    EXPECT_EQ(keypad::CaptionFileCandidates("", {"/home/u", unset, unset}),
              (Strings{"/home/u/.config/comc/comc.ini", "/etc/xdg/comc/comc.ini"}));
}

// A tree with a program folder, a home, and two system-wide directories; each
// test creates the caption files it needs.
class CaptionFileFindTest : public ::testing::Test {
protected:
    CaptionFileFindTest() {
        for (const char* dir : {"opt", "home/.config/comc", "sys1/comc", "sys2/comc"}) {
            std::filesystem::create_directories(dir_.Path(dir));
        }
        env_ = {dir_.Path("home"), unset, dir_.Path("sys1") + ":" + dir_.Path("sys2")};
    }
    std::string Put(const std::string& name) { return dir_.Write(name, "[KEY]\nKEY0=x\n"); }
    std::string Find() { return keypad::FindCaptionFileIn(exe_, env_); }

    FixtureDir dir_;
    std::string exe_ = dir_.Path("opt/comc");
    ConfigEnvironment env_;
};

TEST_F(CaptionFileFindTest, FirstThatExistsWins) {
    const std::string system2 = Put("sys2/comc/comc.ini");
    EXPECT_EQ(Find(), system2);
    const std::string system1 = Put("sys1/comc/comc.ini");
    EXPECT_EQ(Find(), system1);
    const std::string user = Put("home/.config/comc/comc.ini");
    EXPECT_EQ(Find(), user);
    const std::string beside = Put("opt/comc.ini");
    EXPECT_EQ(Find(), beside);
}

TEST_F(CaptionFileFindTest, ConfigHomeTakesThePlaceOfDotConfig) {
    Put("home/.config/comc/comc.ini");
    std::filesystem::create_directories(dir_.Path("cfg/comc"));
    env_.xdgConfigHome = dir_.Path("cfg");
    // ~/.config is no longer looked at: nothing exists, so the file beside the executable.
    EXPECT_EQ(Find(), dir_.Path("opt/comc.ini"));
    const std::string own = Put("cfg/comc/comc.ini");
    EXPECT_EQ(Find(), own);
}

TEST_F(CaptionFileFindTest, NoneExistsGivesTheFileBesideTheExecutable) {
    EXPECT_EQ(Find(), dir_.Path("opt/comc.ini"));
}

TEST_F(CaptionFileFindTest, DirectoriesAndDanglingLinksDoNotCount) {
    std::filesystem::create_directories(dir_.Path("opt/comc.ini"));
    std::filesystem::create_symlink(dir_.Path("nowhere.ini"),
                                    dir_.Path("home/.config/comc/comc.ini"));
    const std::string system1 = Put("sys1/comc/comc.ini");
    EXPECT_EQ(Find(), system1);
}

TEST_F(CaptionFileFindTest, ALinkedCaptionFileCounts) {
    const std::string target = Put("shared.ini");
    std::filesystem::create_symlink(target, dir_.Path("home/.config/comc/comc.ini"));
    EXPECT_EQ(Find(), dir_.Path("home/.config/comc/comc.ini"));
}

} // namespace
