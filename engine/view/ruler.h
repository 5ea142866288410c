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
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "view/time_format.h"
#include "view/view_geometry.h"

namespace sonorell {
class CueList;
}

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

// A cue point on the ruler: a pole across the band at x and, beside it, a small flag
// with the cue's name in it.
struct CueFlag {
    int x = 0;          // the pole: band top .. band bottom
    Rect box;           // the flag, filled, edges included; empty (right < left) for none
    std::string text;   // the name as far as it fits, drawn at (box.left + 2, box.top)
};

struct Ruler {
    std::vector<RulerTick> ticks;  // only ticks that fall inside the band (left..right)
    std::vector<RulerLabel> labels;
    std::vector<CueFlag> flags;    // the readable ruler's only
    double major = 0;    // seconds between labels
    double minor = 0;    // seconds between ticks
    int decimals = 0;    // digits after the point in the labels
};

// Fills `out` (its vectors are cleared, their storage kept) for the view shown in a band
// whose left, right and top are those of the ruler rectangle. A view whose time span is
// 0 or less (a one-frame view) gives no ticks and no labels. A rate of 0 or less counts
// as 1. False (and an empty ruler) when memory for the lists could not be had.
bool buildRuler(const ViewState& view, int32_t rate, const Rect& band, Ruler& out);

// ---------------------------------------------------------------- the readable ruler

// The width in pixels of a text in the label font (the window measures it).
using TextWidth = std::function<int(std::string_view)>;

// Pixels kept free between two labels, and between a label and a flag.
inline constexpr int kLabelGap = 8;

// The ruler once a time format is chosen: labels in that format (seconds "1.25",
// h:mm:ss.mmm "0:01:02.5" with the decimals the spacing needs, frames "2756250") at the
// finest round spacing (1, 2, 5 × a power of ten; for clock times above ten seconds 15 s,
// 30 s, 1, 2, 5, 10, 15 and 30 min, 1, 2, 5 and 10 h) at which the widest label and a gap
// fit between two labels; minor ticks between them at least 4 pixels apart (the half-way
// one 3 long when there is one). Every label lies wholly inside the band: a label that
// would run past the right edge is moved left to end at it, and one that would then meet
// the label before it, or that meets a cue's flag, is left out, as are labels whose tick
// is outside the band. `cues` (may be nullptr) put a flag at each cue inside the view:
// a pole at its x and a box right of it (left of it near the band's right edge) holding
// the cue's name ("Cue N" when it has none) cut to the room before the next flag. A view
// of one frame gives flags only. A Classic format counts as Seconds. Positions with a
// rate of 0 or less count it as 1. False (and an empty ruler) when memory ran short.
bool buildReadableRuler(const ViewState& view, int32_t rate, const Rect& band, TimeFormat format,
                        const CueList* cues, const TextWidth& width, Ruler& out);

}  // namespace sonorell::view
