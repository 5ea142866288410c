#include "view/zoom.h"

#include <algorithm>
#include <cmath>

namespace sonorell::view {

namespace {

std::optional<ViewState> changed(const ViewState& before, const ViewState& after)
{
    if (after == before) return std::nullopt;
    return after;
}

int widthOrOne(int w) { return w > 0 ? w : 1; }

}  // namespace

std::optional<ViewState> zoomBlock(const ViewState& view)
{
    if (view.frames <= 0) return std::nullopt;
    ViewState v = view;
    v.viewStart = view.startMarker;
    v.viewEnd = view.finishMarker;
    return changed(view, v);
}

std::optional<ViewState> unzoom(const ViewState& view)
{
    if (view.frames <= 0) return std::nullopt;
    ViewState v = view;
    v.viewStart = 0;
    v.viewEnd = view.frames - 1;
    return changed(view, v);
}

std::optional<ViewState> zoomOneToOne(const ViewState& view, int graphWidth)
{
    if (view.frames <= 0) return std::nullopt;
    const int64_t w = widthOrOne(graphWidth);
    const int64_t frames = view.frames;
    int64_t s = view.startMarker;
    int64_t e = s + w;
    if (e >= frames) {
        s = s + frames - e - 1;
        e = frames - 1;
        if (s < 0) s = 0;
    }
    ViewState v = view;
    v.viewStart = static_cast<int32_t>(s);
    v.viewEnd = static_cast<int32_t>(e);
    return changed(view, v);
}

std::optional<ViewState> zoomRatio(const ViewState& view, int graphWidth, double ratio)
{
    if (view.frames <= 0 || !std::isfinite(ratio)) return std::nullopt;
    const double frames = view.frames;
    double b = widthOrOne(graphWidth) * ratio;
    if (frames <= b) b = frames - 1;
    else if (b < 1) b = 1;  // below one frame the view would have no length to divide by
    double s = view.startMarker;
    double e = std::trunc(s + b);
    if (e >= frames) {
        e = frames - 1;
        s = std::max(0.0, std::trunc(e - b));
    }
    ViewState v = view;
    v.viewStart = static_cast<int32_t>(s);
    v.viewEnd = static_cast<int32_t>(e);
    return changed(view, v);
}

std::optional<ViewState> selectView(const ViewState& view)
{
    if (view.frames <= 0) return std::nullopt;
    ViewState v = view;
    v.startMarker = view.viewStart;
    v.finishMarker = view.viewEnd;
    return changed(view, v);
}

std::optional<ViewState> scrollTo(const ViewState& view, int64_t a)
{
    const int64_t length = int64_t{view.viewEnd} - view.viewStart;
    const int64_t last = int64_t{view.frames} - length - 1;
    a = std::max<int64_t>(std::min(a, last), 0);
    if (a == view.viewStart) return std::nullopt;
    ViewState v = view;
    v.viewStart = static_cast<int32_t>(a);
    v.viewEnd = static_cast<int32_t>(a + length);
    return v;
}

std::optional<ViewState> scroll(const ViewState& view, ScrollCode code, const Rect& strip, int thumbPosition)
{
    const int64_t s = view.viewStart;
    const int64_t n = int64_t{view.viewEnd} - view.viewStart + 1;
    int64_t a = s;
    switch (code) {
    case ScrollCode::LineUp: a = s - n / 16 - 1; break;
    case ScrollCode::LineDown: a = s + n / 16 + 1; break;
    case ScrollCode::PageUp: a = s - n; break;
    case ScrollCode::PageDown: a = s + n; break;
    case ScrollCode::ThumbPosition: a = stripXToPosition(view, strip, thumbPosition); break;
    case ScrollCode::Top: a = 0; break;
    case ScrollCode::Bottom: a = int64_t{view.frames} - n; break;
    }
    return scrollTo(view, a);
}

ScrollBarState scrollBarFor(const ViewState& view, const Rect& strip)
{
    ScrollBarState bar;
    bar.minimum = strip.left;
    bar.maximum = strip.right + strip.left - positionToStripX(view, strip, int64_t{view.viewEnd} - view.viewStart);
    bar.position = positionToStripX(view, strip, view.viewStart);
    return bar;
}

}  // namespace sonorell::view
