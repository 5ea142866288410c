#pragma once
// Normalize: one linear gain over the marked block that brings its integrated loudness
// (LUFS) or its sample peak (dBFS) to a target, optionally kept under a true-peak ceiling
// (dBTP, loudness targets only). The gain is never dynamic: when the target would lift the
// true peak over the ceiling, the gain is the largest one that keeps the ceiling, and the
// loudness stays short of the target (the plan says so).
//
// The effect itself (applyGain) is an amplitude effect like Change volume: it takes its
// undo snapshot ("normalize") the same way and stores every sample through the width's
// clipping rule at 8 and 16 bits (rounded to the nearest step).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "analysis/statistics.h"
#include "program/range_spec.h"

namespace sonorell {
class Sound;
}

namespace sonorell::analysis {

enum class NormalizeTarget : uint8_t { Loudness, Peak };

struct NormalizeRequest {
    NormalizeTarget target = NormalizeTarget::Loudness;
    double level = -23.0;           // LUFS, or dBFS for a peak target
    std::optional<double> ceiling;  // dBTP; loudness targets only
};

// The ranges the dialog and the command line accept.
inline constexpr double kLoudnessTargets[] = {-31.0, -27.0, -24.0, -23.0, -20.0, -18.0, -16.0, -14.0, -11.0};
inline constexpr double kPeakTargets[] = {-12.0, -6.0, -3.0, -1.0, -0.1, 0.0};
inline constexpr double kCeilings[] = {-3.0, -2.0, -1.0, -0.5, -0.1, 0.0};
inline constexpr RealRangeSpec kLoudnessTargetRange{-70.0, 0.0, 3, "%3.1lf", kLoudnessTargets};
inline constexpr RealRangeSpec kPeakTargetRange{-60.0, 0.0, 3, "%3.1lf", kPeakTargets};
inline constexpr RealRangeSpec kCeilingRange{-20.0, 0.0, 2, "%3.1lf", kCeilings};

struct NormalizePlan {
    // False when the block gives nothing to scale: a peak target on silence, or a loudness
    // target on a block whose every 400 ms window is gated out (below −70 LUFS).
    bool possible = false;
    double wantedGain = 0.0;       // dB: what the target alone asks for
    double gain = 0.0;             // dB: what is applied (wantedGain, or less for the ceiling)
    bool ceilingDecides = false;   // the ceiling holds the gain below wantedGain
    double loudness = kMinusInfinity;  // LUFS after the gain
    double truePeak = kMinusInfinity;  // dBTP after the gain
    double samplePeak = kMinusInfinity;  // dBFS after the gain
    // At a width that clips, samples would reach beyond full scale and be clipped.
    bool clips = false;
};

// `clipping`: the sound's width clips at full scale (every width but the real-valued one).
NormalizePlan planNormalize(const BlockStatistics& measured, const NormalizeRequest& request, bool clipping = true);
bool clipsAtFullScale(const Sound& sound);

// The plan as sentences for the dialog and the command line: what the gain is, and why
// it falls short of the target when it does ("" when there is nothing to add).
std::string gainText(const NormalizePlan& plan);
std::string planNote(const NormalizePlan& plan, const NormalizeRequest& request);

// The effect: multiplies the marked block's edited samples by 10^(gainDb ÷ 20), with the
// snapshot "normalize". True when it ran, had nothing to do (a gain of 0 dB) or its
// snapshot was refused; false when the block lies outside the sound or the gain is not
// finite.
bool applyGain(Sound& sound, double gainDb);

// Measures the block, plans the gain, says why when the ceiling decides or nothing can be
// done ("Normalize"), and applies the gain: the command line's "normalize". False when the
// measurement failed (said) or was cancelled (nothing changed); true otherwise.
bool normalizeBlock(Sound& sound, const NormalizeRequest& request);

inline constexpr std::string_view kNormalizeCaption = "Normalize";
inline constexpr std::string_view kMeasureFailedText = "Insufficient memory to measure the block.";

}  // namespace sonorell::analysis
