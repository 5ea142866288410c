// The recursive filter and Resample.

#include <algorithm>
#include <atomic>
#include <cstring>
#include <limits>
#include <system_error>
#include <thread>

#include "core/memory.h"
#include "effects/effect_framework.h"
#include "effects/effects.h"

namespace sonorell {

using namespace effects;

namespace {

// ---------------------------------------------------------------- filter

// One channel's histories, each held twice over (positions k and k + N) so that the
// values from 1 .. N−1 frames back are read as one run from k + 1.
struct History {
    int32_t* input;
    int32_t* output;
};

constexpr int32_t clamp32(int64_t v)
{
    return static_cast<int32_t>(v < INT32_MIN ? INT32_MIN : (v > INT32_MAX ? INT32_MAX : v));
}

// One channel's filter: its coefficients, histories and place in them. Taps is the
// coefficient count when it is known at compile time, 0 otherwise.
template <class W, int Taps>
struct ChannelFilter {
    using S = typename W::Sample;

    int n;
    const int32_t* a;
    const int32_t* b;
    int shift;
    History h;
    int k = 0;
    int32_t last = 0;  // the previous output, as kept in the history

    void step(S& sample)
    {
        const int32_t x = valueOf<W>(sample);
        h.input[k] = x;
        h.input[k + n] = x;
        // 64-bit accumulation: the same result wherever a 32-bit sum would have fitted, and
        // in any order. The previous output comes last, from a register: it is the one term
        // each frame waits for, so the rest is summed while it is being made.
        int64_t acc = int64_t{x} * b[0];
        int64_t feedback = 0;
        if (n > 1) {
            acc += int64_t{h.input[k + 1]} * b[1];
            for (int j = 2; j < (Taps > 0 ? Taps : n); ++j) {
                acc += int64_t{h.input[k + j]} * b[j] - int64_t{h.output[k + j]} * a[j];
            }
            feedback = int64_t{last} * a[1];
        }
        const int64_t y = (acc - feedback) >> shift;
        last = clamp32(y);
        h.output[k] = last;
        h.output[k + n] = last;
        sample = store64<W>(y);
    }
    void advance() { k = k == 0 ? n - 1 : k - 1; }
};

// Stereo blocks at least this long filter their right channel on a second thread.
constexpr int64_t kParallelFilterFrames = int64_t{1} << 16;

// Filters the right channel of a stereo block on a second thread while `left` runs on
// this one under the meter. The channels know nothing of each other, so the samples are
// those of one thread; the second keeps a little behind the first so that the two never
// write into the same cache line at once. False, with nothing done, when no thread could
// be had.
template <class Filter, class S>
bool filterChannelsApart(S* first, Filter& left, Filter& right, Meter& meter)
{
    constexpr int64_t kPiece = 4096;
    constexpr int64_t kLag = 2 * kPiece;
    const int64_t total = meter.total();
    std::atomic<int64_t> leftDone{0};
    std::thread worker;
    try {
        worker = std::thread([&] {
            S* q = first + 1;
            for (int64_t pos = 0; pos < total;) {
                const int64_t ahead = leftDone.load(std::memory_order_relaxed);
                const int64_t limit = ahead >= total ? total : ahead - kLag;
                if (limit <= pos) {
                    std::this_thread::yield();
                    continue;
                }
                for (const int64_t to = std::min(limit, pos + kPiece); pos < to; ++pos, q += 2) {
                    right.step(*q);
                    right.advance();
                }
            }
        });
    } catch (const std::system_error&) {
        return false;
    }
    meter.run([&](int64_t from, int64_t to) {
        S* q = first + from * 2;
        for (int64_t i = from; i < to; ++i, q += 2) {
            left.step(*q);
            left.advance();
        }
        leftDone.store(to, std::memory_order_relaxed);
    });
    worker.join();
    return true;
}

template <class W, int Taps, class Layout>
void filterLoop(typename W::Sample* first, int taps, const int32_t* a,
                const int32_t* b, int shift, History* hist, Meter& meter)
{
    using S = typename W::Sample;
    using Filter = ChannelFilter<W, Taps>;
    Filter left{Taps > 0 ? Taps : taps, a, b, shift, hist[0]};
    Filter right{left.n, a, b, shift, hist[1]};
    if constexpr (Layout::both) {
        if (meter.total() >= kParallelFilterFrames && std::thread::hardware_concurrency() >= 2 &&
            filterChannelsApart(first, left, right, meter))
            return;
    }
    meter.run([&](int64_t from, int64_t to) {
        S* q = first + from * Layout::channels;
        for (int64_t i = from; i < to; ++i, q += Layout::channels) {
            left.step(q[0]);
            left.advance();
            if constexpr (Layout::both) {
                right.step(q[1]);
                right.advance();
            }
        }
    });
}

template <class W>
bool filterImpl(Sound& sound, const BlockSpan& b, int taps, const int32_t* a, const int32_t* bff,
                int shift)
{
    // Input and output histories for each channel processed, all zero, each channel's on
    // cache lines of its own (the two may run on different threads).
    constexpr int64_t kLine = 128;
    const int channels = b.perFrame();
    const int64_t stride = (int64_t{4} * taps * 4 + kLine - 1) / kLine * kLine;  // bytes
    const auto bytes = checkedBytes(channels * stride + kLine, 1);
    ByteBlock memory;
    if (!bytes || !memory.resize(*bytes)) return false;
    std::memset(memory.data(), 0, *bytes);
    uint8_t* aligned = memory.data() + (kLine - reinterpret_cast<std::uintptr_t>(memory.data()) % kLine) % kLine;
    History hist[2] = {};
    for (int c = 0; c < channels; ++c) {
        auto* base = reinterpret_cast<int32_t*>(aligned + c * stride);
        hist[c].input = base;
        hist[c].output = base + 2 * taps;
    }

    BlockLock lock(sound);
    if (!lock) return false;
    auto* first = lock.template samples<W>() + b.firstSample;
    Meter meter("Filtering", b.frames, Count::Down);
    withFrameLayout(b, [&](auto layout) {
        using Layout = decltype(layout);
        switch (taps) {
        case 4: filterLoop<W, 4, Layout>(first, taps, a, bff, shift, hist, meter); break;
        case 5: filterLoop<W, 5, Layout>(first, taps, a, bff, shift, hist, meter); break;
        case 7: filterLoop<W, 7, Layout>(first, taps, a, bff, shift, hist, meter); break;
        default: filterLoop<W, 0, Layout>(first, taps, a, bff, shift, hist, meter); break;
        }
    });
    return true;
}

bool tableUsable(int taps, std::span<const int32_t> table)
{
    if (table.size() < static_cast<std::size_t>(taps)) return false;
    for (int j = 0; j < taps; ++j) {
        const int32_t c = table[static_cast<std::size_t>(j)];
        if (c < -kMaxFilterCoefficient || c > kMaxFilterCoefficient) return false;
    }
    return true;
}

// ---------------------------------------------------------------- resample

struct ResampleSteps {
    int64_t sourceFrames;  // F
    int64_t outputFrames;  // M
    int32_t oldRate;       // R
    int32_t newRate;       // A
    bool interpolate;
};

template <class W>
bool resampleImpl(Sound& sound, const ResampleSteps& r)
{
    using S = typename W::Sample;
    BlockLock lock(sound);
    if (!lock) return false;
    S* base = lock.template samples<W>();
    const int channels = sound.channels;
    const bool stereo = channels > 1;
    const int64_t f = r.sourceFrames;
    const int64_t m = r.outputFrames;
    const int64_t a = r.newRate;
    const int64_t q = r.oldRate / r.newRate;
    const int64_t rem = r.oldRate % r.newRate;
    const int64_t guard = r.newRate / r.oldRate;
    // Longer: from the end backwards, so that the output overwrites only source frames no
    // longer needed; shorter: from the start forwards.
    const bool backwards = m > f;
    const int64_t dir = backwards ? -1 : 1;
    int64_t src = backwards ? f - 1 : 0;
    int64_t dst = backwards ? m - 1 : 0;
    int64_t e = 0;
    Meter meter("Resampling", m, Count::Down);
    meter.run([&](int64_t from, int64_t to) {
        for (int64_t t = from; t < to; ++t) {
            const int64_t j = m - 1 - t;  // output frames still to come after this one
            const S* s = base + src * channels;
            S* d = base + dst * channels;
            const int64_t next = src + dir;
            if (r.interpolate && e != 0 && j > guard && next >= 0 && next < f) {
                const S* nx = base + next * channels;
                const S o0 = static_cast<S>(s[0] + ((int64_t{nx[0]} - s[0]) * e) / a);
                const S o1 = stereo ? static_cast<S>(s[1] + ((int64_t{nx[1]} - s[1]) * e) / a) : S{};
                d[0] = o0;
                if (stereo) d[1] = o1;
            } else {
                const S o0 = s[0];
                const S o1 = stereo ? s[1] : S{};
                d[0] = o0;
                if (stereo) d[1] = o1;
            }
            src += dir * q;
            dst += dir;
            e += rem;
            if (e > a) {
                e -= a;
                src += dir;
            }
        }
    });
    return true;
}

}  // namespace

bool filter(Sound& sound, int taps, std::span<const int32_t> feedback,
            std::span<const int32_t> feedForward, int shift)
{
    const auto b = markedBlock(sound);
    if (!b || taps < 1 || taps > kMaxFilterTaps || shift < 0 || shift > kMaxFilterShift ||
        !tableUsable(taps, feedback) || !tableUsable(taps, feedForward)) {
        return false;
    }
    if (!takeSnapshot("filter", sound, b->start, b->frames)) return true;
    const bool ok = withWidth(sound, [&](auto w) {
        return filterImpl<decltype(w)>(sound, *b, taps, feedback.data(), feedForward.data(), shift);
    });
    if (ok) sound.setModified(true);
    return ok;
}

bool resample(Sound& sound, int32_t newRate, bool withInterpolation)
{
    return resampleGrowth(sound, newRate, withInterpolation) == Growth::Done;
}

Growth resampleGrowth(Sound& sound, int32_t newRate, bool withInterpolation)
{
    const int32_t oldRate = sound.sampleRate;
    if (newRate < 1 || oldRate < 1 || sound.frameCount < 0) return Growth::Failed;
    if (sound.channels != 1 && sound.channels != 2) return Growth::Failed;
    if (sound.frameCount > 0 && !sound.hasBlock()) return Growth::Failed;
    const int64_t f = sound.frameCount;
    // trunc(F × A ÷ R), exactly: the product fits 64 bits.
    const int64_t m = f * newRate / oldRate;
    const int64_t d = m - f;
    if (d >= -4 && d <= 4) return Growth::Done;
    // The result must still be counted in 32 bits, with the spare frame.
    if (m >= kMaxSoundFrames) return Growth::TooLong;
    if (!prepareUndo("resample", sound, UndoKind::InPlace, 0, sound.frameCount)) return Growth::Done;
    if (d > 0 && !sound.resize(static_cast<int32_t>(d))) {
        abandonUndo(sound);
        return Growth::Failed;
    }
    stopIfPlaying(sound);
    const ResampleSteps steps{f, m, oldRate, newRate, withInterpolation};
    const bool ok = withWidth(sound, [&](auto w) { return resampleImpl<decltype(w)>(sound, steps); });
    if (!ok) return Growth::Failed;
    if (d < 0 && !sound.resize(static_cast<int32_t>(d))) {
        // Shrinking only gives memory back; should the system refuse, the block is simply
        // longer than needed.
        sound.frameCount = static_cast<int32_t>(m);
    }
    sound.sampleRate = newRate;
    sound.startMarker = 0;
    sound.viewStart = 0;
    sound.finishMarker = sound.frameCount > 0 ? sound.frameCount - 1 : 0;
    sound.viewEnd = sound.finishMarker;
    sound.setModified(true);
    return Growth::Done;
}

}  // namespace sonorell
