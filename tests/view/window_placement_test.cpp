// Fitting restored windows onto a screen, and the free room a new sound window takes.

#include <gtest/gtest.h>

#include <vector>

#include "view/window_placement.h"

namespace sonorell::view {
namespace {

TEST(WindowPlacement, ARestoredWindowIsFittedOntoItsScreen)
{
    const Rect screen{0, 0, 1023, 767};
    struct Case {
        const char* name;
        Rect window, fitted;
    };
    const Case cases[] = {
        {"inside stays", {100, 50, 899, 649}, {100, 50, 899, 649}},
        {"past the right and bottom edges moves back", {900, 700, 1299, 999}, {624, 468, 1023, 767}},
        {"past the left and top edges moves in", {-300, -40, 99, 359}, {0, 0, 399, 399}},
        {"larger than the screen shrinks to it", {-50, 20, 1999, 1499}, {0, 0, 1023, 767}},
        {"wholly off screen comes back", {5000, 5000, 5199, 5149}, {824, 618, 1023, 767}},
    };
    for (const Case& c : cases) EXPECT_EQ(fitInside(c.window, screen), c.fitted) << c.name;
    // On a second screen to the right, the same rules hold there.
    EXPECT_EQ(fitInside({1900, 10, 2999, 509}, {1024, 0, 2303, 1023}), (Rect{1204, 10, 2303, 509}));
}

TEST(WindowPlacement, TheScreenThatShowsMostOfTheWindowIsChosen)
{
    const std::vector<Rect> screens = {{0, 0, 1023, 767}, {1024, 0, 2303, 1023}};
    const Rect primary = screens[0];
    EXPECT_EQ(screenShowing({100, 100, 500, 500}, screens, primary), screens[0]);
    EXPECT_EQ(screenShowing({900, 100, 1500, 500}, screens, primary), screens[1]);
    EXPECT_EQ(screenShowing({-900, -900, -500, -500}, screens, primary), primary);
}

TEST(WindowPlacement, ANewWindowTakesTheLargestFreeRoom)
{
    const Rect area{0, 0, 999, 599};
    // Nothing taken: the whole area.
    EXPECT_EQ(largestFreeRect(area, {}, 320, 200), area);
    // One window on the left half: the right half.
    const std::vector<Rect> left = {{0, 0, 499, 599}};
    EXPECT_EQ(largestFreeRect(area, left, 320, 200), (Rect{500, 0, 999, 599}));
    // A window across the top: what is left below it.
    const std::vector<Rect> top = {{0, 0, 999, 349}};
    EXPECT_EQ(largestFreeRect(area, top, 320, 200), (Rect{0, 350, 999, 599}));
    // Two windows leaving the bottom right corner.
    const std::vector<Rect> two = {{0, 0, 999, 299}, {0, 300, 399, 599}};
    EXPECT_EQ(largestFreeRect(area, two, 320, 200), (Rect{400, 300, 999, 599}));
    // Too little room: nothing.
    const std::vector<Rect> full = {{0, 0, 999, 499}};
    EXPECT_FALSE(largestFreeRect(area, full, 320, 200).has_value());
    // A window partly outside the area still takes its part.
    const std::vector<Rect> outside = {{-100, -100, 299, 999}};
    EXPECT_EQ(largestFreeRect(area, outside, 320, 200), (Rect{300, 0, 999, 599}));
}

}  // namespace
}  // namespace sonorell::view
