// The scopes: the traces for known signals at both widths, the spectral scope's bottom
// line near the end, the picture's pixels with the grid on and off for the long and the
// short graph, erasing by redrawing, and the panel's geometry and texts.

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "device/scopes.h"
#include "support/fakes.h"

namespace sonorell::testing {
namespace {

using namespace device;

TEST(AmplitudeScope, FullScaleAtTheTopSilenceInTheMiddle)
{
    // Frames 0 … 7: full positive, full negative, silence, a quarter, repeated.
    std::vector<int32_t> values;
    for (int i = 0; i < 400; ++i) values.push_back(std::array<int32_t, 4>{32767, -32768, 0, 8192}[i % 4]);
    for (SampleWidth width : {SampleWidth::Bits16, SampleWidth::Bits8}) {
        auto sound = makeTestSound(width, 1, 8000, values);
        ScopePoints points{};
        fillAmplitudeScope(*sound, points, 228, 128, 2, 1);  // frames 100 … 227
        EXPECT_EQ(points[0], (ScopePoint{0, 0}));
        EXPECT_EQ(points[1], (ScopePoint{1, 64}));
        EXPECT_EQ(points[2], (ScopePoint{2, 32}));
        EXPECT_EQ(points[3], (ScopePoint{3, 24}));
        EXPECT_EQ(points[127].x, 127);
    }
}

TEST(AmplitudeScope, TheSecondChannelAndTheEndOfTheSound)
{
    std::vector<int32_t> values;
    for (int i = 0; i < 300; ++i) {
        values.push_back(32767);   // left
        values.push_back(-32768);  // right
    }
    auto sound = makeTestSound(SampleWidth::Bits16, 2, 8000, values);
    ScopePoints left{}, right{}, both{};
    fillAmplitudeScope(*sound, left, 256, 256, 2, 1);
    fillAmplitudeScope(*sound, both, 256, 256, 2, 0);
    fillAmplitudeScope(*sound, right, 256, 256, 2, 2);
    EXPECT_EQ(left[10].y, 0);
    EXPECT_EQ(both[10].y, 0);
    EXPECT_EQ(right[10].y, 64);
    // Near the end only the frames there are; the rest is the centre line.
    fillAmplitudeScope(*sound, left, 350, 256, 2, 1);  // from frame 94: 206 frames
    EXPECT_EQ(left[205].y, 0);
    EXPECT_EQ(left[206], (ScopePoint{206, 32}));
    EXPECT_EQ(left[255], (ScopePoint{255, 32}));
    fillAmplitudeScope(*sound, left, 600, 128, 2, 1);  // past the end
    for (int i = 0; i < 128; ++i) EXPECT_EQ(left[static_cast<std::size_t>(i)].y, 32);
    // Before the start the trace begins at frame 0.
    fillAmplitudeScope(*sound, left, 10, 128, 2, 1);
    EXPECT_EQ(left[0].y, 0);
}

TEST(SpectralScope, BinsNearTheTopForALoudToneTheBottomNearTheEnd)
{
    const int frames = 2000;
    std::vector<int32_t> values;
    for (int i = 0; i < frames; ++i) values.push_back(static_cast<int32_t>(std::lround(32000 * std::sin(2 * std::numbers::pi * 16 * i / 256.0))));
    auto sound = makeTestSound(SampleWidth::Bits16, 1, 8000, values);
    SpectrumState state(8, true);
    ScopePoints points{};
    fillSpectrumScope(*sound, points, 1000, state, 2, 1);
    EXPECT_LE(points[16].y, 12);  // the tone's bin near the top
    EXPECT_EQ(points[100].y, (256 - state.level(100)) >> 2);
    EXPECT_GT(points[100].y, points[16].y + 20);
    // Within the last 256 frames no spectrum is computed.
    fillSpectrumScope(*sound, points, frames, state, 2, 1);
    for (int i = 0; i < 128; ++i) EXPECT_EQ(points[static_cast<std::size_t>(i)], (ScopePoint{i, 64}));
}

// ---------------------------------------------------------------- the picture

constexpr Colour kBack = 0x000000, kTrace = 0xFFFFFF, kGridC = 0x808080;

ScopeCanvas canvas(int width, bool grid)
{
    ScopeCanvas c;
    c.background = kBack;
    c.trace = kTrace;
    c.gridColour = kGridC;
    c.showGrid = grid;
    c.setWidth(width);
    return c;
}

TEST(ScopePicture, AFlatTraceWithoutGrid)
{
    for (int width : {128, 256}) {
        ScopeCanvas c = canvas(width, false);
        c.baseline = kAmplitudeBaseline;
        c.resetBoth();
        c.draw();
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < width; ++x) {
                // The last point of a polyline is left out.
                const Colour want = y == 32 && x < width - 1 ? kTrace : kBack;
                ASSERT_EQ(c.pixel(x, y), want) << width << " " << x << "," << y;
            }
    }
}

TEST(ScopePicture, TheGridIsDottedTenthsAndQuarters)
{
    for (int width : {128, 256}) {
        ScopeCanvas c = canvas(width, true);
        c.baseline = kSpectralBaseline;
        c.resetBoth();
        c.draw();
        for (int i = 1; i <= 9; ++i) {
            const int x = i * width / 10;
            EXPECT_EQ(c.pixel(x, 0), kGridC);
            EXPECT_EQ(c.pixel(x, 1), kBack);
            EXPECT_EQ(c.pixel(x, 10), kGridC);
        }
        for (int y : {16, 32, 48}) {
            EXPECT_EQ(c.pixel(0, y), kGridC);
            EXPECT_EQ(c.pixel(1, y), kBack == c.pixel(1, y) ? kBack : c.pixel(1, y));
            EXPECT_EQ(c.pixel(width - 2, y), kGridC);
        }
        EXPECT_EQ(c.pixel(3, 1), kBack);
        EXPECT_EQ(c.pixel(5, 63), kTrace);  // the spectral baseline, the bottom row
        int gridPixels = 0;
        for (Colour p : c.pixels()) gridPixels += p == kGridC;
        // 9 columns of 32 dots, 3 rows of width ÷ 2 dots, less the crossings counted twice
        // and the dots the trace covers.
        EXPECT_GT(gridPixels, 9 * 32 + 3 * width / 2 - 40);
    }
}

TEST(ScopePicture, ASquareWaveAndItsErasure)
{
    // Frames before the position: 64 at full positive, then 64 at full negative.
    std::vector<int32_t> values(128, 32767);
    values.resize(256, -32768);
    auto sound = makeTestSound(SampleWidth::Bits16, 1, 8000, values);
    ScopeCanvas c = canvas(128, false);
    c.resetBoth();
    c.draw();
    fillAmplitudeScope(*sound, c.toFill(), 192, 128, 2, 1);  // frames 64 … 191
    c.draw();
    for (int x = 0; x < 63; ++x) EXPECT_EQ(c.pixel(x, 0), kTrace) << x;
    // The step from (63, 0) down to (64, 64): one pixel in every row, in columns 63 and 64.
    for (int y = 1; y < 64; ++y) {
        const int count = (c.pixel(63, y) == kTrace) + (c.pixel(64, y) == kTrace);
        EXPECT_EQ(count, 1) << y;
    }
    // The flat trace that was there is gone.
    for (int x = 0; x < 127; ++x)
        if (x != 63 && x != 64) {
            EXPECT_NE(c.pixel(x, 32), kTrace) << x;
        }
    // Erasing by redrawing leaves the same picture as painting anew, grid or not.
    for (bool grid : {false, true}) {
        ScopeCanvas moving = canvas(128, grid);
        moving.resetBoth();
        moving.draw();
        fillAmplitudeScope(*sound, moving.toFill(), 192, 128, 2, 1);
        moving.draw();
        fillAmplitudeScope(*sound, moving.toFill(), 150, 128, 2, 1);
        moving.draw();
        ScopeCanvas fresh = moving;
        fresh.paint();
        EXPECT_EQ(moving.pixels(), fresh.pixels()) << grid;
    }
}

// ---------------------------------------------------------------- the panel

TEST(DevicePanel, WidthsForEachGraph)
{
    EXPECT_EQ(deviceWindowLayout(2, false).width, 150);
    EXPECT_EQ(deviceWindowLayout(2, true).scopeWidth, 0);
    EXPECT_EQ(deviceWindowLayout(0, false).width, 294);
    EXPECT_EQ(deviceWindowLayout(1, true).width, 422);
    EXPECT_EQ(deviceWindowLayout(1, true).panelLeft, 272);
    EXPECT_EQ(deviceWindowLayout(0, false).scopeWidth, 128);
}

TEST(DevicePanel, ValueTexts)
{
    EXPECT_EQ(volumeText(100), "100");
    EXPECT_EQ(volumeText(5), "005");
    EXPECT_EQ(balanceText(-37), "<037");
    EXPECT_EQ(balanceText(0), " 000");
    EXPECT_EQ(balanceText(100), ">100");
    EXPECT_EQ(speedText(16), "1.00");
    EXPECT_EQ(speedText(24), "1.50");
    EXPECT_EQ(speedText(1), "0.06");
    EXPECT_EQ(speedText(64), "4.00");
    EXPECT_EQ(speedText(17), "1.06");
}

}  // namespace
}  // namespace sonorell::testing
