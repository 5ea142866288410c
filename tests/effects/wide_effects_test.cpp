// The effects at the new widths: against sox at 24 bits (within one step of the file, or
// exactly where the result is exact), every effect against its 16-bit formula, and the
// clipping rules (32 bits clip at full scale, float clips nothing, Maximize reaches full
// scale at every width).

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>

#include "effects/effect_commands.h"
#include "effects/effects.h"
#include "formats/open_sound.h"
#include "support/fakes.h"
#include "support/format_fixtures.h"
#include "support/wide_sounds.h"

namespace sonorell {
namespace {

using namespace testing;

std::string q(const std::filesystem::path& p) { return "'" + p.string() + "'"; }

// 24-bit values (as 32-bit left-justified ones) sox decodes from a file.
std::vector<int32_t> soxSamples24(const std::filesystem::path& file)
{
    const auto raw = file.parent_path() / "decoded.raw";
    std::filesystem::remove(raw);
    EXPECT_EQ(runCommand("sox -D " + q(file) + " -t raw -e signed-integer -b 32 -L " + q(raw)), 0);
    const auto bytes = readFile(raw);
    std::vector<int32_t> v(bytes.size() / 4);
    std::memcpy(v.data(), bytes.data(), v.size() * 4);
    return v;
}

using Effect = std::function<bool(Sound&)>;

struct SoxCase {
    const char* name;
    Effect ours;
    std::string sox;  // the effect for sox
    int steps;        // allowed difference in 24-bit steps
    std::string output = {};  // sox's options for its output file
};

TEST(WideEffectsTest, EachEffectMatchesSoxAt24Bits)
{
    ASSERT_TRUE(peerInstalled("sox"));
    TempDir dir;
    constexpr int kFrames = 20000;
    const std::string length = std::to_string(kFrames) + "s";
    const SoxCase cases[] = {
        {"volume 80%", [](Sound& s) { return changeVolume(s, 80); }, "vol 0.8", 1},
        {"volume 250% (clips)", [](Sound& s) { return changeVolume(s, 250); }, "vol 2.5", 1},
        {"invert", [](Sound& s) { return invert(s); }, "vol -1", 0},
        {"reverse", [](Sound& s) { return reverse(s); }, "reverse", 0},
        {"fade out", [](Sound& s) { return fadeOut(s, 100); }, "fade t 0 " + length + " " + length, 1},
        {"fade in", [](Sound& s) { return fadeIn(s, 0); }, "fade t " + length, 1},
        {"resample 48000 to 24000", [](Sound& s) { return resample(s, 24000, false); }, "downsample 2", 0, "-r 24000"},
    };
    // The source: a 24-bit stereo file of ours (its reading is tested against sox apart).
    auto source = makeSoundOf<Width32>(2, 48000, signal24(kFrames, 2));
    const auto sourceFile = dir / "source.wav";
    ASSERT_TRUE(exportSound(*source, SoundFileType::Wave, SoundFormat::Pcm24, 3, sourceFile.string()));
    for (const SoxCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto opened = openSoundFile(sourceFile.string(), SampleWidth::Bits16, ReadWidth::Exact);
        ASSERT_EQ(opened.error(), 0);
        Sound& sound = *opened.sound;
        ASSERT_EQ(sound.width(), SampleWidth::Bits32);
        ASSERT_TRUE(c.ours(sound));
        const auto ours = dir / "ours.wav";
        const auto theirs = dir / "sox.wav";
        ASSERT_TRUE(exportSound(sound, SoundFileType::Wave, SoundFormat::Pcm24, 3, ours.string()));
        ASSERT_EQ(runCommand("sox -D " + q(sourceFile) + " -b 24 " + c.output + " " + q(theirs) + " " + c.sox +
                             " 2>/dev/null"),
                  0);
        const auto a = soxSamples24(ours);
        const auto b = soxSamples24(theirs);
        ASSERT_EQ(a.size(), b.size());
        int worst = 0;
        for (std::size_t i = 0; i < a.size(); ++i) worst = std::max(worst, std::abs((a[i] >> 8) - (b[i] >> 8)));
        EXPECT_LE(worst, c.steps);
    }
}

// Every effect at 32 bits is its 16-bit formula in double precision: on a sound of 16-bit
// values, its result rounded to 16 bits lies within a step or two of the 16-bit result (the
// 16-bit arithmetic truncates where the double one does not), and never further. The
// recursive filters feed their 16-bit truncations back, so there the two part by more; the
// 32-bit and float results still agree within a step.
TEST(WideEffectsTest, EveryEffectAt32BitsAndFloatFollowsIts16BitFormula)
{
    const std::vector<int32_t> values = testSignal(6000, 2, 20000);
    Envelope envelope;
    envelope.points = {{0, 50}, {300, 100}, {700, 10}, {1000, 80}};
    const FilterTable& lowpass = filterTable(FilterKind::Lowpass25);
    const FilterTable& highpass = filterTable(FilterKind::Highpass10);
    const struct {
        const char* name;
        Effect run;
        int steps;
    } cases[] = {
        {"volume", [](Sound& s) { return changeVolume(s, 73); }, 1},
        {"fade out", [](Sound& s) { return fadeOut(s, 90); }, 1},
        {"fade in", [](Sound& s) { return fadeIn(s, 25); }, 1},
        {"invert", [](Sound& s) { return invert(s); }, 0},
        {"silence", [](Sound& s) { return silenceBlock(s); }, 0},
        {"offset", [](Sound& s) { return applyOffset(s, 0.1); }, 1},
        {"shape", [&](Sound& s) { return shapeVolume(s, envelope); }, 1},
        {"pan", [&](Sound& s) { return pan(s, envelope); }, 2},
        {"reverse", [](Sound& s) { return reverse(s); }, 0},
        {"exchange", [](Sound& s) { return exchangeChannels(s); }, 0},
        {"echo", [](Sound& s) { return echo(s, 0.01, 60, false); }, 2},
        {"reverb", [](Sound& s) { return echo(s, 0.01, 40, true); }, 3},
        {"mechanize", [](Sound& s) { return mechanize(s, 30); }, 1},
        {"interpolate", [](Sound& s) { return interpolate(s); }, 1},
        {"lowpass", [&](Sound& s) {
             return filter(s, lowpass.taps, lowpass.feedback, lowpass.feedForward, lowpass.shift);
         }, 64},
        {"highpass", [&](Sound& s) {
             return filter(s, highpass.taps, highpass.feedback, highpass.feedForward, highpass.shift);
         }, 64},
        {"resample", [](Sound& s) { return resample(s, 11025, false); }, 0},
        {"resample, interpolating", [](Sound& s) { return resample(s, 19000, true); }, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto classic = makeTestSound(SampleWidth::Bits16, 2, 8000, values);
        classic->startMarker = 1000;
        classic->finishMarker = 4999;
        ASSERT_TRUE(c.run(*classic));
        const auto want = samplesOf(*classic);
        std::vector<int32_t> previous;
        for (SampleWidth width : {SampleWidth::Bits32, SampleWidth::Float32}) {
            SCOPED_TRACE(width == SampleWidth::Bits32 ? "32 bits" : "float");
            auto wide = makeTestSound(width, 2, 8000, values);
            wide->startMarker = 1000;
            wide->finishMarker = 4999;
            ASSERT_TRUE(c.run(*wide));
            ASSERT_EQ(wide->frameCount, classic->frameCount);
            EXPECT_EQ(wide->modified, classic->modified);
            const auto got = samplesOf(*wide);
            int worst = 0;
            std::size_t where = 0;
            for (std::size_t i = 0; i < got.size(); ++i) {
                if (std::abs(got[i] - want[i]) > worst) {
                    worst = std::abs(got[i] - want[i]);
                    where = i;
                }
            }
            EXPECT_LE(worst, c.steps) << "at " << where << ": " << got[where] << " against " << want[where];
            // 32 bits and float: the same within a step.
            for (std::size_t i = 0; i < previous.size(); ++i) ASSERT_LE(std::abs(got[i] - previous[i]), 1) << i;
            previous = got;
        }
    }
}

TEST(WideEffectsTest, ThirtyTwoBitsClipAtFullScaleAndFloatClipsNothing)
{
    const std::vector<int32_t> ints = {INT32_MAX / 2, INT32_MIN / 2, INT32_MAX, INT32_MIN, 1000, -1000};
    auto sound32 = makeSoundOf<Width32>(1, 8000, ints);
    ASSERT_TRUE(changeVolume(*sound32, 300));
    EXPECT_EQ(samplesAs<Width32>(*sound32),
              (std::vector<int32_t>{INT32_MAX, INT32_MIN, INT32_MAX, INT32_MIN, 3000, -3000}));
    ASSERT_TRUE(invert(*sound32));
    EXPECT_EQ(samplesAs<Width32>(*sound32),
              (std::vector<int32_t>{-INT32_MAX, INT32_MAX, -INT32_MAX, INT32_MAX, -3000, 3000}));

    const std::vector<float> floats = {0.5f, -0.75f, 1.0f, -1.0f, 2.5f, 0.0f};
    auto soundF = makeSoundOf<WidthF>(1, 8000, floats);
    ASSERT_TRUE(changeVolume(*soundF, 300));
    EXPECT_EQ(samplesAs<WidthF>(*soundF), (std::vector<float>{1.5f, -2.25f, 3.0f, -3.0f, 7.5f, 0.0f}));
    ASSERT_TRUE(applyOffset(*soundF, 0.5));
    EXPECT_EQ(samplesAs<WidthF>(*soundF), (std::vector<float>{2.0f, -1.75f, 3.5f, -2.5f, 8.0f, 0.5f}));
    ASSERT_TRUE(invert(*soundF));
    EXPECT_EQ(samplesAs<WidthF>(*soundF), (std::vector<float>{-2.0f, 1.75f, -3.5f, 2.5f, -8.0f, -0.5f}));
}

TEST(WideEffectsTest, MaximizeRaisesThePeakToFullScaleAtEveryWidth)
{
    auto sound32 = makeSoundOf<Width32>(2, 8000, {100000000, -300000000, 299999999, 5, -7, 0});
    ASSERT_TRUE(maximize(*sound32));
    const auto got32 = samplesAs<Width32>(*sound32);
    EXPECT_EQ(got32[1], -INT32_MAX);  // the peak, at full scale
    EXPECT_EQ(got32[0], std::lrint(100000000 * (2147483647.0 / 300000000)));

    auto soundF = makeSoundOf<WidthF>(1, 8000, {0.25f, -0.125f, 0.0625f});
    ASSERT_TRUE(maximize(*soundF));
    EXPECT_EQ(samplesAs<WidthF>(*soundF), (std::vector<float>{1.0f, -0.5f, 0.25f}));

    // Already at full scale, or above it (float): nothing to raise, nothing changed.
    for (auto* sound : {sound32.get(), soundF.get()}) sound->setModified(false);
    ASSERT_TRUE(maximize(*sound32));
    ASSERT_TRUE(maximize(*soundF));
    EXPECT_FALSE(sound32->modified);
    EXPECT_FALSE(soundF->modified);
    auto loud = makeSoundOf<WidthF>(1, 8000, {2.0f, -0.5f});
    ASSERT_TRUE(maximize(*loud));
    EXPECT_EQ(samplesAs<WidthF>(*loud), (std::vector<float>{2.0f, -0.5f}));

    // A 16-bit sound still rises by whole percents (3276700 ÷ peak).
    auto sound16 = makeTestSound(SampleWidth::Bits16, 1, 8000, {10000, -3000});
    ASSERT_TRUE(maximize(*sound16));
    EXPECT_EQ(samplesOf(*sound16), (std::vector<int32_t>{32700, -9810}));
}

TEST(WideEffectsTest, MeasuredOffsetCancelsTheMeanAtTheNewWidths)
{
    std::vector<int32_t> ints(2000, 0);
    for (std::size_t i = 0; i < ints.size(); ++i) ints[i] = (i % 2 ? 1 : -1) * 1000000 + 21474836;  // mean 0.01
    auto sound32 = makeSoundOf<Width32>(1, 8000, ints);
    const double offset = measureOffset(*sound32);
    EXPECT_NEAR(offset, -0.01, 1e-9);
    ASSERT_TRUE(applyOffset(*sound32, offset));
    double sum = 0;
    for (int32_t v : samplesAs<Width32>(*sound32)) sum += v;
    EXPECT_LT(std::abs(sum / static_cast<double>(ints.size())), 1.0);

    std::vector<float> floats(2000);
    for (std::size_t i = 0; i < floats.size(); ++i) floats[i] = (i % 2 ? 0.5f : -0.5f) + 0.25f;
    auto soundF = makeSoundOf<WidthF>(1, 8000, floats);
    EXPECT_EQ(measureOffset(*soundF), -0.25);
}

}  // namespace
}  // namespace sonorell
