#pragma once
// The input side of a sound window, as arithmetic: grabbing and dragging the start and
// finish markers with the mouse (quick selecting or by their lines), scrolling the view
// while a marker is held past the graph's edge, the keys that move the view, which
// cursor the pointer shows, and drawing samples with the mouse (the pencil). The widget
// turns events into these calls and draws what they give; nothing here knows a toolkit.
//
// Usage (S, E the view; s, e the markers; sx, ex their pixel x; L, R the graph's edges):
//   press:   if (auto edit = editHitTest(sound, v, graph, x, y))    -> a mouse edit
//            else if (auto grab = grabMarker(v, graph, x, y, button, quickSelect))
//                 drag = grab->drag, dragX = grab->dragX            -> a marker drag
//   move:    dragX = dragPosition(v, graph, drag, x)   (invert the old and the new line)
//   timer:   if (auto nv = autoScroll(v, graph, drag, x)) scroll to *nv
//   release: v = releaseMarker(v, graph, drag, dragX)  (the block stays inside the sound)
//   keys:    if (auto nv = keyMove(v, strip, key, ctrl, shift)) scroll to *nv
//   pencil:  if (auto step = mouseEditStep(sound, v, graph, *edit, x, y))
//                erase step->oldLine, store step->value, draw step->newLine

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "view/time_format.h"
#include "view/view_geometry.h"
#include "view/waveform.h"

namespace sonorell {
class CueList;
class Sound;
}

