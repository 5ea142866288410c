#pragma once
// What a sound window paints, as geometry: the panel, the overview strip, the channel
// split, the amplitude labels, each channel's waveform (columns or a connected line with
// its pen changes), and the lines drawn by inversion (play cursor and markers). The
// widget turns each item into one drawing call, in the order given here.
//
// Pixel rules: every Rect, HLine and VLine covers both of its ends (right and bottom
// edges included). Label and text positions are the top left of the text (add the
// font's ascent for a baseline). Colours are named by Ink; inkColour gives the value.
//
// Usage (repainting the cached picture; keep one WaveTrace per area, and the Ruler, in
// the widget so that their storage is reused):
//   PaintPlan plan = planPaint(viewStateOf(sound), sound.channels, sound.channelMode,
//                              active, width(), height());
//   1. drawBevel(plan.outerBevel, 1, raised); drawBevel(plan.innerBevel, 2, sunken);
//      fill plan.strip grey; drawHLine(plan.graphEdge)
//   2. fill plan.graph with the graph background; stop if plan.empty
//   3. fill plan.stripView black; drawVLine(plan.stripStart), drawVLine(plan.stripFinish)
//   4. every line of plan.stripLines and plan.splitLines; every label of plan.labels,
//      engraved (white at +1,+1, then grey); for each area of plan.areas:
//        traceWaveform(sound, area.channel, area.rect, averaging, trace[i]);
//        ChannelInks pens = channelInks(area.channel, active, sound.channelMode);
//        dotted grey centre line trace.centreLeft..trace.centreRight at trace.y0;
//        trace.columns: vertical line x, top..bottom in pens.inside/outside by its pen;
//        trace.line: segments from each vertex to the next, drawn in the next one's pen
//   5. the ruler in plan.ruler (ruler.h)
// Then, over the cached picture and without redrawing it:
//   for (XorLine l : overlayLines(viewStateOf(sound), plan.graph, sound.playCursor, drag, dragX))
//       invert the column l.x from plan.graph.top to plan.graph.bottom with inkColour(l.ink)

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "program/settings.h"
#include "view/view_geometry.h"

namespace sonorell {
class Sound;
}

