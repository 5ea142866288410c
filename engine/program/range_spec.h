#pragma once
// The range records of the numeric prompts and combo boxes: the accepted range, the
// suggested values offered in the list and the entry chosen by default. The records are
// static data; the suggested values live in arrays of their own.

#include <cstdint>
#include <span>
#include <string_view>

namespace sonorell {

struct IntRangeSpec {
    int32_t minimum;
    int32_t maximum;
    uint16_t defaultIndex;  // suggestion selected when the starting value is out of range
    std::span<const int32_t> values;

    constexpr bool accepts(int64_t value) const { return value >= minimum && value <= maximum; }
    // The value a prompt starts with: the given one when it is in range, else the default
    // suggestion.
    constexpr int32_t startingValue(int64_t value) const
    {
        return accepts(value) ? static_cast<int32_t>(value) : values[defaultIndex];
    }
};

struct RealRangeSpec {
    double minimum;
    double maximum;
    uint16_t defaultIndex;
    std::string_view format;  // how the range ends and the suggestions are printed
    std::span<const double> values;

    constexpr bool accepts(double value) const { return value >= minimum && value <= maximum; }
    constexpr double startingValue(double value) const
    {
        return accepts(value) ? value : values[defaultIndex];
    }
};

}  // namespace sonorell
