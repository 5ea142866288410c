#pragma once
// Where windows go: a restored window fitted onto the screen that shows it, and the free
// room of the sound windows' area that a new window may take. Rectangles are inclusive
// (right and bottom are the last pixels), in one coordinate system.

#include <optional>
#include <span>

#include "view/view_geometry.h"

namespace sonorell::view {

// The rectangle moved (and, when it is larger, shrunk) so that it lies wholly inside
// `area`. A rectangle that already does is returned as it is.
Rect fitInside(const Rect& window, const Rect& area);

// How much of two rectangles overlaps, in pixels (0 when they do not meet).
long long overlap(const Rect& a, const Rect& b);

// Of the screens' areas, the one that shows most of the window; `fallback` (the primary
// screen) when none shows any of it.
Rect screenShowing(const Rect& window, std::span<const Rect> screens, const Rect& fallback);

// The largest rectangle of `area` that meets none of `taken`, or nothing when it would be
// narrower than `minWidth` or lower than `minHeight`. With nothing taken it is the area.
std::optional<Rect> largestFreeRect(const Rect& area, std::span<const Rect> taken, int minWidth, int minHeight);

}  // namespace sonorell::view
