#include <gtest/gtest.h>

#include <cstdint>
#include <optional>

#include "view/zoom.h"

using namespace sonorell::view;

namespace {

// F frames, view S..E, block s..e.
ViewState state(int32_t f, int32_t s, int32_t e, int32_t bs, int32_t be) { return {f, s, e, bs, be}; }

::testing::AssertionResult viewIs(const std::optional<ViewState>& got, int32_t s, int32_t e)
{
    if (!got) return ::testing::AssertionFailure() << "nothing happened";
    if (got->viewStart != s || got->viewEnd != e)
        return ::testing::AssertionFailure() << "view " << got->viewStart << ".." << got->viewEnd;
    return ::testing::AssertionSuccess();
}

}  // namespace

TEST(Zoom, HundredFramesInFourHundredPixels)
{
    const ViewState whole = state(100, 0, 99, 0, 99);
    // 5:1 shows 400 ÷ 5 = 80 frames after the start marker.
    EXPECT_TRUE(viewIs(zoomRatio(whole, 400, 0.2), 0, 80));
    EXPECT_TRUE(viewIs(zoomRatio(state(100, 0, 99, 10, 50), 400, 0.2), 10, 90));
    // 20:1 wants 20 frames.
    EXPECT_TRUE(viewIs(zoomRatio(whole, 400, 0.05), 0, 20));
    // 1:1 and 1:10 would need more than the sound: the whole sound, which is already shown.
    EXPECT_FALSE(zoomOneToOne(whole, 400));
    EXPECT_FALSE(zoomRatio(whole, 400, 10));
}

TEST(Zoom, RatioLargerThanTheSoundShowsAllFromTheStart)
{
    // b = 400 × 10 = 4000 ≥ F: b = F − 1, and the view ending past the end shifts to 0.
    EXPECT_TRUE(viewIs(zoomRatio(state(1000, 500, 600, 500, 700), 400, 10), 0, 999));
}

TEST(Zoom, RatioFromTheStartMarker)
{
    struct Case {
        int32_t startMarker;
        int width;
        double ratio;
        int32_t s, e;
    } cases[] = {
        {1000, 400, 10, 1000, 5000},
        {8000, 400, 10, 5999, 9999},  // E = 12000 ≥ F: E = 9999, S = 9999 − 4000
        {0, 400, 0.2, 0, 80},
        {9990, 400, 0.2, 9919, 9999},  // 9990 + 80 ≥ F
        {1000, 50, 0.01, 1000, 1001},  // b = 0.5: at least one frame (mended)
        {1000, 0, 5, 1000, 1005},      // no width counts as 1
    };
    for (const auto& c : cases) {
        const ViewState v = state(10000, 0, 9999, c.startMarker, 9999);
        EXPECT_TRUE(viewIs(zoomRatio(v, c.width, c.ratio), c.s, c.e)) << c.startMarker << " " << c.ratio;
    }
}

// Mended: Zoom any below one frame per graph (w × r < 1) gave a view of a single frame,
// and every later mapping divided by E − S = 0.
TEST(Zoom, ZoomAnyKeepsTwoFramesInView)
{
    const auto v = zoomRatio(state(10000, 0, 9999, 5000, 6000), 60, 0.01);  // b = 0.6
    ASSERT_TRUE(v);
    EXPECT_GT(v->viewEnd - v->viewStart, 0);
    // A one-frame sound has only its one frame: nothing to change.
    EXPECT_FALSE(zoomRatio(state(1, 0, 0, 0, 0), 400, 0.01));
}

TEST(Zoom, OneToOne)
{
    EXPECT_TRUE(viewIs(zoomOneToOne(state(10000, 0, 9999, 1000, 2000), 400), 1000, 1400));
    // Already there: nothing happens.
    EXPECT_FALSE(zoomOneToOne(state(10000, 1000, 1400, 1000, 2000), 400));
    // Near the end: S = 9800 + 10000 − 10200 − 1.
    EXPECT_TRUE(viewIs(zoomOneToOne(state(10000, 0, 9999, 9800, 9900), 400), 9599, 9999));
    // Shorter than the graph: the whole sound from 0.
    EXPECT_TRUE(viewIs(zoomOneToOne(state(300, 10, 20, 100, 200), 400), 0, 299));
}

