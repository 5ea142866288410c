// The drawing helpers, pixel by pixel: inclusive line ends, fills and nested outlines,
// bevels, the label font's metrics, shadowed text, inversion that undoes itself, and
// sharp drawing at a device pixel ratio of 2.

#include <gtest/gtest.h>

#include "drawing/draw_helpers.h"

#include <QFontInfo>
#include <QFontMetrics>
#include <QWidget>

#include <functional>
#include <random>
#include <set>
#include <vector>

using namespace sonorell;

namespace {

// Differs from black, white, grey and light grey, so a pixel still equal to it was left untouched.
const QColor kBackground{10, 20, 30};  // none of the helpers' colours

// RGB32 keeps every pixel opaque, so colours compare exactly with no alpha blending.
QImage canvas(QSize size = QSize(40, 30), const QColor& fill = kBackground)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(fill);
    return image;
}

// An image of random colours, so that a restored pixel cannot be a coincidence.
QImage noise(QSize size, unsigned seed)
{
    // A fixed seed makes every run draw the same noise, and alpha is forced to 0xff so the image
    // stays fully opaque.
    QImage image(size, QImage::Format_RGB32);
    std::mt19937 random(seed);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            image.setPixel(x, y, 0xff000000u | (random() & 0xffffffu));
    return image;
}

// Takes the image by value and returns the drawn copy, so the caller's `before` image is kept for
// comparison. end() finishes painting before the copy is returned.
QImage paint(QImage image, const std::function<void(QPainter&)>& draw)
{
    QPainter painter(&image);
    draw(painter);
    painter.end();
    return image;
}

QColor at(const QImage& image, int x, int y)
{
    return image.pixelColor(x, y);
}

// Every pixel for which `inside` holds is `colour`; every other pixel is as in `before`.
void expectExactly(const QImage& before, const QImage& after, const std::function<bool(int, int)>& inside,
                   const QColor& colour)
{
    // Checks every pixel. ASSERT stops at the first mismatch instead of reporting hundreds of
    // them.
    ASSERT_EQ(before.size(), after.size());
    for (int y = 0; y < after.height(); ++y)
        for (int x = 0; x < after.width(); ++x) {
            const QColor expected = inside(x, y) ? colour : before.pixelColor(x, y);
            ASSERT_EQ(after.pixelColor(x, y), expected) << "at " << x << "," << y;
        }
}

// All four bounds are inclusive. For example, inRect(7, 9, 2, 3, 7, 9) is true.
bool inRect(int x, int y, int l, int t, int r, int b)
{
    return x >= l && x <= r && y >= t && y <= b;
}

// The one-pixel ring of the inclusive rectangle; its inside is excluded.
bool onOutline(int x, int y, int l, int t, int r, int b)
{
    return inRect(x, y, l, t, r, b) && (x == l || x == r || y == t || y == b);
}

std::set<QRgb> coloursOf(const QImage& image)
{
    std::set<QRgb> colours;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            colours.insert(image.pixel(x, y) | 0xff000000u);
    return colours;
}

}  // namespace

// ------------------------------------------------------------------ lines

TEST(DrawHelpers, LinesIncludeBothEndsInEitherOrder)
{
    struct Case {
        bool horizontal;
        // a and b are the line's two ends in either order; at is the fixed row for a horizontal
        // line or the fixed column for a vertical one.
        int a, b, at;
    };
    // {true, 4, 4, 0} is a one-pixel line on row 0. {false, 0, 29, 39} runs the full 30-row height
    // on the last column.
    const Case cases[] = {{true, 3, 8, 5}, {true, 8, 3, 5}, {true, 4, 4, 0}, {false, 2, 9, 6}, {false, 9, 2, 6},
                          {false, 0, 29, 39}};
    for (const Case& c : cases) {
        const QImage before = canvas();
        const QImage after = paint(before, [&](QPainter& p) {
            if (c.horizontal)
                drawHLine(p, c.a, c.b, c.at, kBlack);
            else
                drawVLine(p, c.a, c.b, c.at, kBlack);
        });
        // Normalising the ends makes both orders expect the same pixels: (3, 8) and (8, 3) both
        // cover x 3..8 on row 5.
        const int lo = std::min(c.a, c.b), hi = std::max(c.a, c.b);
        expectExactly(
            before, after,
            [&](int x, int y) { return c.horizontal ? (y == c.at && x >= lo && x <= hi) : (x == c.at && y >= lo && y <= hi); },
            kBlack);
    }
}

