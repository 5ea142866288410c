#include "drawing/draw_helpers.h"

#include <QFontMetrics>
#include <QPen>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>
#include <vector>

namespace sonorell {

namespace {

// Switches antialiasing off while a helper draws (every helper draws whole pixels) and
// back on afterwards. Helpers fill with fillRect(QRect, QColor), which uses neither the
// pen nor the brush, so nothing else needs saving; this is cheaper than save()/restore()
// for helpers called once per column.
class PixelState {
public:
    explicit PixelState(QPainter& painter)
        : painter_(painter), antialiased_(painter.testRenderHint(QPainter::Antialiasing))
    {
        if (antialiased_)
            painter_.setRenderHint(QPainter::Antialiasing, false);
    }
    ~PixelState()
    {
        if (antialiased_)
            painter_.setRenderHint(QPainter::Antialiasing, true);
    }
    PixelState(const PixelState&) = delete;
    PixelState& operator=(const PixelState&) = delete;

protected:
    QPainter& painter_;

private:
    bool antialiased_;
};

// As PixelState, and everything drawn meanwhile inverts by exclusive-or.
class XorState : public PixelState {
public:
    explicit XorState(QPainter& painter) : PixelState(painter), mode_(painter.compositionMode())
    {
        painter.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    }
    ~XorState() { painter_.setCompositionMode(mode_); }

private:
    QPainter::CompositionMode mode_;
};

// As PixelState, for text: a transparent background, and the pen and background mode
// restored afterwards.
class TextState : public PixelState {
public:
    explicit TextState(QPainter& painter)
        : PixelState(painter), pen_(painter.pen()), backgroundMode_(painter.backgroundMode())
    {
        painter.setBackgroundMode(Qt::TransparentMode);
    }
    ~TextState()
    {
        painter_.setPen(pen_);
        painter_.setBackgroundMode(backgroundMode_);
    }

private:
    QPen pen_;
    Qt::BGMode backgroundMode_;
};

// The pixels of a one-pixel outline of `r` as rectangles that never overlap, so that an
// outline drawn by inversion inverts its corners once.
std::vector<QRect> outlinePieces(const QRect& r)
{
    if (r.width() <= 0 || r.height() <= 0)
        return {};
    if (r.width() <= 2 || r.height() <= 2)
        return {r};  // the outline covers every pixel
    return {
        QRect(r.left(), r.top(), r.width(), 1),
        QRect(r.left(), r.bottom(), r.width(), 1),
        pixelRect(r.left(), r.top() + 1, r.left(), r.bottom() - 1),
        pixelRect(r.right(), r.top() + 1, r.right(), r.bottom() - 1),
    };
}

// Every rectangle fillOrFrame touches for this count.
std::vector<QRect> fillOrFramePieces(const QRect& rect, int count)
{
    if (count <= 0)
        return rect.isValid() ? std::vector<QRect>{rect} : std::vector<QRect>{};
    std::vector<QRect> pieces;
    for (int k = 0; k < count; ++k) {
        const QRect inset = rect.adjusted(k, k, -k, -k);
        if (!inset.isValid())
            break;
        for (const QRect& piece : outlinePieces(inset))
            pieces.push_back(piece);
    }
    return pieces;
}

// The pixels of a line from `a` to `b`, both ends included, as runs along the line's
// major axis (Bresenham), each pixel in exactly one run.
std::vector<QRect> linePieces(QPoint a, QPoint b)
{
    const bool steep = std::abs(b.y() - a.y()) > std::abs(b.x() - a.x());
    if (steep) {
        a = QPoint(a.y(), a.x());
        b = QPoint(b.y(), b.x());
    }
    if (a.x() > b.x())
        std::swap(a, b);
    const int dx = b.x() - a.x();
    const int dy = std::abs(b.y() - a.y());
    const int yStep = a.y() < b.y() ? 1 : -1;
    int error = dx / 2;
    int y = a.y();
    int runStart = a.x();
    std::vector<QRect> pieces;
    auto flush = [&](int runEnd) {
        pieces.push_back(steep ? pixelRect(y, runStart, y, runEnd) : pixelRect(runStart, y, runEnd, y));
    };
    for (int x = a.x(); x <= b.x(); ++x) {
        if (x == b.x()) {
            flush(x);
            break;
        }
        error -= dy;
        if (error < 0) {
            flush(x);
            y += yStep;
            error += dx;
            runStart = x + 1;
        }
    }
    return pieces;
}

}  // namespace

// ------------------------------------------------------------------ images

void drawBitmap(QPainter& painter, const QPixmap& bitmap, int x, int y)
{
    painter.drawPixmap(QPoint(x, y), bitmap);
}

void drawBitmap(QPainter& painter, const QImage& bitmap, int x, int y)
{
    painter.drawImage(QPoint(x, y), bitmap);
}

// ------------------------------------------------------------------ lines, fills, outlines

void drawHLine(QPainter& painter, int x0, int x1, int y, const QColor& colour)
{
    PixelState state(painter);
    painter.fillRect(pixelRect(std::min(x0, x1), y, std::max(x0, x1), y), colour);
}

void drawVLine(QPainter& painter, int y0, int y1, int x, const QColor& colour)
{
    PixelState state(painter);
    painter.fillRect(pixelRect(x, std::min(y0, y1), x, std::max(y0, y1)), colour);
}

void fillOrFrame(QPainter& painter, const QRect& rect, int count, const QColor& colour)
{
    PixelState state(painter);
    for (const QRect& piece : fillOrFramePieces(rect, count))
        painter.fillRect(piece, colour);
}

void drawBevel(QPainter& painter, const QRect& rect, int count, bool raised, bool fill)
{
    PixelState state(painter);
    if (fill && rect.isValid())
        painter.fillRect(rect, kLightGrey);
    const QColor& topLeft = raised ? kWhite : kGrey;
    const QColor& bottomRight = raised ? kGrey : kWhite;
    for (int k = 0; k < count; ++k) {
        const QRect r = rect.adjusted(k, k, -k, -k);
        if (!r.isValid())
            break;
        // Left and top up to (not including) the corners the other edges own.
        painter.fillRect(pixelRect(r.left(), r.top(), std::max(r.left(), r.right() - 1), r.top()), topLeft);
        if (r.height() > 2)
            painter.fillRect(pixelRect(r.left(), r.top() + 1, r.left(), r.bottom() - 1), topLeft);
        // Right and bottom, with the top-right and bottom-left corners.
        if (r.width() > 1 || r.height() > 1) {
            painter.fillRect(pixelRect(r.right(), r.top(), r.right(), r.bottom()), bottomRight);
            painter.fillRect(pixelRect(r.left(), r.bottom(), r.right(), r.bottom()), bottomRight);
        }
    }
}

void drawFocusRect(QPainter& painter, const QRect& rect)
{
    XorState state(painter);
    for (const QRect& piece : outlinePieces(rect)) {
        for (int y = piece.top(); y <= piece.bottom(); ++y)
            for (int x = piece.left(); x <= piece.right(); ++x)
                if (((x + y) & 1) == 0)
                    painter.fillRect(QRect(x, y, 1, 1), kWhite);
    }
}

// ------------------------------------------------------------------ inversion

void xorVLine(QPainter& painter, int y0, int y1, int x, const QColor& colour)
{
    XorState state(painter);
    painter.fillRect(pixelRect(x, std::min(y0, y1), x, std::max(y0, y1)), colour);
}

void xorHLine(QPainter& painter, int x0, int x1, int y, const QColor& colour)
{
    XorState state(painter);
    painter.fillRect(pixelRect(std::min(x0, x1), y, std::max(x0, x1), y), colour);
}

void xorLine(QPainter& painter, QPoint from, QPoint to, const QColor& colour)
{
    XorState state(painter);
    for (const QRect& piece : linePieces(from, to))
        painter.fillRect(piece, colour);
}

void xorFillOrFrame(QPainter& painter, const QRect& rect, int count, const QColor& colour)
{
    XorState state(painter);
    // Nested outlines never share a pixel, and an outline's pieces never overlap.
    for (const QRect& piece : fillOrFramePieces(rect, count))
        painter.fillRect(piece, colour);
}

// ------------------------------------------------------------------ the label font

QFont labelFont()
{
    QFont font;
    font.setFamilies({QStringLiteral("Liberation Sans"), QStringLiteral("Arial")});
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(11);
    font.setBold(true);
    font.setStyleStrategy(QFont::NoAntialias);
    // Whole-pixel advances, as labels are laid out: every digit is 6 pixels wide.
    font.setHintingPreference(QFont::PreferFullHinting);
    return font;
}

QFont selectLabelFont(QPainter& painter)
{
    QFont previous = painter.font();
    painter.setFont(labelFont());
    return previous;
}

void restoreFont(QPainter& painter, const QFont& previous)
{
    painter.setFont(previous);
}

// ------------------------------------------------------------------ text

QPoint textBaseline(const QPainter& painter, int x, int y)
{
    return QPoint(x, y + QFontMetrics(painter.font()).ascent());
}

void drawShadowText(QPainter& painter, int x, int y, const QString& text, int style)
{
    {
        TextState state(painter);
        auto draw = [&](int dx, int dy, const QColor& colour) {
            painter.setPen(colour);
            painter.drawText(textBaseline(painter, x + dx, y + dy), text);
        };
        switch (style) {
        case 0:  // engraved
            draw(1, 1, kWhite);
            draw(0, 0, kGrey);
            break;
        case 1:  // embossed
            draw(0, 0, kWhite);
            draw(1, 1, kGrey);
            break;
        default:
            draw(0, 0, kBlack);
            break;
        }
    }
    painter.setPen(kBlack);
}

void drawColourText(QPainter& painter, int x, int y, const QString& text, const QColor& colour)
{
    TextState state(painter);
    painter.setPen(colour);
    painter.drawText(textBaseline(painter, x, y), text);
}

// ------------------------------------------------------------------ cached images for HiDPI

namespace {

QSize cachePixelSize(QSize logicalSize, qreal dpr)
{
    return QSize(static_cast<int>(std::ceil(std::max(0, logicalSize.width()) * dpr - 1e-9)),
                 static_cast<int>(std::ceil(std::max(0, logicalSize.height()) * dpr - 1e-9)));
}

}  // namespace

QImage makeCacheImage(QSize logicalSize, qreal dpr)
{
    if (!(dpr > 0))
        dpr = 1;
    QImage image(cachePixelSize(logicalSize, dpr), QImage::Format_RGB32);
    image.setDevicePixelRatio(dpr);
    image.fill(kLightGrey);
    return image;
}

QImage makeCacheImage(const QWidget& widget)
{
    return makeCacheImage(widget.size(), widget.devicePixelRatioF());
}

bool ensureCacheImage(QImage& image, const QWidget& widget)
{
    const qreal dpr = widget.devicePixelRatioF();
    if (!image.isNull() && image.devicePixelRatio() == dpr && image.size() == cachePixelSize(widget.size(), dpr))
        return false;
    image = makeCacheImage(widget);
    return true;
}

}  // namespace sonorell