TEST(Zoom, BlockUnzoomAndSelectView)
{
    const ViewState v = state(10000, 0, 9999, 100, 200);
    EXPECT_TRUE(viewIs(zoomBlock(v), 100, 200));
    EXPECT_FALSE(zoomBlock(*zoomBlock(v)));  // the block is the view now

    EXPECT_FALSE(unzoom(v));
    EXPECT_TRUE(viewIs(unzoom(state(10000, 100, 200, 0, 5)), 0, 9999));

    const auto selected = selectView(state(10000, 300, 400, 0, 50));
    ASSERT_TRUE(selected);
    EXPECT_EQ(selected->startMarker, 300);
    EXPECT_EQ(selected->finishMarker, 400);
    EXPECT_TRUE(viewIs(selected, 300, 400));
    EXPECT_FALSE(selectView(*selected));
}

TEST(Zoom, EmptySoundChangesNothing)
{
    const ViewState empty{};
    EXPECT_FALSE(zoomBlock(empty));
    EXPECT_FALSE(unzoom(empty));
    EXPECT_FALSE(zoomOneToOne(empty, 400));
    EXPECT_FALSE(zoomRatio(empty, 400, 5));
    EXPECT_FALSE(selectView(empty));
    EXPECT_FALSE(scroll(empty, ScrollCode::PageDown, Rect{15, 458, 624, 474}));
}

TEST(Scroll, ArrowsTroughAndEnds)
{
    const Rect strip{15, 458, 624, 474};
    const ViewState v = state(10000, 1000, 1999, 0, 0);  // n = 1000, n ÷ 16 = 62
    struct Case {
        ScrollCode code;
        int32_t s;
    } cases[] = {
        {ScrollCode::LineDown, 1063},
        {ScrollCode::LineUp, 937},
        {ScrollCode::PageDown, 2000},
        {ScrollCode::PageUp, 0},
        {ScrollCode::Top, 0},
        {ScrollCode::Bottom, 9000},
    };
    for (const auto& c : cases) EXPECT_TRUE(viewIs(scroll(v, c.code, strip), c.s, c.s + 999)) << int(c.code);

    // Beyond either end the view stops at the first or last full view.
    EXPECT_TRUE(viewIs(scroll(state(10000, 8990, 9989, 0, 0), ScrollCode::PageDown, strip), 9000, 9999));
    EXPECT_TRUE(viewIs(scroll(state(10000, 500, 1499, 0, 0), ScrollCode::PageUp, strip), 0, 999));
    EXPECT_FALSE(scroll(state(10000, 9000, 9999, 0, 0), ScrollCode::LineDown, strip));
    EXPECT_FALSE(scroll(state(10000, 0, 999, 0, 0), ScrollCode::LineUp, strip));
    EXPECT_FALSE(scroll(state(10000, 0, 999, 0, 0), ScrollCode::Top, strip));

    // The released thumb at strip x 320: 305 × 9999 ÷ 609 = 5007.7.
    EXPECT_TRUE(viewIs(scroll(v, ScrollCode::ThumbPosition, strip, 320), 5008, 6007));
    // A short view moves by one frame at least.
    EXPECT_TRUE(viewIs(scroll(state(10000, 100, 105, 0, 0), ScrollCode::LineDown, strip), 101, 106));
}

TEST(Scroll, ScrollToKeepsTheViewLength)
{
    EXPECT_TRUE(viewIs(scrollTo(state(10000, 0, 99, 0, 0), 5000), 5000, 5099));
    EXPECT_TRUE(viewIs(scrollTo(state(10000, 0, 99, 0, 0), 20000), 9900, 9999));
    EXPECT_TRUE(viewIs(scrollTo(state(10000, 500, 599, 0, 0), -3), 0, 99));
    EXPECT_FALSE(scrollTo(state(10000, 500, 599, 0, 0), 500));
    // The whole sound in view cannot move.
    EXPECT_FALSE(scrollTo(state(10000, 0, 9999, 0, 0), 300));
}

TEST(Scroll, BarRangeAndPosition)
{
    const Rect strip{15, 458, 624, 474};
    // View 1000..1999 of 10000: its width in the strip is 999 × 609 ÷ 9999 = 60.8 → 61.
    const ScrollBarState bar = scrollBarFor(state(10000, 1000, 1999, 0, 0), strip);
    EXPECT_EQ(bar.minimum, 15);
    EXPECT_EQ(bar.maximum, 624 + 15 - 76);
    EXPECT_EQ(bar.position, 76);  // 1000 × 609 ÷ 9999 = 60.9
    const ScrollBarState whole = scrollBarFor(state(10000, 0, 9999, 0, 0), strip);
    EXPECT_EQ(whole.minimum, 15);
    EXPECT_EQ(whole.maximum, 15);
    EXPECT_EQ(whole.position, 15);
}
