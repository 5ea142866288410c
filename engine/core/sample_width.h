#pragma once
// The two working widths as compile-time policies, so one template serves both sounds
// with no per-sample branch on the width.

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace sonorell {

enum class SampleWidth : uint8_t { Bits8, Bits16 };

struct Width8 {
    using Sample = uint8_t;
    static constexpr SampleWidth width = SampleWidth::Bits8;
    static constexpr int bits = 8;
    static constexpr int bytes = 1;
    static constexpr Sample silence = 128;
    static constexpr int32_t minValue = 0;
    static constexpr int32_t maxValue = 255;
    static constexpr double fullScale = 128.0;
    // Working byte to a 16-bit working value and back.
    static constexpr int32_t to16(Sample b) { return (int32_t{b} - 128) * 256; }
    static constexpr Sample from16(int32_t v) { return static_cast<Sample>((v >> 8) + 128); }
    static constexpr double normalized(Sample s) { return (int32_t{s} - 128) / 128.0; }
    static constexpr Sample saturate(int64_t v)
    {
        return static_cast<Sample>(std::clamp<int64_t>(v, minValue, maxValue));
    }
};

struct Width16 {
    using Sample = int16_t;
    static constexpr SampleWidth width = SampleWidth::Bits16;
    static constexpr int bits = 16;
    static constexpr int bytes = 2;
    static constexpr Sample silence = 0;
    static constexpr int32_t minValue = -32768;
    static constexpr int32_t maxValue = 32767;
    static constexpr double fullScale = 32768.0;
    static constexpr int32_t to16(Sample s) { return s; }
    static constexpr Sample from16(int32_t v) { return static_cast<Sample>(v); }
    static constexpr double normalized(Sample s) { return s / 32768.0; }
    static constexpr Sample saturate(int64_t v)
    {
        return static_cast<Sample>(std::clamp<int64_t>(v, minValue, maxValue));
    }
};

// A real value (1.0 is full scale) as a stored sample: truncated toward zero and clipped in
// floating point, so no conversion can go out of range; NaN is stored as silence.
template <class W>
inline typename W::Sample sampleFromReal(double x)
{
    double t = std::trunc(x * W::fullScale);
    if (std::isnan(t)) t = 0.0;
    t = std::clamp(t, -W::fullScale, W::fullScale - 1.0);
    return W::saturate(static_cast<int64_t>(t) + (W::silence));
}

}  // namespace sonorell