namespace sonorell::view {

enum class MouseButton : uint8_t { Left, Right };

// A marker line is grabbed when the pointer is less than this many pixels from it.
inline constexpr int kGrabDistance = 10;
// The drag cursor shows over a marker line within this many pixels of it (inclusive).
inline constexpr int kHoverDistance = 9;
// A mouse edit needs at least this many pixels per sample.
inline constexpr int kPixelsPerSampleToEdit = 3;
// The pencil shows when the pointer is less than this many pixels from the line.
inline constexpr int kPencilDistance = 2;
// Auto-scroll moves the view by (pixels past the edge) × this × samples per pixel.
inline constexpr int kAutoScrollFactor = 5;

// ---------------------------------------------------------------- the block's rule

// The markers kept inside the sound with the start not after the finish:
// 0 ≤ s ≤ e ≤ F − 1 (both 0 for an empty sound). Every mouse and key action ends here.
ViewState keepBlockInside(const ViewState& view);

// ---------------------------------------------------------------- marker drags

struct Grab {
    Drag drag = Drag::None;  // StartMarker or FinishMarker
    int dragX = 0;           // where the dragged line is drawn: the marker's own x
};

// A press of `button` at (x, y), when no mouse edit starts there. Nothing for an empty
// sound or a point outside the graph. Quick selecting: the left button takes the start
// marker and the right one the finish marker, wherever the press is. Otherwise only the
// left button grabs, and only near a line: the start when |x − sx| < 10 with sx ≥ L, the
// finish when |x − ex| < 10 with ex ≤ R; of two, the start when |x − sx| < |x − ex| or
// x < sx, else the finish.
std::optional<Grab> grabMarker(const ViewState& view, const Rect& graph, int x, int y, MouseButton button,
                               bool quickSelect);

// The x the dragged line moves to for the pointer at x: x limited to L … R; the start's
// line stays left of the finish's (at most ex − 1), the finish's right of the start's (at
// least sx + 1).
int dragPosition(const ViewState& view, const Rect& graph, Drag drag, int x);

// The markers after the dragged line is let go at dragX. Start: s = the frame under
// dragX, one before e when it falls on it (not below 0). Finish: e = the frame under
// dragX, one after s when it falls on it (not past F − 1). Then keepBlockInside, so that
// a line left far outside the graph cannot put the start after the finish or a marker
// outside the sound.
ViewState releaseMarker(const ViewState& view, const Rect& graph, Drag drag, int dragX);

// One step of scrolling while a marker is held with the pointer at x. q = (E − S) ÷ w, at
// least 1. Right of R: d = (x − R) × 5 × q, and while the start is dragged the view's end
// may not pass the finish marker. Left of L: d = (x − L) × 5 × q, and while the finish is
// dragged the view's start may not pass the start marker. A block drag (Drag::Block)
// scrolls the same way without either limit. The view to scroll to (scrollTo's), or
// nullopt when the pointer is inside or the view cannot move.
std::optional<ViewState> autoScroll(const ViewState& view, const Rect& graph, Drag drag, int x);

// ---------------------------------------------------------------- blocks marked by dragging

// A press of the left button turns into a block drag once the pointer has moved this many
// pixels from the press, sideways; a shorter movement is a click.
inline constexpr int kBlockDragDistance = 4;

// The block while the pointer, at x, drags from frame `anchor` (the frame under the
// press): from the earlier to the later of the anchor and the frame under x limited to
// the graph (one frame when they meet), kept inside the sound.
ViewState blockTo(const ViewState& view, const Rect& graph, int32_t anchor, int x);

// "Select all": the block becomes the whole sound; nullopt when it already is (or the
// sound is empty).
std::optional<ViewState> selectAll(const ViewState& view);

// The block set to s … e (inside the sound, s ≤ e), the view scrolled, its length kept,
// to centre on s when s lies outside it.
ViewState placeBlock(const ViewState& view, int32_t s, int32_t e);

// Edit > "Block...": the start and finish typed as times in the time format (parseTime).
// A text that reads exactly as the marker's own time (formatTime) keeps that marker's
// frame, so that OK without a change moves nothing even where a time is coarser than a
// frame.
enum class BlockEntry : uint8_t { Ok, StartNotATime, FinishNotATime, StartOutside, FinishOutside, StartAfterFinish };
struct TypedBlock {
    BlockEntry entry = BlockEntry::Ok;
    int32_t start = 0;
    int32_t finish = 0;
};
TypedBlock typedBlock(const ViewState& view, int32_t rate, TimeFormat format, std::string_view start,
                      std::string_view finish);
// What the dialog says about an entry that is not Ok ("Start is not a time in seconds.",
// "Finish lies beyond the end of the sound (0:00:02.267).", "Start comes after finish."),
// empty for Ok.
std::string blockEntryMessage(BlockEntry entry, TimeFormat format, const ViewState& view, int32_t rate);
inline constexpr std::string_view kBlockCaption = "Block";

// ---------------------------------------------------------------- keys

enum class ViewKey : uint8_t { PageUp, PageDown, Left, Right, Home, End };

// The view after a key: PageUp/PageDown a page, Left/Right a line (the scroll bar's
// steps); Home centres the view on the start marker, End on the finish marker; with Ctrl,
// Home goes to the sound's start and End to its end, and the other keys do nothing. Any
// key with Shift does nothing, and so does every key on an empty sound. nullopt when the
// view stays.
std::optional<ViewState> keyMove(const ViewState& view, const Rect& strip, ViewKey key, bool ctrl, bool shift);

// The keys that move a marker (with the marker keys on): Shift+Left/Right move the finish
// marker by a pixel's worth of frames ((E − S) ÷ w, at least 1), Shift+Home/End put it
// at the view's start or end; with Ctrl as well they do the same to the start marker.
// A marker moved past the other one takes it along, both stay inside the sound, and when
// the moved marker leaves the view the view scrolls to show it at the edge it crossed.
// Only Left, Right, Home and End move a marker. nullopt when nothing changes.
std::optional<ViewState> keyMarker(const ViewState& view, const Rect& graph, ViewKey key, bool startMarker);

// Ctrl+. and Ctrl+, (next and previous cue): the start marker goes to the first cue after
// it (before it, going back) that lies inside the sound; the finish marker stays unless
// it would be before the start, then it goes there too. A cue outside the view centres
// the view on it. nullopt when there is no such cue.
std::optional<ViewState> jumpToCue(const ViewState& view, const CueList& cues, bool forward);

// ---------------------------------------------------------------- the pointer's cursor

enum class PointerCursor : uint8_t {
    Keep,    // leave the cursor as it is (a drag is under way outside the graph)
    Arrow,
    Marker,  // over a marker line, or anywhere in the graph when quick selecting
    Pencil,  // where a mouse edit can start, and during one
};

// The cursor for the pointer at (x, y). `editable`: editHitTest holds there (or a mouse
// edit is under way, drag MouseEdit).
PointerCursor pointerCursor(const ViewState& view, const Rect& graph, bool quickSelect, Drag drag, int x, int y,
                            bool editable);

// ---------------------------------------------------------------- mouse edits

// Where a mouse edit draws: the band of the graph of one channel's samples.
struct EditTarget {
    Rect band;        // the whole graph (mono), or its upper (left) or lower (right) half
    int channel = 0;  // the sample of the frame that is edited: 0 left or mono, 1 right
};

// Can a mouse edit start at (x, y)? Only inside the graph of a sound with frames, at 3 or
// more pixels per sample (w ≥ 3 × (E − S)), and within one pixel of the drawn line of the
// sample under x: frame i = S + (E − S) × (x − L) ÷ w, its line at the band's centre plus
// the sample's height (the waveform's height rule with the band's height). On a stereo
// sound the lower half (y > (T + B) ÷ 2) is the right channel's, from m + 2 down, and the
// upper half the left's, down to m − 2.
std::optional<EditTarget> editHitTest(Sound& sound, const ViewState& view, const Rect& graph, int x, int y);

struct Point {
    int x = 0, y = 0;
    friend bool operator==(const Point&, const Point&) = default;
};

// What one step of a mouse edit does: the frame and channel it stores into, the value it
// stores (8-bit: 0 … 255 as stored; 16-bit and wider: −32768 … 32767, which a sound of 32
// bits or float holds at its own scale), and the short polyline
// around the sample drawn before (to be painted over in the graph background) and after
// (drawn in magenta). Each polyline runs from (xi, y of i − 1, or of i at the view's
// start) to (xi + 1, y of i), to (xn, y of i), then to (xn + 1, y of i + 1) when i + 1 <
// E, where xi = L + w × (i − S) ÷ (E − S) and xn = L + w × (i − S + 1) ÷ (E − S). The
// new line's y of i is the y of the stored value (the waveform's height rule), which may
// be a pixel from the pointer's, so that the next step paints over exactly this line.
struct MouseEditStep {
    int32_t frame = 0;
    int channel = 0;
    int32_t value = 0;
    Few<Point, 4> oldLine;
    Few<Point, 4> newLine;
};

// The pencil at (x, y) in a mouse edit on `target`: y is held to the band; the value is
// u × 255 ÷ h (8-bit) or u × 65535 ÷ h − 32768 (wider) with u = band bottom − y and h
// the band's height, so the bottom edge is the most negative value and the top edge the
// most positive. nullopt when x lies outside the band's left … right − 1, when the
// sample's line already stands at y, or when the samples cannot be read.
std::optional<MouseEditStep> mouseEditStep(Sound& sound, const ViewState& view, const Rect& graph,
                                           const EditTarget& target, int x, int y);

// The magenta of freshly drawn samples, red in the low byte.
inline constexpr uint32_t kMouseEditColour = 0xFF00FF;

}  // namespace sonorell::view
