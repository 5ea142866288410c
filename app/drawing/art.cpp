/*
 * Renders the editor's SVG art and builds the button faces from it. renderSvg draws a resource
 * onto a transparent image sized in device pixels. composeGlyphFace lays a glyph over light grey
 * with a bevel, shifting it for the pressed face and passing it through darkPartsIn for the
 * disabled one. ArtIconEngine wraps a renderer in a QIcon that draws only when a size and ratio
 * are requested, and caches each result in QPixmapCache under the caller's key prefix plus size,
 * scale and mode. buttonBitmapId, buttonArtName, buttonArtPath and buttonFace map buttons 1 …
 * kButtonCount and give 0 or empty results outside that range.
 */
#include "drawing/art.h"

#include "drawing/draw_helpers.h"

#include <QGuiApplication>
#include <QIconEngine>
#include <QPainter>
#include <QPixmapCache>
#include <QStringList>
#include <QSvgRenderer>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <utility>

namespace sonorell {

namespace {

// The glyph of each bar button, in button order (":/art/<name>.svg").
constexpr std::array<const char*, kButtonCount> kButtonArt = {
    "open",       "undo",     "cut",       "copy",   "paste",
    "delete",     "trim",     "mix",       "insert-space", "select-view",
    "zoom-block", "zoom-1-1", "zoom-user", "unzoom", "channels",
};

// buttonFaceSize reports these two values as logical pixels.
constexpr int kFaceWidth = 31;
constexpr int kFaceHeight = 30;

// A ratio above zero is used as given. Zero, a negative value or NaN falls back to the running
// QGuiApplication's ratio, and to 1 when no GUI application exists.
qreal effectiveRatio(qreal dpr)
{
    if (dpr > 0)
        return dpr;
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return app->devicePixelRatio();
    return 1;
}

// Rounds up so the image covers the whole logical area. The 1e-9 stops float error from pushing an
// exact product up a pixel. For example, 31 × 1.5 = 46.5 becomes 47, while 31 × 2 stays 62 even if
// it is computed as 62.0000000001.
QSize devicePixels(QSize logical, qreal dpr)
{
    return QSize(static_cast<int>(std::ceil(logical.width() * dpr - 1e-9)),
                 static_cast<int>(std::ceil(logical.height() * dpr - 1e-9)));
}

// The format is premultiplied ARGB with the ratio set, so painters work in logical coordinates and
// any pixel left unpainted stays fully transparent.
QImage transparentImage(QSize logical, qreal dpr)
{
    QImage image(devicePixels(logical, dpr), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    image.fill(Qt::transparent);
    return image;
}

// The glyph's dark parts as a shape in one colour: each pixel keeps its coverage, scaled
// down to nothing as its colour gets lighter, so outlines and coloured strokes stay and
// white or pale fills drop out (the classic greyed-out look).
QImage darkPartsIn(const QImage& glyph, const QColor& colour)
{
    QImage shape(glyph.size(), QImage::Format_ARGB32_Premultiplied);
    shape.setDevicePixelRatio(glyph.devicePixelRatio());
    // Reading from a non-premultiplied copy gives the true colour of semi-transparent pixels for
    // the luminance step.
    const QImage source = glyph.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < source.height(); ++y) {
        const QRgb* in = reinterpret_cast<const QRgb*>(source.constScanLine(y));
        QRgb* out = reinterpret_cast<QRgb*>(shape.scanLine(y));
        for (int x = 0; x < source.width(); ++x) {
            // Luma uses the standard 0.299 / 0.587 / 0.114 weights and is scaled to 0 … 1.
            const double luminance =
                (0.299 * qRed(in[x]) + 0.587 * qGreen(in[x]) + 0.114 * qBlue(in[x])) / 255.0;
            // Weight is full at luminance 0.5 or darker, zero at 0.62 or lighter, and linear in
            // between. For example, luminance 0.56 gives (0.62 − 0.56) / 0.12 = 0.5, which halves
            // the pixel's alpha.
            const double weight = std::clamp((0.62 - luminance) / 0.12, 0.0, 1.0);
            const int alpha = static_cast<int>(std::lround(qAlpha(in[x]) * weight));
            // The colour is the same everywhere; only alpha carries the shape, premultiplied to
            // match the target format.
            out[x] = qPremultiply(qRgba(colour.red(), colour.green(), colour.blue(), alpha));
        }
    }
    return shape;
}

QImage composeGlyphFace(const QString& path, Face face, QSize logical, qreal dpr)
{
    // The glyph is rendered at the same logical size and ratio as the face, so the two line up
    // pixel for pixel.
    const QImage glyph = renderSvg(path, logical, dpr);
    QImage image = transparentImage(logical, dpr);
    // transparentImage supplies the device size and ratio; its transparent fill is then replaced
    // by the face background.
    image.fill(kLightGrey);
    QPainter painter(&image);
    const QRect whole(QPoint(0, 0), logical);  // inclusive
    switch (face) {
    case Face::Normal:
        painter.drawImage(QPoint(0, 0), glyph);
        drawBevel(painter, whole, 2, true, false);
        break;
    case Face::Pressed:
        painter.drawImage(QPoint(1, 1), glyph);
        drawBevel(painter, whole, 1, false, false);
        break;
    case Face::Disabled:
        // White goes down first at the offset, then grey on top at the origin. The grey covers
        // most of the white, leaving only a one-pixel highlight to the lower right.
        painter.drawImage(QPoint(1, 1), darkPartsIn(glyph, kWhite));
        painter.drawImage(QPoint(0, 0), darkPartsIn(glyph, kGrey));
        drawBevel(painter, whole, 2, true, false);
        break;
    }
    return image;
}

// An icon that renders its art on demand at the size and ratio asked for, and keeps what
// it rendered in the pixmap cache.
class ArtIconEngine : public QIconEngine {
public:
    using Renderer = std::function<QImage(QSize logical, qreal dpr)>;

