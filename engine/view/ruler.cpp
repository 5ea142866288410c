/*
 * Turns a view's frame range into ruler data: tick positions, label texts and, for the readable
 * ruler, cue flags. Each public builder runs a worker inside a try that catches std::bad_alloc and
 * returns an emptied ruler. Each worker first calls startRuler, which clears the output and clamps
 * the band. It then picks a label spacing from the pixels available and walks the visible times
 * one minor step at a time, putting a grey tick at x and a white one at x + 1. The readable ruler
 * places its cue flags first, so that it can leave out any label that would overlap one.
 */
#include "view/ruler.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <new>

#include "core/cue_list.h"
#include "core/text_encoding.h"
#include "program/field_checks.h"

namespace sonorell::view {

namespace {

// The band within the pixel range, and the ruler emptied for it.
Rect startRuler(const Rect& area, Ruler& out)
{
    // Each edge is held within ±kPixelLimit, so a rectangle scrolled far off screen still gives
    // bounded widths and positions.
    auto pixel = [](int v) { return std::clamp(v, -kPixelLimit, kPixelLimit); };
    out.ticks.clear();
    out.labels.clear();
    out.flags.clear();
    // Zeroed here so that an early return, such as an empty span, leaves no spacing from the
    // previous build.
    out.major = out.minor = 0;
    out.decimals = 0;
    return {pixel(area.left), pixel(area.top), pixel(area.right), pixel(area.bottom)};
}

void fillRuler(const ViewState& view, int32_t rate, const Rect& area, Ruler& out)
{
    const Rect band = startRuler(area, out);

    // A rate of 0 or less counts as 1, so times are then in frames and nothing is divided by zero.
    const double perSecond = rate > 0 ? rate : 1;
    const double t0 = view.viewStart / perSecond;
    const double t1 = view.viewEnd / perSecond;
    const double span = t1 - t0;
    // Written as !(span > 0) so that NaN also returns here.
    if (!(span > 0)) return;  // one frame (or none): nothing to measure

    const int w = band.width();
    char number[16];
    // The digit count of the whole seconds of the last visible time sets the label width; for
    // example, t1 = 125.3 gives "125", so digits is 3.
    const int digits = std::snprintf(number, sizeof number, "%d", static_cast<int>(t1));

    // Label spacing: steps 100000, 50000, 10000, ... 1, 0.5, 0.1, 0.05 ... until more
    // labels would be needed than fit; i counts the decimals needed plus one.
    int i = 1;
    // Trace with w = 600, digits 1 and a 10 s span: fit is 600 / 19 = 31, and 1 and 0.5 still fit
    // (10 and 20 labels). At 0.5, i becomes 2 and fit becomes 600 / 25 = 24. The next step, 0.1,
    // needs 100 labels, so the loop stops with divisor 5. That gives major 0.5, five minors of 0.1
    // and one decimal.
    double step = 500000;
    int divisor = 5;
    for (;;) {
        int fit = w / ((digits + i) * 6 + 7);
        if (fit < 1) fit = 1;
        step /= divisor;
        if (span / step > fit) break;
        if (divisor == 2) {
            // Each halving that reaches a step below 1 (0.5, 0.05 …) allows one more decimal; past
            // six decimals the loop gives up at the current step.
            if (step < 1 && ++i > 6) break;
            divisor = 5;
        } else {
            divisor = 2;
        }
    }
    // The loop stops one step too fine, so the spacing is the step before it. A spacing reached by
    // dividing by 5 is 5 × 10^k and gets 5 minors; one reached by dividing by 2 is 10^k and gets
    // 10 minors.
    const double major = divisor * step;
    const int minorCount = divisor == 5 ? 5 : 10;
    const double minor = major / minorCount;
    out.major = major;
    out.minor = minor;
    out.decimals = i - 1;

    char format[32];
    // This builds a format such as "%-3.1f" for digits 1 and i 2, giving left-aligned numbers
    // padded with blanks to digits + i characters.
    std::snprintf(format, sizeof format, "%%-%d.%df", digits + i, i - 1);

    int counter = minorCount;
    // For t0 ≥ 0 the walk starts at the last multiple of major at or before t0. The counter runs
    // down from minorCount and wraps, so every minorCount-th tick, starting with the first, is a
    // labelled one.
    for (double time = t0 - std::fmod(t0, major); time <= t1; time += minor, --counter) {
        if (time + minor == time) break;  // a step too small to move on (absurd rates only)
        if (counter < 1) counter = minorCount;
        const int x = static_cast<int>(std::trunc(w * (time - t0) / span + band.left));
        const bool label = counter == minorCount;
        // A tick is 10 pixels long at a label, 3 at the half-way tick when there are 10 minors
        // (counter 5), and 1 otherwise.
        const int length = label ? 10 : (minorCount == 10 && counter == 5 ? 3 : 1);
        if (x >= band.left && x <= band.right) out.ticks.push_back({x, length, false});
        if (x + 1 >= band.left && x + 1 <= band.right) out.ticks.push_back({x + 1, length, true});
        if (label) out.labels.push_back({x + 3, band.top + 3, formatRealForDisplay(format, time)});
    }
}

// ---------------------------------------------------------------- the readable ruler

// A label spacing in the ruler's unit (seconds, or frames) and how many minor steps it
// holds at most.
struct Step {
    double value;
    int minors;
};

// Lists the candidate spacings from finest to coarsest, which matters because the caller takes the
// first one that fits. The decimal spacings are 1, 2 and 5 × 10^e with 10, 4 and 5 minors,
// starting at 10^0 frames or 10^-6 s. Clock formats stop the decimal run at 5 s and continue with
// clock-round spacings, whose minor counts keep each minor round (15 s / 3 = 5 s, 120 s / 4 = 30
// s).
std::vector<Step> stepsFor(TimeFormat format)
{
    std::vector<Step> steps;
    const int firstPower = format == TimeFormat::Frames ? 0 : -6;
    auto decimal = [&](int lastPower) {
        for (int e = firstPower; e <= lastPower; ++e) {
            const double p = std::pow(10.0, e);
            steps.push_back({p, 10});
            steps.push_back({2 * p, 4});
            steps.push_back({5 * p, 5});
        }
    };
    if (format != TimeFormat::Clock) {
        decimal(10);
        return steps;
    }
    decimal(0);  // up to 5 s
    for (const Step s : {Step{10, 10}, Step{15, 3}, Step{30, 6}, Step{60, 6}, Step{120, 4}, Step{300, 5},
                         Step{600, 10}, Step{900, 3}, Step{1800, 6}, Step{3600, 6}, Step{7200, 4}, Step{18000, 5},
                         Step{36000, 10}})
        steps.push_back(s);
    // Beyond the hour spacings come 86400 × 10^k, while below 1e10.
    for (double d = 86400; d < 1e10; d *= 10) steps.push_back({d, 10});
    return steps;
}

// The digits after the point that times on a spacing need.
int decimalsFor(double step)
{
    // For example, 0.25 gives 0 (0.25 off), then 1 (2.5 against 3), then 2 (25 exactly). The 1e-6
    // tolerance absorbs binary error in steps such as 0.1 built from pow. The search stops at six
    // digits.
    int d = 0;
    while (d < 6 && std::fabs(step * std::pow(10.0, d) - std::round(step * std::pow(10.0, d))) > 1e-6) ++d;
    return d;
}

std::string labelText(double t, TimeFormat format, int decimals)
{
    char text[64];
    if (format == TimeFormat::Frames) {
        std::snprintf(text, sizeof text, "%lld", static_cast<long long>(std::llround(t)));
        return text;
    }
    if (format != TimeFormat::Clock) return formatRealForDisplay("%." + std::to_string(decimals) + "f", t);
    // Clock labels are rounded to microseconds, and the hours are not wrapped. For t = 62.5 with 1
    // decimal this gives "0:01:02" plus ".500000" cut to ".5".
    const long long us = std::llround(std::fabs(t) * 1e6);
    const long long seconds = us / 1000000;
    std::snprintf(text, sizeof text, "%s%lld:%02lld:%02lld", t < 0 ? "-" : "", seconds / 3600, seconds / 60 % 60,
                  seconds % 60);
    std::string out = text;
    if (decimals > 0) {
        std::snprintf(text, sizeof text, ".%06lld", us % 1000000);
        // Keeps the point and `decimals` digits, cutting the remaining microseconds rather than
        // rounding them.
        out += std::string_view(text, static_cast<std::size_t>(decimals + 1));
    }
    return out;
}

std::string flagName(const CuePoint& cue)
{
    const std::string name = bytesToUtf8(cue.name);
    if (name.empty()) return "Cue " + std::to_string(cue.id);
    return std::string(utf8Prefix(name, 20));
}

// The longest start of `text` (whole characters) no wider than `room`.
std::string fitted(const std::string& text, int room, const TextWidth& width)
{
    // Tries shorter and shorter prefixes, measuring each one, and gives an empty text when not
    // even one character fits.
    for (std::size_t count = utf8Length(text); count > 0; --count) {
        std::string part(utf8Prefix(text, count));
        if (width(part) <= room) return part;
    }
    return {};
}

// Gathers the cues that lie in the view and inside the band, sorted by x (cues at the same x keep
// list order). Each flag goes right of its pole when its full box fits there or when there is at
// least as much room right as left. The right room stops 2 pixels before the next pole, and the
// left room starts 2 pixels past the previous flag's extent.
void fillFlags(const ViewState& view, const Rect& band, const CueList& cues, const TextWidth& width, Ruler& out)
{
    struct Cue {
        int x;
        std::string text;
    };
    std::vector<Cue> shown;
    for (const CuePoint& cue : cues) {
        if (cue.position < view.viewStart || cue.position > view.viewEnd) continue;
        const int x = positionToX(view, band, cue.position);
        if (x < band.left || x > band.right) continue;
        shown.push_back({x, flagName(cue)});
    }
    std::stable_sort(shown.begin(), shown.end(), [](const Cue& a, const Cue& b) { return a.x < b.x; });
    // Starting at band.left − 2 makes the first flag's left room simply x − band.left.
    int usedTo = band.left - 2;  // the right edge of the last box or pole
    for (std::size_t i = 0; i < shown.size(); ++i) {
        const int x = shown[i].x;
        const int nextX = i + 1 < shown.size() ? shown[i + 1].x : band.right + 2;
        const int full = width(shown[i].text) + 4;
        const int rightRoom = std::min(nextX - 2, band.right) - x;      // from x + 1
        const int leftRoom = x - std::max(usedTo + 2, band.left);        // up to x − 1
        CueFlag flag;
        flag.x = x;
        // right < left marks "no box", which is what a cue with fewer than 5 pixels of room keeps.
        flag.box = {x + 1, band.top + 2, x, band.bottom - 1};  // none yet
        const bool right = rightRoom >= full || rightRoom >= leftRoom;
        const int room = right ? rightRoom : leftRoom;
        if (room >= 5) {
            const int boxWidth = std::min(full, room);
            flag.text = fitted(shown[i].text, boxWidth - 4, width);
            // When no character fits, the box is still drawn, empty and at most 5 pixels wide.
            const int w = flag.text.empty() ? std::min(boxWidth, 5) : width(flag.text) + 4;
            if (right) flag.box.left = x + 1, flag.box.right = x + w;
            else flag.box.right = x - 1, flag.box.left = x - w;
        }
        // The next flag's left room is measured from the rightmost pixel this pole or box uses.
        usedTo = std::max(x, flag.box.right);
        out.flags.push_back(std::move(flag));
    }
}

void fillReadableRuler(const ViewState& view, int32_t rate, const Rect& area, TimeFormat format, const CueList* cues,
                       const TextWidth& width, Ruler& out)
{
    const Rect band = startRuler(area, out);
    // Flags are placed before the ticks so the label loop can test labels against them.
    if (cues != nullptr && view.frames > 0) fillFlags(view, band, *cues, width, out);

    // The span is taken in 64 bits before it becomes a double.
    const double n = static_cast<double>(int64_t{view.viewEnd} - view.viewStart);
    const int w = band.width();
    if (!(n > 0) || w <= 0) return;
    const double unitFrames = format == TimeFormat::Frames ? 1.0 : (rate > 0 ? rate : 1);
    const double pixelsPerUnit = w * unitFrames / n;
    const double first = view.viewStart / unitFrames;
    const double last = view.viewEnd / unitFrames;

    // The finest spacing at which the widest label and a gap fit.
    const std::vector<Step> steps = stepsFor(format);
    Step step = steps.back();
    int decimals = 0;
    // Takes the first spacing whose pixel length holds the wider of its first and last labels plus
    // the gap and the 3-pixel label offset. For example, with 40-pixel labels at 20 pixels a
    // second, 1 s and 2 s fail and 5 s (100 pixels) fits.
    for (const Step& s : steps) {
        const int d = format == TimeFormat::Frames ? 0 : decimalsFor(s.value);
        const double firstLabel = std::ceil(first / s.value) * s.value;
        const int widest = std::max(width(labelText(firstLabel, format, d)),
                                    width(labelText(std::floor(last / s.value) * s.value, format, d)));
        if (s.value * pixelsPerUnit >= widest + kLabelGap + 3) {
            step = s;
            decimals = d;
            break;
        }
    }
    // When nothing fitted, the coarsest spacing stays, and its decimals are worked out here.
    if (step.value == steps.back().value) decimals = format == TimeFormat::Frames ? 0 : decimalsFor(step.value);
    int minors = step.minors;
    auto divisor = [](int m) { return m == 10 ? 5 : m == 6 ? 3 : m == 4 ? 2 : 1; };
    while (minors > 1 && step.value / minors * pixelsPerUnit < 4) minors = divisor(minors);
    const double minor = step.value / minors;
    out.major = step.value;
    out.minor = minor;
    out.decimals = decimals;

    // Ticks are counted by an integer j at time j × minor, so labelled ticks fall exactly on
    // multiples of the spacing. The 1e-9 allowance keeps ticks that land on the view's edges.
    const auto x0 = static_cast<int64_t>(std::ceil(first / minor - 1e-9));
    const auto x1 = static_cast<int64_t>(std::floor(last / minor + 1e-9));
    if (x1 - x0 > 4 * int64_t{w} + 8) return;  // cannot happen at 4 pixels a tick; a guard all the same
    int labelEnd = band.left - kLabelGap - 1;  // the last label's right edge
    for (int64_t j = x0; j <= x1; ++j) {
        const double t = static_cast<double>(j) * minor;
        const int x = static_cast<int>(std::llround(band.left + (t * unitFrames - view.viewStart) * w / n));
        // A positive remainder, so that ticks before time 0 are still labelled at multiples of the
        // spacing.
        const int64_t within = ((j % minors) + minors) % minors;
        const bool label = within == 0;
        const int length = label ? 10 : (minors % 2 == 0 && within == minors / 2 ? 3 : 1);
        if (x >= band.left && x <= band.right) out.ticks.push_back({x, length, false});
        if (x + 1 >= band.left && x + 1 <= band.right) out.ticks.push_back({x + 1, length, true});
        if (!label || x < band.left || x > band.right) continue;
        // j / minors × step gives an exact multiple for the text instead of the accumulated t.
        std::string text = labelText(static_cast<double>(j / minors) * step.value, format, decimals);
        const int tw = width(text);
        // A label that would run past the band's right edge is moved left to end at it.
        int lx = std::min(x + 3, band.right - tw + 1);
        if (lx < band.left || lx <= labelEnd + kLabelGap) continue;
        bool meetsFlag = false;
        for (const CueFlag& f : out.flags) {
            // A flag's extent, pole and box together, is widened by half a gap on each side.
            const int fl = std::min(f.x, f.box.left) - kLabelGap / 2;
            const int fr = std::max(f.x, f.box.right) + kLabelGap / 2;
            if (lx <= fr && lx + tw - 1 >= fl) meetsFlag = true;
        }
        if (meetsFlag) continue;
        out.labels.push_back({lx, band.top + 3, std::move(text)});
        labelEnd = lx + tw - 1;
    }
}

}  // namespace

bool buildReadableRuler(const ViewState& view, int32_t rate, const Rect& band, TimeFormat format, const CueList* cues,
                        const TextWidth& width, Ruler& out)
{
    // Any std::bad_alloc from the lists, the strings or the width callback ends in an empty ruler
    // and false.
    try {
        fillReadableRuler(view, rate, band, format, cues, width, out);
        return true;
    } catch (const std::bad_alloc&) {
        out.ticks.clear();
        out.labels.clear();
        out.flags.clear();
        return false;
    }
}

bool buildRuler(const ViewState& view, int32_t rate, const Rect& band, Ruler& out)
{
    try {
        fillRuler(view, rate, band, out);
        return true;
    } catch (const std::bad_alloc&) {
        // The flags need no clearing here: startRuler emptied them before anything that can throw.
        out.ticks.clear();
        out.labels.clear();
        return false;
    }
}

}  // namespace sonorell::view
