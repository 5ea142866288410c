// Change volume, Maximize, the fades, Invert, Silence, Offset, Shape and Pan.

#include <algorithm>
#include <cmath>
#include <optional>
#include <type_traits>

#include "effects/effect_framework.h"
#include "effects/effects.h"

namespace sonorell {

using namespace effects;

namespace {

// ---------------------------------------------------------------- sample-by-sample loops

// Runs op(sample&) over the visited samples of the block with a meter.
template <class W, class Op>
bool forEachSample(Sound& sound, const BlockSpan& b, std::string_view caption, Op op)
{
    using S = typename W::Sample;
    BlockLock lock(sound);
    if (!lock) return false;
    S* first = lock.template samples<W>() + b.firstSample;
    Meter meter(caption, b.samples, Count::Down);
    withStride(b, [&](auto strideTag) {
        constexpr int st = decltype(strideTag)::value;
        meter.run([&](int64_t from, int64_t to) {
            S* __restrict q = first + from * st;
            const int64_t n = to - from;
            for (int64_t i = 0; i < n; ++i) q[i * st] = op(q[i * st]);
        });
    });
    return true;
}

// r = v × percent / 100: an integer percent at every width, or (at the new widths, for
// Maximize) the exact real one.
template <class W, class Percent>
bool volumeImpl(Sound& sound, const BlockSpan& b, Percent percent)
{
    return forEachSample<W>(sound, b, "Changing volume", [percent](typename W::Sample s) {
        return store<W>(valueOf<W>(s) * percent / 100);
    });
}

template <class W>
bool invertImpl(Sound& sound, const BlockSpan& b)
{
    return forEachSample<W>(sound, b, {}, [](typename W::Sample s) {
        if constexpr (W::computesInDouble) {
            return store<W>(-valueOf<W>(s));  // −(−2^31) clips to 2^31 − 1, as at 16 bits
        } else if constexpr (W::bits == 16) {
            return static_cast<typename W::Sample>(s == -32768 ? 32767 : -s);
        } else {
            return static_cast<typename W::Sample>(255 - s);
        }
    });
}

template <class W>
bool silenceImpl(Sound& sound, const BlockSpan& b)
{
    return forEachSample<W>(sound, b, {}, [](typename W::Sample) { return W::silence; });
}

template <class W>
bool offsetImpl(Sound& sound, const BlockSpan& b, ValueOf<W> d)
{
    return forEachSample<W>(sound, b, "Setting offset", [d](typename W::Sample s) {
        return store<W>(valueOf<W>(s) + d);
    });
}

// ---------------------------------------------------------------- maximize

// The percent that brings the block's peak to full scale, when there is one: a whole
// percent at the classic widths (3276700 ÷ peak at 16 bits, 12800 ÷ peak at 8), the same
// formula in double precision at the new ones (full scale 2^31 − 1 or 1.0 over the peak,
// × 100), so that the peak lands on full scale exactly.
template <class W>
std::optional<ValueOf<W>> peakPercent(Sound& sound, const BlockSpan& b)
{
    using S = typename W::Sample;
    BlockLock lock(sound);
    if (!lock) return std::nullopt;
    const S* first = lock.template samples<W>() + b.firstSample;
    if constexpr (W::computesInDouble) {
        double high = 0.0;  // the largest magnitude
        {
            Meter meter("Scanning for maximum", b.samples, Count::Down);
            withStride(b, [&](auto strideTag) {
                constexpr int st = decltype(strideTag)::value;
                meter.run([&](int64_t from, int64_t to) {
                    const S* q = first + from * st;
                    const int64_t n = to - from;
                    double hi = high;
                    for (int64_t i = 0; i < n; ++i) {
                        const double m = std::fabs(static_cast<double>(q[i * st]));
                        hi = m > hi ? m : hi;
                    }
                    high = hi;
                });
            });
        }
        // Full scale over the peak, as a percent: exactly 100 for a peak at full scale.
        if constexpr (W::isFloat) {
            if (high > 0.0) return 100.0 * (1.0 / high);
        } else {
            // −2^31 counts as 2^31 − 1, as −32768 does at 16 bits.
            high = std::min(high, 2147483647.0);
            if (high > 1.0) return 100.0 * (2147483647.0 / high);
        }
        return std::nullopt;
    } else {
        int32_t high = W::silence;
        int32_t low = W::silence;
        {
            Meter meter("Scanning for maximum", b.samples, Count::Down);
            withStride(b, [&](auto strideTag) {
                constexpr int st = decltype(strideTag)::value;
                // The scan stops at the first full-scale sample; stopping at the end of its
                // piece instead gives the same extremes for what follows (the gain is 100
                // either way), and the meter is not moved past that piece.
                meter.run([&](int64_t from, int64_t to) {
                    const S* q = first + from * st;
                    const int64_t n = to - from;
                    int32_t hi = high;
                    int32_t lo = low;
                    for (int64_t i = 0; i < n; ++i) {
                        const int32_t s = q[i * st];
                        hi = s > hi ? s : hi;
                        lo = s < lo ? s : lo;
                    }
                    high = hi;
                    low = lo;
                    return high != W::maxValue && low != W::minValue;
                });
            });
        }
        if constexpr (W::bits == 16) {
            int32_t peak = high;
            if (-high > low) peak = low == -32768 ? 32767 : -low;
            if (peak > 1) return 3276700 / peak;
        } else {
            const int32_t positive = high - 127;
            const int32_t negative = 128 - low;
            const int32_t peak = negative > positive ? negative : positive;
            if (peak > 2) return 12800 / peak;
        }
        return std::nullopt;
    }
}

// ---------------------------------------------------------------- fades

// r = v × g(i) / L on each frame, in 64 bits.
template <class W, class Gain>
bool gainFrames(Sound& sound, const BlockSpan& b, std::string_view caption, Count direction,
                Gain gain)
{
    using S = typename W::Sample;
    BlockLock lock(sound);
    if (!lock) return false;
    S* first = lock.template samples<W>() + b.firstSample;
    const int64_t frames = b.frames;
    Meter meter(caption, frames, direction);
    withFrameLayout(b, [&](auto layout) {
        using Layout = decltype(layout);
        meter.run([&](int64_t from, int64_t to) {
            S* q = first + from * Layout::channels;
            for (int64_t i = from; i < to; ++i, q += Layout::channels) {
                const int64_t g = gain(i);
                q[0] = store64<W>(WideOf<W>{valueOf<W>(q[0])} * g / frames);
                if constexpr (Layout::both) q[1] = store64<W>(WideOf<W>{valueOf<W>(q[1])} * g / frames);
            }
        });
    });
    return true;
}

// ---------------------------------------------------------------- envelopes

// The level along an envelope, for frames visited in increasing order. Several points
// may fall inside one frame of a short block; the walk passes all of them, so the level
// always lies between the two points around the frame.
class EnvelopeWalk {
public:
    EnvelopeWalk(const Envelope& envelope, int64_t frames) : pts_(envelope.points), frames_(frames) {}