TEST(DrawHelpers, HelpersLeaveThePainterAsTheyFoundIt)
{
    QImage image = canvas();
    QPainter p(&image);
    // The pen is width 4 and the other states are unusual too, so a helper that resets any of them
    // to a default would fail the checks below.
    const QPen pen(QColor(1, 2, 3), 4);
    p.setPen(pen);
    p.setBrush(QColor(4, 5, 6));
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setCompositionMode(QPainter::CompositionMode_Multiply);
    drawHLine(p, 0, 5, 1, kWhite);
    fillOrFrame(p, pixelRect(1, 1, 6, 6), 2, kGrey);
    drawBevel(p, pixelRect(1, 1, 6, 6), 1, true, true);
    xorVLine(p, 0, 9, 3, kWhite);
    drawColourText(p, 2, 2, "1", kWhite);
    EXPECT_EQ(p.pen(), pen);
    EXPECT_EQ(p.brush().color(), QColor(4, 5, 6));
    EXPECT_TRUE(p.testRenderHint(QPainter::Antialiasing));
    EXPECT_EQ(p.compositionMode(), QPainter::CompositionMode_Multiply);
}

// ------------------------------------------------------------------ fills and outlines

TEST(DrawHelpers, FillOrFrameCountZeroFillsTheRightAndBottomEdgesToo)
{
    const QImage before = canvas();
    // Count 0 means fill. The inclusive rectangle 2..7 by 3..9 is 6 pixels wide and 7 tall, and
    // the checks below show that its corner (7, 9) is filled while the pixels one past it are not.
    const QImage after = paint(before, [](QPainter& p) { fillOrFrame(p, pixelRect(2, 3, 7, 9), 0, kWhite); });
    expectExactly(before, after, [](int x, int y) { return inRect(x, y, 2, 3, 7, 9); }, kWhite);
    EXPECT_EQ(at(after, 7, 9), kWhite);
    EXPECT_EQ(at(after, 8, 9), kBackground);
    EXPECT_EQ(at(after, 7, 10), kBackground);
}

TEST(DrawHelpers, FillOrFrameDrawsNestedOutlinesAndLeavesTheInside)
{
    // Random pixels make sure the inside is left as it was, not repainted in a matching colour.
    const QImage before = noise(QSize(30, 24), 1);
    for (int count : {1, 2, 3}) {
        SCOPED_TRACE(count);
        const QImage after = paint(before, [&](QPainter& p) { fillOrFrame(p, pixelRect(3, 2, 20, 15), count, kBlack); });
        expectExactly(
            before, after,
            [&](int x, int y) {
                // Outline k is the rectangle shrunk by k on every side. With count 3 the outlines
                // are (3,2,20,15), (4,3,19,14) and (5,4,18,13).
                for (int k = 0; k < count; ++k)
                    if (onOutline(x, y, 3 + k, 2 + k, 20 - k, 15 - k))
                        return true;
                return false;
            },
            kBlack);
    }
}

TEST(DrawHelpers, FillOrFrameOnTinyRectangles)
{
    // Outlines that meet or vanish: a 3 x 3 rectangle with count 2 is filled, with count 5
    // nothing is drawn outside it.
    const QImage before = canvas(QSize(10, 10));
    // In 2..4 by 2..4, outline 0 is the ring and outline 1 is the single centre pixel. Outlines 2
    // to 4 are empty, so the result is exactly the 3 × 3 square in white.
    const QImage after = paint(before, [](QPainter& p) { fillOrFrame(p, pixelRect(2, 2, 4, 4), 5, kWhite); });
    expectExactly(before, after, [](int x, int y) { return inRect(x, y, 2, 2, 4, 4); }, kWhite);
}

