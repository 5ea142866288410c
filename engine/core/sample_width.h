#pragma once
// The working widths as compile-time policies, so one template serves every sound with no
// per-sample branch on the width.
//
// Width8 and Width16 are the two classic widths: their arithmetic is integer and never
// changes. Width32 and WidthF hold what today's files carry at their own precision:
//   - Width32: signed 32-bit integers, full scale 2^31. PCM of 17 to 32 bits is held
//     left-justified (a 24-bit file's value v is held as v << 8). Clips at full scale.
//   - WidthF: 32-bit floats, full scale 1.0. Values of any size are kept (nothing clips);
//     NaN is stored as silence wherever a value is stored.
// Where the classic widths compute in integers, the new widths compute the same formula
// in double precision (`computesInDouble`) and store the result through `fromValue`.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <type_traits>

namespace sonorell {

enum class SampleWidth : uint8_t { Bits8, Bits16, Bits32, Float32 };

struct Width8 {
    using Sample = uint8_t;
    static constexpr SampleWidth width = SampleWidth::Bits8;
    static constexpr bool isFloat = false;
    static constexpr bool computesInDouble = false;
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
    static constexpr bool isFloat = false;
    static constexpr bool computesInDouble = false;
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

struct Width32 {
    using Sample = int32_t;
    static constexpr SampleWidth width = SampleWidth::Bits32;
    static constexpr bool isFloat = false;
    static constexpr bool computesInDouble = true;
    static constexpr int bits = 32;
    static constexpr int bytes = 4;
    static constexpr Sample silence = 0;
    static constexpr int64_t minValue = INT32_MIN;
    static constexpr int64_t maxValue = INT32_MAX;
    static constexpr double fullScale = 2147483648.0;
    // Rounded to the nearest 16-bit step (halves upward), clipped at 32767.
    static constexpr int32_t to16(Sample s)
    {
        const int64_t r = (int64_t{s} + 32768) >> 16;
        return static_cast<int32_t>(r > 32767 ? 32767 : r);
    }
    static constexpr Sample from16(int32_t v) { return static_cast<Sample>(static_cast<uint32_t>(v) << 16); }
    static constexpr double normalized(Sample s) { return s / fullScale; }
    static constexpr Sample saturate(int64_t v)
    {
        return static_cast<Sample>(std::clamp<int64_t>(v, minValue, maxValue));
    }
    // A value in this width's own units (full scale 2^31) as a sample: rounded to the
    // nearest integer, clipped at full scale; NaN is silence.
    static Sample fromValue(double v)
    {
        if (!(v == v)) return 0;
        if (v >= 2147483647.0) return INT32_MAX;
        if (v <= -2147483648.0) return INT32_MIN;
        return static_cast<Sample>(std::lrint(v));
    }
};

struct WidthF {
    using Sample = float;
    static constexpr SampleWidth width = SampleWidth::Float32;
    static constexpr bool isFloat = true;
    static constexpr bool computesInDouble = true;
    static constexpr int bits = 32;
    static constexpr int bytes = 4;
    static constexpr Sample silence = 0.0f;
    static constexpr double fullScale = 1.0;
    // Rounded to the nearest 16-bit step (ties to even) and clipped; NaN is silence.
    static int32_t to16(Sample s)
    {
        float y = s * 32768.0f;
        if (!(y == y)) return 0;
        y = std::clamp(y, -32768.0f, 32767.0f);
        return static_cast<int32_t>(std::nearbyint(y));
    }
    static constexpr Sample from16(int32_t v) { return static_cast<float>(v) / 32768.0f; }
    static constexpr double normalized(Sample s) { return s; }
    // A value in this width's units (full scale 1.0) as a sample, kept whatever its size;
    // NaN is silence.
    static Sample fromValue(double v) { return v == v ? static_cast<float>(v) : 0.0f; }
};

// A real value (1.0 is full scale) as a stored sample. The integer widths truncate toward
// zero and clip in floating point, so no conversion can go out of range; the float width
// keeps the value as it is. NaN is stored as silence.
template <class W>
inline typename W::Sample sampleFromReal(double x)
{
    if constexpr (W::isFloat) {
        return W::fromValue(x);
    } else {
        double t = std::trunc(x * W::fullScale);
        if (std::isnan(t)) t = 0.0;
        t = std::clamp(t, -W::fullScale, W::fullScale - 1.0);
        return W::saturate(static_cast<int64_t>(t) + (W::silence));
    }
}

// A sample of one width as a sample of another: exact where the target holds the value.
// Between the classic widths the classic rules (8 -> 16: (b - 128) × 256; 16 -> 8: floor
// of v / 256); to a narrower integer width through the 16-bit value (rounded); from an
// integer width to float as value ÷ full scale; from float to 32 bits rounded and clipped.
template <class From, class To>
inline typename To::Sample convertSample(typename From::Sample s)
{
    if constexpr (std::is_same_v<From, To>) {
        return s;
    } else if constexpr (To::isFloat) {
        return static_cast<float>(From::normalized(s));
    } else if constexpr (std::is_same_v<To, Width32>) {
        if constexpr (From::isFloat) return Width32::fromValue(double{s} * Width32::fullScale);
        else return Width32::from16(From::to16(s));
    } else {
        return To::from16(From::to16(s));
    }
}

}  // namespace sonorell
