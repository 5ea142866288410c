// The loudness scope's measurement: a steady tone reads its loudness tick after tick, as a
// fresh measurement at the same place does; a jump starts again; silence is −inf; the bar
// and the readout.

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "device/live_loudness.h"
#include "device/scopes.h"
#include "support/fakes.h"

namespace sonorell::testing {
namespace {

using device::LiveLoudness;
using device::LoudnessReading;

constexpr int32_t kRate = 48000;

// Stereo 1 kHz at −23 dBFS (−23 LUFS), then at −33 dBFS from the sixth second.
std::unique_ptr<Sound> twoLevels()
{
    std::vector<int32_t> values;
    for (int i = 0; i < 10 * kRate; ++i) {
        const double dbfs = i < 5 * kRate ? -23.0 : -33.0;
        const double v = std::pow(10.0, dbfs / 20) * std::sin(2 * std::numbers::pi * 1000.0 * i / kRate);
        const auto s = static_cast<int32_t>(std::lround(v * 32767));
        values.push_back(s);
        values.push_back(s);
    }
    return makeTestSound(SampleWidth::Bits16, 2, kRate, values);
}

TEST(LiveLoudness, TicksFollowThePlayPosition)
{
    auto sound = twoLevels();
    LiveLoudness live;
    LoudnessReading r;
    // 54 ms ticks through the first four seconds.
    for (int32_t p = 0; p < 4 * kRate; p += kRate * 54 / 1000) r = live.update(*sound, p);
    EXPECT_NEAR(r.momentary, -23.0, 0.1);
    EXPECT_NEAR(r.shortTerm, -23.0, 0.1);
    // On into the quieter part: the momentary loudness follows within 0.4 s, the
    // short-term within 3 s.
    for (int32_t p = 4 * kRate; p <= 5 * kRate + kRate / 2; p += kRate * 54 / 1000) r = live.update(*sound, p);
    EXPECT_NEAR(r.momentary, -33.0, 0.1);
    EXPECT_GT(r.shortTerm, -33.0 + 1);
    for (int32_t p = 5 * kRate + kRate / 2; p <= 8 * kRate + kRate / 2; p += kRate * 54 / 1000) r = live.update(*sound, p);
    EXPECT_NEAR(r.shortTerm, -33.0, 0.1);
    // The same as a fresh measurement that starts 3 s before the position.
    LiveLoudness fresh;
    const LoudnessReading once = fresh.update(*sound, 8 * kRate + kRate / 2 - (8 * kRate + kRate / 2) % (kRate * 54 / 1000));
    EXPECT_NEAR(once.momentary, r.momentary, 0.01);
    EXPECT_NEAR(once.shortTerm, r.shortTerm, 0.01);
}

// A rewind, or a seek further than the window, measures the 3 s before the new position.
TEST(LiveLoudness, AJumpStartsAgain)
{
    auto sound = twoLevels();
    LiveLoudness live;
    live.update(*sound, 9 * kRate);
    const LoudnessReading back = live.update(*sound, 4 * kRate);
    EXPECT_NEAR(back.shortTerm, -23.0, 0.1);
    const LoudnessReading forward = live.update(*sound, 9 * kRate);
    EXPECT_NEAR(forward.shortTerm, -33.0, 0.1);
    // Past the end reads up to the end.
    const LoudnessReading end = live.update(*sound, 20 * kRate);
    EXPECT_NEAR(end.momentary, -33.0, 0.1);
}

TEST(LiveLoudness, SilenceAndNothingAreMinusInfinity)
{
    auto silence = makeTestSound(SampleWidth::Bits8, 1, 8000, std::vector<int32_t>(16000, 0));
    LiveLoudness live;
    const LoudnessReading r = live.update(*silence, 12000);
    EXPECT_TRUE(std::isinf(r.momentary) && r.momentary < 0);
    EXPECT_TRUE(std::isinf(r.shortTerm) && r.shortTerm < 0);
    auto empty = makeSound(SampleWidth::Bits16);
    EXPECT_TRUE(std::isinf(live.update(*empty, 0).momentary));
}

TEST(LiveLoudness, BarAndReadout)
{
    struct Row {
        double lufs;
        int width, length;
        const char* text;
    };
    for (const Row r : {Row{-60.0, 128, 0, "M -60.0 LUFS"}, Row{-30.0, 128, 64, "M -30.0 LUFS"},
                        Row{-23.04, 256, 157, "M -23.0 LUFS"}, Row{0.0, 256, 256, "M 0.0 LUFS"},
                        Row{+3.0, 256, 256, "M 3.0 LUFS"}, Row{-HUGE_VAL, 128, 0, "M  -inf"},
                        Row{-75.0, 128, 0, "M -75.0 LUFS"}}) {
        EXPECT_EQ(device::loudnessBarLength(r.lufs, r.width), r.length) << r.lufs;
        EXPECT_EQ(device::loudnessReadout('M', r.lufs), r.text);
    }
}

// The loudness scope's picture: the bar across the middle rows from the left edge, a dotted
// line every 10 LU with the grid; nothing of a trace.
TEST(LiveLoudness, TheBarPicture)
{
    for (const bool grid : {false, true}) {
        device::ScopeCanvas c;
        c.setWidth(128);
        c.background = 0x000000;
        c.trace = 0xFFFFFF;
        c.gridColour = 0x808080;
        c.showGrid = grid;
        c.drawBar(device::loudnessBarLength(-30.0, 128));
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 128; ++x) {
                const bool bar = x < 64 && y >= device::ScopeCanvas::kBarTop && y <= device::ScopeCanvas::kBarBottom;
                const bool dot = grid && y % 2 == 0 && (x == 21 || x == 42 || x == 64 || x == 85 || x == 106);
                const device::Colour want = bar ? 0xFFFFFFu : dot ? 0x808080u : 0u;
                ASSERT_EQ(c.pixel(x, y), want) << grid << " " << x << "," << y;
            }
    }
}

}  // namespace
}  // namespace sonorell::testing