TEST(DrawHelpers, RaisedBevelIsWhiteLeftAndTopOnEveryOutline)
{
    const QImage before = canvas();
    const QImage after = paint(before, [](QPainter& p) { drawBevel(p, pixelRect(4, 3, 25, 20), 2, true, false); });
    for (int k : {0, 1}) {
        SCOPED_TRACE(k);
        // Left and top edges stop one short of the far corner (y < b, x < r), while right and
        // bottom include both corners. So (l, b) and (r, t) end up grey.
        const int l = 4 + k, t = 3 + k, r = 25 - k, b = 20 - k;
        for (int y = t; y < b; ++y)
            EXPECT_EQ(at(after, l, y), kWhite) << y;
        for (int x = l; x < r; ++x)
            EXPECT_EQ(at(after, x, t), kWhite) << x;
        for (int y = t; y <= b; ++y)
            EXPECT_EQ(at(after, r, y), kGrey) << y;
        for (int x = l; x <= r; ++x)
            EXPECT_EQ(at(after, x, b), kGrey) << x;
    }
    // The inside stays, nothing outside is touched.
    for (int y = 0; y < after.height(); ++y)
        for (int x = 0; x < after.width(); ++x)
            if (!inRect(x, y, 4, 3, 25, 20) || inRect(x, y, 6, 5, 23, 18)) {
                ASSERT_EQ(at(after, x, y), kBackground) << x << "," << y;
            }
}

TEST(DrawHelpers, SunkenBevelIsGreyLeftAndTopAndCanFillFirst)
{
    const QImage before = canvas();
    // Sunken (raised false) with fill first (true): the fill is drawn and then the two outlines
    // over it.
    const QImage after = paint(before, [](QPainter& p) { drawBevel(p, pixelRect(4, 3, 25, 20), 2, false, true); });
    for (int k : {0, 1}) {
        const int l = 4 + k, t = 3 + k, r = 25 - k, b = 20 - k;
        EXPECT_EQ(at(after, l, 10), kGrey);
        EXPECT_EQ(at(after, 12, t), kGrey);
        EXPECT_EQ(at(after, r, 10), kWhite);
        EXPECT_EQ(at(after, 12, b), kWhite);
    }
    // Filled light grey, right and bottom edges included (the bevel covers them here, so
    // check the fill alone with count 0).
    EXPECT_EQ(at(after, 12, 10), kLightGrey);
    // Count 0 draws no outline, so only the fill is left. It covers all of 4..25 by 3..20, right
    // and bottom edges included.
    const QImage filled = paint(before, [](QPainter& p) { drawBevel(p, pixelRect(4, 3, 25, 20), 0, false, true); });
    expectExactly(before, filled, [](int x, int y) { return inRect(x, y, 4, 3, 25, 20); }, kLightGrey);
}

TEST(DrawHelpers, FocusRectangleInvertsEveryOtherPixelAndUndoesItself)
{
    const QImage before = noise(QSize(20, 20), 2);
    const QImage once = paint(before, [](QPainter& p) { drawFocusRect(p, pixelRect(3, 4, 14, 12)); });
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x) {
            // The alternate pixels follow the parity of x + y over the whole image, not the step
            // along the outline. So (3, 4) is left alone and (4, 4) is inverted.
            const bool inverted = onOutline(x, y, 3, 4, 14, 12) && ((x + y) % 2 == 0);
            // XOR with 0xffffff flips the three colour bytes and keeps alpha.
            const QRgb expected = inverted ? (before.pixel(x, y) ^ 0x00ffffffu) : before.pixel(x, y);
            ASSERT_EQ(once.pixel(x, y), expected) << x << "," << y;
        }
    const QImage twice = paint(once, [](QPainter& p) { drawFocusRect(p, pixelRect(3, 4, 14, 12)); });
    // A second identical call inverts the same pixels again, which restores the original exactly.
    EXPECT_EQ(twice, before);
}

// ------------------------------------------------------------------ inversion

