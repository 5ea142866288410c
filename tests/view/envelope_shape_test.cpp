// The envelope shape control's geometry: its points, the candidate and hit rules, adding,
// moving and removing points under the border and spacing rules, the figures each change
// inverts, the background, and the conversion into the Envelope the effects take.

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "effects/effects.h"
#include "program/services.h"
#include "view/envelope_shape.h"

using namespace sonorell;
using namespace sonorell::view;

namespace {

// A control 209 × 60: x runs over 200 pixels (4 … 204), y over 51 (4 … 55).
constexpr int kW = 209;
constexpr int kH = 60;

std::vector<int> xsOf(const EnvelopeShape& s)
{
    std::vector<int> xs;
    for (const ShapePoint& p : s.points()) xs.push_back(p.x);
    return xs;
}

// A click (press and release) at (x, y).
void click(EnvelopeShape& s, int x, int y)
{
    s.press(x, y);
    s.release();
}

// A press at (x, y), a drag to (toX, toY), a release.
void dragFrom(EnvelopeShape& s, int x, int y, int toX, int toY)
{
    s.press(x, y);
    s.drag(toX, toY);
    s.release();
}

ShapeFigure lineFig(int x0, int y0, int x1, int y1)
{
    ShapeFigure f;
    f.kind = ShapeFigure::Kind::Line;
    f.from = {x0, y0};
    f.to = {x1, y1};
    return f;
}

ShapeFigure handleFig(int x, int y)
{
    ShapeFigure f;
    f.kind = ShapeFigure::Kind::Handle;
    f.rect = {x - 3, y - 3, x + 3, y + 3};
    return f;
}

}  // namespace

TEST(EnvelopeShape, StartsAndResetsFlatAtTheVariantsLevel)
{
    EnvelopeShape volume(EnvelopeVariant::Volume, kW, kH);
    EXPECT_EQ(volume.startLevel(), 20);  // 60 ÷ 3
    EXPECT_EQ(volume.points(), (std::vector<ShapePoint>{{4, 20}, {204, 20}}));
    EnvelopeShape pan(EnvelopeVariant::Pan, kW, kH);
    EXPECT_EQ(pan.startLevel(), 30);  // 60 ÷ 2
    EXPECT_EQ(pan.points(), (std::vector<ShapePoint>{{4, 30}, {204, 30}}));

    click(volume, 100, 10);
    dragFrom(volume, 4, 20, 4, 50);
    ASSERT_EQ(volume.points().size(), 3u);
    volume.reset();
    EXPECT_EQ(volume.points(), (std::vector<ShapePoint>{{4, 20}, {204, 20}}));
    EXPECT_FALSE(volume.dragging());

    // y′ of the volume's starting level: (60 − 5 − 20) · 100 ÷ 51 = 68.
    Envelope e;
    ASSERT_TRUE(volume.toEnvelope(e));
    ASSERT_EQ(e.count(), 2u);
    EXPECT_EQ(e.points[0].x, 0);
    EXPECT_EQ(e.points[0].y, 68);
    EXPECT_EQ(e.points[1].x, 1000);
    EXPECT_EQ(e.points[1].y, 68);
}

// The candidate is the nearer of the two points around the mouse x; halfway picks the
// left one; right of the last point it is the last point, left of the first the first.
TEST(EnvelopeShape, CandidatePoint)
{
    EnvelopeShape s(EnvelopeVariant::Volume, kW, kH);
    click(s, 100, 30);
    ASSERT_EQ(xsOf(s), (std::vector<int>{4, 100, 204}));
    const struct {
        int mouseX;
        std::size_t candidate;
    } cases[] = {
        {0, 0},   {4, 0},   {5, 0},     {51, 0},    {52, 0},  // 52: halfway between 4 and 100
        {53, 1},  {100, 1}, {152, 1},   {153, 2},   {204, 2},
        {205, 2}, {206, 2}, {300, 2},  // right of the last point: the last point (mended)
    };
    for (const auto& c : cases) EXPECT_EQ(s.candidate(c.mouseX), c.candidate) << c.mouseX;
}

