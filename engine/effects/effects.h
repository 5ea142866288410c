#pragma once
// The sample-level effects. Each one works in place on a sound's marked block (or, for
// Resample, on the whole sound), at the sound's own width, after taking its undo snapshot.
//
// Results: true when the effect ran, had nothing to do, or its snapshot was refused (the
// undo store has then said why, and the sound is unchanged). False when it cannot run:
// the marked block lies outside the sound, a parameter is unusable, the block cannot be
// locked, or memory ran short. The command layer (effect_commands.h) turns a false result
// of Echo, the filters, Resample and Transpose into the command's message.

#include <cstdint>
#include <span>
#include <vector>

#include "core/sound.h"

namespace sonorell {

class Sound;

// ---------------------------------------------------------------- envelope
// One point of a drawn envelope: x in thousandths of the marked block (0 .. 1000), y a
// level in percent of the control's height (0 bottom .. 100 top).
struct EnvelopePoint {
    int16_t x = 0;
    int16_t y = 0;
};

// The points handed to Shape and Pan; the count is points.size().
struct Envelope {
    std::vector<EnvelopePoint> points;
    std::size_t count() const { return points.size(); }
};

// True when the envelope can drive Shape or Pan: at least two points, the first at x 0,
// the last at x 1000, x never decreasing, every y within 0 .. 100.
bool envelopeIsValid(const Envelope& envelope);

// True when the sound has a block, the marked block lies inside it and the sound has one
// or two channels:
// the condition every block effect checks before it changes anything.
bool effectBlockIsValid(const Sound& sound);

// ---------------------------------------------------------------- amplitude effects
// r = v × percent / 100 on every edited sample ("volume"). 100 changes nothing. The
// percent is a 16-bit value (-32768 .. 32767); Maximize passes up to 5000.
bool changeVolume(Sound& sound, int32_t percent);
// Scans for the peak and raises the block to full scale through changeVolume when the
// gain would lie in 101 .. 5000 percent.
bool maximize(Sound& sound);
// Linear fade from full level to about (100 − fadePercent)% at the block's end.
bool fadeOut(Sound& sound, int32_t fadePercent);
// Linear fade from about initialPercent% to full level at the block's end.
bool fadeIn(Sound& sound, int32_t initialPercent);
bool invert(Sound& sound);
// Writes silence into the edited samples of the marked block ("silence").
bool silenceBlock(Sound& sound);
// The offset, in units of full scale, that cancels the mean of the block's first frames;
// 0.0 when the mean is within one step, or when the block is unusable. Changes nothing.
double measureOffset(Sound& sound);
// Adds trunc(offset × full scale) to every edited sample ("offset"); offset in −2 .. 2.
bool applyOffset(Sound& sound, double offset);
// Multiplies by level × 1.5 / 100 along the envelope ("shape").
bool shapeVolume(Sound& sound, const Envelope& envelope);
// Balance along the envelope, always on both channels of a stereo sound ("pan").
bool pan(Sound& sound, const Envelope& envelope);

// ---------------------------------------------------------------- time-domain effects
bool reverse(Sound& sound);
// Swaps left and right of every frame of the block (stereo only, whatever the mode).
bool exchangeChannels(Sound& sound);
// Adds one copy delayed by delaySeconds at volumePercent, or with the reverb flag a
// recursive echo at twice the delay. May grow the sound when the sound's
// modifyOutsideBlock flag is on; false when that enlargement fails.
bool echo(Sound& sound, double delaySeconds, int32_t volumePercent, bool reverb);
// The same, telling a sound that would grow too long from other failures.
Growth echoGrowth(Sound& sound, double delaySeconds, int32_t volumePercent, bool reverb);
// Ring modulation by a triangle wave of period 4P frames, P = quality × rate / 8000 + 1.
bool mechanize(Sound& sound, int32_t quality);
// Replaces the block with a straight line from its first sample towards its last.
bool interpolate(Sound& sound);

// ---------------------------------------------------------------- filters and rate
// Largest coefficient count and coefficient magnitude a filter table may have.
inline constexpr int kMaxFilterTaps = 16;
inline constexpr int32_t kMaxFilterCoefficient = 1 << 24;
inline constexpr int kMaxFilterShift = 30;

// Direct-form recursive filter over the marked block:
// y[n] = (Σ b[j]·x[n−j] − Σ(j≥1) a[j]·y[n−j]) >> shift, from silence at the first frame.
// False when memory for the histories ran short, the block cannot be locked, or the
// table is unusable (taps outside 1 .. kMaxFilterTaps, a table shorter than taps, a
// coefficient beyond ±kMaxFilterCoefficient, shift outside 0 .. kMaxFilterShift).
bool filter(Sound& sound, int taps, std::span<const int32_t> feedback,
            std::span<const int32_t> feedForward, int shift);

// Converts the whole sound to newRate frames per second ("resample"), interpolating
// between neighbours when asked. Nothing happens when the length would change by four
// frames or less. False when memory ran short (also when the result would be too long
// for 32-bit frame counts) or when either rate is below 1.
bool resample(Sound& sound, int32_t newRate, bool withInterpolation);
// The same, telling a result too long for 32-bit frame counts from other failures.
Growth resampleGrowth(Sound& sound, int32_t newRate, bool withInterpolation);

}  // namespace sonorell
