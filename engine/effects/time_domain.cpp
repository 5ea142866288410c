// Reverse, Exchange channels, Echo (and Reverb), Mechanize and Interpolate.

#include <cmath>
#include <cstdlib>
#include <utility>

#include "effects/effect_framework.h"
#include "effects/effects.h"

namespace sonorell {

using namespace effects;

namespace {

// Five in-place edits of a sound's marked block: reversing its frames, swapping its two channels,
// adding a delayed and scaled copy (echo, or reverb where the copies feed back), multiplying by a
// repeating triangle, and replacing it with a straight line between its end samples. Each public
// entry point gets the block from markedBlock and takes an undo snapshot, and a refused snapshot
// ends the call as a success with nothing changed. It then dispatches through withWidth to a
// template built for the sample width, which locks the samples with BlockLock and walks the frames
// in a layout chosen by withFrameLayout or withStride.
template <class W>
bool reverseImpl(Sound& sound, const BlockSpan& b)
{
    using S = typename W::Sample;
    BlockLock lock(sound);
    if (!lock) return false;
    S* first = lock.template samples<W>() + b.firstSample;
    withFrameLayout(b, [&](auto layout) {
        using Layout = decltype(layout);
        S* p = first;
        // q starts at the last frame, and the loop runs frames / 2 times, so the middle frame of
        // an odd-length block stays put: with 5 frames it swaps 0↔4 and 1↔3 and leaves 2.
        S* q = first + (b.frames - 1) * Layout::channels;
        for (int64_t n = b.frames / 2; n > 0; --n, p += Layout::channels, q -= Layout::channels) {
            std::swap(p[0], q[0]);
            if constexpr (Layout::both) std::swap(p[1], q[1]);
        }
    });
    return true;
}

template <class W>
bool exchangeImpl(Sound& sound, const BlockSpan& b)
{
    using S = typename W::Sample;
    BlockLock lock(sound);
    if (!lock) return false;
    // Indexes from b.start * 2 instead of b.firstSample, so it relies on interleaved stereo with
    // two samples per frame; exchangeChannels calls it only when the block has two channels.
    S* q = lock.template samples<W>() + int64_t{b.start} * 2;
    for (int64_t i = 0; i < b.frames; ++i, q += 2) std::swap(q[0], q[1]);
    return true;
}

// Adds the echo of n visited samples, each landing `delay` samples later.
template <class W>
bool echoImpl(Sound& sound, const BlockSpan& b, int64_t n, int64_t delay, int32_t percent, bool reverb)
{
    using S = typename W::Sample;
    BlockLock lock(sound);
    if (!lock) return false;
    S* first = lock.template samples<W>() + b.firstSample;
    // n can be negative when the block is shorter than the delay and nothing outside it may
    // change; it is clamped to 0 so the meter counts no work.
    Meter meter("Adding an echo", n > 0 ? n : 0, Count::Down);
    withStride(b, [&](auto strideTag) {
        // st is the step between visited samples, fixed at compile time; delay arrives in samples
        // (frames × channels), so dst lands in the same channel delay frames later.
        constexpr int st = decltype(strideTag)::value;
        if (reverb) {
            // Forwards: a source that is itself a destination already holds the echo from
            // `delay` before, so the echoes repeat.
            meter.run([&](int64_t from, int64_t to) {
                S* src = first + from * st;
                for (int64_t j = from; j < to; ++j, src += st) {
                    S* dst = src + delay;
                    *dst = store<W>(valueOf<W>(*dst) + valueOf<W>(*src) * percent / 100);
                }
            });
        } else {
            // Backwards: every source is read before its own echo is added to it.
            meter.run([&](int64_t from, int64_t to) {
                // The first sample of each chunk is n − 1 − from, so successive chunks continue
                // backwards from where the last one stopped: with n = 10, the chunk starting at 0
                // begins at sample 9 × st.
                S* src = first + (n - 1 - from) * st;
                for (int64_t t = from; t < to; ++t, src -= st) {
                    S* dst = src + delay;
                    *dst = store<W>(valueOf<W>(*dst) + valueOf<W>(*src) * percent / 100);
                }
            });
        }
    });
    return true;
}

template <class W>
bool mechanizeImpl(Sound& sound, const BlockSpan& b, int64_t period)
{
    using S = typename W::Sample;
    BlockLock lock(sound);
    if (!lock) return false;
    S* first = lock.template samples<W>() + b.firstSample;
    // The weight w = |2P − t| − P runs from P at t = 0 down to −P at t = 2P and back, repeating
    // every 4P frames: with P = 2, t = 0..7 gives 2, 1, 0, −1, −2, −1, 0, 1.
    const int64_t cycle = 4 * period;
    // Dividing by P + 1 keeps |w| / divisor below 1, so no sample grows, and the sign flips every
    // half cycle.
    const int64_t divisor = period + 1;
    // Kept outside the meter's lambda so the phase carries across chunks; it is 0 at the block's
    // first frame.
    int64_t t = 0;  // i mod 4P
    Meter meter("Mechanizing", b.frames, Count::Up);
    withFrameLayout(b, [&](auto layout) {
        using Layout = decltype(layout);
        meter.run([&](int64_t from, int64_t to) {
            S* q = first + from * Layout::channels;
            for (int64_t i = from; i < to; ++i, q += Layout::channels) {
                const int64_t w = std::llabs(2 * period - t) - period;
                q[0] = store64<W>(valueOf<W>(q[0]) * w / divisor);
                if constexpr (Layout::both) q[1] = store64<W>(valueOf<W>(q[1]) * w / divisor);
                if (++t == cycle) t = 0;
            }
        });
    });
    return true;
}

template <class W>
bool interpolateImpl(Sound& sound, const BlockSpan& b)
{
    using S = typename W::Sample;
    BlockLock lock(sound);
    if (!lock) return false;
    S* first = lock.template samples<W>() + b.firstSample;
    // last points at the first sample of the block's final frame, stepping by b.channels.
    const S* last = first + (b.frames - 1) * b.channels;
    // The stored values themselves (unsigned bytes at 8 bits), in 17.15 fixed point.
    const int64_t slope1 = ((int64_t{last[0]} - first[0]) * 32768) / b.frames;
    // The slope divides by frames, not frames − 1, so the line stops one step short of the last
    // value: from 0 to 100 over 4 frames it writes 0, 25, 50, 75.
    int64_t value1 = int64_t{first[0]} * 32768;
    int64_t slope2 = 0;
    int64_t value2 = 0;
    if (b.both) {
        slope2 = ((int64_t{last[1]} - first[1]) * 32768) / b.frames;
        value2 = int64_t{first[1]} * 32768;
    }
    // The snapshot comes after the end samples have been read and before any write. Unlike the
    // other edits, this one marks the sound modified itself.
    if (!takeSnapshot("interpolate", sound, b.start, b.frames)) return true;
    Meter meter("Interpolating", b.frames, Count::Down);
    withFrameLayout(b, [&](auto layout) {
        using Layout = decltype(layout);
        meter.run([&](int64_t from, int64_t to) {
            S* q = first + from * Layout::channels;
            for (int64_t i = from; i < to; ++i, q += Layout::channels) {
                // Shifting right by 15 drops the fraction bits of the 17.15 value.
                q[0] = static_cast<S>(value1 >> 15);
                value1 += slope1;
                if constexpr (Layout::both) {
                    q[1] = static_cast<S>(value2 >> 15);
                    value2 += slope2;
                }
            }
        });
    });
    sound.setModified(true);
    return true;
}

}  // namespace

bool reverse(Sound& sound)
{
    const auto b = markedBlock(sound);
    if (!b) return false;
    if (!takeSnapshot("reverse", sound, b->start, b->frames)) return true;
    const bool ok = withWidth(sound, [&](auto w) { return reverseImpl<decltype(w)>(sound, *b); });
    if (ok) sound.setModified(true);
    return ok;
}

bool exchangeChannels(Sound& sound)
{
    const auto b = markedBlock(sound);
    // Only a two-channel block can be exchanged.
    if (!b || b->channels != 2) return false;
    if (!takeSnapshot("exchange", sound, b->start, b->frames)) return true;
    const bool ok = withWidth(sound, [&](auto w) { return exchangeImpl<decltype(w)>(sound, *b); });
    if (ok) sound.setModified(true);
    return ok;
}

bool echo(Sound& sound, double delaySeconds, int32_t volumePercent, bool reverb)
{
    return echoGrowth(sound, delaySeconds, volumePercent, reverb) == Growth::Done;
}

Growth echoGrowth(Sound& sound, double delaySeconds, int32_t volumePercent, bool reverb)
{
    const auto b = markedBlock(sound);
    // A NaN delay is refused here; an infinite one is capped below. The volume must fit a signed
    // 16-bit range.
    if (!b || std::isnan(delaySeconds) || volumePercent < -32768 || volumePercent > 32767) return Growth::Failed;
    // The delay in frames, truncated; anything beyond 32-bit frame counts is kept just
    // past them, where it can only fail to fit.
    double frames = std::trunc(static_cast<double>(sound.sampleRate) * delaySeconds);
    if (frames > 4.0 * INT32_MAX) frames = 4.0 * INT32_MAX;
    stopIfPlaying(sound);
    // The negated test also catches negative delays, −infinity and delays under one frame: nothing
    // is echoed, but playback has already been stopped.
    if (!(frames >= 1.0)) return Growth::Done;
    int64_t d = static_cast<int64_t>(frames);
    // Reverb doubles the delay.
    if (reverb) d *= 2;

    // The sound grows only when changes outside the block are allowed and the echo of the finish
    // marker's frame falls past the end: with 100 frames, finish marker 99 and d = 10, 100 < 110,
    // so it grows by 10.
    const bool grows = sound.modifyOutsideBlock && int64_t{sound.frameCount} < int64_t{sound.finishMarker} + d + 1;
    if (grows && int64_t{sound.frameCount} + d > kMaxSoundFrames) return Growth::TooLong;
    const int64_t end = int64_t{sound.frameCount} - b->start;
    // Undo covers the block plus the d frames its echo can reach, cut at the current end of the
    // sound.
    const int64_t undoCount = b->frames + d < end ? b->frames + d : end;
    if (!takeSnapshot("echo", sound, b->start, undoCount)) return Growth::Done;

    // The resize comes after the snapshot, so its failure has to abandon that undo.
    if (grows && !sound.resize(static_cast<int32_t>(d))) {
        abandonUndo(sound);
        return Growth::Failed;
    }
    // When changes outside the block are not allowed, the last d frames are not echoed, so every
    // echo stays inside the block: with 100 mono frames and d = 30, n = 70.
    const int64_t n = sound.modifyOutsideBlock ? b->samples : b->samples - d * b->perFrame();
    const bool ok = withWidth(sound, [&](auto w) {
        return echoImpl<decltype(w)>(sound, *b, n, d * b->channels, volumePercent, reverb);
    });
    if (!ok) return Growth::Failed;
    sound.setModified(true);
    return Growth::Done;
}

bool mechanize(Sound& sound, int32_t quality)
{
    const auto b = markedBlock(sound);
    if (!b) return false;
    // The period in 32 bits, and at least 1, so that no rate or quality can make the
    // triangle divide by zero.
    int64_t period = int64_t{quality} * sound.sampleRate / 8000 + 1;
    // A negative quality can push the period below 1.
    if (period < 1) period = 1;
    // The cap keeps the cycle of 4 × period within 32 bits.
    if (period > INT32_MAX / 4) period = INT32_MAX / 4;
    if (!takeSnapshot("mechanize", sound, b->start, b->frames)) return true;
    const bool ok = withWidth(sound, [&](auto w) { return mechanizeImpl<decltype(w)>(sound, *b, period); });
    if (ok) sound.setModified(true);
    return ok;
}

bool interpolate(Sound& sound)
{
    const auto b = markedBlock(sound);
    if (!b) return false;
    // interpolateImpl takes its own snapshot and marks the sound modified, after reading the
    // block's end samples.
    return withWidth(sound, [&](auto w) { return interpolateImpl<decltype(w)>(sound, *b); });
}

}  // namespace sonorell
