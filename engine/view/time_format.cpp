/*
 * Converts between frame positions and the texts the time format setting allows. formatTime works
 * in whole milliseconds without forming frame × 1000. parseTime trims blanks, sends any text with
 * a colon to clockTime and otherwise reads a whole frame count or decimal seconds; every path that
 * yields seconds ends in framesOf, which rounds to the nearest frame and rejects anything past
 * 2^31 − 1 frames. The helpers share no state.
 */
#include "view/time_format.h"

#include <cinttypes>
#include <cstdio>
#include <limits>

namespace sonorell::view {

namespace {

// The largest frame a parsed time may name, held in 64 bits to be compared with 64-bit sums.
constexpr int64_t kLastFrame = std::numeric_limits<int32_t>::max();

bool isDigit(char c) { return c >= '0' && c <= '9'; }

std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

// A run of digits as a number, nullopt when empty, not all digits or too large to matter
// (more than a day's worth of hours at any rate would already be beyond the last frame).
std::optional<int64_t> wholeNumber(std::string_view digits)
{
    // Twelve digits at most keep v below 10^12, so the loop cannot overflow; signs, blanks or any
    // other character make the run invalid.
    if (digits.empty() || digits.size() > 12) return std::nullopt;
    int64_t v = 0;
    for (char c : digits) {
        if (!isDigit(c)) return std::nullopt;
        v = v * 10 + (c - '0');
    }
    return v;
}

// A time as whole seconds plus a fraction num ÷ 10^k (k ≤ 9).
struct Seconds {
    int64_t whole = 0;
    int64_t num = 0;
    int64_t den = 1;
};

std::optional<Seconds> decimalSeconds(std::string_view text)
{
    const std::size_t dot = text.find('.');
    const std::string_view wholePart = text.substr(0, dot);
    std::string_view fraction = dot == std::string_view::npos ? std::string_view{} : text.substr(dot + 1);
    // A lone "." is rejected, while "2." (whole 2) and ".25" (25 ÷ 100) are both accepted.
    if (wholePart.empty() && fraction.empty()) return std::nullopt;
    Seconds s;
    if (!wholePart.empty()) {
        const auto w = wholeNumber(wholePart);
        if (!w) return std::nullopt;
        s.whole = *w;
    }
    // Every fraction digit is checked before the cut to nine, so a second dot, as in "1.2.3",
    // makes the text invalid.
    for (char c : fraction)
        if (!isDigit(c)) return std::nullopt;
    // Digits past the ninth are dropped, not rounded, which keeps den ≤ 10^9 so num × rate stays
    // within 64 bits.
    if (fraction.size() > 9) fraction = fraction.substr(0, 9);
    for (char c : fraction) {
        s.num = s.num * 10 + (c - '0');
        s.den *= 10;
    }
    return s;
}

// The nearest frame to whole + num ÷ den seconds, or nullopt beyond the last frame.
std::optional<int64_t> framesOf(const Seconds& s, int64_t rate)
{
    // Checked first so that whole × rate stays near 2^31 and cannot overflow; the exact limit is
    // tested after the fraction is rounded in.
    if (s.whole > kLastFrame / rate + 1) return std::nullopt;
    // Rounds the fraction to the nearest frame: "2.25" at 44100 Hz gives 88200 + (25 × 44100 + 50)
    // ÷ 100 = 99225.
    const int64_t frames = s.whole * rate + (s.num * rate + s.den / 2) / s.den;
    if (frames > kLastFrame) return std::nullopt;
    return frames;
}

std::optional<int64_t> clockTime(std::string_view text, int64_t rate)
{
    // Up to three parts: [[h:]m:]s.
    std::string_view parts[3];
    int count = 0;
    while (true) {
        const std::size_t colon = text.find(':');
        // A fourth part is refused here, before parts[3] would be written.
        if (count == 3) return std::nullopt;
        parts[count++] = text.substr(0, colon);
        if (colon == std::string_view::npos) break;
        text.remove_prefix(colon + 1);
    }
    if (count < 2) return std::nullopt;
    auto seconds = decimalSeconds(parts[count - 1]);
    // Seconds must be below 60 even in a two-part m:s time.
    if (!seconds || seconds->whole >= 60) return std::nullopt;
    const auto minutes = wholeNumber(parts[count - 2]);
    if (!minutes) return std::nullopt;
    int64_t hours = 0;
    if (count == 3) {
        const auto h = wholeNumber(parts[0]);
        // Minutes are bounded only when hours precede them, so "90:00" reads as 5400 seconds.
        if (!h || *minutes >= 60) return std::nullopt;
        hours = *h;
    }
    // These bounds keep hours × 3600 + minutes × 60 inside 64 bits; framesOf applies the real
    // frame limit.
    if (hours > kLastFrame || *minutes > kLastFrame) return std::nullopt;
    // For "1:02.25": whole becomes 2 + 60 = 62 with the fraction 25 ÷ 100, which framesOf turns
    // into 2745225 frames at 44100 Hz.
    seconds->whole += hours * 3600 + *minutes * 60;
    return framesOf(*seconds, rate);
}

}  // namespace

TimeFormat timeFormatOf(int32_t value)
{
    switch (value) {
    // Only 0, 1 and 2 name a format; −1 and any other stored value give Classic.
    case 0: return TimeFormat::Seconds;
    case 1: return TimeFormat::Clock;
    case 2: return TimeFormat::Frames;
    default: return TimeFormat::Classic;
    }
}

std::string formatTime(int64_t frame, int32_t rate, TimeFormat format)
{
    char text[48];
    if (format == TimeFormat::Frames) {
        std::snprintf(text, sizeof text, "%" PRId64, frame);
        return text;
    }
    const int64_t perSecond = rate > 0 ? rate : 1;
    const bool negative = frame < 0;
    const int64_t magnitude = negative ? -frame : frame;
    // Whole seconds and the remainder are scaled apart so frame × 1000 is never formed, and the
    // remainder's milliseconds are truncated: frame 2745225 at 44100 Hz gives 62 × 1000 + 11025 ×
    // 1000 ÷ 44100 = 62250.
    const int64_t ms = magnitude / perSecond * 1000 + magnitude % perSecond * 1000 / perSecond;
    const char* sign = negative ? "-" : "";
    if (format == TimeFormat::Clock) {
        // Hours are not wrapped at 24, so a long time reads "27:00:00.000".
        std::snprintf(text, sizeof text, "%s%" PRId64 ":%02" PRId64 ":%02" PRId64 ".%03" PRId64, sign, ms / 3600000,
                      ms / 60000 % 60, ms / 1000 % 60, ms % 1000);
    } else {
        std::snprintf(text, sizeof text, "%s%" PRId64 ".%03" PRId64, sign, ms / 1000, ms % 1000);
    }
    return text;
}

std::optional<int64_t> parseTime(std::string_view text, int32_t rate, TimeFormat format)
{
    text = trimmed(text);
    const int64_t perSecond = rate > 0 ? rate : 1;
    if (text.empty()) return std::nullopt;
    // A colon takes precedence over the format, so Frames also accepts "0:01.5".
    if (text.find(':') != std::string_view::npos) return clockTime(text, perSecond);
    if (format == TimeFormat::Frames) {
        const auto frames = wholeNumber(text);
        // Frames are taken as typed, without rounding, and refused beyond 2^31 − 1.
        if (!frames || *frames > kLastFrame) return std::nullopt;
        return frames;
    }
    const auto seconds = decimalSeconds(text);
    if (!seconds) return std::nullopt;
    return framesOf(*seconds, perSecond);
}

std::string_view timeFormatName(TimeFormat format)
{
    switch (format) {
    case TimeFormat::Clock: return "h:mm:ss.mmm";
    case TimeFormat::Frames: return "frames";
    // Classic shares the Seconds name.
    default: return "seconds";
    }
}

}  // namespace sonorell::view
