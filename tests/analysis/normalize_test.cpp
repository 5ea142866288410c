// Normalize: measured again after the gain, the block is at the target (±0.1 LU), or at the
// ceiling when the ceiling decides; one gain, taken back by Undo; the plan's arithmetic;
// the clipping rule of the narrow widths; the channels the editing mode picks.

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "analysis/normalize.h"
#include "analysis_support.h"
#include "effects/effect_test_support.h"

namespace sonorell::testing {
namespace {

using analysis::decibels;
using analysis::NormalizeRequest;
using analysis::NormalizeTarget;

// A programme: two tones and a little noise, swelling twice a second.
double programme(int64_t i, int channel, int32_t rate)
{
    // Time in seconds of frame i; every sine below is a function of it.
    const double t = static_cast<double>(i) / rate;
    // Hashes the frame index, offset by channel, so each channel gets its own noise and every run
    // gets the same noise.
    uint32_t x = static_cast<uint32_t>(i * 2654435761u + static_cast<uint32_t>(channel) * 40503u);
    // The xor-shift folds high bits into the low ones that the modulo below keeps.
    x ^= x >> 13;
    // x % 2001 lies in 0..2000, so the noise runs from −1.0 to 1.0 in steps of 0.001; for example,
    // 1500 gives 0.5.
    const double noise = static_cast<double>(x % 2001) / 1000.0 - 1.0;
    // The swell runs from 0.2 to 1.0, so the sum below peaks at 0.3 + 0.15 + 0.05 = 0.5, short of
    // full scale before any gain.
    const double swell = 0.6 + 0.4 * std::sin(2.0 * std::numbers::pi * 0.5 * t);
    // The second tone sits 7 Hz higher in the right channel, so the two channels differ.
    return swell * (0.3 * std::sin(2.0 * std::numbers::pi * 220.0 * t) +
                    0.15 * std::sin(2.0 * std::numbers::pi * (1330.0 + 7.0 * channel) * t) + 0.05 * noise);
}

// A quiet tone with short loud clicks: its true peak lies far above its loudness.
double clicks(int64_t i, int, int32_t rate)
{
    const double tone = 0.03 * std::sin(2.0 * std::numbers::pi * 440.0 * static_cast<double>(i) / rate);
    // The first 4 frames of each half second are 0.7, far above the 0.03 tone. At 44100 Hz a 3 s
    // sound holds 6 clicks, at frames 0, 22050, 44100 and so on.
    return (i % (rate / 2)) < 4 ? 0.7 : tone;
}

// Which limit the plan lets set the gain: the requested level or the true-peak ceiling.
enum class Decides { Target, Ceiling };

struct Row {
    const char* name;
    SampleWidth width;
    int channels;
    int32_t rate;
    // Value of a frame for a channel at a rate, in −1..1 before storing.
    double (*signal)(int64_t, int, int32_t);
    NormalizeRequest request;
    Decides decides;
};

const Row kRows[] = {
    {"LoudnessDown", SampleWidth::Bits16, 2, 44100, programme, {NormalizeTarget::Loudness, -23.0, {}}, Decides::Target},
    {"LoudnessUpUnderACeiling", SampleWidth::Bits16, 2, 48000, programme, {NormalizeTarget::Loudness, -16.0, -1.0},
     Decides::Target},
    {"LoudnessMono", SampleWidth::Bits16, 1, 44100, programme, {NormalizeTarget::Loudness, -18.0, {}}, Decides::Target},
    {"LoudnessEightBits", SampleWidth::Bits8, 2, 44100, programme, {NormalizeTarget::Loudness, -20.0, {}},
     Decides::Target},
    {"CeilingDecides", SampleWidth::Bits16, 2, 44100, clicks, {NormalizeTarget::Loudness, -14.0, -1.0}, Decides::Ceiling},
    {"CeilingDecidesMono48k", SampleWidth::Bits16, 1, 48000, clicks, {NormalizeTarget::Loudness, -16.0, -2.0},
     Decides::Ceiling},
    {"PeakUp", SampleWidth::Bits16, 2, 44100, programme, {NormalizeTarget::Peak, -1.0, {}}, Decides::Target},
    {"PeakDownEightBits", SampleWidth::Bits8, 1, 22050, programme, {NormalizeTarget::Peak, -6.0, {}}, Decides::Target},
};

class NormalizeThenMeasure : public EffectTest, public ::testing::WithParamInterface<Row> {};

TEST_P(NormalizeThenMeasure, ReachesTheTargetOrTheCeiling)
{
    const Row& r = GetParam();
    // Three seconds of the row's signal.
    auto sound = soundOfValues(r.width, r.channels, r.rate, 3 * int64_t{r.rate},
                               [&](int64_t i, int c) { return r.signal(i, c, r.rate); });
    ASSERT_NE(sound, nullptr);
    const auto before = analysis::measureBlock(*sound);
    ASSERT_TRUE(before.ok());
    // The plan is taken from the same statistics only to check which limit it picks;
    // normalizeBlock measures and plans again on its own.
    const auto plan = analysis::planNormalize(before.stats, r.request);
    ASSERT_TRUE(plan.possible);
    EXPECT_EQ(plan.ceilingDecides, r.decides == Decides::Ceiling);

    ASSERT_TRUE(analysis::normalizeBlock(*sound, r.request));
    EXPECT_EQ(undo.lastName, "normalize");
    EXPECT_TRUE(sound->modified);
    const auto after = analysis::measureBlock(*sound);
    ASSERT_TRUE(after.ok());
    // Tolerance in dB for a peak target: the 8-bit steps are coarser, so a peak lands further from
    // the level asked for.
    const double step = r.width == SampleWidth::Bits8 ? 0.1 : 0.02;
    // A peak target sets the sample peak, not the true peak.
    if (r.request.target == NormalizeTarget::Peak) {
        EXPECT_NEAR(decibels(after.stats.samplePeak()), r.request.level, step);
    } else if (r.decides == Decides::Target) {
        EXPECT_NEAR(after.stats.integrated, r.request.level, 0.1);
        if (r.request.ceiling) {
            EXPECT_LE(decibels(after.stats.truePeak()), *r.request.ceiling + 0.2);
        }
    } else {
        // When the ceiling decides, the true peak lands on the ceiling and the loudness stops more
        // than 0.5 LU short of the target, where the plan said it would.
        EXPECT_NEAR(decibels(after.stats.truePeak()), *r.request.ceiling, 0.2);
        EXPECT_LT(after.stats.integrated, r.request.level - 0.5);
        EXPECT_NEAR(after.stats.integrated, plan.loudness, 0.1);
        // Said once, with the largest gain that keeps the ceiling.
        ASSERT_EQ(messages.messages.size(), 1u);
        EXPECT_EQ(messages.messages[0].caption, "Normalize");
        EXPECT_NE(messages.messages[0].text.find("largest gain that keeps the ceiling"), std::string::npos);
    }
    // One gain: every sample scaled alike, so the relation of any two levels holds.
    EXPECT_NEAR(after.stats.loudnessRange, before.stats.loudnessRange, 0.1);
    // Both levels move by the same gain, so their changes agree; rounding to 8-bit steps widens
    // the tolerance.
    EXPECT_NEAR(decibels(after.stats.truePeak()) - decibels(before.stats.truePeak()),
                after.stats.integrated - before.stats.integrated, r.width == SampleWidth::Bits8 ? 0.3 : 0.05);
}

INSTANTIATE_TEST_SUITE_P(Table, NormalizeThenMeasure, ::testing::ValuesIn(kRows),
                         [](const auto& row) { return std::string(row.param.name); });

class Normalize : public EffectTest {};

TEST_F(Normalize, UndoTakesItBack)
{
    auto sound = soundOfValues(SampleWidth::Bits16, 2, 44100, 44100, [](int64_t i, int c) { return programme(i, c, 44100); });
    // Marks frames 1000 to 30000 inclusive: 30000 − 1000 + 1 = 29001 frames for the undo snapshot.
    sound->startMarker = 1000;
    sound->finishMarker = 30000;
    const SoundState before = stateOf(*sound);
    ASSERT_TRUE(analysis::normalizeBlock(*sound, {NormalizeTarget::Loudness, -12.0, {}}));
    EXPECT_NE(stateOf(*sound), before);
    EXPECT_EQ(undo.lastStart, 1000);
    EXPECT_EQ(undo.lastCount, 29001);
    // Writing the snapshot back must return markers, samples and flags to their state before the
    // gain.
    undo.restore(*sound);
    EXPECT_EQ(stateOf(*sound), before);
}

TEST_F(Normalize, ARefusedSnapshotChangesNothing)
{
    auto sound = soundOfValues(SampleWidth::Bits16, 1, 44100, 44100, [](int64_t i, int c) { return programme(i, c, 44100); });
    const SoundState before = stateOf(*sound);
    // With the snapshot refused, normalizeBlock still reports it handled the command but writes no
    // sample.
    undo.refuse = true;
    EXPECT_TRUE(analysis::normalizeBlock(*sound, {NormalizeTarget::Peak, -1.0, {}}));
    EXPECT_EQ(stateOf(*sound), before);
}

TEST_F(Normalize, NothingToScaleIsSaid)
{
    // Silence has a loudness of −inf and a peak of zero, so neither target yields a gain.
    auto silence = soundOfValues(SampleWidth::Bits16, 2, 44100, 44100, [](int64_t, int) { return 0.0; });
    const SoundState before = stateOf(*silence);
    for (const NormalizeTarget target : {NormalizeTarget::Loudness, NormalizeTarget::Peak}) {
        // Cleared each round so the count below is per target.
        messages.messages.clear();
        EXPECT_TRUE(analysis::normalizeBlock(*silence, {target, -20.0, {}}));
        ASSERT_EQ(messages.messages.size(), 1u);
        EXPECT_NE(messages.messages[0].text.find("nothing to normalize"), std::string::npos);
    }
    EXPECT_EQ(stateOf(*silence), before);
    // Nothing was changed, so no snapshot was taken.
    EXPECT_EQ(undo.saves, 0);
}

// In the left editing mode the left channel is measured and scaled alone.
TEST_F(Normalize, OnlyTheEditedChannel)
{
    auto sound = soundOfValues(SampleWidth::Bits16, 2, 44100, 44100, [](int64_t i, int c) { return programme(i, c, 44100); });
    const std::vector<int32_t> before = samplesOf(*sound);
    ASSERT_TRUE(sound->setChannelMode(kLeftChannel));
    ASSERT_TRUE(analysis::normalizeBlock(*sound, {NormalizeTarget::Loudness, -30.0, {}}));
    const std::vector<int32_t> after = samplesOf(*sound);
    int changed = 0;
    for (std::size_t i = 0; i < before.size(); ++i) {
        // Samples are interleaved: odd indices are the right channel, which must stay bit for bit.
        if (i % 2 == 1) ASSERT_EQ(after[i], before[i]) << i;
        else changed += after[i] != before[i];
    }
    // Of the 44100 left samples, nearly all must change; zeros and some small values round back to
    // themselves.
    EXPECT_GT(changed, 40000);
    const auto left = analysis::measureBlock(*sound);
    // Still in the left mode, so this measures the left channel alone.
    EXPECT_NEAR(left.stats.integrated, -30.0, 0.1);
}

// At 8 and 16 bits a gain that reaches beyond full scale stores through the clipping rule.
TEST_F(Normalize, TheNarrowWidthsClip)
{
    for (const SampleWidth width : kAnalysisWidths) {
        // A ±0.5 square at 8000 Hz; +12 dB multiplies by about 3.98, to about ±1.99, past full
        // scale.
        auto sound = soundOfValues(width, 1, 8000, 8000, [](int64_t i, int) { return (i % 2) ? 0.5 : -0.5; });
        ASSERT_TRUE(analysis::applyGain(*sound, 12.0));
        // Every value must land on a limit. At 8 bits the largest positive value read back is
        // 32767 − 255, the top 8-bit step on this 16-bit scale.
        for (int32_t v : samplesOf(*sound)) EXPECT_TRUE(v == 32767 - (width == SampleWidth::Bits8 ? 255 : 0) || v == -32768) << v;
    }
}

// A gain of 0 dB changes nothing; +6.02 dB doubles every value and −6.02 dB halves it
// again, exactly.
TEST_F(Normalize, OneGainRoundedToTheNearestStep)
{
    auto sound = makeTestSound(SampleWidth::Bits16, 1, 8000, {3, -3, 1001, -1001, 0, 16000});
    const std::vector<int32_t> before = samplesOf(*sound);
    ASSERT_TRUE(analysis::applyGain(*sound, 0.0));
    // A gain of 0 dB returns true but takes no snapshot.
    EXPECT_EQ(undo.saves, 0);
    ASSERT_TRUE(analysis::applyGain(*sound, 20.0 * std::log10(2.0)));
    EXPECT_EQ(samplesOf(*sound), (std::vector<int32_t>{6, -6, 2002, -2002, 0, 32000}));
    ASSERT_TRUE(analysis::applyGain(*sound, -20.0 * std::log10(2.0)));
    EXPECT_EQ(samplesOf(*sound), before);
    // Rounded to the nearest step, not truncated toward zero.
    ASSERT_TRUE(analysis::applyGain(*sound, 20.0 * std::log10(0.999)));
    EXPECT_EQ(samplesOf(*sound), (std::vector<int32_t>{3, -3, 1000, -1000, 0, 15984}));
    // A NaN gain is refused.
    EXPECT_FALSE(analysis::applyGain(*sound, std::nan("")));
    // A finish marker past the six frames makes the block invalid, so the gain is refused.
    sound->finishMarker = 99;
    EXPECT_FALSE(analysis::applyGain(*sound, 1.0));
}

TEST(NormalizePlan, TheCeilingHoldsTheGain)
{
    // Statistics built by hand: integrated −20 LUFS, sample peak −4 dBFS, true peak −3 dBTP.
    analysis::BlockStatistics m;
    m.soundChannels = 1;
    m.integrated = -20.0;
    m.levels[0].samplePeak = std::pow(10.0, -4.0 / 20);
    m.levels[0].truePeak = std::pow(10.0, -3.0 / 20);
    struct Case {
        NormalizeRequest request;
        bool possible;
        double gain;
        bool ceilingDecides;
        bool clips;
    };
    const Case cases[] = {
        {{NormalizeTarget::Loudness, -23.0, {}}, true, -3.0, false, false},
        {{NormalizeTarget::Loudness, -14.0, {}}, true, 6.0, false, true},
        {{NormalizeTarget::Loudness, -14.0, -1.0}, true, 2.0, true, false},
        {{NormalizeTarget::Loudness, -19.0, -1.0}, true, 1.0, false, false},
        {{NormalizeTarget::Peak, -1.0, -10.0}, true, 3.0, false, false},  // no ceiling for a peak target
        {{NormalizeTarget::Peak, 0.0, {}}, true, 4.0, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.request.level);
        const auto plan = analysis::planNormalize(m, c.request);
        EXPECT_EQ(plan.possible, c.possible);
        EXPECT_NEAR(plan.gain, c.gain, 1e-9);
        EXPECT_EQ(plan.ceilingDecides, c.ceilingDecides);
        EXPECT_EQ(plan.clips, c.clips);
        EXPECT_NEAR(plan.loudness, m.integrated + c.gain, 1e-9);
        // A note is written only when the ceiling decides or the gain clips.
        EXPECT_EQ(analysis::planNote(plan, c.request).empty(), !c.ceilingDecides && !c.clips);
    }
    // A width that holds real values does not clip.
    EXPECT_FALSE(analysis::planNormalize(m, {NormalizeTarget::Loudness, -14.0, {}}, false).clips);
    // The gain text carries its sign and two decimals.
    EXPECT_EQ(analysis::gainText(analysis::planNormalize(m, {NormalizeTarget::Loudness, -14.0, -1.0})), "Gain: +2.00 dB");
    // With a loudness of −inf no loudness target has a gain, but a peak target still has one from
    // the sample peak.
    m.integrated = analysis::kMinusInfinity;
    EXPECT_FALSE(analysis::planNormalize(m, {NormalizeTarget::Loudness, -14.0, {}}).possible);
    EXPECT_TRUE(analysis::planNormalize(m, {NormalizeTarget::Peak, -1.0, {}}).possible);
}

}  // namespace
}  // namespace sonorell::testing