namespace sonorell::view {

class PeakSummary;

enum class Ink : uint8_t {
    White,            // (255,255,255) highlights
    LightGrey,        // (192,192,192) window and ruler background
    Grey,             // (128,128,128) shadows, grooves, ticks, centre line
    Black,
    DarkGreen,        // (0,128,0)   left or mono channel, outside the block or inactive
    Green,            // (0,255,0)   left or mono channel inside the block, being edited
    DarkRed,          // (128,0,0)   right channel, outside the block or inactive
    Red,              // (255,0,0)   right channel inside the block, being edited
    GraphBackground,  // these three come from the "Colour" settings
    StartMarker,
    FinishMarker,
};
// The colour of an ink, red in the low byte.
uint32_t inkColour(Ink ink, const DisplayColours& colours);

struct HLine {
    int x0 = 0, x1 = 0, y = 0;
    Ink ink = Ink::Black;
};
struct VLine {
    int x = 0, y0 = 0, y1 = 0;
    Ink ink = Ink::Black;
};
// Engraved text in the label font (drawShadowText style 0 at x, y): white at
// (x + 1, y + 1), then grey at (x, y).
struct Label {
    int x = 0, y = 0;
    std::string_view text;
};
// A waveform area: drawWaveform of this channel (0 mono, 1 left, 2 right) in rect.
struct ChannelArea {
    int channel = 0;
    Rect rect;
};

// A few items, in drawing order, without allocation.
template <class T, int N>
struct Few {
    std::array<T, N> items{};
    int count = 0;
    void push(const T& t) { items[static_cast<std::size_t>(count++)] = t; }
    const T* begin() const { return items.data(); }
    const T* end() const { return items.data() + count; }
    int size() const { return count; }
    const T& operator[](int i) const { return items[static_cast<std::size_t>(i)]; }
};

struct PaintPlan {
    // 1. panel
    Rect outerBevel;   // raised, 1 outline: the client less one pixel at right and bottom
    Rect innerBevel;   // sunken, 2 outlines: that rectangle less 13 at each side, 3 at top and bottom
    Rect strip;        // filled grey, edges included
    HLine graphEdge;   // white, graph left .. right at graph bottom + 1
    // 2. background
    Rect graph;        // filled with the graph background
    bool empty = true; // the sound holds no frames: nothing below is drawn
    // 3. strip: the view in black, the marker lines over the strip's full height
    Rect stripView;
    VLine stripStart;   // StartMarker ink
    VLine stripFinish;  // FinishMarker ink
    // 4. the channels: lines across the strip (dark green, dark red, then the block's
    //    bright part when active), the split between two channels, the labels, the areas
    Few<HLine, 4> stripLines;
    Few<HLine, 3> splitLines;  // white at m − 1, light grey at m, grey at m + 1
    Few<Label, 6> labels;      // "0", and "1" and "-1" when the (upper) area is over 35 high
    Few<ChannelArea, 2> areas;
    // 5. the time ruler's band
    Rect ruler;
};

// Everything of a repaint but the waveforms themselves and the ruler's ticks, for a
// client area width × height. channelMode: 0 both, 1 left, 2 right; `active`: the window
// is the frame's active sound window (the block is then bright in the strip). With an
// amplitude zoom above 1 the graph's edges are no longer full scale: only "0" is labelled.
PaintPlan planPaint(const ViewState& view, int channels, int channelMode, bool active, int width, int height,
                    int amplitudeZoom = 1);

// The labels of one waveform area whose size test uses labelHeight (the upper half's
// height for both halves of a stereo graph).
void addLabels(Few<Label, 6>& labels, const Rect& area, int labelHeight);

// ---------------------------------------------------------------- one channel's waveform

enum class WavePen : uint8_t { Outside, Inside };

// The pens of a channel: outside the block dark red (channel 2) or dark green; inside
// the block bright only while the window is active and the channel is being edited.
struct ChannelInks {
    Ink outside;
    Ink inside;
};
ChannelInks channelInks(int channel, bool active, int channelMode);

// One column of a view with more than ten samples per pixel: pixels x, top..bottom.
struct WaveColumn {
    int x = 0, top = 0, bottom = 0;
    WavePen pen = WavePen::Outside;
};
// A point of the connected line. The segment from the previous vertex to this one is
// drawn in this vertex's pen; it covers its first point and stops one pixel short of its
// last, so only the very last vertex of the line is never painted.
struct WaveVertex {
    int x = 0, y = 0;
    WavePen pen = WavePen::Outside;
};

struct WaveTrace {
    Rect rect;
    int y0 = 0;           // the centre; a dotted grey line covers centreLeft..centreRight
    int centreLeft = 0;
    int centreRight = 0;
    bool columnMode = false;  // more than ten samples per pixel: `columns`; else `line`
    std::vector<WaveColumn> columns;
    // The connected line from its starting point; with columns, only the tail that runs
    // on to the centre and along it to the right edge when the view ends before the
    // rectangle does (starting where the last column's line ended).
    std::vector<WaveVertex> line;
};

// The waveform of channel 0 (mono), 1 (left) or 2 (right) of the sound's view in rect.
// Reads at most ten samples per column and one column per pixel of the width, whatever
// the sound's length. `out`'s vectors are cleared and refilled; their storage is reused,
// so a repaint of a window no wider than before allocates nothing. A sound without
// frames, or whose block cannot be locked, gives the centre line only. False (and the
// centre line only) when memory for a wider window's buffers could not be had.
//
// Columns (more than ten samples per pixel): with averaging, symmetric about the centre
// by the mean magnitude of the column's first ten samples (its first sample alone within
// ten frames of the end); without, from the centre to the column's first sample.
// Heights: 8-bit (128 − b) × h ÷ 255, mean Σ|b − 128| × h ÷ 2550; 16-bit −(s × h) ÷ 65535,
// mean Σ|s| × h ÷ 655350; h = rect.height(), truncated toward zero.
// The pen turns Inside at the first column whose frame is at or after the start marker
// and Outside again at the first whose frame is at or after the finish marker (both may
// happen at the same column).
//
// `gain` (1, 2, 4, 8 or 16) zooms in on the amplitude: heights are multiplied by it
// before the division, and what lies beyond the rectangle is drawn at its edge. At 1 the
// picture is exactly the one above.
bool traceWaveform(Sound& sound, int channel, const Rect& rect, bool averaging, WaveTrace& out, int gain = 1);

// The "Peaks" picture of the same view. With at least one frame a pixel, every column is
// drawn from the largest to the smallest sample of the frames it covers (its own, and
// the next column's first frame, so that the columns join as a line through every
// sample would; the last column takes the rest of the view): a sample's extreme always
// shows, whatever the zoom. Blocks of frames the
// summary has ready are taken from it; blocks it has not yet are estimated from their
// first frames (a few per column), to be drawn again once summary.fill has made them.
// Closer in, the connected line through the first sample of each column (traceWaveform's
// line), which passes through every sample. Columns are whole: top and bottom included
// (WaveColumn), limited to the rectangle. `gain` as above.
bool tracePeaks(Sound& sound, int channel, const Rect& rect, const PeakSummary& summary, WaveTrace& out,
                int gain = 1);

// ---------------------------------------------------------------- inverted lines

// Block: the left button dragged across the graph marks a block from where it was
// pressed ("Drag marks a block"); both markers follow it and are drawn as usual.
enum class Drag : uint8_t { None = 0, StartMarker = 1, FinishMarker = 2, MouseEdit = 3, Block = 4 };

// A one-pixel column from the graph's top to its bottom, inverted with the ink's colour.
struct XorLine {
    int x = 0;
    Ink ink = Ink::White;
};

// The lines drawn by inversion over the painted graph, in order: the play cursor (white,
// when playCursor ≥ 0), the start marker (unless it is dragged), the finish marker
// (unless it is dragged or falls on the start marker's pixel), then the dragged marker at
// dragX. During a mouse edit (Drag::MouseEdit) neither marker is drawn. Lines outside the
// graph's left..right are left out. Drawing the same list again removes them.
Few<XorLine, 3> overlayLines(const ViewState& view, const Rect& graph, int32_t playCursor,
                             Drag drag = Drag::None, int dragX = 0);

}  // namespace sonorell::view