TEST(DrawHelpers, InvertedLinesChangeExactlyTheirPixelsAndUndoThemselves)
{
    const QColor cyan(0, 255, 255);
    struct Case {
        const char* name;
        std::function<void(QPainter&)> draw;
        std::function<bool(int, int)> covers;
    };
    // The row case gives its ends reversed (19 to 3) and still covers x 3..19. The diagonal from
    // (2, 3) to (12, 13) covers the 11 pixels where x − y = −1. The frame case covers both
    // outlines of count 2.
    const std::vector<Case> cases = {
        {"column", [&](QPainter& p) { xorVLine(p, 2, 17, 5, cyan); }, [](int x, int y) { return x == 5 && y >= 2 && y <= 17; }},
        {"row", [&](QPainter& p) { xorHLine(p, 19, 3, 7, cyan); }, [](int x, int y) { return y == 7 && x >= 3 && x <= 19; }},
        {"diagonal", [&](QPainter& p) { xorLine(p, QPoint(2, 3), QPoint(12, 13), cyan); },
         [](int x, int y) { return x - y == -1 && x >= 2 && x <= 12; }},
        {"frame", [&](QPainter& p) { xorFillOrFrame(p, pixelRect(1, 1, 18, 16), 2, cyan); },
         [](int x, int y) { return onOutline(x, y, 1, 1, 18, 16) || onOutline(x, y, 2, 2, 17, 15); }},
        {"fill", [&](QPainter& p) { xorFillOrFrame(p, pixelRect(4, 4, 9, 8), 0, cyan); },
         [](int x, int y) { return inRect(x, y, 4, 4, 9, 8); }},
    };
    const QImage before = noise(QSize(24, 20), 3);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QImage once = paint(before, c.draw);
        for (int y = 0; y < before.height(); ++y)
            for (int x = 0; x < before.width(); ++x) {
                // Each covered pixel is the source XOR the colour, with alpha forced opaque. Every
                // other pixel must keep its noise value.
                const QRgb expected = c.covers(x, y) ? (before.pixel(x, y) ^ cyan.rgb()) | 0xff000000u : before.pixel(x, y);
                ASSERT_EQ(once.pixel(x, y), expected) << x << "," << y;
            }
        EXPECT_EQ(paint(once, c.draw), before);
    }
}

TEST(DrawHelpers, SlopedInvertedLineHitsEachPixelOnceWithBothEnds)
{
    // XOR-ing white on black marks each touched pixel white. A pixel hit twice would turn black
    // again and lower the count.
    const QImage before = canvas(QSize(30, 20), kBlack);
    for (const auto& [from, to] : std::vector<std::pair<QPoint, QPoint>>{
             {{1, 2}, {25, 9}}, {{25, 9}, {1, 2}}, {{3, 18}, {9, 1}}, {{4, 4}, {4, 4}}}) {
        const QImage once = paint(before, [&](QPainter& p) { xorLine(p, from, to, kWhite); });
        EXPECT_EQ(once.pixelColor(from), kWhite);
        EXPECT_EQ(once.pixelColor(to), kWhite);
        // One pixel per step along the longer axis: a connected line with no doubled pixel.
        const int steps = std::max(std::abs(to.x() - from.x()), std::abs(to.y() - from.y())) + 1;
        int white = 0;
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 30; ++x)
                white += once.pixelColor(x, y) == kWhite;
        EXPECT_EQ(white, steps);
        EXPECT_EQ(paint(once, [&](QPainter& p) { xorLine(p, from, to, kWhite); }), before);
    }
}

// ------------------------------------------------------------------ font and text

