#pragma once
// The drawing toolkit every window of the editor shares: pixel-exact lines, fills, outlines
// and bevels in the light-grey look, the label font, shadowed text, and lines drawn by
// inversion (exclusive-or) so that markers and cursors move without a repaint.
//
// Coordinates are logical pixels. Every rectangle here is inclusive: right() and bottom()
// name the last column and row that are drawn, exactly as QRect defines them. Build one
// from its corner pixels with pixelRect(left, top, right, bottom), which is
// QRect(QPoint(left, top), QPoint(right, bottom)); its width() is right - left + 1.
//
// Lines and fills are drawn as whole logical pixels with fillRect, never antialiased, so on
// an image whose devicePixelRatio is 2 a one-pixel line covers exactly two device rows or
// columns with no blending (see makeCacheImage). Each helper restores the painter's state
// (pen, brush, composition mode, font, background mode) when it returns, except where a
// helper says otherwise.

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QPoint>
#include <QRect>
#include <QString>

class QWidget;

namespace sonorell {

// ------------------------------------------------------------------ colours

inline const QColor kLightGrey{192, 192, 192};  // fills, the window and bar background
inline const QColor kWhite{255, 255, 255};      // highlights
inline const QColor kGrey{128, 128, 128};       // shadows, grooves, ticks
inline const QColor kBlack{0, 0, 0};            // outlines and plain text

// The rectangle whose corner pixels are (left, top) and (right, bottom), both included.
inline QRect pixelRect(int left, int top, int right, int bottom)
{
    return QRect(QPoint(left, top), QPoint(right, bottom));
}

// ------------------------------------------------------------------ images

// Copies the whole bitmap with its top-left corner at (x, y). A pixmap or image whose
// devicePixelRatio is set covers its logical size.
void drawBitmap(QPainter& painter, const QPixmap& bitmap, int x, int y);
void drawBitmap(QPainter& painter, const QImage& bitmap, int x, int y);

// ------------------------------------------------------------------ lines, fills, outlines

// One-pixel horizontal line from x0 to x1 at row y, both ends included (the ends may come
// in either order).
void drawHLine(QPainter& painter, int x0, int x1, int y, const QColor& colour);

// One-pixel vertical line from y0 to y1 in column x, both ends included.
void drawVLine(QPainter& painter, int y0, int y1, int x, const QColor& colour);

// count 0: fills the rectangle, its right column and bottom row included.
// count n > 0: n nested one-pixel outlines, the k-th (k = 0 … n - 1) inset by k on every
// side; the inside is left as it was. An outline that would be empty is not drawn.
void fillOrFrame(QPainter& painter, const QRect& rect, int count, const QColor& colour);

// When `fill` is set, first fills the rectangle light grey (edges included). Then draws
// `count` nested outlines inset by 0 … count - 1. Raised: the left and top edges white, the
// right and bottom edges grey; sunken: the other way round. The right and bottom edges own
// the two corners they share with the others (top-right and bottom-left), as in the
// classic 3-D look.
void drawBevel(QPainter& painter, const QRect& rect, int count, bool raised, bool fill);

// A dotted focus rectangle (every other pixel of the outline inverted), drawn by
// exclusive-or so that drawing it twice removes it.
void drawFocusRect(QPainter& painter, const QRect& rect);

// ------------------------------------------------------------------ inversion

// These invert by exclusive-or with `colour` (QPainter::RasterOp_SourceXorDestination):
// drawing the same figure a second time restores the pixels exactly. They need a raster
// paint device without alpha, such as the Format_RGB32 cache image of makeCacheImage.

// A one-pixel column from y0 to y1 in column x, both ends included.
void xorVLine(QPainter& painter, int y0, int y1, int x, const QColor& colour);

// A one-pixel row from x0 to x1 at row y, both ends included.
void xorHLine(QPainter& painter, int x0, int x1, int y, const QColor& colour);

// A one-pixel line in any direction, both ends included; every pixel is inverted once.
void xorLine(QPainter& painter, QPoint from, QPoint to, const QColor& colour);

// fillOrFrame by inversion: count 0 inverts the whole rectangle, count n the n nested
// outlines. No pixel is inverted twice, so the corners come back too.
void xorFillOrFrame(QPainter& painter, const QRect& rect, int count, const QColor& colour);

// ------------------------------------------------------------------ the label font

// The label font: Liberation Sans (Arial's metrics; fontconfig also answers "Arial"),
// 11 pixels, bold, fully hinted so that advances are whole pixels (each digit 6, ascent
// 10), and drawn without antialiasing so that labels are exactly the colours they are
// drawn in.
QFont labelFont();

// Selects the label font into the painter and returns the font it replaced.
QFont selectLabelFont(QPainter& painter);

// Selects `previous` back (the font selectLabelFont returned).
void restoreFont(QPainter& painter, const QFont& previous);

// Selects the label font for its lifetime: `LabelFontScope scope(painter);`.
class LabelFontScope {
public:
    explicit LabelFontScope(QPainter& painter) : painter_(painter), previous_(selectLabelFont(painter)) {}
    ~LabelFontScope() { restoreFont(painter_, previous_); }
    LabelFontScope(const LabelFontScope&) = delete;
    LabelFontScope& operator=(const LabelFontScope&) = delete;

private:
    QPainter& painter_;
    QFont previous_;
};

// ------------------------------------------------------------------ text

// Text positions are the top-left corner of the text cell (the top of the font's ascent),
// not the baseline. The text is drawn in the painter's current font.

// The baseline point of text whose cell starts at (x, y) in the painter's current font.
QPoint textBaseline(const QPainter& painter, int x, int y);

// Transparent background. Style 0 (engraved): white at (x + 1, y + 1), then grey at (x, y).
// Style 1 (embossed): white at (x, y), then grey at (x + 1, y + 1). Style 2: black at
// (x, y). Afterwards the painter's pen is black (the text colour is left black).
void drawShadowText(QPainter& painter, int x, int y, const QString& text, int style);

// The text in `colour` at (x, y) with a transparent background; the pen is restored.
void drawColourText(QPainter& painter, int x, int y, const QString& text, const QColor& colour);

// ------------------------------------------------------------------ cached images for HiDPI

// An opaque Format_RGB32 image for `logicalSize` at device pixel ratio `dpr`: its pixel
// size is logicalSize × dpr (rounded up) and its devicePixelRatio is dpr, so a painter on
// it draws in logical pixels and the image is shown 1:1 on a screen of that ratio. At a
// ratio of 2 every one-pixel helper line is exactly two device pixels wide; at fractional
// ratios the unantialiased fills still snap to whole device pixels (no blending). Filled
// light grey.
QImage makeCacheImage(QSize logicalSize, qreal dpr);

// The cache image for a widget: its size at its own devicePixelRatioF().
QImage makeCacheImage(const QWidget& widget);

// Makes `image` match the widget's size and ratio; returns true when it had to be made
// anew (the caller must then draw it completely).
bool ensureCacheImage(QImage& image, const QWidget& widget);

}  // namespace sonorell
