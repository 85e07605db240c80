#include "keypad/keypad.h"

#include <gtest/gtest.h>

namespace {

struct Placement {
    int key;
    int left;
    int top;
};

class KeyPlacementTest : public ::testing::TestWithParam<Placement> {};

TEST_P(KeyPlacementTest, StandsInItsColumnAndBlock) {
    const Placement& expected = GetParam();
    const keypad::KeyPlace place = keypad::KeyPlacement(expected.key);
    EXPECT_EQ(place.Left, expected.left);
    EXPECT_EQ(place.Top, expected.top);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, KeyPlacementTest,
    ::testing::Values(Placement{0, 24, 56}, Placement{1, 115, 56}, Placement{2, 206, 56},
                      Placement{3, 297, 56}, Placement{4, 24, 89}, Placement{5, 115, 89},
                      Placement{8, 24, 122}, Placement{12, 24, 155}, Placement{15, 297, 155},
                      Placement{16, 24, 204}, Placement{19, 297, 204}, Placement{20, 24, 237},
                      Placement{24, 24, 270}, Placement{28, 24, 303}, Placement{31, 297, 303},
                      Placement{32, 24, 352}, Placement{33, 115, 352}));

TEST(KeyPad, HasThirtyFourKeysOfDefaultButtonSize) {
    EXPECT_EQ(keypad::KEY_COUNT, 34);
    EXPECT_EQ(keypad::KeyWidth, 75);
    EXPECT_EQ(keypad::KeyHeight, 25);
}

TEST(KeyPad, NoTwoKeysOverlap) {
    for (int a = 0; a < keypad::KEY_COUNT; ++a) {
        for (int b = a + 1; b < keypad::KEY_COUNT; ++b) {
            const keypad::KeyPlace pa = keypad::KeyPlacement(a);
            const keypad::KeyPlace pb = keypad::KeyPlacement(b);
            const bool apart =
                pa.Left + keypad::KeyWidth <= pb.Left || pb.Left + keypad::KeyWidth <= pa.Left ||
                pa.Top + keypad::KeyHeight <= pb.Top || pb.Top + keypad::KeyHeight <= pa.Top;
            EXPECT_TRUE(apart) << "keys " << a << " and " << b;
        }
    }
}

} // namespace