TEST(DrawHelpers, LabelFontHasArialMetrics)
{
    const QFont font = labelFont();
    EXPECT_EQ(font.pixelSize(), 11);
    EXPECT_TRUE(font.bold());
    const QFontInfo info(font);
    // Liberation Sans has the same metrics as Arial, which the exact widths below need. The
    // message names the package to install when it is missing.
    EXPECT_EQ(info.family(), "Liberation Sans") << "install fonts-liberation";
    EXPECT_TRUE(info.bold());
    // Arial Bold at 11 pixels: digits 6 wide, a minus 4, ascent 10, so that the time
    // ruler's "(digits + decimals) × 6 + 7" spacing and the labels' offsets fit.
    const QFontMetrics metrics(font);
    EXPECT_EQ(metrics.horizontalAdvance("0"), 6);
    EXPECT_EQ(metrics.horizontalAdvance("0123456789"), 60);
    // A minus of 4 plus a digit of 6 gives 10.
    EXPECT_EQ(metrics.horizontalAdvance("-1"), 10);
    // Five digits of 6 plus a point of 3 gives 33.
    EXPECT_EQ(metrics.horizontalAdvance("12.345"), 33);
    EXPECT_EQ(metrics.ascent(), 10);
}

TEST(DrawHelpers, SelectAndRestoreTheLabelFont)
{
    QImage image = canvas();
    QPainter p(&image);
    QFont mine("Liberation Serif");
    mine.setPixelSize(20);
    p.setFont(mine);
    // Returns the font the painter had before, so restoreFont can put it back. LabelFontScope
    // pairs the same two steps with its lifetime.
    const QFont previous = selectLabelFont(p);
    EXPECT_EQ(previous, mine);
    EXPECT_EQ(p.font().pixelSize(), 11);
    restoreFont(p, previous);
    EXPECT_EQ(p.font(), mine);
    {
        LabelFontScope scope(p);
        EXPECT_EQ(p.font(), labelFont());
    }
    EXPECT_EQ(p.font(), mine);
}

namespace {

// Where the label font puts ink for `text` with its cell at (x, y).
std::function<bool(int, int)> inkOf(QSize size, int x, int y, const QString& text)
{
    // Draws the text in plain black (style 2) on white, so black pixels mark the ink. The bounds
    // check lets shifted lookups at x − 1 or y − 1 fall off the image safely.
    const QImage mask = paint(canvas(size, kWhite), [&](QPainter& p) {
        LabelFontScope scope(p);
        drawShadowText(p, x, y, text, 2);
    });
    return [mask](int px, int py) {
        return px >= 0 && py >= 0 && px < mask.width() && py < mask.height() && mask.pixelColor(px, py) == kBlack;
    };
}

}  // namespace

TEST(DrawHelpers, ShadowTextStyles)
{
    const QSize size(50, 24);
    const auto ink = inkOf(size, 6, 5, "-1.5");
    // The text sits in its cell: ink starts below the cell's top, and there is some.
    int inked = 0;
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x) {
            inked += ink(x, y);
            if (ink(x, y)) {
                EXPECT_GE(y, 5);
                // The glyphs must lie within 12 rows of the cell's top at y 5 and must start at or
                // right of its left edge at x 6.
                EXPECT_LT(y, 5 + 12);
                EXPECT_GE(x, 6);
            }
        }
    ASSERT_GT(inked, 10);

    struct Case {
        int style;
        std::function<QColor(int, int)> expected;
    };
    // True where the ink, moved one pixel right and one pixel down, lands.
    auto shifted = [&](int x, int y) { return ink(x - 1, y - 1); };
    // The colour drawn second wins where the two overlap. In engraved the grey ink goes over the
    // white shadow; in embossed the grey shifted copy goes over the white ink.
    const Case cases[] = {
        // Engraved: white one pixel right and down, grey on top.
        {0, [&](int x, int y) { return ink(x, y) ? kGrey : shifted(x, y) ? kWhite : kBackground; }},
        // Embossed: white in place, grey one pixel right and down on top.
        {1, [&](int x, int y) { return shifted(x, y) ? kGrey : ink(x, y) ? kWhite : kBackground; }},
        // Plain black.
        {2, [&](int x, int y) { return ink(x, y) ? kBlack : kBackground; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.style);
        QImage image = canvas(size);
        QPainter p(&image);
        p.setBackgroundMode(Qt::OpaqueMode);  // the helper draws transparently anyway
        // With an opaque red background, a helper that drew text opaquely would leave red where
        // the expectations want the background colour.
        p.setBackground(Qt::red);
        p.setPen(Qt::blue);
        {
            LabelFontScope scope(p);
            drawShadowText(p, 6, 5, "-1.5", c.style);
        }
        EXPECT_EQ(p.pen().color(), kBlack);  // the text colour is left black
        EXPECT_EQ(p.backgroundMode(), Qt::OpaqueMode);
        p.end();
        for (int y = 0; y < size.height(); ++y)
            for (int x = 0; x < size.width(); ++x)
                ASSERT_EQ(image.pixelColor(x, y), c.expected(x, y)) << x << "," << y;
    }
}

