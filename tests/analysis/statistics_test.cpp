// Statistics: the levels of each measured channel at every width, the channels the
// editing mode picks, the whole sound when nothing is marked, silence, what cannot be
// measured, and the lines the command line prints.

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <numbers>

#include "analysis/statistics.h"
#include "analysis_support.h"
#include "support/fakes.h"

namespace sonorell::testing {
namespace {

using analysis::BlockStatistics;
using analysis::decibels;
using analysis::MeasureStatus;

constexpr int32_t kRate = 44100;

// Left: a sine of 0.5 over a DC of 0.1; right: a square of ±0.25. Both have whole periods
// of 100 frames in the second.
double testValue(int64_t i, int channel)
{
    if (channel == 0) return 0.1 + 0.5 * std::sin(2.0 * std::numbers::pi * static_cast<double>(i) / 100.0);
    return (i % 100) < 50 ? 0.25 : -0.25;
}

std::unique_ptr<Sound> testSound(SampleWidth width, int channels = 2)
{
    return soundOfValues(width, channels, kRate, kRate, testValue);
}

double stepOf(SampleWidth width) { return width == SampleWidth::Bits8 ? 1.0 / 128 : 1.0 / 32768; }

class StatisticsWidths : public ::testing::TestWithParam<SampleWidth> {};

TEST_P(StatisticsWidths, LevelsOfEachChannel)
{
    auto sound = testSound(GetParam());
    const analysis::Measurement m = analysis::measureBlock(*sound);
    ASSERT_TRUE(m.ok());
    const BlockStatistics& s = m.stats;
    // Stored values are truncated toward zero: within two steps of the real ones.
    const double step = 2 * stepOf(GetParam());
    EXPECT_EQ(s.measuredChannels(), 2);
    EXPECT_NEAR(s.levels[0].samplePeak, 0.6, step);
    EXPECT_NEAR(s.levels[0].rms, std::sqrt(0.5 * 0.5 / 2 + 0.1 * 0.1), step);
    EXPECT_NEAR(s.levels[0].dcOffset, 0.1, step);
    EXPECT_NEAR(s.levels[1].samplePeak, 0.25, step);
    EXPECT_NEAR(s.levels[1].rms, 0.25, step);
    EXPECT_NEAR(s.levels[1].dcOffset, 0.0, step);
    // Between the samples a waveform reaches at least its samples; a square overshoots.
    EXPECT_GE(s.levels[0].truePeak, s.levels[0].samplePeak);
    EXPECT_GT(s.levels[1].truePeak, s.levels[1].samplePeak + 0.01);
    EXPECT_DOUBLE_EQ(s.samplePeak(), s.levels[0].samplePeak);
    EXPECT_EQ(s.start, 0);
    EXPECT_EQ(s.finish, kRate - 1);
}

// Every width measures the same signal alike: within what the narrower width can hold (the
// values are stored truncated toward zero, about 1% low at 8 bits here).
TEST_P(StatisticsWidths, LoudnessAgreesWithTheSixteenBitSound)
{
    auto reference = testSound(SampleWidth::Bits16);
    auto sound = testSound(GetParam());
    const auto a = analysis::measureBlock(*reference);
    const auto b = analysis::measureBlock(*sound);
    ASSERT_TRUE(a.ok() && b.ok());
    const double near = GetParam() == SampleWidth::Bits8 ? 0.15 : 1e-9;
    EXPECT_NEAR(b.stats.integrated, a.stats.integrated, near);
    EXPECT_NEAR(b.stats.maxMomentary, a.stats.maxMomentary, near);
    EXPECT_NEAR(b.stats.maxShortTerm, a.stats.maxShortTerm, near);
    EXPECT_NEAR(decibels(b.stats.truePeak()), decibels(a.stats.truePeak()), 0.2);
}

INSTANTIATE_TEST_SUITE_P(Widths, StatisticsWidths, ::testing::ValuesIn(kAnalysisWidths),
                         [](const auto& width) { return width.param == SampleWidth::Bits8 ? "Bits8" : "Bits16"; });

// In the left or right editing mode that channel alone is the programme: a mono sound of
// its samples measures the same.
TEST(Statistics, OneChannelOfAStereoSoundMeasuresAsItsMonoSound)
{
    for (int mode : {1, 2}) {
        SCOPED_TRACE(mode);
        auto stereo = testSound(SampleWidth::Bits16);
        ASSERT_TRUE(stereo->setChannelMode(mode));
        auto mono = soundOfValues(SampleWidth::Bits16, 1, kRate, kRate,
                                  [mode](int64_t i, int) { return testValue(i, mode - 1); });
        const auto a = analysis::measureBlock(*stereo);
        const auto b = analysis::measureBlock(*mono);
        ASSERT_TRUE(a.ok() && b.ok());
        EXPECT_EQ(a.stats.measuredChannels(), 1);
        EXPECT_EQ(a.stats.channelMode, mode);
        EXPECT_DOUBLE_EQ(a.stats.integrated, b.stats.integrated);
        EXPECT_DOUBLE_EQ(a.stats.levels[0].rms, b.stats.levels[0].rms);
        EXPECT_DOUBLE_EQ(a.stats.levels[0].truePeak, b.stats.levels[0].truePeak);
        EXPECT_DOUBLE_EQ(a.stats.levels[0].dcOffset, b.stats.levels[0].dcOffset);
    }
}

// A marked block of one frame means nothing is marked: Statistics takes the whole sound.
TEST(Statistics, TheWholeSoundWhenOneFrameIsMarked)
{
    auto sound = testSound(SampleWidth::Bits16);
    const auto whole = analysis::measureBlock(*sound);
    struct Row {
        int32_t start, finish, wantStart, wantFinish;
    };
    for (const Row r : {Row{100, 100, 0, kRate - 1}, Row{100, 101, 100, 101}, Row{0, 0, 0, kRate - 1},
                        Row{2000, 12000, 2000, 12000}}) {
        SCOPED_TRACE(r.start);
        sound->startMarker = r.start;
        sound->finishMarker = r.finish;
        const auto m = analysis::measureStatistics(*sound);
        ASSERT_TRUE(m.ok());
        EXPECT_EQ(m.stats.start, r.wantStart);
        EXPECT_EQ(m.stats.finish, r.wantFinish);
        if (r.wantFinish == kRate - 1) {
            EXPECT_DOUBLE_EQ(m.stats.integrated, whole.stats.integrated);
        }
    }
}

TEST(Statistics, SilenceIsMinusInfinity)
{
    auto sound = soundOfValues(SampleWidth::Bits16, 2, kRate, kRate, [](int64_t, int) { return 0.0; });
    const auto m = analysis::measureBlock(*sound);
    ASSERT_TRUE(m.ok());
    EXPECT_TRUE(std::isinf(m.stats.integrated) && m.stats.integrated < 0);
    EXPECT_TRUE(std::isinf(decibels(m.stats.truePeak())));
    EXPECT_EQ(m.stats.loudnessRange, 0.0);
    for (const auto& line : analysis::statisticsLines(m.stats)) {
        if (line.key == "sample peak" || line.key == "rms left" || line.key == "integrated loudness" ||
            line.key == "momentary max") {
            EXPECT_EQ(line.value.substr(0, 4), "-inf") << line.key;
        }
        if (line.key == "dc offset left") {
            EXPECT_EQ(line.value, "0.000000");
        }
    }
}

TEST(Statistics, WhatCannotBeMeasuredFails)
{
    auto sound = testSound(SampleWidth::Bits16);
    sound->finishMarker = sound->frameCount;  // past the end
    EXPECT_EQ(analysis::measureBlock(*sound).status, MeasureStatus::Failed);
    sound->finishMarker = 10;
    sound->sampleRate = 0;
    EXPECT_EQ(analysis::measureBlock(*sound).status, MeasureStatus::Failed);
    sound->sampleRate = kRate;
    EXPECT_EQ(analysis::measureFrames(*sound, 10, 9).status, MeasureStatus::Failed);
    EXPECT_EQ(analysis::measureFrames(*sound, -1, 9).status, MeasureStatus::Failed);
    auto empty = makeSound(SampleWidth::Bits16);
    EXPECT_EQ(analysis::measureStatistics(*empty).status, MeasureStatus::Failed);
}

// A long block is measured under one meter, shown once and ended.
TEST(Statistics, MeasuresUnderTheMeter)
{
    ServicesOverride restore;
    RecordingProgress progress;
    services().progress = &progress;
    auto sound = soundOfValues(SampleWidth::Bits16, 2, kRate, 5 * kRate, testValue);
    ASSERT_TRUE(analysis::measureBlock(*sound).ok());
    EXPECT_EQ(progress.count('b'), 1);
    EXPECT_EQ(progress.count('e'), 1);
    EXPECT_GT(progress.count('u'), 10);
    EXPECT_EQ(progress.events.front().caption, "Measuring");
}

// A meter that answers Cancel from its `stopAt`th question on.
class CancellingProgress final : public ProgressSink {
public:
    explicit CancellingProgress(int stopAt) : stopAt_(stopAt) {}
    void progressShown(std::string_view, int32_t) override { offeredCancel = services().cancellable > 0; }
    void progressMoved(int32_t, int32_t) override {}
    void progressEnded() override {}
    bool cancelRequested() override { return ++asked >= stopAt_; }
    bool offeredCancel = false;
    int asked = 0;

private:
    int stopAt_;
};

// Cancel on the meter stops the measurement (on both threads) and says so; a meter that
// is never stopped measures as one without Cancel.
TEST(Statistics, CancelOnTheMeterStopsIt)
{
    auto sound = soundOfValues(SampleWidth::Bits16, 2, kRate, 20 * kRate, testValue);
    const analysis::Measurement whole = analysis::measureBlock(*sound);
    ASSERT_TRUE(whole.ok());
    for (const int stopAt : {1, 5, 1000000}) {
        ServicesOverride restore;
        CancellingProgress progress(stopAt);
        services().progress = &progress;
        const analysis::Measurement m = analysis::measureBlock(*sound);
        EXPECT_TRUE(progress.offeredCancel);
        if (stopAt == 1000000) {
            ASSERT_TRUE(m.ok());
            EXPECT_EQ(m.stats.integrated, whole.stats.integrated);
            EXPECT_EQ(m.stats.levels[1].rms, whole.stats.levels[1].rms);
        } else {
            EXPECT_EQ(m.status, analysis::MeasureStatus::Cancelled) << stopAt;
            EXPECT_EQ(progress.asked, stopAt);
        }
    }
    EXPECT_EQ(services().cancellable, 0);
}

TEST(Statistics, LinesNameTheMeasuredChannels)
{
    struct Row {
        int channels, mode;
        std::vector<std::string> keys;
    };
    const std::vector<std::string> head = {"start", "finish", "seconds", "channels", "sample peak", "true peak"};
    const std::vector<std::string> tail = {"integrated loudness", "loudness range", "momentary max", "short-term max"};
    const Row rows[] = {
        {1, 0, {"rms", "dc offset"}},
        {2, 0,
         {"sample peak left", "sample peak right", "true peak left", "true peak right", "rms left", "rms right",
          "dc offset left", "dc offset right"}},
        {2, 2, {"sample peak right", "true peak right", "rms right", "dc offset right"}},
    };
    for (const Row& r : rows) {
        auto sound = testSound(SampleWidth::Bits16, r.channels);
        sound->setChannelMode(r.mode);
        const auto m = analysis::measureBlock(*sound);
        ASSERT_TRUE(m.ok());
        std::vector<std::string> keys;
        for (const auto& line : analysis::statisticsLines(m.stats)) keys.push_back(line.key);
        std::vector<std::string> want = head;
        want.insert(want.end(), r.keys.begin(), r.keys.end());
        want.insert(want.end(), tail.begin(), tail.end());
        EXPECT_EQ(keys, want);
    }
}

TEST(Statistics, LineValuesCarryTheirUnits)
{
    auto sound = testSound(SampleWidth::Bits16, 1);
    const auto m = analysis::measureBlock(*sound);
    ASSERT_TRUE(m.ok());
    std::map<std::string, std::string> lines;
    for (const auto& line : analysis::statisticsLines(m.stats)) lines[line.key] = line.value;
    EXPECT_EQ(lines["channels"], "mono");
    EXPECT_EQ(lines["seconds"], "1.000");
    EXPECT_EQ(lines["sample peak"], "-4.44 dBFS");  // 0.6
    EXPECT_EQ(lines["true peak"].substr(lines["true peak"].size() - 5), " dBTP");
    EXPECT_EQ(lines["integrated loudness"].substr(lines["integrated loudness"].size() - 5), " LUFS");
    EXPECT_EQ(lines["loudness range"].substr(lines["loudness range"].size() - 3), " LU");
    EXPECT_EQ(analysis::decibelText(-0.004), "0.00");
    EXPECT_EQ(analysis::decibelText(3.0103, true), "+3.01");
    EXPECT_EQ(analysis::decibelText(analysis::kMinusInfinity), "-inf");
}

}  // namespace
}  // namespace sonorell::testing
