#include "ui/screen_fit.h"

#include <gtest/gtest.h>

#include <ostream>

namespace {

// The panel's outer size with a common frame: a 382 x 507 client area, 3 px
// borders and a 23 px title bar.
constexpr int Width = 388;
constexpr int Height = 533;

struct Fit {
    const char* screen;
    ui::TRect area;
    int left, top;     // the designed corner
    int width, height; // the window's outer size
    int expectedLeft, expectedTop;
};

std::ostream& operator<<(std::ostream& out, const Fit& fit) {
    return out << fit.screen;
}

class FitInsideTest : public ::testing::TestWithParam<Fit> {};

TEST_P(FitInsideTest, MovesTheLeastThatBringsTheWindowInside) {
    const Fit& fit = GetParam();
    const ui::TRect placed = ui::FitInside(fit.left, fit.top, fit.width, fit.height, fit.area);
    EXPECT_EQ(placed.Left, fit.expectedLeft);
    EXPECT_EQ(placed.Top, fit.expectedTop);
    EXPECT_EQ(placed.Width, fit.width);
    EXPECT_EQ(placed.Height, fit.height);
}

INSTANTIATE_TEST_SUITE_P(
    Screens, FitInsideTest,
    ::testing::Values(
        Fit{"1280x1024: the designed place", {0, 0, 1280, 1024}, 251, 129, Width, Height, 251, 129},
        Fit{"1024x768: still fits", {0, 0, 1024, 768}, 251, 129, Width, Height, 251, 129},
        Fit{"exactly fits: bottom edge on the area's",
            {0, 0, 800, 662},
            251,
            129,
            Width,
            Height,
            251,
            129},
        Fit{"800x600: up only", {0, 0, 800, 600}, 251, 129, Width, Height, 251, 67},
        Fit{"1024x600 with a 40 px task bar below",
            {0, 0, 1024, 560},
            251,
            129,
            Width,
            Height,
            251,
            27},
        Fit{"800x600 with a 30 px panel above",
            {0, 30, 800, 570},
            251,
            129,
            Width,
            Height,
            251,
            67},
        Fit{"a 300 px panel on the left pushes it right",
            {300, 0, 980, 1024},
            251,
            129,
            Width,
            Height,
            300,
            129},
        Fit{"scale 2 on 1280x1024, in logical pixels",
            {0, 0, 640, 512},
            251,
            129,
            382,
            507,
            251,
            5},
        Fit{"narrower than the window: left edge kept",
            {0, 0, 320, 1024},
            251,
            129,
            Width,
            Height,
            0,
            129},
        Fit{"smaller both ways: top-left corner kept",
            {0, 24, 320, 216},
            251,
            129,
            Width,
            Height,
            0,
            24},
        Fit{"a screen right of the primary one",
            {1280, 0, 800, 600},
            251,
            129,
            Width,
            Height,
            1280,
            67},
        Fit{"designed off the right edge", {0, 0, 600, 800}, 251, 129, Width, Height, 212, 129},
        Fit{"no screen known: left alone", {0, 0, 0, 0}, 251, 129, Width, Height, 251, 129}));

} // namespace
