#pragma once
// The time ruler under the graph, as data: where its ticks and labels go for a view.
// The widget fills the band light grey and draws what it gets.
//
// Usage:
//   Ruler ruler;                                    // keep it; it is refilled each time
//   buildRuler(viewStateOf(sound), sound.sampleRate, lay.ruler, ruler);
//   fill lay.ruler light grey (192,192,192)
//   for (tick : ruler.ticks)   line from (tick.x, band.top) to (tick.x, band.top + tick.length − 1),
//                              grey (128,128,128) or white
//   select the label font; clip to the band;
//   for (label : ruler.labels) drawShadowText style 0 at (label.x, label.y): white at
//                              (x + 1, y + 1), then grey at (x, y); label font

#include <cstdint>
#include <string>
#include <vector>

#include "view/view_geometry.h"

namespace sonorell::view {

struct RulerTick {
    int x = 0;
    int length = 1;      // pixels down from the band's top: 10 at a label, 3 half-way, else 1
    bool white = false;  // each tick is grey at x with a white one at x + 1
};

struct RulerLabel {
    int x = 0;  // the grey (front) text's top left; the white copy is at (x + 1, y + 1)
    int y = 0;
    std::string text;  // "0.05 ", seconds, left-aligned and padded with blanks
};

struct Ruler {
    std::vector<RulerTick> ticks;  // only ticks that fall inside the band (left..right)
    std::vector<RulerLabel> labels;
    double major = 0;    // seconds between labels
    double minor = 0;    // seconds between ticks
    int decimals = 0;    // digits after the point in the labels
};

// Fills `out` (its vectors are cleared, their storage kept) for the view shown in a band
// whose left, right and top are those of the ruler rectangle. A view whose time span is
// 0 or less (a one-frame view) gives no ticks and no labels. A rate of 0 or less counts
// as 1. False (and an empty ruler) when memory for the lists could not be had.
bool buildRuler(const ViewState& view, int32_t rate, const Rect& band, Ruler& out);

}  // namespace sonorell::view
