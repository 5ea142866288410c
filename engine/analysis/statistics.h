#pragma once
// Levels and loudness of a marked block ("Statistics"): the sample peak, the true peak, the
// RMS level and the DC offset of each channel, and the loudness of the programme as EBU
// R128 measures it (integrated loudness, loudness range, the largest momentary and
// short-term loudness), all measured with libebur128.
//
// What is measured is what an effect would change: the marked block, in the channels being
// edited (both channels of a stereo sound, or the left or the right one alone, which is
// then measured as a mono programme). Samples are read through the width policies, so
// every working width gives the same figures for the same values.
//
// A long block is measured on two threads (the loudness on the calling one, under the
// progress meter; the peaks and levels on a second one). The meter offers Cancel; its loop
// is the one a stop reaches: when it ends early, the measurement says it was cancelled.

#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace sonorell {
class Sound;
}

namespace sonorell::analysis {

// Levels are linear, full scale 1.0; a level of 0 is −inf in decibels.
struct ChannelLevels {
    double samplePeak = 0.0;  // the largest magnitude of a sample
    double truePeak = 0.0;    // the largest magnitude between the samples (4× oversampled)
    double rms = 0.0;         // the root of the mean square
    double dcOffset = 0.0;    // the mean
};

inline constexpr double kMinusInfinity = -HUGE_VAL;

struct BlockStatistics {
    int32_t start = 0;          // the block's frames, inclusive
    int32_t finish = -1;
    int32_t rate = 0;
    // The sound's channels (1 or 2) and which of them were measured: 0 all, 1 the left
    // alone, 2 the right alone (a stereo sound's channel editing mode).
    int soundChannels = 1;
    int channelMode = 0;
    std::array<ChannelLevels, 2> levels{};  // one per measured channel, in order
    double integrated = kMinusInfinity;     // LUFS; −inf when every block is gated out
    double loudnessRange = 0.0;             // LU, of the short-term loudness every 100 ms
    // LUFS, of 400 ms and 3 s windows every 100 ms (the library's 100 ms, rounded); the
    // windows of the first 0.4 or 3 s hold the silence before the block.
    double maxMomentary = kMinusInfinity;
    double maxShortTerm = kMinusInfinity;

    int measuredChannels() const { return soundChannels == 2 && channelMode == 0 ? 2 : 1; }
    int64_t frames() const { return int64_t{finish} - start + 1; }
    double samplePeak() const;  // the largest of the measured channels'
    double truePeak() const;
};

// 20 log10 of a linear level; −inf for 0.
double decibels(double level);

enum class MeasureStatus : uint8_t {
    Done,
    Cancelled,  // the meter's loop was stopped before the end
    Failed,     // the block lies outside the sound, or memory ran short
};

struct Measurement {
    MeasureStatus status = MeasureStatus::Failed;
    BlockStatistics stats;
    bool ok() const { return status == MeasureStatus::Done; }
};

// Measures the marked block (see above), with a meter under `caption`. The caller holds
// the playback interlock when the device may be recording into the sound.
Measurement measureBlock(Sound& sound, std::string_view caption = "Measuring");
// The same for frames start .. finish (inclusive), in the edited channels.
Measurement measureFrames(Sound& sound, int32_t start, int32_t finish, std::string_view caption = "Measuring");
// What Statistics measures: the marked block, or the whole sound when the block is a
// single frame (nothing is marked).
Measurement measureStatistics(Sound& sound);

// The figures as the command line prints them and the Statistics dialog lists them:
// "sample peak" → "-0.51 dBFS", in a fixed order; decibels with two decimals, "-inf" for
// silence. Per-channel lines carry the channel's name ("rms left") on a stereo sound.
struct StatisticsLine {
    std::string key;
    std::string value;
};
std::vector<StatisticsLine> statisticsLines(const BlockStatistics& stats);

// A level in decibels as those lines show it: "-0.51", "+3.01", "-inf".
std::string decibelText(double db, bool sign = false);

}  // namespace sonorell::analysis