TEST(EnvelopeShape, APointIsHitWithinSevenPixels)
{
    EnvelopeShape s(EnvelopeVariant::Volume, kW, kH);
    EXPECT_TRUE(s.hits(0, 11));
    EXPECT_FALSE(s.hits(0, 12));
    EXPECT_TRUE(s.hits(1, 197));
    EXPECT_FALSE(s.hits(1, 196));
    EXPECT_FALSE(s.hits(2, 204));  // no such point
}

// Presses count inside the client less a one-pixel border, less one more at the right
// and the bottom.
TEST(EnvelopeShape, PressableArea)
{
    EnvelopeShape s(EnvelopeVariant::Pan, kW, kH);
    const struct {
        int x, y;
        bool inside;
    } cases[] = {
        {0, 30, false}, {1, 30, true},   {206, 30, true}, {207, 30, false},
        {100, 0, false}, {100, 1, true}, {100, 57, true}, {100, 58, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(s.pressable(c.x, c.y), c.inside) << c.x << "," << c.y;
        EnvelopeShape fresh(EnvelopeVariant::Pan, kW, kH);
        EXPECT_EQ(fresh.press(c.x, c.y).has_value(), c.inside) << c.x << "," << c.y;
    }
}

// The rules a requested position is held to.
TEST(EnvelopeShape, BorderAndSpacingRules)
{
    EnvelopeShape s(EnvelopeVariant::Volume, kW, kH);
    click(s, 50, 30);
    click(s, 150, 30);
    ASSERT_EQ(xsOf(s), (std::vector<int>{4, 50, 150, 204}));
    const struct {
        std::size_t index;
        int x, y;
        ShapePoint held;
    } cases[] = {
        {1, 80, 3, {80, 4}},        // y of 3 or less becomes 4
        {1, 80, 4, {80, 4}},
        {1, 80, 55, {80, 55}},      // h − 5
        {1, 80, 56, {80, 55}},      // more than h − 5 becomes h − 5
        {1, 12, 30, {13, 30}},      // below previous x + 9
        {1, 13, 30, {13, 30}},
        {1, 141, 30, {141, 30}},
        {1, 142, 30, {141, 30}},    // above next x − 9
        {1, -500, 30, {13, 30}},
        {0, 90, 10, {4, 10}},       // end points keep their x
        {3, 0, 70, {204, 55}},
    };
    for (const auto& c : cases) EXPECT_EQ(s.constrained(c.index, c.x, c.y), c.held) << c.index << " " << c.x;
}

// A click away from every point adds one on the line under it: that line is erased, the
// two new lines and the new handle are drawn.
TEST(EnvelopeShape, AMissAddsAPointOnItsLine)
{
    EnvelopeShape s(EnvelopeVariant::Volume, kW, kH);
    const auto change = s.press(100, 40);
    ASSERT_TRUE(change);
    EXPECT_EQ(s.points(), (std::vector<ShapePoint>{{4, 20}, {100, 40}, {204, 20}}));
    EXPECT_EQ(s.dragPoint(), 1u);
    EXPECT_EQ(change->erase, (std::vector<ShapeFigure>{lineFig(8, 20, 200, 20)}));
    EXPECT_EQ(change->draw,
              (std::vector<ShapeFigure>{lineFig(8, 20, 96, 40), lineFig(104, 40, 200, 20), handleFig(100, 40)}));

    // Dragging it on: its two lines and its handle go and come back at the new place.
    const auto moved = s.drag(120, 10);
    ASSERT_TRUE(moved);
    EXPECT_EQ(moved->erase,
              (std::vector<ShapeFigure>{lineFig(8, 20, 96, 40), lineFig(104, 40, 200, 20), handleFig(100, 40)}));
    EXPECT_EQ(moved->draw,
              (std::vector<ShapeFigure>{lineFig(8, 20, 116, 10), lineFig(124, 10, 200, 20), handleFig(120, 10)}));
    EXPECT_FALSE(s.drag(120, 10)) << "no change, nothing to draw";
    s.release();
    EXPECT_FALSE(s.drag(150, 10)) << "no drag after the release";
    EXPECT_EQ(s.points()[1], (ShapePoint{120, 10}));

    // A new point close to a neighbour is put 9 pixels from it.
    EnvelopeShape t(EnvelopeVariant::Volume, kW, kH);
    click(t, 100, 30);
    click(t, 108 + 1, 30);  // 9 from 100: a miss (more than 7), already 9 away
    click(t, 122, 30);      // a miss between 109 and 204
    EXPECT_EQ(xsOf(t), (std::vector<int>{4, 100, 109, 122, 204}));
    EnvelopeShape u(EnvelopeVariant::Volume, kW, kH);
    click(u, 100, 30);
    click(u, 116, 30);
    click(u, 108, 30);  // 8 from both: a miss, raised to 100 + 9
    EXPECT_EQ(xsOf(u), (std::vector<int>{4, 100, 109, 116, 204}));
}

// The edge cases of the control: an end point moves only up and down; a point dragged
// past a neighbour stops 9 pixels from it; above the top it stops at 4 (y′ 100).
TEST(EnvelopeShape, DraggingPoints)
{
    EnvelopeShape s(EnvelopeVariant::Volume, kW, kH);
    const auto change = s.press(10, 40);  // within 7 of the first end point
    ASSERT_TRUE(change);
    EXPECT_EQ(s.dragPoint(), 0u);
    EXPECT_EQ(s.points().size(), 2u) << "no new point";
    EXPECT_EQ(s.points()[0], (ShapePoint{4, 40}));
    EXPECT_EQ(change->erase, (std::vector<ShapeFigure>{lineFig(8, 20, 200, 20), handleFig(4, 20)}));
    EXPECT_EQ(change->draw, (std::vector<ShapeFigure>{lineFig(8, 40, 200, 20), handleFig(4, 40)}));
    s.drag(100, -20);
    s.release();
    EXPECT_EQ(s.points()[0], (ShapePoint{4, 4}));

    click(s, 100, 30);
    click(s, 150, 30);
    dragFrom(s, 100, 30, 190, 30);  // past the point at 150
    EXPECT_EQ(xsOf(s), (std::vector<int>{4, 141, 150, 204}));
    dragFrom(s, 150, 30, 0, 30);  // back past the point at 141
    EXPECT_EQ(xsOf(s), (std::vector<int>{4, 141, 150, 204}));

    Envelope e;
    ASSERT_TRUE(s.toEnvelope(e));
    EXPECT_EQ(e.points[0].y, 100) << "the point at the top";
    EXPECT_TRUE(envelopeIsValid(e));
}

TEST(EnvelopeShape, TheRightButtonRemovesInteriorPointsOnly)
{
    EnvelopeShape s(EnvelopeVariant::Pan, kW, kH);
    click(s, 60, 10);
    click(s, 120, 50);
    ASSERT_EQ(xsOf(s), (std::vector<int>{4, 60, 120, 204}));
    EXPECT_FALSE(s.remove(4)) << "an end point stays";
    EXPECT_FALSE(s.remove(200));
    EXPECT_FALSE(s.remove(90)) << "a miss";
    const auto change = s.remove(123);
    ASSERT_TRUE(change);
    EXPECT_EQ(xsOf(s), (std::vector<int>{4, 60, 204}));
    EXPECT_EQ(change->erase,
              (std::vector<ShapeFigure>{lineFig(64, 10, 116, 50), lineFig(124, 50, 200, 30), handleFig(120, 50)}));
    EXPECT_EQ(change->draw, (std::vector<ShapeFigure>{lineFig(64, 10, 200, 30)}));

    // Not while a point is dragged.
    s.press(60, 10);
    EXPECT_FALSE(s.remove(60));
    s.release();
    EXPECT_TRUE(s.remove(60));
    EXPECT_EQ(xsOf(s), (std::vector<int>{4, 204}));
}

// Lines join each point to the next, 4 pixels short of both; handles are 7 × 7.
TEST(EnvelopeShape, AllFiguresForARepaint)
{
    EnvelopeShape s(EnvelopeVariant::Volume, kW, kH);
    click(s, 80, 12);
    EXPECT_EQ(s.allFigures(), (std::vector<ShapeFigure>{lineFig(8, 20, 76, 12), lineFig(84, 12, 200, 20),
                                                         handleFig(4, 20), handleFig(80, 12), handleFig(204, 20)}));
}

// Conversion: x′ = (x − 4) · 1000 ÷ (w − 9), y′ = (h − 5 − y) · 100 ÷ (h − 9).
TEST(EnvelopeShape, Conversion)
{
    EnvelopeShape s(EnvelopeVariant::Volume, kW, kH);
    dragFrom(s, 4, 20, 4, 55);     // the bottom: y′ 0
    dragFrom(s, 204, 20, 204, 4);  // the top: y′ 100
    click(s, 105, 30);             // (101 · 1000 ÷ 200, 25 · 100 ÷ 51) = (505, 49)
    click(s, 154, 37);             // (750, 35)
    Envelope e;
    e.points = {{1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}, {6, 6}};  // replaced
    ASSERT_TRUE(s.toEnvelope(e));
    ASSERT_EQ(e.count(), 4u);
    const int expected[][2] = {{0, 0}, {505, 49}, {750, 35}, {1000, 100}};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(e.points[i].x, expected[i][0]) << i;
        EXPECT_EQ(e.points[i].y, expected[i][1]) << i;
    }
    EXPECT_TRUE(envelopeIsValid(e));
}

