#pragma once
// The view commands and the horizontal scroll bar of a sound window: each takes the view
// as it is and returns the view to set, or nullopt when nothing happens. On a value the
// window stores it (applyViewState), refreshes the zoom status and the scroll bar, the
// view group of commands, and redraws; on nullopt it does none of that.
//
// Usage:
//   if (auto v = zoomRatio(viewStateOf(sound), lay.graph.width(), 0.2)) {
//       applyViewState(sound, *v);
//       ScrollBarState bar = scrollBarFor(*v, lay.strip);   // range and thumb
//       ... status field 8, enabling, repaint
//   }
//   // QScrollBar action, after the thumb is released or an arrow/trough is clicked:
//   if (auto v = scroll(viewStateOf(sound), ScrollCode::PageDown, lay.strip)) ...

#include <cstdint>
#include <optional>

#include "view/view_geometry.h"

namespace sonorell::view {

// Every command below returns nullopt for an empty sound and whenever the view (and for
// selectView the block) would stay as it is. graphWidth is graphRect's width(); 0 or
// less counts as 1.

// "Zoom &block": the view becomes the marked block.
std::optional<ViewState> zoomBlock(const ViewState& view);
// "&Unzoom": the view becomes the whole sound.
std::optional<ViewState> unzoom(const ViewState& view);
// "&Zoom 1:1": from the start marker, one frame per pixel (E − S = w); near the end the
// view is shifted left to end at the last frame, and starts at 0 at the earliest.
std::optional<ViewState> zoomOneToOne(const ViewState& view, int graphWidth);
// The ratio zooms (1 : ratio, samples per pixel): b = w × ratio frames from the start
// marker; b is F − 1 when the sound is not longer than b, and at least 1 otherwise, so a
// view never shrinks to a single frame of a longer sound; near the end the view is
// shifted left to end at the last frame.
std::optional<ViewState> zoomRatio(const ViewState& view, int graphWidth, double ratio);
// "Select &view": the block becomes the view.
std::optional<ViewState> selectView(const ViewState& view);

// Moves the view, keeping its length, to start at a clamped to 0 … F − (E − S) − 1.
std::optional<ViewState> scrollTo(const ViewState& view, int64_t a);

// The scroll bar's actions; the dragging of the thumb itself is not one (the view moves
// only when the thumb is released).
enum class ScrollCode {
    LineUp,         // S − n ÷ 16 − 1, n = E − S + 1 the view's length
    LineDown,       // S + n ÷ 16 + 1
    PageUp,         // S − n
    PageDown,       // S + n
    ThumbPosition,  // the frame under the released thumb (its position in strip pixels)
    Top,            // 0
    Bottom,         // F − n
};
std::optional<ViewState> scroll(const ViewState& view, ScrollCode code, const Rect& strip,
                                int thumbPosition = 0);

// The scroll bar measures in strip pixels: minimum the strip's left, maximum its
// right + left − the width of the view in the strip, position the view start's strip x.
struct ScrollBarState {
    int minimum = 0;
    int maximum = 0;
    int position = 0;
};
ScrollBarState scrollBarFor(const ViewState& view, const Rect& strip);

// ---------------------------------------------------------------- the wheel and zoom keys

// One notch of a mouse wheel in the units of its angle (eighths of a degree).
inline constexpr int kWheelNotch = 120;
// The most a view zooms in: this many samples a pixel (100 pixels a sample).
inline constexpr double kFinestRatio = 0.01;

// The view zoomed by 2^steps around the frame under graph pixel x (steps > 0 zoom in,
// < 0 out), so that frame stays under x: the view's length E − S is halved (doubled) per
// step, no shorter than kFinestRatio × w and 1 frame, no longer than the sound; near
// either end the view is moved inside the sound. nullopt when the view would not change.
std::optional<ViewState> zoomAround(const ViewState& view, const Rect& graph, int x, int steps);
// zoomAround at the graph's middle pixel: the zoom keys.
std::optional<ViewState> zoomAroundCentre(const ViewState& view, const Rect& graph, int steps);

// The view moved by the wheel: `angle` in eighths of a degree (positive turned away from
// the user, or a horizontal wheel turned left) moves it toward the sound's start by an
// eighth of its length and a frame per notch; `pixels` (a touchpad's, positive to the
// right) moves the picture with the fingers, a pixel's worth of frames per pixel. Pixels
// win when both are given. nullopt when the view stays.
std::optional<ViewState> wheelScroll(const ViewState& view, int graphWidth, int angle, int pixels = 0);

// Centres the view on the frame under strip pixel x (a click or a drag in the overview
// strip), keeping its length.
std::optional<ViewState> centreOnStrip(const ViewState& view, const Rect& strip, int x);

// Vertical zoom: heights are multiplied by 1, 2, 4, 8 or 16.
inline constexpr int kMaxAmplitudeZoom = 16;
// The zoom `steps` doublings (halvings when negative) from `zoom`, within 1 … 16.
int amplitudeZoomStep(int zoom, int steps);

// ---------------------------------------------------------------- following playback

// The view that follows the play cursor moving from oldCursor to newCursor (−1: none). A
// cursor that leaves the view past its end turns a page on, the cursor at the left edge;
// one that leaves it before its start by less than a page (rewinding) turns a page back,
// the cursor at the right edge, and one that jumps further back (a loop starting again)
// goes there with the cursor at the left edge. A cursor that was already outside is let be, so that a view the user
// scrolled away stays, except at the start of playing (oldCursor −1), when the view
// goes to the cursor. nullopt when the view stays.
std::optional<ViewState> followPlayCursor(const ViewState& view, int32_t oldCursor, int32_t newCursor);

}  // namespace sonorell::view
