#include <gtest/gtest.h>

#include <cstdint>

#include "view/view_geometry.h"

using namespace sonorell::view;

namespace {

ViewState viewOf(int32_t frames, int32_t start, int32_t end)
{
    return {frames, start, end, 0, frames > 0 ? frames - 1 : 0};
}

}  // namespace

TEST(ViewGeometry, LayoutOfA640By480Window)
{
    const WindowLayout lay = layoutWindow(640, 480);
    EXPECT_EQ(lay.graph, (Rect{15, 5, 624, 439}));
    EXPECT_EQ(lay.strip, (Rect{15, 458, 624, 474}));
    EXPECT_EQ(lay.ruler, (Rect{15, 441, 624, 457}));
    EXPECT_EQ(lay.graph.width(), 609);
    // The smallest window still has a graph to divide by.
    EXPECT_GT(layoutWindow(kMinClientWidth, 200).graph.width(), 0);
}

TEST(ViewGeometry, MappingRoundsToTheNearest)
{
    const Rect graph{15, 5, 624, 439};  // w = 609
    const ViewState v = viewOf(1000, 100, 499);  // n = 399
    struct Case {
        int64_t p;
        int x;
    } cases[] = {
        {100, 15},   // the view's start is the left edge
        {499, 624},  // its end the right edge
        {300, 320},  // 200 × 609 ÷ 399 = 305.26
        {101, 17},   // 1.53 rounds up
        {0, -137},   // before the view: −100 × 609 ÷ 399 = −152.6, trunc(−152.1) = −152
    };
    for (const auto& c : cases) EXPECT_EQ(positionToX(v, graph, c.p), c.x) << c.p;

    EXPECT_EQ(xToPosition(v, graph, 15), 100);
    EXPECT_EQ(xToPosition(v, graph, 624), 499);
    EXPECT_EQ(xToPosition(v, graph, 320), 300);  // 305 × 399 ÷ 609 = 199.83
    EXPECT_EQ(xToPosition(v, graph, 16), 101);   // 0.655
    EXPECT_EQ(xToPosition(v, graph, 14), 100);   // −0.655 + 0.5 truncates to 0
    EXPECT_EQ(xToPosition(v, graph, 12), 99);    // −1.97 + 0.5 = −1.47

    // Exactly half a pixel: 1 × 3 ÷ 2 = 1.5 goes to 2.
    const Rect tiny{0, 0, 3, 10};
    EXPECT_EQ(positionToX(viewOf(100, 0, 2), tiny, 1), 2);
    EXPECT_EQ(positionToX(viewOf(100, 10, 12), tiny, 9), -1);  // −1.5 + 0.5
}

TEST(ViewGeometry, StripMapsTheWholeSound)
{
    const Rect strip{15, 458, 624, 474};
    const ViewState v = viewOf(10000, 1000, 1999);
    EXPECT_EQ(positionToStripX(v, strip, 0), 15);
    EXPECT_EQ(positionToStripX(v, strip, 9999), 624);
    EXPECT_EQ(positionToStripX(v, strip, 1000), 76);  // 1000 × 609 ÷ 9999 = 60.9
    EXPECT_EQ(stripXToPosition(v, strip, 15), 0);
    EXPECT_EQ(stripXToPosition(v, strip, 624), 9999);
    EXPECT_EQ(stripXToPosition(v, strip, 320), 5008);  // 305 × 9999 ÷ 609 = 5007.7
}

TEST(ViewGeometry, ResultsStayWithinSixteenBitCoordinates)
{
    const Rect graph{15, 5, 624, 439};
    const ViewState v = viewOf(2000000, 0, 9);
    EXPECT_EQ(positionToX(v, graph, 1000000), kPixelLimit);
    EXPECT_EQ(positionToX(v, graph, 1999999), kPixelLimit);
    EXPECT_EQ(positionToX(viewOf(2000000, 1999990, 1999999), graph, 0), -kPixelLimit);
    // Pixels far outside are taken at the limit rather than overflowing.
    EXPECT_EQ(xToPosition(v, graph, 2000000000), xToPosition(v, graph, kPixelLimit));
}

// Mended: in 32 bits 2 × d × w overflowed on graphs wider than about 1070 pixels.
TEST(ViewGeometry, WideGraphsDoNotOverflow)
{
    const Rect graph{15, 5, 1615, 900};  // w = 1600
    const Rect strip{15, 950, 1615, 966};

    // d = 900,000 is below the long-sound threshold: 2 × 900,000 × 1600 = 2.88e9.
    // 900,000 × 1600 ÷ 999,999 = 1440.0014.
    EXPECT_EQ(positionToX(viewOf(2000000, 0, 999999), graph, 900000), 15 + 1440);
    // F = 1,000,000 keeps xToPosition in whole numbers: 1500 × 999,999 ÷ 1600 = 937,499.06.
    EXPECT_EQ(xToPosition(viewOf(1000000, 0, 999999), graph, 15 + 1500), 937499);
    // 900,000 × 1600 ÷ 999,998 = 1440.003.
    EXPECT_EQ(positionToStripX(viewOf(999999, 0, 999998), strip, 900000), 15 + 1440);
    EXPECT_EQ(stripXToPosition(viewOf(1000000, 0, 999999), strip, 15 + 1500), 937499);

    // Long sounds: an hour at 44.1 kHz in the full width.
    const int32_t hour = 158760000;
    const ViewState whole = viewOf(hour, 0, hour - 1);
    EXPECT_EQ(positionToX(whole, graph, hour - 1), 1615);
    EXPECT_EQ(positionToX(whole, graph, hour / 2), 815);  // 800.0 after rounding
    EXPECT_EQ(xToPosition(whole, graph, 815), 79380000);  // 800 × 158,759,999 ÷ 1600 = 79,379,999.5
    EXPECT_EQ(stripXToPosition(whole, strip, 1615), hour - 1);
}

// Mended: a one-frame view or sound, or a graph without width, divided by zero.
TEST(ViewGeometry, ZeroDenominatorsCountAsOne)
{
    const Rect graph{15, 5, 624, 439};
    const ViewState oneFrameView = viewOf(10, 5, 5);
    EXPECT_EQ(positionToX(oneFrameView, graph, 5), 15);
    EXPECT_EQ(positionToX(oneFrameView, graph, 6), 624);
    EXPECT_EQ(xToPosition(oneFrameView, graph, 400), 5);

    const Rect strip{15, 458, 624, 474};
    const ViewState oneFrameSound = viewOf(1, 0, 0);
    EXPECT_EQ(positionToStripX(oneFrameSound, strip, 0), 15);
    EXPECT_EQ(stripXToPosition(oneFrameSound, strip, 400), 0);
    EXPECT_EQ(stripXToPosition(viewOf(0, 0, 0), strip, 400), 0);

    const Rect line{15, 5, 15, 439};  // no width
    EXPECT_EQ(xToPosition(viewOf(100, 0, 10), line, 15), 0);
    EXPECT_EQ(xToPosition(viewOf(100, 0, 10), line, 16), 10);
    EXPECT_EQ(stripXToPosition(viewOf(100, 0, 10), line, 16), 99);
}

TEST(ViewGeometry, RatioIsSamplesPerPixel)
{
    EXPECT_DOUBLE_EQ(viewRatio(viewOf(10000, 0, 1600), 400), 4.0);
    EXPECT_DOUBLE_EQ(viewRatio(viewOf(10000, 0, 100), 400), 0.25);
    EXPECT_DOUBLE_EQ(viewRatio(viewOf(10000, 0, 100), 0), 100.0);  // no width counts as 1
}
