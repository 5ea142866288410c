/*
 * Builds the effect prompts' range labels, keeps the single program-wide set of remembered values,
 * returns a filter's coefficient table by kind and computes the rate that moves a sound between
 * two note indices.
 */
#include "effects/effect_commands.h"

#include <cmath>

#include "program/field_checks.h"

namespace sonorell {

namespace {

// The rows follow the order of FilterKind, because filterTable indexes this array by the enum's
// value.
constexpr FilterTable kFilterTables[] = {
    {7, 14, {362, 2173, 5433, 7243, 5433, 2173, 362}, {16384, -5834, 13517, -2804, 2073, -190, 33}},
    {5, 13, {84, 335, 502, 335, 84, 0, 0}, {8192, -16125, 14220, -5935, 986, 0, 0}},
    {4, 14, {12389, -36250, 36250, -12389, 0, 0, 0}, {16384, -39004, 32522, -9367, 0, 0, 0}},
    {4, 14, {8251, -20991, 20991, -8251, 0, 0, 0}, {16384, -22243, 15733, -4124, 0, 0, 0}},
};

}  // namespace

// ---------------------------------------------------------------- labels

// In the C form (a decimal point) whatever the user's locale, as the field checks read it.
std::string formatRealValue(double value) { return formatRealForDisplay(kRealPromptFormat, value); }

std::string integerPromptLabel(std::string_view fieldName, std::string_view unit, const IntRangeSpec& spec)
{
    // For example, field "Rate" with rateRange and an empty unit gives "Rate (4000 - 48000):".
    return std::string(fieldName) + " (" + std::to_string(spec.minimum) + " - " +
           std::to_string(spec.maximum) + std::string(unit) + "):";
}

std::string realPromptLabel(std::string_view fieldName, std::string_view unit, const RealRangeSpec& spec)
{
    return std::string(fieldName) + " (" + formatRealForDisplay(spec.format, spec.minimum) + " - " +
           formatRealForDisplay(spec.format, spec.maximum) + std::string(unit) + "):";
}

RememberedValues& rememberedValues()
{
    // Built on the first call, and every caller gets the same object, so a value stored by one
    // command is seen by the next.
    static RememberedValues values;
    return values;
}

const FilterTable& filterTable(FilterKind kind)
{
    return kFilterTables[static_cast<int>(kind)];
}

int32_t transposedRate(int32_t rate, int originalIndex, int newIndex)
{
    // A positive difference multiplies the rate by more than one. For example, 22050 from index 0
    // to index 12 gives 22050 × 2^−1 + 0.5, which truncates to 11025.
    const double semitones = originalIndex - newIndex;
    const double value = std::trunc(static_cast<double>(rate) * std::pow(2.0, semitones / 12.0) + 0.5);
    // The test is negated so that a NaN result, like a negative one from a negative rate, returns
    // 0.
    if (!(value >= 0.0)) return 0;
    if (value > INT32_MAX) return INT32_MAX;
    return static_cast<int32_t>(value);
}

}  // namespace sonorell