    // The pixmap cache key is built from cacheKey_, so each distinct picture needs its own prefix.
    ArtIconEngine(QString cacheKey, QSize designSize, Renderer render)
        : cacheKey_(std::move(cacheKey)), designSize_(designSize), render_(std::move(render))
    {
    }

    // A clone takes the key, the size and a copy of the renderer, so it finds the same cached
    // pixmaps.
    QIconEngine* clone() const override { return new ArtIconEngine(*this); }
    QString key() const override { return QStringLiteral("SonorellArt"); }
    // Only the design size is advertised, but any other size is still rendered on request, since
    // actualSize returns whatever was asked for.
    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override { return {designSize_}; }
    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override { return size; }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        // Plain pixmap requests use ratio 1, so `size` is both device and logical pixels.
        return scaledPixmap(size, mode, state, 1.0);
    }

    // `size` is in device pixels; the art is laid out in size ÷ scale logical pixels.
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State, qreal scale) override
    {
        // An empty size yields a null pixmap. A scale that is zero, negative or NaN is taken as 1
        // before the division below.
        if (size.isEmpty())
            return {};
        if (!(scale > 0))
            scale = 1;
        // For example, prefix "face:3:0" at 62 × 60, scale 2, normal mode gives the key
        // "face:3:0|62x60|2|0".
        const QString key = QStringLiteral("%1|%2x%3|%4|%5")
                                .arg(cacheKey_)
                                .arg(size.width())
                                .arg(size.height())
                                .arg(scale)
                                .arg(static_cast<int>(mode));
        QPixmap cached;
        if (QPixmapCache::find(key, &cached))
            return cached;
        // Device pixels are divided by the scale and rounded, with at least 1 each way. For
        // example, 47 × 45 at 1.5 gives 31 × 30.
        const QSize logical(std::max(1, static_cast<int>(std::lround(size.width() / scale))),
                            std::max(1, static_cast<int>(std::lround(size.height() / scale))));
        QImage image = render_(logical, scale);
        // An unreadable SVG gives a null image. Nothing is cached then, so a later request tries
        // again.
        if (image.isNull())
            return {};
        if (mode == QIcon::Disabled)  // only when someone asks a face's icon for it
            image = darkPartsIn(image, kGrey);
        QPixmap pixmap = QPixmap::fromImage(std::move(image));
        // QPixmapCache may evict entries; the next request then simply renders again.
        QPixmapCache::insert(key, pixmap);
        return pixmap;
    }

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override
    {
        // The ratio comes from the device being painted, or 1 when the painter has none, so the
        // pixmap matches that device's pixels.
        const qreal dpr = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        const QPixmap pm = scaledPixmap(devicePixels(rect.size(), dpr), mode, state, dpr);
        // Drawing into `rect` fits a pixmap rounded up by devicePixels back into the logical
        // rectangle.
        painter->drawPixmap(rect, pm);
    }

private:
    QString cacheKey_;
    QSize designSize_;
    Renderer render_;
};

