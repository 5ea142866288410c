#pragma once
// Times as the user reads and types them: the "Time format" setting (seconds,
// h:mm:ss.mmm or frames) serves the status, the ruler and the Block dialog. Positions
// are frames; a time of a frame is the time its frame starts, cut to whole milliseconds,
// so that a time never reads later than the frame it names.
//
// Usage:
//   TimeFormat f = timeFormatOf(settings.readOptionInt("Settings", "Time Format", -1, 1));
//   std::string t = formatTime(sound.startMarker, sound.sampleRate, f);   // "0:01:02.250"
//   if (auto frame = parseTime(" 1:02.25 ", sound.sampleRate, f)) ...      // 2756250 at 44.1 kHz

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace sonorell::view {

enum class TimeFormat : int8_t {
    // No format chosen (a settings file of the first release): the status and the ruler
    // read as they always did, in seconds; the other texts take Seconds.
    Classic = -1,
    Seconds = 0,  // "62.250"
    Clock = 1,    // "0:01:02.250", h:mm:ss.mmm
    Frames = 2,   // "2745225"
};

// The setting's value as a format: 0 … 2, and Classic for anything else.
TimeFormat timeFormatOf(int32_t value);
inline constexpr std::string_view kTimeFormatSection = "Settings";
inline constexpr std::string_view kTimeFormatKey = "Time Format";
// The first release's files have no format; a file the program makes starts with Clock.
inline constexpr int32_t kClassicTimeFormat = static_cast<int32_t>(TimeFormat::Classic);
inline constexpr int32_t kModernTimeFormat = static_cast<int32_t>(TimeFormat::Clock);

// The time of `frame` at `rate` frames per second (a rate of 0 or less counts as 1).
// Seconds: whole milliseconds "12.345"; Clock: "h:mm:ss.mmm"; Frames: the frame number.
// A negative frame reads with a leading minus sign.
std::string formatTime(int64_t frame, int32_t rate, TimeFormat format);

// The frame a typed time names, the nearest one to the time (blanks around it are
// allowed). A text with a colon is a clock time in every format: [[h:]m:]s with decimals
// on the seconds ("1:02.25", "0:01:02.250"; minutes and seconds below 60 after a larger
// unit). Otherwise Seconds and Clock take seconds as a decimal number ("2", "2.5",
// ".25", at most nine decimals count) and Frames a whole number of frames. nullopt for
// anything else and for a time beyond 2^31 − 1 frames.
std::optional<int64_t> parseTime(std::string_view text, int32_t rate, TimeFormat format);

// How a format names its unit in the Block dialog's labels: "seconds", "h:mm:ss.mmm",
// "frames".
std::string_view timeFormatName(TimeFormat format);

}  // namespace sonorell::view
