/*
 * Derives a marked block's counts and visiting pattern from the sound's markers and channel mode,
 * clamps snapshot sizes for the undo store, and drives the progress meter that Meter::run updates
 * at 4096-step boundaries. A nullopt block means an effect must change nothing. A meter shows
 * itself only when no other meter is up.
 */
#include "effects/effect_framework.h"

#include <limits>

#include "effects/effects.h"

namespace sonorell::effects {

std::optional<BlockSpan> markedBlock(const Sound& sound)
{
    if (!sound.blockInside() || !sound.hasBlock()) return std::nullopt;
    if (sound.channels != 1 && sound.channels != 2) return std::nullopt;
    BlockSpan b;
    b.start = sound.startMarker;
    // Computed in 64 bits so that a block ending at the largest 32-bit marker cannot overflow;
    // both markers are inclusive.
    b.frames = int64_t{sound.finishMarker} - sound.startMarker + 1;
    b.channels = sound.channels;
    const bool single = sound.channelMode != 0 && sound.channels == 2;
    b.samples = single ? b.frames : b.frames * sound.channels;
    b.stride = single ? 2 : 1;
    b.both = sound.channelMode == 0 && sound.channels == 2;
    // On the right channel of a stereo sound the visit starts one sample in: start 10 gives
    // firstSample 21, then every second sample.
    b.firstSample = int64_t{b.start} * b.channels + (single && sound.channelMode == kRightChannel ? 1 : 0);
    return b;
}

bool takeSnapshot(std::string_view name, Sound& sound, int32_t start, int64_t count)
{
    // Negative counts become 0 and counts beyond 32 bits become INT32_MAX, since prepareUndo takes
    // a 32-bit count.
    const int64_t clipped = count < 0 ? 0 : (count > INT32_MAX ? INT32_MAX : count);
    return prepareUndo(name, sound, UndoKind::InPlace, start, static_cast<int32_t>(clipped));
}

Meter::Meter(std::string_view caption, int64_t total, Count direction)
    : total_(total), direction_(direction)
{
    if (caption.empty() || services().meterShown) return;
    while ((total >> shift_) > std::numeric_limits<int32_t>::max()) ++shift_;
    beginProgress(caption, static_cast<int32_t>(total >> shift_));
    shown_ = true;
}

Meter::~Meter()
{
    // Only the meter that called beginProgress ends it, so a hidden meter leaves another meter's
    // progress alone.
    if (shown_) endProgress();
}

bool Meter::update(int64_t step)
{
    // A hidden meter still reports a stop request, so its loop can end early.
    if (!shown_) return !progressStopped();
    if (direction_ == Count::Up) return updateProgress(static_cast<int32_t>((step + 1) >> shift_));
    // Minus the steps remaining; at the end that is "minus zero", which the meter would
    // read as an empty bar, so the last update shows it full instead.
    const int64_t remaining = total_ - 1 - step;
    // For a total of 8192 counting down, updates fall at step 4095, which passes −4096, and at
    // step 8191, where remaining is 0 and 8192 is passed.
    return updateProgress(static_cast<int32_t>(remaining == 0 ? total_ >> shift_ : -(remaining >> shift_)));
}

}  // namespace sonorell::effects

namespace sonorell {

bool effectBlockIsValid(const Sound& sound)
{
    return effects::markedBlock(sound).has_value();
}

bool envelopeIsValid(const Envelope& envelope)
{
    const auto& pts = envelope.points;
    if (pts.size() < 2 || pts.size() > 0x7FFF) return false;
    if (pts.front().x != 0 || pts.back().x != 1000) return false;
    for (std::size_t i = 0; i < pts.size(); ++i) {
        if (pts[i].x < 0 || pts[i].x > 1000 || pts[i].y < 0 || pts[i].y > 100) return false;
        // Equal x values pass, so the envelope may jump vertically at one x.
        if (i > 0 && pts[i].x < pts[i - 1].x) return false;
    }
    return true;
}

}  // namespace sonorell