// The QIcon takes ownership of the new engine.
QIcon artIcon(const QString& cacheKey, QSize designSize, ArtIconEngine::Renderer render)
{
    return QIcon(new ArtIconEngine(cacheKey, designSize, std::move(render)));
}

// An invalid or missing SVG gives QSize(), which is not a valid size.
QSize svgDefaultSize(const QString& path)
{
    QSvgRenderer renderer(path);
    return renderer.isValid() ? renderer.defaultSize() : QSize();
}

}  // namespace

QSize buttonFaceSize()
{
    return QSize(kFaceWidth, kFaceHeight);
}

// For example, button 3 pressed gives 1600 + 10 × 2 + 1 = 1621.
int buttonBitmapId(int button, Face face)
{
    if (button < 1 || button > kButtonCount)
        return 0;
    return 1600 + 10 * (button - 1) + static_cast<int>(face);
}

QString buttonArtName(int button)
{
    if (button < 1 || button > kButtonCount)
        return {};
    // button − 1 turns the 1-based button number into the array index.
    return QString::fromLatin1(kButtonArt[static_cast<std::size_t>(button - 1)]);
}

QString buttonArtPath(int button)
{
    const QString name = buttonArtName(button);
    return name.isEmpty() ? QString() : QStringLiteral(":/art/%1.svg").arg(name);
}

QPoint barButtonPosition(int button)
{
    // Counts the 10-pixel gaps before this button: one after button 1, one after 10, one after 14.
    // For example, button 12 has two gaps, so x = −1 + 32 × 11 + 20 = 371.
    const int gaps = (button > 1) + (button > 10) + (button > 14);
    return QPoint(-1 + 32 * (button - 1) + 10 * gaps, -1);
}

BitmapButton::Faces buttonFaces(int button)
{
    return BitmapButton::Faces{buttonFace(button, Face::Normal), buttonFace(button, Face::Pressed),
                               buttonFace(button, Face::Disabled), buttonFaceSize()};
}

QIcon buttonFace(int button, Face face)
{
    if (button < 1 || button > kButtonCount)
        return {};
    // The key carries both the button and the face, so each button-and-face pair is cached
    // separately.
    return artIcon(QStringLiteral("face:%1:%2").arg(button).arg(static_cast<int>(face)), buttonFaceSize(),
                   [button, face](QSize logical, qreal dpr) {
                       return composeGlyphFace(buttonArtPath(button), face, logical, dpr);
                   });
}

QPixmap buttonFacePixmap(int button, Face face, qreal dpr)
{
    // Asks the icon for the face size at the resolved ratio, so the engine either renders the face
    // or returns the cached one.
    return buttonFace(button, face).pixmap(buttonFaceSize(), effectiveRatio(dpr));
}

