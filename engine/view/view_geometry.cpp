/*
 * Maps between frame positions and pixels for a sound window's graph and overview strip, and lays
 * out its parts. Each mapping clamps pixel inputs to ±kPixelLimit and positions to 32 bits, forms
 * its product in 64 bits, divides with roundedQuotient and clamps the result again. The graph
 * mappings scale by the view span E − S, the strip mappings by the whole sound's F − 1.
 */
#include "view/view_geometry.h"

#include <algorithm>
#include <limits>

#include "core/sound.h"

namespace sonorell::view {

namespace {

int64_t atLeastOne(int64_t d) { return d > 0 ? d : 1; }

int64_t pixelArg(int x) { return std::clamp(x, -kPixelLimit, kPixelLimit); }

int64_t positionArg(int64_t p)
{
    return std::clamp<int64_t>(p, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max());
}

int pixelResult(int64_t x) { return static_cast<int>(std::clamp<int64_t>(x, -kPixelLimit, kPixelLimit)); }

int32_t positionResult(int64_t p) { return static_cast<int32_t>(positionArg(p)); }

// a ÷ b rounded as trunc(a ÷ b + 0.5): ((2a ÷ b) + 1) ÷ 2 with C's truncating division.
// Both factors of a stay far below 2^31, so 2a fits in 64 bits.
int64_t roundedQuotient(int64_t a, int64_t b) { return ((2 * a) / b + 1) / 2; }

}  // namespace

ViewState viewStateOf(const Sound& sound)
{
    // frames is read from the sound for the strip mappings; applyViewState writes back every field
    // but it.
    return {sound.frameCount, sound.viewStart, sound.viewEnd, sound.startMarker, sound.finishMarker};
}

void applyViewState(Sound& sound, const ViewState& view)
{
    sound.viewStart = view.viewStart;
    sound.viewEnd = view.viewEnd;
    sound.startMarker = view.startMarker;
    sound.finishMarker = view.finishMarker;
}

WindowLayout layoutWindow(int width, int height)
{
    WindowLayout lay;
    lay.graph = {15, 5, width - 16, height - 41};
    lay.strip = {15, height - 22, width - 16, height - 6};
    lay.ruler = {lay.graph.left, lay.graph.bottom + 2, lay.graph.right, lay.graph.bottom + 18};
    return lay;
}

int positionToX(const ViewState& view, const Rect& graph, int64_t p)
{
    // Frames before the view give a negative offset, so x may fall left of the graph; only the
    // final pixel clamp bounds it. With S 0, E 1000 and a graph from 15 to 415, frame 2 gives 800
    // ÷ 1000 rounded to 1, so x = 16.
    const int64_t d = positionArg(p) - view.viewStart;
    const int64_t left = pixelArg(graph.left);
    const int64_t w = pixelArg(graph.right) - left;
    return pixelResult(left + roundedQuotient(d * w, atLeastOne(int64_t{view.viewEnd} - view.viewStart)));
}

int32_t xToPosition(const ViewState& view, const Rect& graph, int x)
{
    const int64_t left = pixelArg(graph.left);
    const int64_t dx = pixelArg(x) - left;
    const int64_t n = int64_t{view.viewEnd} - view.viewStart;
    // Not limited to the view: x right of the graph gives frames past E, bounded only by the
    // 32-bit range.
    return positionResult(view.viewStart + roundedQuotient(dx * n, atLeastOne(pixelArg(graph.right) - left)));
}

int positionToStripX(const ViewState& view, const Rect& strip, int64_t p)
{
    const int64_t left = pixelArg(strip.left);
    const int64_t w = pixelArg(strip.right) - left;
    // Frame 0 lands on strip.left and frame F − 1 on strip.right; a one-frame sound divides by 1.
    return pixelResult(left + roundedQuotient(positionArg(p) * w, atLeastOne(int64_t{view.frames} - 1)));
}

int32_t stripXToPosition(const ViewState& view, const Rect& strip, int x)
{
    const int64_t left = pixelArg(strip.left);
    const int64_t dx = pixelArg(x) - left;
    const int64_t last = std::max<int64_t>(int64_t{view.frames} - 1, 0);  // an empty sound maps to 0
    // Pixels outside the strip give positions outside 0 … F − 1.
    return positionResult(roundedQuotient(dx * last, atLeastOne(pixelArg(strip.right) - left)));
}

double viewRatio(const ViewState& view, int graphWidth)
{
    const int w = graphWidth > 0 ? graphWidth : 1;
    return static_cast<double>(int64_t{view.viewEnd} - view.viewStart) / w;
}

}  // namespace sonorell::view