// When the points cannot be had, the envelope comes back without any, which Shape and
// Pan refuse.
TEST(EnvelopeShape, AConversionWithoutMemoryLeavesNoPoints)
{
    ServicesOverride scope;
    services().allocationLimit = 3 * sizeof(EnvelopePoint);
    EnvelopeShape s(EnvelopeVariant::Pan, kW, kH);
    Envelope e;
    ASSERT_TRUE(s.toEnvelope(e));
    EXPECT_EQ(e.count(), 2u);
    click(s, 60, 10);
    click(s, 120, 50);
    EXPECT_FALSE(s.toEnvelope(e));
    EXPECT_EQ(e.count(), 0u);
    EXPECT_FALSE(envelopeIsValid(e));
}

// Between neighbours closer than 18 pixels the spacing rules alone can put a point on
// its neighbour (this sequence ends with two points at x 65 on a control 70 wide); the
// points stay in order.
TEST(EnvelopeShape, PointsStayInOrder)
{
    EnvelopeShape s(EnvelopeVariant::Volume, 70, 60);
    const int y = s.startLevel();
    click(s, 48, y);
    click(s, 56, y);
    dragFrom(s, 48, y, 41, y);
    click(s, 49, y);
    dragFrom(s, 41, y, 34, y);
    click(s, 42, y);
    dragFrom(s, 34, y, 27, y);
    click(s, 35, y);
    dragFrom(s, 27, y, 20, y);
    click(s, 28, y);
    ASSERT_EQ(xsOf(s), (std::vector<int>{4, 20, 29, 36, 43, 50, 57, 65}));
    dragFrom(s, 36, y, -1, y);
    dragFrom(s, 43, y, -1, y);
    dragFrom(s, 50, y, -1, y);
    ASSERT_EQ(xsOf(s), (std::vector<int>{4, 20, 29, 38, 47, 56, 57, 65}));
    dragFrom(s, 57, y, -1, y);  // previous + 9 would be 65, the end point's x
    EXPECT_EQ(xsOf(s), (std::vector<int>{4, 20, 29, 38, 47, 56, 64, 65}));

    // And whatever is clicked, dragged and removed.
    std::mt19937 random(16);
    for (int round = 0; round < 20000; ++round) {
        const int x = std::uniform_int_distribution<int>(-20, 90)(random);
        const int yy = std::uniform_int_distribution<int>(-10, 70)(random);
        switch (random() % 4) {
        case 0: click(s, x, yy); break;
        case 1: s.remove(x); break;
        case 2: {
            const auto& pts = s.points();
            const ShapePoint p = pts[random() % pts.size()];
            dragFrom(s, p.x, p.y, x, yy);
            break;
        }
        default: if (s.points().size() > 12) s.reset();
        }
        const auto& pts = s.points();
        ASSERT_GE(pts.size(), 2u);
        EXPECT_EQ(pts.front().x, 4);
        EXPECT_EQ(pts.back().x, 65);
        for (std::size_t i = 0; i < pts.size(); ++i) {
            ASSERT_TRUE(pts[i].y >= 4 && pts[i].y <= 55) << round;
            if (i > 0) {
                ASSERT_LT(pts[i - 1].x, pts[i].x) << round;
            }
        }
        Envelope e;
        ASSERT_TRUE(s.toEnvelope(e));
        ASSERT_TRUE(envelopeIsValid(e)) << round;
    }
}