BitmapButton::Faces glyphFaces(const QString& path)
{
    // Every face of the glyph uses its SVG's default size. An unreadable SVG gives QSize() here.
    const QSize size = svgDefaultSize(path);
    auto face = [&](Face f) {
        // These keys start with "glyph:" and contain the path, so they never clash with the
        // "face:" keys of bar buttons, even for the same SVG.
        return artIcon(QStringLiteral("glyph:%1:%2").arg(path).arg(static_cast<int>(f)), size,
                       [path, f](QSize logical, qreal dpr) { return composeGlyphFace(path, f, logical, dpr); });
    };
    return BitmapButton::Faces{face(Face::Normal), face(Face::Pressed), face(Face::Disabled), size};
}

QStringList deviceButtonArtPaths()
{
    return {QStringLiteral(":/art/transport-rewind.svg"), QStringLiteral(":/art/transport-pause.svg"),
            QStringLiteral(":/art/transport-forward.svg"), QStringLiteral(":/art/transport-play.svg"),
            QStringLiteral(":/art/transport-stop.svg"),    QStringLiteral(":/art/transport-record.svg"),
            QStringLiteral(":/art/device-setup.svg")};
}

QIcon svgIcon(const QString& path)
{
    // The "svg:" prefix keeps these keys apart from the face and glyph keys. The SVG is drawn as
    // it is, with no background or bevel.
    return artIcon(QStringLiteral("svg:") + path, svgDefaultSize(path),
                   [path](QSize logical, qreal dpr) { return renderSvg(path, logical, dpr); });
}

QIcon programIcon()
{
    return svgIcon(QStringLiteral(":/art/program.svg"));
}

QIcon soundWindowIcon()
{
    return svgIcon(QStringLiteral(":/art/sound-window.svg"));
}

QSize aboutPictureSize()
{
    return svgDefaultSize(QStringLiteral(":/art/about.svg"));
}

QPixmap aboutPicture(qreal dpr)
{
    // Rendered immediately rather than through an icon, so nothing is cached.
    return QPixmap::fromImage(renderSvg(QStringLiteral(":/art/about.svg"), aboutPictureSize(), effectiveRatio(dpr)));
}

QPoint dragCursorHotSpot(DragCursor which)
{
    return which == DragCursor::Marker ? QPoint(15, 15) : QPoint(1, 30);
}

QString dragCursorArtPath(DragCursor which)
{
    return which == DragCursor::Marker ? QStringLiteral(":/art/cursor-marker.svg")
                                       : QStringLiteral(":/art/cursor-pencil.svg");
}

QCursor dragCursor(DragCursor which, qreal dpr)
{
    // Always 32 × 32 logical pixels, rendered at the resolved ratio, which the pixmap keeps.
    const QImage image = renderSvg(dragCursorArtPath(which), QSize(32, 32), effectiveRatio(dpr));
    const QPoint hot = dragCursorHotSpot(which);  // logical pixels, as QCursor takes them
    return QCursor(QPixmap::fromImage(image), hot.x(), hot.y());
}

QImage renderSvg(const QString& path, QSize logicalSize, qreal dpr)
{
    QSvgRenderer renderer(path);
    // Returns a null image for an unreadable SVG or an empty size, so callers can check isNull.
    if (!renderer.isValid() || logicalSize.isEmpty())
        return {};
    QImage image = transparentImage(logicalSize, effectiveRatio(dpr));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // The SVG is stretched over the whole logical rectangle, whatever its own aspect ratio.
    renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(logicalSize)));
    return image;
}

QStringList allArtPaths()
{
    QStringList paths;
    // Button glyphs come first in button order, then the program icon, window icon, About picture,
    // both cursors and the device glyphs.
    for (int button = 1; button <= kButtonCount; ++button)
        paths << buttonArtPath(button);
    paths << QStringLiteral(":/art/program.svg") << QStringLiteral(":/art/sound-window.svg")
          << QStringLiteral(":/art/about.svg") << dragCursorArtPath(DragCursor::Marker)
          << dragCursorArtPath(DragCursor::Pencil) << deviceButtonArtPaths();
    return paths;
}

}  // namespace sonorell
