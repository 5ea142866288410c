#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "view/ruler.h"

using namespace sonorell::view;

namespace {

ViewState viewOf(int32_t frames, int32_t start, int32_t end) { return {frames, start, end, 0, 0}; }

const RulerTick* greyTickAt(const Ruler& r, int x)
{
    for (const RulerTick& t : r.ticks)
        if (!t.white && t.x == x) return &t;
    return nullptr;
}

}  // namespace

TEST(Ruler, HalfASecondInFourHundredPixels)
{
    const Rect band{15, 441, 415, 457};  // w = 400
    Ruler r;
    buildRuler(viewOf(8000, 0, 4000), 8000, band, r);  // 0 … 0.5 s
    EXPECT_DOUBLE_EQ(r.major, 0.05);
    EXPECT_DOUBLE_EQ(r.minor, 0.01);
    EXPECT_EQ(r.decimals, 2);

    // Labels every 0.05 s, at x = trunc(800 t + 15), the text 3 pixels right and down.
    const std::vector<std::string> texts = {"0.00", "0.05", "0.10", "0.15", "0.20",
                                            "0.25", "0.30", "0.35", "0.40", "0.45"};
    ASSERT_GE(r.labels.size(), texts.size());
    for (std::size_t i = 0; i < texts.size(); ++i) {
        EXPECT_EQ(r.labels[i].text, texts[i]);
        EXPECT_EQ(r.labels[i].x, 15 + 40 * static_cast<int>(i) + 3) << i;
        EXPECT_EQ(r.labels[i].y, 441 + 3);
    }
    // Minor ticks every 0.01 s (8 pixels): 10 long at a label, 1 between, each grey with
    // a white one beside it.
    for (int j = 0; j < 50; ++j) {
        const int x = 15 + 8 * j;
        const RulerTick* t = greyTickAt(r, x);
        if (t == nullptr) t = greyTickAt(r, x - 1);  // the time is summed tick by tick
        ASSERT_NE(t, nullptr) << j;
        EXPECT_EQ(t->length, j % 5 == 0 ? 10 : 1) << j;
    }
    for (const RulerTick& t : r.ticks) {
        EXPECT_GE(t.x, band.left);
        EXPECT_LE(t.x, band.right);
    }
}

TEST(Ruler, TenSecondsUseTenMinorTicksWithAHalfWayMark)
{
    const Rect band{15, 441, 415, 457};
    Ruler r;
    buildRuler(viewOf(10001, 0, 10000), 1000, band, r);  // 0 … 10 s
    EXPECT_DOUBLE_EQ(r.major, 1.0);
    EXPECT_DOUBLE_EQ(r.minor, 0.1);
    EXPECT_EQ(r.decimals, 0);
    ASSERT_GE(r.labels.size(), 10u);
    EXPECT_EQ(r.labels[0].text, "0  ");  // width digits + 1 = 3, no decimals
    EXPECT_EQ(r.labels[3].text, "3  ");
    // Half-way ticks (0.5 s, 20 pixels after a label) are 3 long.
    const RulerTick* half = greyTickAt(r, 35);
    ASSERT_NE(half, nullptr);
    EXPECT_EQ(half->length, 3);
    EXPECT_EQ(greyTickAt(r, 15)->length, 10);
    EXPECT_EQ(greyTickAt(r, 19)->length, 1);
}

TEST(Ruler, AnHourAcrossAWideWindow)
{
    const Rect band{15, 961, 1584, 977};  // w = 1569
    Ruler r;
    buildRuler(viewOf(158760000, 0, 158760000 - 1), 44100, band, r);
    // Four digits: 1569 ÷ 37 = 42 labels fit; 3600 ÷ 50 = 72 do not, 3600 ÷ 100 = 36 do.
    EXPECT_DOUBLE_EQ(r.major, 100);
    EXPECT_DOUBLE_EQ(r.minor, 10);
    EXPECT_EQ(r.decimals, 0);
    ASSERT_EQ(r.labels.size(), 36u);  // 0 … 3500: 3600 lies just past the view's last frame
    EXPECT_EQ(r.labels.front().text, "0    ");
    EXPECT_EQ(r.labels.back().text, "3500 ");
}

TEST(Ruler, ViewNotStartingOnALabel)
{
    const Rect band{15, 441, 415, 457};
    Ruler r;
    buildRuler(viewOf(8000, 1000, 5000), 8000, band, r);  // 0.125 … 0.625 s
    EXPECT_DOUBLE_EQ(r.major, 0.05);
    // The first label, 0.10, stands left of the band (x ≈ −5); the widget clips it.
    ASSERT_FALSE(r.labels.empty());
    EXPECT_EQ(r.labels[0].text, "0.10");
    EXPECT_EQ(r.labels[1].text, "0.15");
    EXPECT_EQ(r.labels[1].x, 35 + 3);  // 800 × 0.025 + 15
    for (const RulerTick& t : r.ticks) EXPECT_GE(t.x, band.left);
}

// Mended: a view of one frame has no time span and divided by zero.
TEST(Ruler, NoSpanNoRuler)
{
    const Rect band{15, 441, 415, 457};
    Ruler r;
    r.ticks.push_back({1, 1, false});
    buildRuler(viewOf(100, 50, 50), 8000, band, r);
    EXPECT_TRUE(r.ticks.empty());
    EXPECT_TRUE(r.labels.empty());
    // A rate of 0 counts as 1 frame per second.
    buildRuler(viewOf(100, 0, 10), 0, band, r);
    EXPECT_DOUBLE_EQ(r.major, 1.0);
    EXPECT_FALSE(r.labels.empty());
    // A band beyond any screen is taken within the pixel range.
    EXPECT_TRUE(buildRuler(viewOf(8000, 0, 4000), 8000, Rect{-2000000000, 441, 2000000000, 457}, r));
    for (const RulerTick& t : r.ticks) EXPECT_LE(t.x, kPixelLimit);
    // A band without width still places its one label.
    buildRuler(viewOf(8000, 0, 4000), 8000, Rect{15, 441, 15, 457}, r);
    EXPECT_FALSE(r.labels.empty());
}
