#pragma once
// The main frame's geometry: the button bar, the area the sound windows live in, the
// two-row status area with its nine fields, and the progress meter. Coordinates are in
// the frame's client area (below the menu bar), width × height pixels.
//
// Usage:
//   for (int b = 1; b <= 15; ++b) button[b]->move(buttonPosition(b).x, buttonPosition(b).y);
//   FrameLayout f = frameLayout(width(), height());     // on every resize
//   mdi->setGeometry(f.mdiArea.left, f.mdiArea.top, f.mdiArea.width() + 1, f.mdiArea.height() + 1);
//   paint: light grey; black lines across at f.blackLines; each panel a raised 1-pixel
//   edge with a sunken one 2 pixels inside; f.grooves; each field's text at
//   statusTextOrigin(f.fields[i]) in the label font, black.
//   Progress: ProgressLayout m = progressLayout(width(), height(), caption);
//   redraw m.panel empty; the message and m.groove when m.showsMessage; fill m.bar
//   black; on each update fill progressFill(m.bar, position, total) pixels of the bar
//   from its left, light grey.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "view/view_geometry.h"

namespace sonorell::view {

struct Point {
    int x = 0, y = 0;
    friend bool operator==(const Point&, const Point&) = default;
};

// ---------------------------------------------------------------- button bar
// The top left of button 1 … 15: one row at y = −1, button 1 at x = −1, each next one 32
// pixels further and 10 more after buttons 1, 10 and 14. (A button is its face's size
// plus 2 pixels each way.) Outside 1 … 15: (0, 0).
Point buttonPosition(int button);

// ---------------------------------------------------------------- client area
inline constexpr int kMinFrameHeight = 120;  // the frame window is never made shorter

struct FrameLayout {
    std::array<int, 3> blackLines{};  // y of the black lines across the width: 30, height − 38, height − 19
    Rect mdiArea;      // the sound windows' area: rows 31 … height − 39 (height − 69 rows)
    Rect upperPanel;   // status rows height − 37 … height − 20, one pixel short of the right edge
    Rect lowerPanel;   // status rows height − 18 … height − 1
    // Grooves between the fields, 6 wide and as high as their panel: upper row at x = 53,
    // 151, 214, 277; lower row at 53, 151, 214.
    std::array<Rect, 7> grooves{};
    // The nine status fields (0 … 4 upper row, 5 … 8 lower row); 4 and 8 end 4 pixels
    // before the right edge.
    std::array<Rect, 9> fields{};
};
FrameLayout frameLayout(int width, int height);

// A panel's sunken edge (2 pixels inside it) and the rectangle inside that edge.
Rect sunkenEdge(const Rect& panel);
Rect insideSunkenEdge(const Rect& panel);

// Where a status field's text starts: its left edge, one pixel above its top.
Point statusTextOrigin(const Rect& field);

// ---------------------------------------------------------------- progress meter
struct ProgressLayout {
    Rect panel;                // the lower panel, redrawn empty
    Rect inner;                // inside its sunken edge
    bool showsMessage = false; // the client is wider than 220 pixels and a message was given
    std::string message;       // progressMessage(the message)
    Point messageAt;           // 5 pixels right of inner's left, one above its top (as a field's text)
    Rect groove;               // 6 wide, 189 pixels right of inner's left
    Rect bar;                  // filled black: inner (or its part from 195 pixels on with a
                               // message) less one pixel on every side
    bool showsCancel = false;  // the operation can be abandoned
    Rect cancel;               // then the Cancel button: the last 64 pixels of the panel,
                               // and the bar ends 4 pixels before it
};
ProgressLayout progressLayout(int width, int height, std::optional<std::string_view> message,
                              bool cancellable = false);

// The first 40 characters of a message, then always "...". A character encoded in
// several bytes is never split.
std::string progressMessage(std::string_view message);

// How many pixels of the bar, from its left, show light grey for `position` of `total`:
// pixels × p ÷ total, with p = position, or total + position for a negative position;
// pixels = bar.width() + 1. A total of 0 counts as 1; the result stays within the bar.
int progressFill(const Rect& bar, int32_t position, int32_t total);

}  // namespace sonorell::view
