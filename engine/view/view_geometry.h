#pragma once
// Where a sound window puts its parts, and how frame positions and pixels map onto each
// other. Plain arithmetic: no toolkit, no drawing.
//
// Usage (in the sound window widget):
//   WindowLayout lay = layoutWindow(width(), height());     // on every resize
//   ViewState v = viewStateOf(sound);                        // S, E, F and the markers
//   int x = positionToX(v, lay.graph, sound.startMarker);    // marker line
//   int32_t p = xToPosition(v, lay.graph, mouseX);           // click in the graph
//   int sx = positionToStripX(v, lay.strip, v.viewStart);    // overview strip
//   double r = viewRatio(v, lay.graph.width());              // samples per pixel
// Keep the widget at least kMinClientWidth wide so that the graph always has a width.

#include <cstdint>

namespace sonorell {
class Sound;
}

namespace sonorell::view {

// A rectangle whose right and bottom edges belong to it, as the window's drawing treats
// them: it covers the pixels left..right and top..bottom. width() and height() are the
// differences right − left and bottom − top (one less than the pixel counts); they are
// the w and h of every formula here.
struct Rect {
    int left = 0, top = 0, right = 0, bottom = 0;
    int width() const { return right - left; }
    int height() const { return bottom - top; }
    bool contains(int x, int y) const { return x >= left && x <= right && y >= top && y <= bottom; }
    friend bool operator==(const Rect&, const Rect&) = default;
};

// The view and the block of one sound, in frames. All inclusive; when the sound holds
// frames, 0 ≤ viewStart ≤ viewEnd ≤ frames − 1 and likewise for the markers.
struct ViewState {
    int32_t frames = 0;        // F
    int32_t viewStart = 0;     // S
    int32_t viewEnd = 0;       // E
    int32_t startMarker = 0;   // s
    int32_t finishMarker = 0;  // e
    friend bool operator==(const ViewState&, const ViewState&) = default;
};

ViewState viewStateOf(const Sound& sound);
// Stores the view and the markers back into the sound.
void applyViewState(Sound& sound, const ViewState& view);

// The parts of a sound window whose client area is width × height pixels.
struct WindowLayout {
    Rect graph;  // the waveform: (15, 5, width − 16, height − 41)
    Rect strip;  // the overview of the whole sound: (15, height − 22, width − 16, height − 6)
    Rect ruler;  // the time ruler: graph left .. right, graph bottom + 2 .. bottom + 18
};
WindowLayout layoutWindow(int width, int height);

// The smallest client width the widget should allow: the graph is then 69 pixels wide,
// so no step of the drawing or the mapping divides by a zero width. (The functions here
// still treat a zero width as 1.)
inline constexpr int kMinClientWidth = 100;
// The sound window, caption and frame included, is at least this much taller than its
// horizontal scroll bar.
inline constexpr int kMinHeightAboveScrollBar = 110;

// Pixel results are limited to −32000 … 32000, and pixel arguments (x and the rectangle's
// edges) are taken within the same range. Positions come back within the 32-bit range. Every product is formed in 64
// bits and the exact quotient v is rounded as trunc(v + 0.5), the window's rule for
// short and long sounds alike; a zero denominator (a one-frame view or sound, a graph
// without width) counts as 1.
inline constexpr int kPixelLimit = 32000;

// x in the graph of frame p of the view.
int positionToX(const ViewState& view, const Rect& graph, int64_t p);
// The frame of the view under graph pixel x.
int32_t xToPosition(const ViewState& view, const Rect& graph, int x);
// x in the overview strip (which shows frames 0 … F − 1) of frame p.
int positionToStripX(const ViewState& view, const Rect& strip, int64_t p);
// The frame of the sound under strip pixel x.
int32_t stripXToPosition(const ViewState& view, const Rect& strip, int x);

// r = (E − S) ÷ w, the samples per pixel ("1 : r"); w of 0 or less counts as 1.
double viewRatio(const ViewState& view, int graphWidth);

}  // namespace sonorell::view