    int32_t level(int64_t i)
    {
        while (i >= b1_ && k_ + 1 < pts_.size()) {
            ++k_;
            b0_ = b1_;
            b1_ = static_cast<int64_t>(std::trunc(pts_[k_].x * static_cast<double>(frames_) / 1000.0));
            dy_ = pts_[k_].y - pts_[k_ - 1].y;
        }
        return pts_[k_ - 1].y + static_cast<int32_t>(((i - b0_) * dy_) / (b1_ - b0_ + 1));
    }

private:
    const std::vector<EnvelopePoint>& pts_;
    int64_t frames_;
    std::size_t k_ = 0;
    int64_t b0_ = 0;
    int64_t b1_ = 0;
    int64_t dy_ = 0;
};

template <class W>
bool shapeImpl(Sound& sound, const BlockSpan& b, const Envelope& envelope)
{
    using S = typename W::Sample;
    BlockLock lock(sound);
    if (!lock) return false;
    S* first = lock.template samples<W>() + b.firstSample;
    EnvelopeWalk walk(envelope, b.frames);
    Meter meter("Shaping envelope", b.frames, Count::Up);
    withFrameLayout(b, [&](auto layout) {
        using Layout = decltype(layout);
        meter.run([&](int64_t from, int64_t to) {
            S* q = first + from * Layout::channels;
            for (int64_t i = from; i < to; ++i, q += Layout::channels) {
                const int32_t level = walk.level(i);
                q[0] = store<W>(valueOf<W>(q[0]) * level * 3 / 200);
                if constexpr (Layout::both) q[1] = store<W>(valueOf<W>(q[1]) * level * 3 / 200);
            }
        });
    });
    return true;
}

template <class W>
bool panImpl(Sound& sound, const BlockSpan& b, const Envelope& envelope)
{
    using S = typename W::Sample;
    BlockLock lock(sound);
    if (!lock) return false;
    // Pan works on both samples of every frame, whatever the channel editing mode.
    S* first = lock.template samples<W>() + int64_t{b.start} * 2;
    EnvelopeWalk walk(envelope, b.frames);
    Meter meter("Adjusting balance", b.frames, Count::Up);
    meter.run([&](int64_t from, int64_t to) {
        S* q = first + from * 2;
        for (int64_t i = from; i < to; ++i, q += 2) {
            const int32_t p = walk.level(i);
            const int32_t a = p < 50 ? 2 * p : 100;
            const int32_t bb = p < 50 ? 100 : 2 * (100 - p);
            const auto l = valueOf<W>(q[0]);
            const auto r = valueOf<W>(q[1]);
            q[0] = store<W>((l * a + r * (100 - bb)) / 100);
            q[1] = store<W>((l * (100 - a) + r * bb) / 100);
        }
    });
    return true;
}

// ---------------------------------------------------------------- offset measurement

template <class W>
double measureImpl(Sound& sound, const BlockSpan& b)
{
    using S = typename W::Sample;
    // Only the first frames are measured, so that the 32-bit sums cannot overflow; the
    // new widths sum in double precision over as many frames as 16 bits do.
    int64_t count = b.frames;
    if constexpr (W::bits == 8) {
        if (count >= 65534) count = 65533;
    } else {
        if (count >= 32767) count = 32766;
    }
    BlockLock lock(sound);
    if (!lock) return 0.0;
    const S* first = lock.template samples<W>() + b.firstSample;
    using Sum = std::conditional_t<W::computesInDouble, double, int32_t>;
    Sum sum1 = 0;
    Sum sum2 = 0;
    {
        Meter meter("Checking offset", count, Count::Down);
        withFrameLayout(b, [&](auto layout) {
            using Layout = decltype(layout);
            meter.run([&](int64_t from, int64_t to) {
                const S* q = first + from * Layout::channels;
                for (int64_t i = from; i < to; ++i, q += Layout::channels) {
                    sum1 += valueOf<W>(q[0]);
                    if constexpr (Layout::both) sum2 += valueOf<W>(q[1]);
                }
            });
        });
    }
    const double mean = b.both ? (double(sum1) + double(sum2)) / (2.0 * double(count))
                               : double(sum1) / double(count);
    // Within one step of the width (one 2^-31 step for float): nothing to correct.
    const double step = W::isFloat ? 1.0 / 2147483648.0 : 1.0;
    if (mean >= -step && mean <= step) return 0.0;
    return -mean / W::fullScale;
}

}  // namespace

// ---------------------------------------------------------------- entries

bool changeVolume(Sound& sound, int32_t percent)
{
    const auto b = markedBlock(sound);
    if (!b || percent < -32768 || percent > 32767) return false;
    if (percent == 100) return true;
    if (!takeSnapshot("volume", sound, b->start, b->frames)) return true;
    const bool ok = withWidth(sound, [&](auto w) { return volumeImpl<decltype(w)>(sound, *b, percent); });
    if (ok) sound.setModified(true);
    return ok;
}

bool maximize(Sound& sound)
{
    const auto b = markedBlock(sound);
    if (!b) return false;
    return withWidth(sound, [&](auto w) {
        using W = decltype(w);
        const auto percent = peakPercent<W>(sound, *b);
        if (!percent || !(*percent > 100 && *percent <= 5000)) return true;
        if constexpr (W::computesInDouble) {
            // The exact gain, through the volume's snapshot and loop.
            if (!takeSnapshot("volume", sound, b->start, b->frames)) return true;
            const bool ok = volumeImpl<W>(sound, *b, *percent);
            if (ok) sound.setModified(true);
            return ok;
        } else {
            return changeVolume(sound, *percent);
        }
    });
}

bool fadeOut(Sound& sound, int32_t fadePercent)
{
    const auto b = markedBlock(sound);
    if (!b || fadePercent < -32768 || fadePercent > 32767) return false;
    if (!takeSnapshot("fade out", sound, b->start, b->frames)) return true;
    const int64_t frames = b->frames;
    const bool ok = withWidth(sound, [&](auto w) {
        return gainFrames<decltype(w)>(sound, *b, "Fading out", Count::Up, [=](int64_t i) {
            return frames - (i * fadePercent) / 100;
        });
    });
    if (ok) sound.setModified(true);
    return ok;
}

bool fadeIn(Sound& sound, int32_t initialPercent)
{
    const auto b = markedBlock(sound);
    if (!b || initialPercent < -32768 || initialPercent > 32767) return false;
    if (!takeSnapshot("fade in", sound, b->start, b->frames)) return true;
    const int64_t frames = b->frames;
    const int64_t k = 100 - int64_t{initialPercent};
    const bool ok = withWidth(sound, [&](auto w) {
        // The counter j runs from L down to 1 as the frame index i runs up.
        return gainFrames<decltype(w)>(sound, *b, "Fading in", Count::Down, [=](int64_t i) {
            const int64_t j = frames - i;
            return frames - (j * k) / 100;
        });
    });
    if (ok) sound.setModified(true);
    return ok;
}

bool invert(Sound& sound)
{
    const auto b = markedBlock(sound);
    if (!b) return false;
    if (!takeSnapshot("invert", sound, b->start, b->frames)) return true;
    const bool ok = withWidth(sound, [&](auto w) { return invertImpl<decltype(w)>(sound, *b); });
    if (ok) sound.setModified(true);
    return ok;
}

bool silenceBlock(Sound& sound)
{
    const auto b = markedBlock(sound);
    if (!b) return false;
    if (!takeSnapshot("silence", sound, b->start, b->frames)) return true;
    const bool ok = withWidth(sound, [&](auto w) { return silenceImpl<decltype(w)>(sound, *b); });
    if (ok) sound.setModified(true);
    return ok;
}

double measureOffset(Sound& sound)
{
    const auto b = markedBlock(sound);
    if (!b) return 0.0;
    return withWidth(sound, [&](auto w) { return measureImpl<decltype(w)>(sound, *b); });
}

bool applyOffset(Sound& sound, double offset)
{
    const auto b = markedBlock(sound);
    if (!b || !(offset >= -2.0 && offset <= 2.0)) return false;
    return withWidth(sound, [&](auto w) {
        using W = decltype(w);
        // trunc(offset × full scale) in the width's own steps; float takes it as it is.
        ValueOf<W> d{};
        if constexpr (W::isFloat) d = offset;
        else d = static_cast<ValueOf<W>>(std::trunc(offset * W::fullScale));
        if (d == 0) return true;
        if (!takeSnapshot("offset", sound, b->start, b->frames)) return true;
        const bool ok = offsetImpl<W>(sound, *b, d);
        if (ok) sound.setModified(true);
        return ok;
    });
}

bool shapeVolume(Sound& sound, const Envelope& envelope)
{
    const auto b = markedBlock(sound);
    if (!b || !envelopeIsValid(envelope)) return false;
    if (!takeSnapshot("shape", sound, b->start, b->frames)) return true;
    const bool ok = withWidth(sound, [&](auto w) { return shapeImpl<decltype(w)>(sound, *b, envelope); });
    if (ok) sound.setModified(true);
    return ok;
}

bool pan(Sound& sound, const Envelope& envelope)
{
    const auto b = markedBlock(sound);
    if (!b || b->channels != 2 || !envelopeIsValid(envelope)) return false;
    if (!takeSnapshot("pan", sound, b->start, b->frames)) return true;
    const bool ok = withWidth(sound, [&](auto w) { return panImpl<decltype(w)>(sound, *b, envelope); });
    if (ok) sound.setModified(true);
    return ok;
}

}  // namespace sonorell
