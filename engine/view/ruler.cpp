#include "view/ruler.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <new>

#include "program/field_checks.h"

namespace sonorell::view {

namespace {

void fillRuler(const ViewState& view, int32_t rate, const Rect& area, Ruler& out)
{
    auto pixel = [](int v) { return std::clamp(v, -kPixelLimit, kPixelLimit); };
    const Rect band{pixel(area.left), pixel(area.top), pixel(area.right), pixel(area.bottom)};
    out.ticks.clear();
    out.labels.clear();
    out.major = out.minor = 0;
    out.decimals = 0;

    const double perSecond = rate > 0 ? rate : 1;
    const double t0 = view.viewStart / perSecond;
    const double t1 = view.viewEnd / perSecond;
    const double span = t1 - t0;
    if (!(span > 0)) return;  // one frame (or none): nothing to measure

    const int w = band.width();
    char number[16];
    const int digits = std::snprintf(number, sizeof number, "%d", static_cast<int>(t1));

    // Label spacing: steps 100000, 50000, 10000, ... 1, 0.5, 0.1, 0.05 ... until more
    // labels would be needed than fit; i counts the decimals needed plus one.
    int i = 1;
    double step = 500000;
    int divisor = 5;
    for (;;) {
        int fit = w / ((digits + i) * 6 + 7);
        if (fit < 1) fit = 1;
        step /= divisor;
        if (span / step > fit) break;
        if (divisor == 2) {
            if (step < 1 && ++i > 6) break;
            divisor = 5;
        } else {
            divisor = 2;
        }
    }
    const double major = divisor * step;
    const int minorCount = divisor == 5 ? 5 : 10;
    const double minor = major / minorCount;
    out.major = major;
    out.minor = minor;
    out.decimals = i - 1;

    char format[32];
    std::snprintf(format, sizeof format, "%%-%d.%df", digits + i, i - 1);

    int counter = minorCount;
    for (double time = t0 - std::fmod(t0, major); time <= t1; time += minor, --counter) {
        if (time + minor == time) break;  // a step too small to move on (absurd rates only)
        if (counter < 1) counter = minorCount;
        const int x = static_cast<int>(std::trunc(w * (time - t0) / span + band.left));
        const bool label = counter == minorCount;
        const int length = label ? 10 : (minorCount == 10 && counter == 5 ? 3 : 1);
        if (x >= band.left && x <= band.right) out.ticks.push_back({x, length, false});
        if (x + 1 >= band.left && x + 1 <= band.right) out.ticks.push_back({x + 1, length, true});
        if (label) out.labels.push_back({x + 3, band.top + 3, formatRealForDisplay(format, time)});
    }
}

}  // namespace

bool buildRuler(const ViewState& view, int32_t rate, const Rect& band, Ruler& out)
{
    try {
        fillRuler(view, rate, band, out);
        return true;
    } catch (const std::bad_alloc&) {
        out.ticks.clear();
        out.labels.clear();
        return false;
    }
}

}  // namespace sonorell::view