TEST(EnvelopeShape, Backgrounds)
{
    // Volume, 209 × 60 (k = 60): red above row 20, dotted rows 20 and 40.
    const ShapeBackground v = shapeBackground(EnvelopeVariant::Volume, kW, kH);
    ASSERT_EQ(v.fills.size(), 1);
    EXPECT_EQ(v.fills[0].rect, (Rect{0, 0, 208, 19}));
    EXPECT_EQ(v.fills[0].ink, Ink::DarkRed);
    ASSERT_EQ(v.dottedRows.size(), 2);
    EXPECT_EQ(v.dottedRows[0].y, 20);
    EXPECT_EQ(v.dottedRows[1].y, 40);
    ASSERT_EQ(v.dottedColumns.size(), 9);
    for (int i = 0; i < 9; ++i) EXPECT_EQ(v.dottedColumns[i].x, (i + 1) * kW / 10);
    ASSERT_EQ(v.labels.size(), 4);
    const struct {
        int x, y;
        std::string_view text;
    } volumeLabels[] = {{96, 0, "150"}, {96, 20, "100"}, {96, 40, "050"}, {96, 47, "000"}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(v.labels[i].x, volumeLabels[i].x);
        EXPECT_EQ(v.labels[i].y, volumeLabels[i].y);
        EXPECT_EQ(v.labels[i].text, volumeLabels[i].text);
    }

    // Pan, 209 × 61 (k = 61): green to row 30, red from 31; dotted rows 15 and 45.
    const ShapeBackground p = shapeBackground(EnvelopeVariant::Pan, kW, 61);
    ASSERT_EQ(p.fills.size(), 2);
    EXPECT_EQ(p.fills[0].rect, (Rect{0, 0, 208, 30}));
    EXPECT_EQ(p.fills[0].ink, Ink::DarkGreen);
    EXPECT_EQ(p.fills[1].rect, (Rect{0, 31, 208, 60}));
    EXPECT_EQ(p.fills[1].ink, Ink::DarkRed);
    EXPECT_EQ(p.dottedRows[0].y, 15);
    EXPECT_EQ(p.dottedRows[1].y, 45);
    const struct {
        int x, y;
        std::string_view text;
    } panLabels[] = {{96, 0, "100"}, {96, 15, "050"}, {86, 30, "Center"}, {96, 45, "050"}, {96, 48, "100"}};
    ASSERT_EQ(p.labels.size(), 5);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(p.labels[i].x, panLabels[i].x);
        EXPECT_EQ(p.labels[i].y, panLabels[i].y);
        EXPECT_EQ(p.labels[i].text, panLabels[i].text);
    }
}
