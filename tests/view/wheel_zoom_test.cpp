// The wheel, the zoom keys, the overview strip, the amplitude zoom and following the play
// cursor, as view arithmetic.

#include <gtest/gtest.h>

#include <cmath>
#include <optional>

#include "view/view_geometry.h"
#include "view/zoom.h"

using namespace sonorell::view;

namespace {

const Rect kGraph{15, 5, 415, 300};  // w = 400
const Rect kStrip{15, 320, 415, 336};

ViewState viewOf(int32_t frames, int32_t s, int32_t e) { return {frames, s, e, 0, 0}; }

// The frame under x as a real position.
double under(const ViewState& v, int x)
{
    return v.viewStart + double(x - kGraph.left) * (v.viewEnd - v.viewStart) / kGraph.width();
}

TEST(WheelZoom, TheFrameUnderThePointerStaysUnderIt)
{
    const struct {
        ViewState view;
        int x;
        int steps;
    } cases[] = {
        {viewOf(1000000, 100000, 500000), 15, 1},     // at the left edge
        {viewOf(1000000, 100000, 500000), 215, 1},    // the middle
        {viewOf(1000000, 100000, 500000), 415, 1},    // the right edge
        {viewOf(1000000, 100000, 500000), 300, 3},    // three notches at once
        {viewOf(1000000, 100000, 500000), 100, -1},   // out
        {viewOf(1000000, 300000, 300400), 123, 2},    // to 4 pixels a frame
        {viewOf(158760000, 0, 158759999), 222, 5},     // an hour, from the whole
        {viewOf(158760000, 70000000, 70001600), 400, -4},
    };
    for (const auto& c : cases) {
        const auto v = zoomAround(c.view, kGraph, c.x, c.steps);
        ASSERT_TRUE(v) << c.x << " " << c.steps;
        const int64_t before = int64_t{c.view.viewEnd} - c.view.viewStart;
        const int64_t after = int64_t{v->viewEnd} - v->viewStart;
        EXPECT_NEAR(double(after), std::ldexp(double(before), -c.steps), 1.0) << "halved or doubled per step";
        // Within half a frame, or half a pixel's worth when a pixel holds more.
        const double tolerance = std::max(0.5, 0.5 * double(after) / kGraph.width()) + 0.5;
        EXPECT_NEAR(under(*v, c.x), under(c.view, c.x), tolerance) << c.x << " " << c.steps;
        EXPECT_GE(v->viewStart, 0);
        EXPECT_LT(v->viewEnd, c.view.frames);
    }
}

TEST(WheelZoom, LimitsAndEnds)
{
    // Out past the whole sound: the whole sound, from its start.
    auto v = zoomAround(viewOf(100000, 60000, 80000), kGraph, 400, -3);
    ASSERT_TRUE(v);
    EXPECT_EQ(v->viewStart, 0);
    EXPECT_EQ(v->viewEnd, 99999);
    EXPECT_FALSE(zoomAround(*v, kGraph, 200, -1)) << "already the whole sound";
    // Near the end the view stays inside the sound.
    v = zoomAround(viewOf(100000, 90000, 99999), kGraph, 415, -1);
    ASSERT_TRUE(v);
    EXPECT_EQ(v->viewEnd, 99999);
    EXPECT_EQ(v->viewEnd - v->viewStart, 19998);
    // In no further than 100 pixels a frame: 4 frames in 400 pixels.
    v = zoomAround(viewOf(100000, 5000, 5010), kGraph, 200, 5);
    ASSERT_TRUE(v);
    EXPECT_EQ(v->viewEnd - v->viewStart, 4);
    EXPECT_FALSE(zoomAround(*v, kGraph, 200, 1));
    // Nothing for no steps, an empty or a one-frame sound.
    EXPECT_FALSE(zoomAround(viewOf(100000, 0, 99999), kGraph, 200, 0));
    EXPECT_FALSE(zoomAround(viewOf(0, 0, 0), kGraph, 200, 1));
    EXPECT_FALSE(zoomAround(viewOf(1, 0, 0), kGraph, 200, -1));
    // The keys zoom around the middle pixel.
    v = zoomAroundCentre(viewOf(1000000, 0, 400000), kGraph, 1);
    ASSERT_TRUE(v);
    EXPECT_EQ(v->viewStart, 100000);
    EXPECT_EQ(v->viewEnd, 300000);
}

TEST(WheelZoom, TheWheelScrolls)
{
    const ViewState v = viewOf(1000000, 400000, 480000);  // n = 80000: a notch is 10001 frames
    const struct {
        int angle;
        int pixels;
        std::optional<int32_t> start;
    } cases[] = {
        {120, 0, 400000 - 10001},  // away from the user: toward the start
        {-120, 0, 400000 + 10001},
        {-360, 0, 400000 + 30003},
        {60, 0, 400000 - 5001},    // half a notch (rounded)
        {1, 0, 400000 - 83},
        {0, 10, 400000 - 2000},    // a touchpad: 10 pixels of 200 frames, with the fingers
        {0, -1, 400000 + 200},
        {120, -10, 400000 + 2000}, // pixels win over the angle
        {0, 0, std::nullopt},
        {120000, 0, 0},            // stops at the start
        {-120000, 0, 1000000 - 80001},
    };
    for (const auto& c : cases) {
        const auto after = wheelScroll(v, kGraph.width(), c.angle, c.pixels);
        EXPECT_EQ(after ? std::optional<int32_t>(after->viewStart) : std::nullopt, c.start) << c.angle << " " << c.pixels;
        if (after) {
            EXPECT_EQ(after->viewEnd - after->viewStart, 80000);
        }
    }
    // A view of a few frames still moves by a frame a notch.
    const auto tiny = wheelScroll(viewOf(1000, 500, 502), kGraph.width(), -120, 0);
    ASSERT_TRUE(tiny);
    EXPECT_EQ(tiny->viewStart, 501);
    EXPECT_FALSE(wheelScroll(viewOf(1000, 0, 999), kGraph.width(), 120, 0)) << "the whole sound cannot move";
    EXPECT_FALSE(wheelScroll(viewOf(0, 0, 0), kGraph.width(), 120, 0));
}

TEST(WheelZoom, TheStripCentresTheView)
{
    const ViewState v = viewOf(400001, 0, 10000);  // 1000 frames a strip pixel
    const struct {
        int x;
        int32_t start;
    } cases[] = {
        {215, 200000 - 5000}, {15, 0}, {0, 0}, {415, 400000 - 10000}, {999, 400000 - 10000}, {16, 0}, {30, 10000},
    };
    for (const auto& c : cases) {
        const auto after = centreOnStrip(v, kStrip, c.x);
        const int32_t start = after ? after->viewStart : v.viewStart;
        EXPECT_EQ(start, c.start) << c.x;
    }
    EXPECT_FALSE(centreOnStrip(viewOf(0, 0, 0), kStrip, 100));
}

TEST(WheelZoom, AmplitudeZoomSteps)
{
    const struct {
        int zoom, steps, expected;
    } cases[] = {{1, 1, 2}, {2, 2, 8}, {8, 1, 16}, {16, 1, 16}, {16, -1, 8}, {2, -3, 1}, {1, 0, 1},
                 {3, 0, 3},  {0, 0, 1}, {99, 0, 16}, {4, 10, 16}};
    for (const auto& c : cases) EXPECT_EQ(amplitudeZoomStep(c.zoom, c.steps), c.expected) << c.zoom << " " << c.steps;
}

TEST(FollowPlayback, PagesWithTheCursor)
{
    const ViewState v = viewOf(1000000, 100000, 110000);  // n = 10000
    const struct {
        const char* what;
        int32_t oldCursor, newCursor;
        std::optional<int32_t> start;
    } cases[] = {
        {"inside", 105000, 106000, std::nullopt},
        {"past the end: a page on, the cursor at the left", 109990, 110050, 110050},
        {"rewinding past the start: a page back, the cursor at the right", 100020, 99950, 89950},
        {"a loop starting again: the cursor at the left", 109990, 2000, 2000},
        {"already outside: the user scrolled away", 150000, 150100, std::nullopt},
        {"the start of playing, outside", -1, 500000, 500000},
        {"the start of playing, inside", -1, 100500, std::nullopt},
        {"stopped", 105000, -1, std::nullopt},
        {"near the end of the sound: the last page", 109990, 995000, 1000000 - 10001},
    };
    for (const auto& c : cases) {
        const auto after = followPlayCursor(v, c.oldCursor, c.newCursor);
        EXPECT_EQ(after ? std::optional<int32_t>(after->viewStart) : std::nullopt, c.start) << c.what;
        if (after) {
            EXPECT_EQ(after->viewEnd - after->viewStart, 10000) << c.what;
        }
    }
}

}  // namespace
