/*
 * Keeps the envelope control's points as a vector ordered by x, with the two end points pinned at
 * the insets, plus the index of the point being dragged. press, drag and remove change the vector
 * through constrained(), which keeps a point inside its neighbours' gap. Each of them returns the
 * figures to invert before and after the change, built by line() and handle() from the points as
 * they stand at that moment. toEnvelope scales the points to the effects' 0…1000 by 0…100 units,
 * and shapeBackground computes the static backdrop apart from any shape.
 */
#include "view/envelope_shape.h"

#include <algorithm>
#include <cstdlib>
#include <new>

#include "program/services.h"

namespace sonorell::view {

namespace {

// The floor keeps toEnvelope's spans positive (12 − 9 = 3) and leaves room between the two end
// points.
constexpr int kSmallestSide = 12;

}  // namespace

// startLevel_ reads the already clamped height_, declared before it: a height of 90 starts volume
// at y 30 and pan at y 45.
EnvelopeShape::EnvelopeShape(EnvelopeVariant variant, int width, int height)
    : variant_(variant), width_(std::max(width, kSmallestSide)), height_(std::max(height, kSmallestSide)),
      startLevel_(variant == EnvelopeVariant::Volume ? height_ / 3 : height_ / 2)
{
    points_.reserve(16);
    reset();
}

void EnvelopeShape::reset()
{
    points_.assign({{kShapeInset, startLevel_}, {width_ - 1 - kShapeInset, startLevel_}});
    dragPoint_.reset();
}

std::size_t EnvelopeShape::candidate(int mouseX) const
{
    const std::size_t n = points_.size();
    // k stops at the last point whose successor is not left of the mouse. With points at 4, 50,
    // 195 a mouse at 30 gives left 26 and right 20, so point 1; a mouse at 27 ties at 23 and keeps
    // point 0.
    std::size_t k = 0;
    while (k + 1 < n && points_[k + 1].x < mouseX) ++k;
    // Right of the last point there is no successor to compare with: the last point.
    if (k + 1 >= n) return n - 1;
    const int left = std::abs(mouseX - points_[k].x);
    const int right = std::abs(points_[k + 1].x - mouseX);
    return right < left ? k + 1 : k;
}

bool EnvelopeShape::hits(std::size_t index, int mouseX) const
{
    return index < points_.size() && std::abs(mouseX - points_[index].x) <= kShapeHitDistance;
}

bool EnvelopeShape::pressable(int x, int y) const
{
    return x >= 1 && x <= width_ - 3 && y >= 1 && y <= height_ - 3;
}

ShapePoint EnvelopeShape::constrained(std::size_t index, int x, int y) const
{
    ShapePoint p{x, std::clamp(y, kShapeInset, height_ - 1 - kShapeInset)};
    const std::size_t n = points_.size();
    if (index == 0 || index + 1 >= n) {
        p.x = index == 0 ? kShapeInset : width_ - 1 - kShapeInset;
        return p;
    }
    const int previous = points_[index - 1].x;
    const int next = points_[index + 1].x;
    // With neighbours at 50 and 100, a request at 55 becomes 59 and one at 95 becomes 91.
    if (p.x < previous + kShapeSpacing) p.x = previous + kShapeSpacing;
    else if (p.x > next - kShapeSpacing) p.x = next - kShapeSpacing;
    // Between neighbours closer than twice the spacing the two rules above can push a
    // point onto or past one of them; the points stay in order whatever is dragged.
    if (p.x <= previous) p.x = previous + 1;
    // With neighbours at 50 and 55, a request at 52 is raised to 59 and then brought back to 54
    // here.
    if (p.x >= next) p.x = next - 1;
    return p;
}

ShapeFigure EnvelopeShape::line(std::size_t index) const
{
    const ShapePoint& a = points_[index];
    const ShapePoint& b = points_[index + 1];
    ShapeFigure f;
    f.kind = ShapeFigure::Kind::Line;
    f.from = {a.x + kShapeLineGap, a.y};
    f.to = {b.x - kShapeLineGap, b.y};
    return f;
}

ShapeFigure EnvelopeShape::handle(std::size_t index) const
{
    const ShapePoint& p = points_[index];
    constexpr int half = kShapeHandleSize / 2;
    ShapeFigure f;
    f.kind = ShapeFigure::Kind::Handle;
    f.rect = {p.x - half, p.y - half, p.x + half, p.y + half};
    return f;
}

std::vector<ShapeFigure> EnvelopeShape::figuresAround(std::size_t index) const
{
    std::vector<ShapeFigure> figures;
    if (index > 0) figures.push_back(line(index - 1));
    if (index + 1 < points_.size()) figures.push_back(line(index));
    figures.push_back(handle(index));
    return figures;
}

std::vector<ShapeFigure> EnvelopeShape::allFigures() const
{
    std::vector<ShapeFigure> figures;
    for (std::size_t i = 0; i + 1 < points_.size(); ++i) figures.push_back(line(i));
    for (std::size_t i = 0; i < points_.size(); ++i) figures.push_back(handle(i));
    return figures;
}

std::optional<ShapeChange> EnvelopeShape::press(int x, int y)
{
    if (!pressable(x, y)) return std::nullopt;
    const std::size_t c = candidate(x);
    ShapeChange change;
    // The erase figures are taken before the point moves and the draw figures after, because both
    // are computed from the current points.
    if (hits(c, x)) {
        change.erase = figuresAround(c);
        points_[c] = constrained(c, x, y);
        change.draw = figuresAround(c);
        dragPoint_ = c;
        return change;
    }
    // The line that holds x: after the point p with p.x < x ≤ next x.
    std::size_t k = 0;
    while (k + 1 < points_.size() && points_[k + 1].x < x) ++k;
    if (k + 1 >= points_.size()) return std::nullopt;  // a miss always lies inside the end points
    change.erase.push_back(line(k));
    // The raw point goes in first so that constrained() sees its final neighbours at k and k + 2;
    // it then replaces itself with the constrained position.
    points_.insert(points_.begin() + static_cast<std::ptrdiff_t>(k + 1), ShapePoint{x, y});
    points_[k + 1] = constrained(k + 1, x, y);
    change.draw = {line(k), line(k + 1), handle(k + 1)};
    dragPoint_ = k + 1;
    return change;
}

std::optional<ShapeChange> EnvelopeShape::drag(int x, int y)
{
    if (!dragPoint_) return std::nullopt;
    const std::size_t d = *dragPoint_;
    const ShapePoint moved = constrained(d, x, y);
    // A move that the rules map onto the same spot gives no change, so the widget inverts nothing.
    if (moved == points_[d]) return std::nullopt;
    ShapeChange change;
    change.erase = figuresAround(d);
    points_[d] = moved;
    change.draw = figuresAround(d);
    return change;
}

std::optional<ShapeChange> EnvelopeShape::remove(int x)
{
    // Erasing during a drag would shift the indices that dragPoint_ refers to.
    if (dragPoint_) return std::nullopt;
    const std::size_t c = candidate(x);
    if (!hits(c, x) || c == 0 || c + 1 >= points_.size()) return std::nullopt;
    ShapeChange change;
    change.erase = figuresAround(c);
    points_.erase(points_.begin() + static_cast<std::ptrdiff_t>(c));
    // After the erase the former neighbours sit at c − 1 and c, so line(c − 1) joins them.
    change.draw = {line(c - 1)};
    return change;
}

bool EnvelopeShape::toEnvelope(Envelope& result) const
{
    result.points.clear();
    const std::size_t n = points_.size();
    // On refusal the envelope keeps no points and gives its memory back, as it does when reserve
    // throws.
    if (n * sizeof(EnvelopePoint) > services().allocationLimit) {
        result.points.shrink_to_fit();
        return false;
    }
    std::vector<EnvelopePoint> converted;
    try {
        converted.reserve(n);
    } catch (const std::bad_alloc&) {
        result.points.shrink_to_fit();
        return false;
    }
    // Width 200 gives xSpan 191: x 4 → 0, 100 → 502, 195 → 1000. Height 100 gives ySpan 91: y 95 →
    // 0, y 4 → 100. Constrained points therefore stay within int16.
    const int64_t xSpan = width_ - 2 * kShapeInset - 1;   // w − 9
    const int64_t ySpan = height_ - 2 * kShapeInset - 1;  // h − 9
    for (const ShapePoint& p : points_) {
        const int64_t x = (int64_t{p.x} - kShapeInset) * 1000 / xSpan;
        const int64_t y = (int64_t{height_} - 1 - kShapeInset - p.y) * 100 / ySpan;
        converted.push_back({static_cast<int16_t>(x), static_cast<int16_t>(y)});
    }
    result.points = std::move(converted);
    return true;
}

// ---------------------------------------------------------------- the background

ShapeBackground shapeBackground(EnvelopeVariant variant, int width, int height)
{
    ShapeBackground bg;
    // Height 90 for volume: red fill on rows 0…29, dotted rows 30 and 60, labels at y 0, 30, 60
    // and 77.
    const int k = height;  // the client's top (0) plus its bottom
    const int right = width - 1;
    const int bottom = height - 1;
    const int labelX = width / 2 - 8;
    auto dottedRow = [&](int y) { bg.dottedRows.push({1, right - 1, y, Ink::Black}); };
    if (variant == EnvelopeVariant::Volume) {
        bg.fills.push({{0, 0, right, k / 3 - 1}, Ink::DarkRed});
        dottedRow(k / 3);
        dottedRow(2 * k / 3);
        bg.labels.push({labelX, 0, "150"});
        bg.labels.push({labelX, k / 3, "100"});
        bg.labels.push({labelX, 2 * k / 3, "050"});
        bg.labels.push({labelX, bottom + 1 - 13, "000"});
    } else {
        // Height 90 for pan: green on rows 0…45, red on 46…89, dotted rows 22 and 67.
        bg.fills.push({{0, 0, right, k / 2}, Ink::DarkGreen});
        bg.fills.push({{0, k / 2 + 1, right, bottom}, Ink::DarkRed});
        dottedRow(k / 4);
        dottedRow(((k / 2) * 3) / 2);
        bg.labels.push({labelX, 0, "100"});
        bg.labels.push({labelX, k / 4, "050"});
        bg.labels.push({labelX - 10, k / 2, "Center"});
        bg.labels.push({labelX, ((k / 2) * 3) / 2, "050"});
        bg.labels.push({labelX, bottom + 1 - 13, "100"});
    }
    for (int i = 1; i <= 9; ++i) bg.dottedColumns.push({i * width / 10, 1, bottom - 1, Ink::Black});
    return bg;
}

}  // namespace sonorell::view
