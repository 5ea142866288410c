// The EBU loudness test signals (EBU Tech 3341 and Tech 3342), made here from their
// published definitions, against their expected values: ±0.1 LU for loudness, ±0.2 dB for
// the true peak, at 44.1 and 48 kHz, in mono and in stereo.
//
// The definitions are stereo, the same signal in both channels. A mono sound of the same
// signal carries half the power, so its loudness reads 10·log10(2) LU lower; its range and
// its peaks are those of the stereo signal.

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <optional>
#include <string>
#include <tuple>

#include "analysis/statistics.h"
#include "analysis_support.h"

namespace sonorell::testing {
namespace {

using analysis::BlockStatistics;
using analysis::decibels;

struct Expected {
    std::optional<double> integrated = {};
    std::optional<double> momentary = {};  // the largest momentary loudness
    std::optional<double> shortTerm = {};  // the largest short-term loudness
    std::optional<double> range = {};
    std::optional<double> truePeak = {};
};

// A tone at rate ÷ divisor with a phase, for the true-peak cases: 20 ms fades at both ends
// keep the onset from ringing in the oversampling filter.
struct PeakTone {
    double divisor;
    double amplitude;
    double phaseDegrees;
};

struct EbuCase {
    const char* name;
    std::vector<ToneSegment> pieces;  // of a 1000 Hz tone
    int repeats;
    std::optional<PeakTone> peakTone;
    Expected expected;
};

const std::vector<EbuCase>& ebuCases()
{
    static const std::vector<EbuCase> cases = {
        {"3341_1", {{20, -23}}, 1, {}, {.integrated = -23, .momentary = -23, .shortTerm = -23}},
        {"3341_2", {{20, -33}}, 1, {}, {.integrated = -33, .momentary = -33, .shortTerm = -33}},
        {"3341_3", {{10, -36}, {60, -23}, {10, -36}}, 1, {}, {.integrated = -23}},
        {"3341_4", {{10, -72}, {10, -36}, {60, -23}, {10, -36}, {10, -72}}, 1, {}, {.integrated = -23}},
        {"3341_5", {{20, -26}, {20.1, -20}, {20, -26}}, 1, {}, {.integrated = -23}},
        // The short-term loudness is constant once the first 3 s have passed.
        {"3341_9", {{1.34, -20}, {1.66, -30}}, 5, {}, {.shortTerm = -23}},
        // The momentary loudness is constant once the first 0.4 s have passed.
        {"3341_12", {{0.18, -20}, {0.22, -30}}, 25, {}, {.momentary = -23}},
        {"3341_15", {{3, 0}}, 1, PeakTone{4, 0.5, 0}, {.truePeak = -6.0}},
        {"3341_16", {{3, 0}}, 1, PeakTone{4, 0.5, 45}, {.truePeak = -6.0}},
        {"3341_17", {{3, 0}}, 1, PeakTone{6, 0.5, 60}, {.truePeak = -6.0}},
        {"3341_18", {{3, 0}}, 1, PeakTone{8, 0.5, 67.5}, {.truePeak = -6.0}},
        {"3341_19", {{3, 0}}, 1, PeakTone{4, 1.41, 45}, {.truePeak = 3.0}},
        {"3342_1", {{20, -20}, {20, -30}}, 1, {}, {.range = 10}},
        {"3342_2", {{20, -20}, {20, -15}}, 1, {}, {.range = 5}},
        {"3342_3", {{20, -40}, {20, -20}}, 1, {}, {.range = 20}},
        {"3342_4", {{20, -50}, {20, -35}, {20, -20}, {20, -35}, {20, -50}}, 1, {}, {.range = 15}},
    };
    return cases;
}

std::vector<double> peakTone(int32_t rate, double seconds, const PeakTone& t)
{
    const auto frames = static_cast<int64_t>(std::llround(seconds * rate));
    const auto fade = static_cast<int64_t>(0.02 * rate);
    const double step = 2.0 * std::numbers::pi / t.divisor;
    const double phase = t.phaseDegrees * std::numbers::pi / 180.0;
    std::vector<double> out(static_cast<std::size_t>(frames));
    for (int64_t i = 0; i < frames; ++i) {
        const double envelope = std::min({1.0, static_cast<double>(i) / fade, static_cast<double>(frames - 1 - i) / fade});
        out[static_cast<std::size_t>(i)] = t.amplitude * envelope * std::sin(step * static_cast<double>(i) + phase);
    }
    return out;
}

using Param = std::tuple<std::size_t, int32_t, int>;  // case, rate, channels

class EbuSignals : public ::testing::TestWithParam<Param> {};

TEST_P(EbuSignals, MeasureAsPublished)
{
    const auto [index, rate, channels] = GetParam();
    const EbuCase& c = ebuCases()[index];
    const std::vector<double> values =
        c.peakTone ? peakTone(rate, c.pieces.front().seconds, *c.peakTone) : toneSequence(rate, c.pieces, c.repeats);
    auto sound = soundOfSequence(SampleWidth::Bits16, channels, rate, values);
    ASSERT_NE(sound, nullptr);
    const analysis::Measurement m = analysis::measureBlock(*sound);
    ASSERT_TRUE(m.ok());
    const BlockStatistics& s = m.stats;
    // A mono sound of the signal carries half its power.
    const double power = channels == 1 ? -10.0 * std::log10(2.0) : 0.0;
    const Expected& e = c.expected;
    if (e.integrated) {
        EXPECT_NEAR(s.integrated, *e.integrated + power, 0.1);
    }
    if (e.momentary) {
        EXPECT_NEAR(s.maxMomentary, *e.momentary + power, 0.1);
    }
    if (e.shortTerm) {
        EXPECT_NEAR(s.maxShortTerm, *e.shortTerm + power, 0.1);
    }
    if (e.range) {
        EXPECT_NEAR(s.loudnessRange, *e.range, 0.1);
    }
    if (e.truePeak) {
        EXPECT_NEAR(decibels(s.truePeak()), *e.truePeak, 0.2);
    }
}

std::string caseName(const ::testing::TestParamInfo<Param>& info)
{
    const auto [index, rate, channels] = info.param;
    return std::string(ebuCases()[index].name) + "_" + std::to_string(rate) + (channels == 1 ? "_mono" : "_stereo");
}

INSTANTIATE_TEST_SUITE_P(Table, EbuSignals,
                         ::testing::Combine(::testing::Range<std::size_t>(0, ebuCases().size()), ::testing::Values(44100, 48000),
                                            ::testing::Values(1, 2)),
                         caseName);

}  // namespace
}  // namespace sonorell::testing
