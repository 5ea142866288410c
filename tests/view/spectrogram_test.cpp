// The spectrogram's pixels: a pure tone is one bright row at its bin and silence is black,
// on both frequency scales; the rows' bands of bins; the levels and colours; the columns
// kept from one render to the next.

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "analysis/spectrum.h"
#include "program/settings.h"
#include "support/fakes.h"
#include "view/spectrogram.h"

namespace sonorell::testing {
namespace {

using view::Spectrogram;
using view::SpectrogramOptions;

constexpr int32_t kRate = 48000;
constexpr int kPoints = 2048;
constexpr int kToneBin = 64;  // 1500 Hz: the tone falls on a bin
constexpr double kToneHz = kToneBin * static_cast<double>(kRate) / kPoints;

std::unique_ptr<Sound> toneSound(double amplitude, double hz = kToneHz, int channels = 1)
{
    std::vector<int32_t> values;
    for (int i = 0; i < 2 * kRate; ++i) {
        const auto v = static_cast<int32_t>(std::lround(32767 * amplitude * std::sin(2 * std::numbers::pi * hz * i / kRate)));
        for (int c = 0; c < channels; ++c) values.push_back(c == 0 ? v : 0);
    }
    return makeTestSound(SampleWidth::Bits16, channels, kRate, values);
}

view::ViewState wholeView(const Sound& s) { return view::viewStateOf(s); }

// One graph 400 pixels wide and 201 high.
constexpr view::Rect kArea{15, 5, 414, 205};

class SpectrogramScales : public ::testing::TestWithParam<bool> {};

TEST_P(SpectrogramScales, APureToneIsOneBrightRowAtItsBin)
{
    const bool logFrequency = GetParam();
    auto sound = toneSound(0.5);
    Spectrogram s;
    const SpectrogramOptions options{kPoints, logFrequency};
    ASSERT_TRUE(s.render(*sound, 0, wholeView(*sound), kArea, options));
    ASSERT_EQ(s.columns(), 400);
    ASSERT_EQ(s.rows(), 201);
    int toneRow = -1;
    for (int y = 0; y < s.rows(); ++y) {
        const view::BinRange r = view::rowBins(y, s.rows(), kPoints, kRate, logFrequency);
        if (r.first <= kToneBin && kToneBin <= r.last) toneRow = y;
    }
    ASSERT_GE(toneRow, 0);
    // −6 dB: level 239; 3 dB are about 8 levels, 60 dB 153.
    const int toneLevel = view::spectrogramLevel(0.25f);
    EXPECT_EQ(toneLevel, 239);
    int checked = 0;
    for (int x = 0; x < s.columns(); ++x) {
        // Columns whose window lies wholly inside the sound.
        if (s.columnFrame(x) < kPoints / 2 || s.columnFrame(x) > sound->frameCount - kPoints / 2) continue;
        ++checked;
        for (int y = 0; y < s.rows(); ++y) {
            const int level = s.level(x, y);
            if (y == toneRow) {
                ASSERT_NEAR(level, toneLevel, 1) << x;
            } else if (std::abs(y - toneRow) > 2) {
                ASSERT_LT(level, toneLevel - 153) << x << " " << y;
            } else {
                ASSERT_LT(level, toneLevel - 8) << x << " " << y;  // the neighbouring bins, 6 dB down
            }
        }
    }
    EXPECT_GT(checked, 380);
}

TEST_P(SpectrogramScales, SilenceIsBlack)
{
    auto sound = toneSound(0.0);
    Spectrogram s;
    ASSERT_TRUE(s.render(*sound, 0, wholeView(*sound), kArea, {kPoints, GetParam()}));
    for (int y = 0; y < s.rows(); ++y)
        for (int x = 0; x < s.columns(); ++x) ASSERT_EQ(s.level(x, y), 0);
    EXPECT_EQ(view::spectrogramColour(0), 0u);
}

INSTANTIATE_TEST_SUITE_P(Scales, SpectrogramScales, ::testing::Bool(),
                         [](const auto& scale) { return scale.param ? "Logarithmic" : "Linear"; });

// The right channel of a stereo sound: its own spectrum, here silence beside a tone.
TEST(Spectrogram, EachChannelItsOwn)
{
    auto sound = toneSound(0.5, kToneHz, 2);
    Spectrogram left;
    Spectrogram right;
    ASSERT_TRUE(left.render(*sound, 1, wholeView(*sound), kArea, {kPoints, false}));
    ASSERT_TRUE(right.render(*sound, 2, wholeView(*sound), kArea, {kPoints, false}));
    int bright = 0;
    for (int y = 0; y < left.rows(); ++y) {
        bright += left.level(200, y) > 200;
        EXPECT_EQ(right.level(200, y), 0);
    }
    EXPECT_EQ(bright, 1);
}

// Every bin belongs to one row's band when the rows are as many as the bins; the bands
// follow one another upward without a gap; the top row ends at half the rate.
TEST(Spectrogram, RowsShareTheBinsOut)
{
    for (const bool logFrequency : {false, true}) {
        SCOPED_TRACE(logFrequency);
        for (const int height : {50, 1025, 3000}) {
            int next = logFrequency ? 1 : 0;
            for (int y = height - 1; y >= 0; --y) {
                const view::BinRange r = view::rowBins(y, height, kPoints, kRate, logFrequency);
                ASSERT_LE(r.first, r.last);
                // A band narrower than a bin shows the nearest one, which may repeat.
                ASSERT_TRUE(r.first == next || r.last == next - 1 || r.first == next - 1) << y << " " << r.first;
                next = r.last + 1;
            }
            EXPECT_EQ(next, kPoints / 2 + 1);
        }
        EXPECT_NEAR(view::rowFrequency(0, 100, kPoints, kRate, logFrequency), logFrequency ? 24000.0 * std::pow(1024.0, -0.01) : 23760.0, 1e-6);
    }
    // Linear, one row per bin: each row its own bin.
    for (int y = 0; y < 1025; ++y) {
        const view::BinRange r = view::rowBins(y, 1025, kPoints, kRate, false);
        ASSERT_EQ(r.first, 1024 - y);
        ASSERT_EQ(r.last, 1024 - y);
    }
}

TEST(Spectrogram, LevelsAndColours)
{
    struct Row {
        float power;
        int level;
    };
    for (const Row r : {Row{1.0f, 255}, Row{4.0f, 255}, Row{1e-10f, 0}, Row{0.0f, 0}, Row{1e-5f, 127}, Row{0.1f, 229}})
        EXPECT_EQ(view::spectrogramLevel(r.power), r.level) << r.power;
    EXPECT_EQ(view::spectrogramColour(255), 0xFFFFFFu);
    // Brighter with every step.
    auto brightness = [](uint32_t c) { return (c & 0xFF) * 3 + ((c >> 8) & 0xFF) * 6 + ((c >> 16) & 0xFF); };
    for (int l = 1; l < 256; ++l)
        EXPECT_GE(brightness(view::spectrogramColour(static_cast<uint8_t>(l))),
                  brightness(view::spectrogramColour(static_cast<uint8_t>(l - 1))))
            << l;
}

// A second render of the same view computes nothing; an edit recomputes the columns whose
// windows hold the changed sample; a scroll, the new columns.
TEST(Spectrogram, KeepsWhatItComputed)
{
    auto sound = toneSound(0.5);
    Spectrogram s;
    view::ViewState v = wholeView(*sound);
    const SpectrogramOptions options{kPoints, true};
    ASSERT_TRUE(s.render(*sound, 0, v, kArea, options));
    EXPECT_EQ(s.computedColumns(), 400);
    const uint8_t before = s.level(200, 100);
    ASSERT_TRUE(s.render(*sound, 0, v, kArea, options));
    EXPECT_EQ(s.computedColumns(), 0);
    EXPECT_EQ(s.level(200, 100), before);
    // One sample changed: 240 frames a column, a window of 2048 frames.
    sound->setSample(48000, kLeftChannel, 0.9);
    ASSERT_TRUE(s.render(*sound, 0, v, kArea, options));
    EXPECT_GE(s.computedColumns(), 8);
    EXPECT_LE(s.computedColumns(), 10);
    // A view 40 columns further on.
    v.viewStart = 2400 * 4;
    v.viewEnd = v.viewStart + 48000;
    ASSERT_TRUE(s.render(*sound, 0, v, kArea, options));
    v.viewStart += 40 * 120;
    v.viewEnd += 40 * 120;
    ASSERT_TRUE(s.render(*sound, 0, v, kArea, options));
    EXPECT_LE(s.computedColumns(), 42);
    // Other settings compute everything again.
    ASSERT_TRUE(s.render(*sound, 0, v, kArea, {1024, true}));
    EXPECT_EQ(s.computedColumns(), 400);
}

TEST(Spectrogram, NothingToShow)
{
    auto empty = makeSound(SampleWidth::Bits16);
    Spectrogram s;
    EXPECT_FALSE(s.render(*empty, 0, view::ViewState{}, kArea, {kPoints, false}));
    EXPECT_EQ(s.level(0, 0), 0);
    auto sound = toneSound(0.5);
    EXPECT_FALSE(s.render(*sound, 0, wholeView(*sound), kArea, {1000, false}));  // not a size offered
}

// The Editing Options' choices: a settings file of the first release shows a linear
// scale, one this program made a logarithmic one; what is written is read back; a size
// not offered reads as 2048.
TEST(Spectrogram, OptionsInTheSettingsFile)
{
    TempDir dir;
    writeText(dir / "old.ini", "[Settings]\nUndo=1\n");
    EXPECT_EQ(view::loadSpectrogramOptions(SettingsStore(dir / "old.ini")), (SpectrogramOptions{2048, false}));
    SettingsStore fresh(dir / "new.ini");
    EXPECT_EQ(view::loadSpectrogramOptions(fresh), (SpectrogramOptions{2048, true}));
    view::saveSpectrogramOptions(fresh, {512, false});
    EXPECT_EQ(view::loadSpectrogramOptions(SettingsStore(dir / "new.ini")), (SpectrogramOptions{512, false}));
    EXPECT_NE(readText(dir / "new.ini").find("Spectrogram Points=512"), std::string::npos);
    fresh.writeProfileInt("Settings", "Spectrogram Points", 1000);
    EXPECT_EQ(view::loadSpectrogramOptions(fresh).points, 2048);
}

TEST(PowerSpectrum, AFullScaleSineOnABinReadsZeroDecibels)
{
    analysis::PowerSpectrum p(kPoints);
    ASSERT_TRUE(p.usable());
    for (int n = 0; n < kPoints; ++n) p.input()[n] = static_cast<float>(std::sin(2 * std::numbers::pi * kToneBin * n / kPoints));
    std::vector<float> power(static_cast<std::size_t>(p.bins()));
    p.transform(power);
    EXPECT_NEAR(power[kToneBin], 1.0, 1e-4);
    EXPECT_NEAR(power[kToneBin - 1], 0.25, 1e-4);  // the Hann window's neighbours, 6 dB down
    EXPECT_NEAR(power[kToneBin + 1], 0.25, 1e-4);
    EXPECT_LT(power[kToneBin + 3], 1e-9);
    EXPECT_FALSE(analysis::PowerSpectrum(100).usable());
    EXPECT_FALSE(analysis::PowerSpectrum(16384).usable());
}

}  // namespace
}  // namespace sonorell::testing
