#include "keypad/caption_file.h"

#include <gtest/gtest.h>

namespace {

struct PathCase {
    const char* exe;
    const char* ini;
};

class CaptionFilePathTest : public ::testing::TestWithParam<PathCase> {};

TEST_P(CaptionFilePathTest, ChangesOrAppendsTheExtension) {
    EXPECT_EQ(keypad::CaptionFilePath(GetParam().exe), GetParam().ini);
}

INSTANTIATE_TEST_SUITE_P(
    Paths, CaptionFilePathTest,
    ::testing::Values(PathCase{"/opt/comc/comc", "/opt/comc/comc.ini"},
                      PathCase{"/opt/comc/comc.bin", "/opt/comc/comc.ini"},
                      PathCase{"/opt/comc/comc.tar.gz", "/opt/comc/comc.tar.ini"},
                      // a dot in a directory name is no extension
                      PathCase{"/opt/comc-1.0/comc", "/opt/comc-1.0/comc.ini"},
                      PathCase{"/opt/comc-1.0/comc.x", "/opt/comc-1.0/comc.ini"},
                      // nor is the leading dot of a hidden name
                      PathCase{"/home/u/.comc", "/home/u/.comc.ini"},
                      PathCase{"/opt/comc/comc.", "/opt/comc/comc.ini"},
                      PathCase{"comc", "comc.ini"},
                      // the Windows build's paths
                      PathCase{"C:\\Program Files\\comc.d\\comc.exe",
                               "C:\\Program Files\\comc.d\\comc.ini"},
                      PathCase{"C:\\tools.x\\comc", "C:\\tools.x\\comc.ini"}));

} // namespace
