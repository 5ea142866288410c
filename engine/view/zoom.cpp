/*
 * Computes the new view range or markers of a sound window for the zoom, scroll, wheel and
 * follow-playback commands. Each function takes a ViewState by value and returns the changed copy,
 * or nullopt when the sound has no frames or nothing would change. The zoom commands compare their
 * result through changed. The scrolling commands go through scrollTo, which keeps the view's
 * length and clamps its start into the sound. Positions are worked in int64_t or double and
 * narrowed to int32_t only at the end.
 */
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

// Keeps divisions by the graph width off zero.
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
    // Past the sound's end, the view is slid left to end on the last frame; e.g. 100 frames,
    // marker 80, width 50: e is 130, so s becomes 49 and e 99. A sound shorter than the width
    // starts at 0.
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
    // b is the view's length in frames, e.g. width 100 at ratio 2 gives 200, capped so it never
    // exceeds the whole sound.
    if (frames <= b) b = frames - 1;
    else if (b < 1) b = 1;  // below one frame the view would have no length to divide by
    double s = view.startMarker;
    double e = std::trunc(s + b);
    // A view running past the end is pinned to the last frame, and its start is pulled back by b,
    // but never below 0.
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
    // Clamps a to 0..last, so the view of unchanged length never runs past the last frame.
    a = std::max<int64_t>(std::min(a, last), 0);
    // Only the start is compared: the length is kept, so an equal start means an unchanged view.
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
    // A line moves a sixteenth of the view plus one frame, so never zero; e.g. 100 frames shown
    // moves 7.
    case ScrollCode::LineUp: a = s - n / 16 - 1; break;
    case ScrollCode::LineDown: a = s + n / 16 + 1; break;
    case ScrollCode::PageUp: a = s - n; break;
    case ScrollCode::PageDown: a = s + n; break;
    case ScrollCode::ThumbPosition: a = stripXToPosition(view, strip, thumbPosition); break;
    case ScrollCode::Top: a = 0; break;
    // The last start at which n frames still fit; scrollTo raises it to 0 when the view covers the
    // whole sound.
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

// ---------------------------------------------------------------- the wheel and zoom keys

std::optional<ViewState> zoomAround(const ViewState& view, const Rect& graph, int x, int steps)
{
    // At least two frames are needed so that longest is at least one.
    if (view.frames <= 1 || steps == 0) return std::nullopt;
    const int64_t w = widthOrOne(graph.width());
    const int64_t xc = std::clamp(x, graph.left, std::max(graph.left, graph.right)) - int64_t{graph.left};
    const int64_t n = int64_t{view.viewEnd} - view.viewStart;
    const int64_t longest = int64_t{view.frames} - 1;
    // shortest is the length for kFinestRatio frames per pixel, rounded up, at least 1 and never
    // over longest.
    const int64_t shortest =
        std::min(longest, std::max<int64_t>(1, static_cast<int64_t>(std::ceil(kFinestRatio * static_cast<double>(w)))));
    // Each step halves the length (positive) or doubles it (negative). The exponent is clamped,
    // and taking min before llround keeps huge lengths from overflowing it.
    const double scaled = std::ldexp(static_cast<double>(std::max<int64_t>(n, 1)), -std::clamp(steps, -62, 62));
    const int64_t length =
        std::clamp(static_cast<int64_t>(std::llround(std::min(scaled, static_cast<double>(longest)))), shortest, longest);
    if (length == n) return std::nullopt;
    // The frame under x, as a real position, stays under x.
    const double under = view.viewStart + static_cast<double>(xc) * static_cast<double>(n) / static_cast<double>(w);
    const double start = under - static_cast<double>(xc) * static_cast<double>(length) / static_cast<double>(w);
    // Clamped so the whole new view stays within 0..longest.
    const int64_t s = std::clamp<int64_t>(std::llround(start), 0, longest - length);
    ViewState v = view;
    v.viewStart = static_cast<int32_t>(s);
    v.viewEnd = static_cast<int32_t>(s + length);
    return changed(view, v);
}

std::optional<ViewState> zoomAroundCentre(const ViewState& view, const Rect& graph, int steps)
{
    return zoomAround(view, graph, graph.left + graph.width() / 2, steps);
}

std::optional<ViewState> wheelScroll(const ViewState& view, int graphWidth, int angle, int pixels)
{
    if (view.frames <= 0 || (angle == 0 && pixels == 0)) return std::nullopt;
    const double n = static_cast<double>(int64_t{view.viewEnd} - view.viewStart);
    double frames = 0;
    // Pixel scrolling moves the view by the frames those pixels cover at the current scale.
    // Otherwise each kWheelNotch of angle moves floor(n / 8) + 1 frames, e.g. 101 for n 800. Both
    // are negated, so a positive amount moves toward the start.
    if (pixels != 0) frames = -static_cast<double>(pixels) * n / widthOrOne(graphWidth);
    else frames = -static_cast<double>(angle) * (std::floor(n / 8) + 1) / kWheelNotch;
    int64_t d = std::llround(frames);
    // A small movement that rounds to nothing still moves one frame in its direction.
    if (d == 0) d = frames < 0 ? -1 : 1;
    return scrollTo(view, int64_t{view.viewStart} + d);
}

std::optional<ViewState> centreOnStrip(const ViewState& view, const Rect& strip, int x)
{
    if (view.frames <= 0) return std::nullopt;
    const int32_t p = stripXToPosition(view, strip, std::clamp(x, strip.left, std::max(strip.left, strip.right)));
    // The frame under x becomes the middle of the view; scrollTo keeps the view inside the sound.
    return scrollTo(view, int64_t{p} - (int64_t{view.viewEnd} - view.viewStart) / 2);
}

int amplitudeZoomStep(int zoom, int steps)
{
    int z = std::clamp(zoom, 1, kMaxAmplitudeZoom);
    // Each step doubles or halves, stopping at kMaxAmplitudeZoom or 1; steps beyond a limit are
    // dropped.
    for (; steps > 0 && z < kMaxAmplitudeZoom; --steps) z *= 2;
    for (; steps < 0 && z > 1; ++steps) z /= 2;
    return z;
}

// ---------------------------------------------------------------- following playback

std::optional<ViewState> followPlayCursor(const ViewState& view, int32_t oldCursor, int32_t newCursor)
{
    if (view.frames <= 0 || newCursor < 0) return std::nullopt;
    const int64_t S = view.viewStart;
    const int64_t E = view.viewEnd;
    const int64_t n = E - S;
    // A cursor that is already shown needs no scroll.
    if (newCursor >= S && newCursor <= E) return std::nullopt;
    const bool starting = oldCursor < 0;
    const bool wasInside = oldCursor >= S && oldCursor <= E;
    // If the cursor was already outside the view before this move, the view is left where it is.
    if (!starting && !wasInside) return std::nullopt;
    // When playback is starting, the cursor has run past the end, or it jumped back more than a
    // view's length, the cursor goes to the left edge.
    if (starting || newCursor > E || S - newCursor > n) return scrollTo(view, newCursor);
    // Otherwise the cursor stepped back to just before the view and goes to the right edge: for
    // view 2000..2999 and a cursor moving from 2500 to 1500, the view becomes 501..1500.
    return scrollTo(view, int64_t{newCursor} - n);
}

}  // namespace sonorell::view