TEST(DrawHelpers, ColourTextDrawsInItsColourAndRestoresThePen)
{
    const QSize size(40, 20);
    // The mask comes from the same text in the same cell, so the coloured text must cover exactly
    // the pixels of the plain text.
    const auto ink = inkOf(size, 3, 2, "0.25");
    const QColor colour(0, 255, 255);
    QImage image = canvas(size);
    QPainter p(&image);
    p.setPen(Qt::magenta);
    {
        LabelFontScope scope(p);
        drawColourText(p, 3, 2, "0.25", colour);
    }
    EXPECT_EQ(p.pen().color(), QColor(Qt::magenta));
    p.end();
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            ASSERT_EQ(image.pixelColor(x, y), ink(x, y) ? colour : kBackground) << x << "," << y;
}

// ------------------------------------------------------------------ HiDPI

TEST(DrawHelpers, CacheImageAtRatioTwoDrawsLogicalPixelsAsSharpDevicePixels)
{
    // 20 × 10 logical pixels at ratio 2 give a 40 × 20 device image, filled light grey.
    const QImage image = makeCacheImage(QSize(20, 10), 2.0);
    EXPECT_EQ(image.size(), QSize(40, 20));
    EXPECT_EQ(image.devicePixelRatio(), 2.0);
    EXPECT_EQ(image.format(), QImage::Format_RGB32);
    EXPECT_EQ(image.pixelColor(0, 0), kLightGrey);

    // A one-pixel line covers exactly two device rows (or columns), with no blending.
    const QImage h = paint(image, [](QPainter& p) { drawHLine(p, 2, 7, 3, kBlack); });
    // Logical x 2..7 on row 3 becomes device x 4..15 (2·2 up to 2·7 + 1) on rows 6 and 7.
    expectExactly(image, h, [](int x, int y) { return x >= 4 && x <= 15 && (y == 6 || y == 7); }, kBlack);
    const QImage v = paint(image, [](QPainter& p) { drawVLine(p, 1, 8, 4, kWhite); });
    expectExactly(image, v, [](int x, int y) { return (x == 8 || x == 9) && y >= 2 && y <= 17; }, kWhite);
    const QImage x = paint(image, [](QPainter& p) { xorVLine(p, 0, 9, 10, kWhite); });
    // Logical column 10 becomes device columns 20 and 21 over all 20 device rows.
    expectExactly(image, x, [](int px, int) { return px == 20 || px == 21; }, QColor(63, 63, 63));
    EXPECT_EQ(paint(x, [](QPainter& p) { xorVLine(p, 0, 9, 10, kWhite); }), image);

    // A bevel and its outline pixels: whole 2 × 2 blocks, three colours only.
    const QImage bevel = paint(image, [](QPainter& p) { drawBevel(p, pixelRect(1, 1, 18, 8), 2, true, false); });
    // Exactly three colours means no antialiased in-between pixels.
    EXPECT_EQ(coloursOf(bevel), (std::set<QRgb>{kLightGrey.rgb(), kWhite.rgb(), kGrey.rgb()}));
    // Device row 10 is logical row 5. Logical columns 1 and 2 carry the white outlines and map to
    // device columns 2..5, logical column 0 outside them is device column 1, and logical column 3
    // inside them is device column 6.
    for (int column : {2, 3, 4, 5})  // both outlines, two device columns each
        EXPECT_EQ(bevel.pixelColor(column, 10), kWhite) << column;
    EXPECT_EQ(bevel.pixelColor(6, 10), kLightGrey);
    EXPECT_EQ(bevel.pixelColor(1, 10), kLightGrey);
}

