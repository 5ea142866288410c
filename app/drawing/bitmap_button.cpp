/*
 * Implements BitmapButton on QAbstractButton. Both convenience constructors delegate to the Faces
 * constructor, which fixes the widget at its size hint, places it and connects release to the
 * focus hand-back. Each paint reads the enabled, pressed and focus state anew and picks the face
 * through currentFace.
 */
#include "drawing/bitmap_button.h"

#include "drawing/art.h"
#include "drawing/draw_helpers.h"

#include <QPainter>
#include <QSvgRenderer>

#include <utility>

namespace sonorell {

namespace {

// A QIcon holding just this pixmap; QIcon scales it for other sizes.
QIcon iconFromPixmap(const QPixmap& pixmap)
{
    QIcon icon;
    icon.addPixmap(pixmap);
    return icon;
}

QSize svgSize(const QString& path)
{
    QSvgRenderer renderer(path);
    return renderer.isValid() ? renderer.defaultSize() : QSize();
}

}  // namespace

BitmapButton::BitmapButton(QWidget* parent, int id, Faces faces, QPoint position, Options options)
    : QAbstractButton(parent), id_(id), faces_(std::move(faces)), options_(options)
{
    // Without the focus flag, Tab skips the button and only a click gives it the focus.
    setFocusPolicy(options_.focusFlag ? Qt::StrongFocus : Qt::ClickFocus);
    // paintEvent fills the whole rectangle first, so Qt need not clear the background before
    // painting.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // A fixed size stops layouts from resizing the button away from the face size plus its
    // outlines.
    setFixedSize(sizeHint());
    move(position);
    connect(this, &QAbstractButton::released, this, &BitmapButton::handleReleased);
}

BitmapButton::BitmapButton(QWidget* parent, int id, const QPixmap& normal, const QPixmap& pressed,
                           const QPixmap& disabled, QPoint position, Options options)
    : BitmapButton(parent, id,
                   Faces{iconFromPixmap(normal), iconFromPixmap(pressed), iconFromPixmap(disabled),
                         normal.deviceIndependentSize().toSize()},
                   position, options)
{
}

BitmapButton::BitmapButton(QWidget* parent, int id, const QString& normalSvg, const QString& pressedSvg,
                           const QString& disabledSvg, QPoint position, Options options)
    : BitmapButton(parent, id, Faces{svgIcon(normalSvg), svgIcon(pressedSvg), svgIcon(disabledSvg), svgSize(normalSvg)},
                   position, options)
{
}

void BitmapButton::setFaces(Faces faces)
{
    faces_ = std::move(faces);
    // New faces may have a new size, so the fixed size is recomputed before the repaint.
    setFixedSize(sizeHint());
    update();
}

const QIcon& BitmapButton::currentFace() const
{
    if (!isEnabled())
        return faces_.disabled;
    return isDown() ? faces_.pressed : faces_.normal;
}

QSize BitmapButton::sizeHint() const
{
    // For example, a 31 × 30 face gives 33 × 32 without a border and 35 × 34 with one.
    const int extra = options_.border ? 4 : 2;
    return faces_.size + QSize(extra, extra);
}

void BitmapButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QRect item = rect();  // inclusive: right() and bottom() are the last pixels
    const int b = options_.border ? 1 : 0;

    // Whatever the face leaves transparent shows the bar's light grey.
    painter.fillRect(item, kLightGrey);
    const QIcon& face = currentFace();
    if (!face.isNull() && faces_.size.isValid())
        drawBitmap(painter, face.pixmap(faces_.size, devicePixelRatioF()), 1 + b, 1 + b);

    if (options_.border) {
        fillOrFrame(painter, item.adjusted(1, 1, -1, -1), 1, kBlack);
        fillOrFrame(painter, item, 1, isEnabled() && options_.defaultButton ? kBlack : kLightGrey);
    } else {
        fillOrFrame(painter, item, 1, kBlack);
    }

    if (options_.focusFlag && hasFocus()) {
        QRect focus = item.adjusted(b + 3, b + 3, -(b + 3), -(b + 3));
        if (isDown())
            focus.translate(1, 1);
        drawFocusRect(painter, focus);
    }
}

void BitmapButton::handleReleased()
{
    if (options_.focusFlag || !hasFocus())
        return;
    if (QWidget* parent = parentWidget())
        parent->setFocus(Qt::OtherFocusReason);
}

}  // namespace sonorell
