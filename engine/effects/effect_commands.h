#pragma once
// What the effect commands ask and say: the ranges and presets of each prompt, the values
// remembered between commands, the filter tables, the Transpose note list and rate, and
// the commands' messages. The commands themselves are entries of the command table
// (commands/command_table.h), whose run functions call the effects.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "program/range_spec.h"
#include "effects/effects.h"

namespace sonorell {

// ---------------------------------------------------------------- prompt ranges
namespace presets {
inline constexpr int32_t percentVolume[] = {10, 20, 30, 40, 50, 75, 85, 100, 125, 150, 200, 300};
inline constexpr int32_t fade[] = {5, 10, 25, 50, 75, 90, 100};
inline constexpr int32_t initialVolume[] = {0, 10, 25, 50, 75};
inline constexpr int32_t quality[] = {1, 2, 4, 8, 12, 20, 30, 50, 75, 100};
inline constexpr int32_t rate[] = {5500, 7333, 8000, 11025, 16000, 22050, 32000, 44100, 48000};
inline constexpr double insertTime[] = {0.1, 0.5, 1.0, 5.0, 10.0, 30.0, 60.0};
inline constexpr double offset[] = {-1.0, -0.75, -0.5, -0.25, -0.1, 0.0, 0.1, 0.25, 0.5, 0.75, 1.0};
inline constexpr double echoDelay[] = {0.005, 0.01, 0.05, 0.075, 0.1, 0.2, 0.3, 0.4, 0.5, 0.75, 1.0};
inline constexpr double zoom[] = {0.01, 0.02, 0.07, 0.3, 0.5, 1.0, 2.0, 7.0, 20.0};
}  // namespace presets

inline constexpr std::string_view kRealPromptFormat = "%3.3lf";

inline constexpr IntRangeSpec percentVolumeRange{0, 999, 0, presets::percentVolume};
inline constexpr IntRangeSpec fadeRange{1, 100, 0, presets::fade};
inline constexpr IntRangeSpec initialVolumeRange{0, 99, 0, presets::initialVolume};
inline constexpr IntRangeSpec qualityRange{1, 100, 0, presets::quality};
inline constexpr IntRangeSpec rateRange{4000, 48000, 5, presets::rate};
inline constexpr RealRangeSpec insertTimeRange{0.001, 240.0, 0, kRealPromptFormat, presets::insertTime};
inline constexpr RealRangeSpec offsetRange{-2.0, 2.0, 0, kRealPromptFormat, presets::offset};
inline constexpr RealRangeSpec echoDelayRange{0.001, 2.0, 0, kRealPromptFormat, presets::echoDelay};
inline constexpr RealRangeSpec zoomRange{0.01, 100.0, 0, kRealPromptFormat, presets::zoom};

// The prompt labels: "%s (%ld - %ld%s):" and "%s (%s - %s%s):" with the range ends
// printed with the record's format.
std::string integerPromptLabel(std::string_view fieldName, std::string_view unit, const IntRangeSpec& spec);
std::string realPromptLabel(std::string_view fieldName, std::string_view unit, const RealRangeSpec& spec);
// A real value printed as the prompts print it ("%3.3lf").
std::string formatRealValue(double value);

// ---------------------------------------------------------------- remembered values
// One value per prompt, kept for the run (never saved); replaced only when a prompt ends
// with OK.
struct RememberedValues {
    int32_t mixVolume = 100;
    double insertTime = 5.0;
    int32_t changeVolume = 150;
    int32_t fadeOut = 100;
    int32_t fadeIn = 0;
    int32_t mechanizeQuality = 30;
    double echoDelay = 0.1;
    int32_t echoVolume = 40;
    bool echoReverb = false;
    double zoomAny = 5.0;
    int32_t transposeOriginal = 0;
    int32_t transposeNew = 0;
};

// The program-wide remembered values.
RememberedValues& rememberedValues();

// ---------------------------------------------------------------- filters
enum class FilterKind { Lowpass50, Lowpass25, Highpass10, Highpass25 };

struct FilterTable {
    int taps;
    int shift;
    std::array<int32_t, 7> feedForward;  // b
    std::array<int32_t, 7> feedback;     // a; a[0] = 2^shift is not used by the arithmetic
};

const FilterTable& filterTable(FilterKind kind);

// ---------------------------------------------------------------- transpose
inline constexpr std::array<std::string_view, 13> kNoteNames = {
    "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B", "C2"};

// trunc(rate × 2^((original − new) ÷ 12) + 0.5); both indices 0 .. 12.
int32_t transposedRate(int32_t rate, int originalIndex, int newIndex);

// ---------------------------------------------------------------- messages
namespace effect_messages {
inline constexpr std::string_view echoCaption = "Echo";
inline constexpr std::string_view echoText = "Insufficient memory for echo.";
inline constexpr std::string_view filtersCaption = "Filters";
inline constexpr std::string_view filtersText = "Insufficient memory for filters.";
inline constexpr std::string_view resampleCaption = "Resampling";
inline constexpr std::string_view resampleText = "Insufficient memory for resampling.";
inline constexpr std::string_view transposeCaption = "Transpose";
inline constexpr std::string_view transposeText = "Insufficient memory for transpose.";
inline constexpr std::string_view reverbCaption = "Echo Reverb";
inline constexpr std::string_view reverbQuestion =
    "Using reverb with a volume greater than 100% may cause feedback overflow.";
}  // namespace effect_messages

}  // namespace sonorell