TEST(DrawHelpers, TextAtRatioTwoIsDrawnAtFullResolution)
{
    // Not an enlarged 1x drawing: the 2x text has ink that no 2 × 2 block explains.
    const QImage image = paint(makeCacheImage(QSize(40, 16), 2.0), [](QPainter& p) {
        LabelFontScope scope(p);
        drawShadowText(p, 2, 2, "0.5", 2);
    });
    EXPECT_EQ(coloursOf(image), (std::set<QRgb>{kLightGrey.rgb(), kBlack.rgb()}));
    bool finerThanBlocks = false;
    // Steps over 2 × 2 device blocks. A single block with mixed pixels shows that the text was
    // drawn at device resolution.
    for (int y = 0; y < image.height(); y += 2)
        for (int x = 0; x < image.width(); x += 2) {
            const QRgb c = image.pixel(x, y);
            if (image.pixel(x + 1, y) != c || image.pixel(x, y + 1) != c || image.pixel(x + 1, y + 1) != c)
                finerThanBlocks = true;
        }
    EXPECT_TRUE(finerThanBlocks);
}

TEST(DrawHelpers, FractionalRatioStillSnapsToWholeDevicePixels)
{
    const QImage image = makeCacheImage(QSize(21, 11), 1.5);
    // 21 × 11 at 1.5 is 31.5 × 16.5; the test expects the device size rounded up to 32 × 17.
    EXPECT_EQ(image.size(), QSize(32, 17));
    const QImage drawn = paint(image, [](QPainter& p) {
        p.setRenderHint(QPainter::Antialiasing);  // the helpers switch it off
        drawHLine(p, 1, 19, 3, kBlack);
        drawVLine(p, 0, 10, 7, kWhite);
        fillOrFrame(p, pixelRect(10, 5, 17, 9), 1, kGrey);
    });
    // Only the four plain colours may appear, even with antialiasing on and a fractional ratio, so
    // no pixel is blended.
    EXPECT_EQ(coloursOf(drawn), (std::set<QRgb>{kLightGrey.rgb(), kWhite.rgb(), kGrey.rgb(), kBlack.rgb()}));
}

TEST(DrawHelpers, BitmapsKeepTheirLogicalSize)
{
    QImage bitmap(QSize(6, 4), QImage::Format_RGB32);
    bitmap.fill(Qt::red);
    bitmap.setDevicePixelRatio(2.0);  // 3 × 2 logical pixels
    const QImage target = makeCacheImage(QSize(10, 8), 2.0);
    const QImage drawn = paint(target, [&](QPainter& p) { drawBitmap(p, bitmap, 2, 3); });
    // Placed at logical (2, 3) on a ratio-2 target, the bitmap fills device x 4..9 and y 6..9.
    // Those 6 × 4 device pixels map one-to-one to the bitmap's own pixels.
    expectExactly(target, drawn, [](int x, int y) { return inRect(x, y, 4, 6, 9, 9); }, Qt::red);
    const QImage fromPixmap = paint(target, [&](QPainter& p) { drawBitmap(p, QPixmap::fromImage(bitmap), 2, 3); });
    // A pixmap made from the same image must give identical pixels.
    EXPECT_EQ(fromPixmap, drawn);
}

TEST(DrawHelpers, CacheImageFollowsTheWidget)
{
    QWidget widget;
    widget.resize(120, 40);
    QImage cache;
    // True when the cache was created or resized, false when it already matches the widget's size
    // and ratio.
    EXPECT_TRUE(ensureCacheImage(cache, widget));
    EXPECT_EQ(cache.deviceIndependentSize().toSize(), QSize(120, 40));
    EXPECT_EQ(cache.devicePixelRatio(), widget.devicePixelRatioF());
    EXPECT_FALSE(ensureCacheImage(cache, widget));
    widget.resize(121, 40);
    EXPECT_TRUE(ensureCacheImage(cache, widget));
    // Expects the device width to equal the logical width, which holds when the widget's ratio is
    // 1.
    EXPECT_EQ(cache.width(), 121);
}
