#pragma once
// The envelope shape control of Shape Volume and Pan, as geometry: an ordered list of
// points joined by straight lines that the user adds, drags and removes with the mouse,
// the figures the control draws by inversion for each change, its background, and the
// conversion of the points into the Envelope the effects take. The widget only turns
// mouse events into these calls and inverts the figures it is given.
//
// Coordinates are the control's client pixels, (0, 0) at the top left, width × height.
// The first and last points are the end points: they always exist, at x 4 and
// width − 5, and only their y moves. Every other point is an interior point.
//
// Usage (in the widget):
//   EnvelopeShape shape(variant, width(), height());
//   paint: background(variant, ...), a sunken border, then invert shape.allFigures()
//   left press:  if (auto c = shape.press(x, y)) { invert c->erase; invert c->draw; drag }
//   move:        if (auto c = shape.drag(x, y))  { invert c->erase; invert c->draw; }
//   release:     shape.release()
//   right press: if (auto c = shape.remove(x))   { invert c->erase; invert c->draw; }
//   the dialog's end: shape.toEnvelope(result)

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "effects/effects.h"
#include "view/view_geometry.h"
#include "view/waveform.h"

namespace sonorell::view {

enum class EnvelopeVariant : uint8_t {
    Volume,  // Shape Volume: starts a third down (100 %), top 150 %, bottom 0
    Pan,     // Pan: starts in the middle (centre), top fully left, bottom fully right
};

struct ShapePoint {
    int x = 0, y = 0;
    friend bool operator==(const ShapePoint&, const ShapePoint&) = default;
};

// What the control draws by inversion: a line, both ends included, or a handle, the
// hollow 7 × 7 square around a point with outlines 2 pixels thick (`rect` its outer
// edge, both edges included).
struct ShapeFigure {
    enum class Kind : uint8_t { Line, Handle } kind = Kind::Line;
    ShapePoint from, to;  // Line
    Rect rect;            // Handle
    friend bool operator==(const ShapeFigure&, const ShapeFigure&) = default;
};

// One change of the drawing: invert `erase` (the figures as they were), then `draw`.
struct ShapeChange {
    std::vector<ShapeFigure> erase;
    std::vector<ShapeFigure> draw;
};

// The geometry's distances, in pixels.
inline constexpr int kShapeInset = 4;       // end points' x and the y limits' distance from the edges
inline constexpr int kShapeSpacing = 9;     // least x distance of an interior point from a neighbour
inline constexpr int kShapeHitDistance = 7; // a point is hit when the mouse x is this close (inclusive)
inline constexpr int kShapeLineGap = 4;     // a line stops this far short of each point
inline constexpr int kShapeHandleSize = 7;
inline constexpr int kShapeHandleThickness = 2;

class EnvelopeShape {
public:
    // The client size is taken once, as the control is set up; a size below 12 × 12 is
    // taken as 12 × 12.
    EnvelopeShape(EnvelopeVariant variant, int width, int height);

    EnvelopeVariant variant() const { return variant_; }
    int width() const { return width_; }
    int height() const { return height_; }
    // The y of the flat line the control starts with and returns to on reset: height ÷ 3
    // (volume) or height ÷ 2 (pan).
    int startLevel() const { return startLevel_; }
    const std::vector<ShapePoint>& points() const { return points_; }
    // The point being dragged, or nullopt.
    std::optional<std::size_t> dragPoint() const { return dragPoint_; }
    bool dragging() const { return dragPoint_.has_value(); }

    // Removes every interior point and puts both end points at the start level.
    void reset();

    // The point nearest the mouse x among the two around it: the point p with
    // p.x < mouseX ≤ next.x (the first point when the mouse is at or left of the second),
    // or its successor when that is strictly nearer; a mouse right of the last point
    // gives the last point. So a mouse exactly halfway picks the left one.
    std::size_t candidate(int mouseX) const;
    // |mouseX − x| ≤ 7.
    bool hits(std::size_t index, int mouseX) const;
    // A press counts inside the client area less a one-pixel border, and less one more
    // pixel at the right and the bottom: 1 ≤ x ≤ width − 3, 1 ≤ y ≤ height − 3.
    bool pressable(int x, int y) const;

    // Left press: nothing outside pressable(). A hit candidate becomes the dragged point
    // and moves to (x, y); otherwise a new interior point is put after the point whose
    // line holds x, at (x, y) under the rules, and becomes the dragged point (its line is
    // erased, the two new lines and its handle drawn). nullopt when nothing happened.
    std::optional<ShapeChange> press(int x, int y);
    // While dragging: the dragged point moves to (x, y) under the rules (its lines and
    // handle erased and drawn again). nullopt when not dragging.
    std::optional<ShapeChange> drag(int x, int y);
    void release() { dragPoint_.reset(); }
    // Right press, not while dragging: a hit interior candidate is removed (its lines and
    // handle erased, the line joining its neighbours drawn). End points stay. nullopt when
    // nothing was removed.
    std::optional<ShapeChange> remove(int x);

    // The rules a point's requested position is held to: y within 4 … height − 5; an
    // interior point's x at least 9 from both neighbours (raised to previous x + 9 when
    // below it, else lowered to next x − 9 when above that), and always strictly between
    // them; an end point keeps its x.
    ShapePoint constrained(std::size_t index, int x, int y) const;

    // Every line and handle, for a repaint: line i joins point i to point i + 1, from 4
    // pixels right of the one to 4 pixels left of the other.
    std::vector<ShapeFigure> allFigures() const;
    ShapeFigure line(std::size_t index) const;    // from point index to index + 1
    ShapeFigure handle(std::size_t index) const;

    // The points as the effects take them: x′ = (x − 4) · 1000 ÷ (width − 9) along the
    // block, y′ = (height − 5 − y) · 100 ÷ (height − 9) from the bottom line, truncated.
    // The envelope is replaced. False, and the envelope left without points (which Shape
    // and Pan refuse), when the memory for them cannot be had.
    bool toEnvelope(Envelope& result) const;

private:
    std::vector<ShapeFigure> figuresAround(std::size_t index) const;
    EnvelopeVariant variant_;
    int width_;
    int height_;
    int startLevel_;
    std::vector<ShapePoint> points_;
    std::optional<std::size_t> dragPoint_;
};

// ---------------------------------------------------------------- the background

struct ShapeFill {
    Rect rect;  // both edges included
    Ink ink = Ink::DarkRed;
};
// A dotted black line: every other pixel from its first end, both ends included.
struct ShapeText {
    int x = 0, y = 0;  // the text cell's top left
    std::string_view text;
};

struct ShapeBackground {
    Few<ShapeFill, 2> fills;
    Few<HLine, 2> dottedRows;
    Few<VLine, 9> dottedColumns;
    Few<ShapeText, 5> labels;  // black, in the label font
};

// The background of a control whose client area is width × height: the client is
// light grey; volume: the band above the line at height ÷ 3 dark red, dotted rows at
// k ÷ 3 and 2k ÷ 3 (k = height), labels "150" at the top, "100" at k ÷ 3, "050" at 2k ÷ 3
// and "000" 13 pixels above the bottom; pan: the upper half dark green (left), the lower
// dark red (right), dotted rows at k ÷ 4 and ((k ÷ 2) · 3) ÷ 2, labels "100", "050",
// "Center" (10 pixels further left), "050", "100". Both: dotted columns at
// i · width ÷ 10 for i = 1 … 9; labels at x = width ÷ 2 − 8.
ShapeBackground shapeBackground(EnvelopeVariant variant, int width, int height);

}  // namespace sonorell::view
