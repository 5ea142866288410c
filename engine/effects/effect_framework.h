#pragma once
// What every effect shares: the counts of the marked block, the dispatch on the channel
// layout (done once, outside the loops), the widths' arithmetic and clipping rules, the
// snapshot and the progress meter that updates every 4096 steps.

#include <cstdint>
#include <optional>
#include <string_view>
#include <type_traits>

#include "program/services.h"
#include "core/sound.h"

namespace sonorell::effects {

// The counts of the common procedure for a marked block.
struct BlockSpan {
    int32_t start = 0;
    int64_t frames = 0;       // L
    int64_t samples = 0;      // S: L × channels in mode 0, L in mode 1 or 2
    int channels = 1;         // samples per frame in the block
    int64_t firstSample = 0;  // index of the first visited sample from the block's base
    int stride = 1;           // samples between visited samples in a sample-by-sample loop
    bool both = false;        // mode 0 on a stereo sound
    int perFrame() const { return both ? 2 : 1; }
};

// The block's counts, or nullopt when the block lies outside the sound or the sound does
// not have one or two channels.
std::optional<BlockSpan> markedBlock(const Sound& sound);

template <int N>
using IntConst = std::integral_constant<int, N>;

// Calls f(IntConst<1>) or f(IntConst<2>) by the stride of a sample-by-sample loop.
template <class F>
decltype(auto) withStride(const BlockSpan& block, F&& f)
{
    if (block.stride == 1) return f(IntConst<1>{});
    return f(IntConst<2>{});
}

// The layout of a frame-by-frame loop: samples per frame, and whether the second sample
// of the frame is handled too.
template <int Channels, bool Both>
struct FrameLayout {
    static constexpr int channels = Channels;
    static constexpr bool both = Both;
};

template <class F>
decltype(auto) withFrameLayout(const BlockSpan& block, F&& f)
{
    if (block.channels == 1) return f(FrameLayout<1, false>{});
    if (block.both) return f(FrameLayout<2, true>{});
    return f(FrameLayout<2, false>{});
}

// What a width's effect arithmetic works in: the classic widths in 32-bit integers (64
// for the products that need it), the new widths the same formulas in double precision.
template <class W>
using ValueOf = std::conditional_t<W::computesInDouble, double, int32_t>;
template <class W>
using WideOf = std::conditional_t<W::computesInDouble, double, int64_t>;

// The signed value v of a stored sample (in the width's own units: 16-bit steps at 16 bits,
// 2^31 full scale at 32 bits, 1.0 full scale for float).
template <class W>
constexpr ValueOf<W> valueOf(typename W::Sample s)
{
    if constexpr (W::computesInDouble) return static_cast<double>(s);
    else return int32_t{s} - int32_t{W::silence};
}

// Stores a computed value r through the width's clipping rule: 16 bits clip to
// −32768 .. 32767; 8 bits store 255 above 127, 0 below −128, else r + 128; 32 bits round
// to the nearest integer and clip at full scale; float keeps the value (NaN as silence).
template <class W>
constexpr typename W::Sample store(ValueOf<W> r)
{
    if constexpr (W::computesInDouble) {
        return W::fromValue(r);
    } else {
        constexpr int32_t lo = W::minValue - int32_t{W::silence};
        constexpr int32_t hi = W::maxValue - int32_t{W::silence};
        r = r < lo ? lo : r;
        r = r > hi ? hi : r;
        return static_cast<typename W::Sample>(r + int32_t{W::silence});
    }
}

template <class W>
constexpr typename W::Sample store64(WideOf<W> r)
{
    if constexpr (W::computesInDouble) {
        return W::fromValue(r);
    } else {
        constexpr int64_t lo = W::minValue - int64_t{W::silence};
        constexpr int64_t hi = W::maxValue - int64_t{W::silence};
        r = r < lo ? lo : r;
        r = r > hi ? hi : r;
        return static_cast<typename W::Sample>(r + W::silence);
    }
}

// Asks for the InPlace snapshot; false: change nothing.
bool takeSnapshot(std::string_view name, Sound& sound, int32_t start, int64_t count);

enum class Count { Up, Down };

// The progress meter of one loop. The loop is cut into pieces that end exactly where the
// meter is updated: counting up, after every step whose count of steps done is a multiple
// of 4096 (the count is passed); counting down, after every step that leaves a multiple of
// 4096 steps to do (minus that remainder is passed). An empty caption shows no meter.
// Totals beyond 32 bits are shown scaled down.
class Meter {
public:
    Meter(std::string_view caption, int64_t total, Count direction);
    ~Meter();
    Meter(const Meter&) = delete;
    Meter& operator=(const Meter&) = delete;

    int64_t total() const { return total_; }

    // Calls body(from, to) for consecutive pieces of [0, total). When body returns bool,
    // false stops the loop at once (no update for that piece). The loop also ends, before
    // its next piece, once the work has been asked to stop (StoppableWork); it then does
    // not start at all for a later loop of the same work.
    template <class Body>
    void run(Body&& body)
    {
        constexpr int64_t kStep = 4096;
        if (total_ <= 0 || progressStopped()) return;
        int64_t boundary = direction_ == Count::Up ? kStep - 1 : (total_ - 1) % kStep;
        int64_t from = 0;
        while (from < total_) {
            const int64_t to = boundary < total_ ? boundary + 1 : total_;
            if constexpr (std::is_same_v<decltype(body(from, to)), bool>) {
                if (!body(from, to)) return;
            } else {
                body(from, to);
            }
            if (to == boundary + 1 && !update(boundary)) return;
            from = to;
            boundary += kStep;
        }
    }

private:
    // False when the work has been asked to stop.
    bool update(int64_t step);
    int64_t total_;
    Count direction_;
    int shift_ = 0;
    bool shown_ = false;
};

}  // namespace sonorell::effects
