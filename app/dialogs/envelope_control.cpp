/*
 * Shows an envelope shape in a fixed-size widget and lets the mouse edit it. The shape object does
 * the geometry and hit testing; this widget only draws. It paints from a cached image: render
 * draws the background and then inverts every figure onto it. Later shape changes are applied to
 * the cache by inverting the figures to erase and then those to draw. runEnvelopeDialog places the
 * widget in a BoundDialog, and the widget writes the shape into the caller's Envelope when it is
 * destroyed.
 */
#include "dialogs/envelope_control.h"

#include <QContextMenuEvent>
#include <QDialogButtonBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include "dialogs/bound_dialog.h"
#include "drawing/draw_helpers.h"
#include "view/waveform.h"

namespace sonorell::ui {

namespace {

QColor colourOf(view::Ink ink)
{
    // inkColour gives red in the low byte, then green, then blue, so 0x0000FF is pure red.
    const uint32_t value = view::inkColour(ink, DisplayColours{});
    return QColor(static_cast<int>(value & 0xFF), static_cast<int>((value >> 8) & 0xFF),
                  static_cast<int>((value >> 16) & 0xFF));
}

QRect toQRect(const view::Rect& r) { return pixelRect(r.left, r.top, r.right, r.bottom); }

}  // namespace

EnvelopeControl::EnvelopeControl(QWidget* parent, view::EnvelopeVariant variant, Envelope& result, QSize size)
    : QWidget(parent), shape_(variant, size.width(), size.height()), result_(result)
{
    setControlId(this, envelope_id::Shape);
    setFixedSize(shape_.width(), shape_.height());
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAccessibleName(variant == view::EnvelopeVariant::Volume ? tr("Volume envelope") : tr("Pan envelope"));
}

// The shape is written out on every destruction, after Cancel as well as OK; runEnvelopeDialog's
// return value tells which.
EnvelopeControl::~EnvelopeControl() { shape_.toEnvelope(result_); }

void EnvelopeControl::reset()
{
    shape_.reset();
    // The cache is redrawn whole at the next paint.
    cacheValid_ = false;
    update();
}

// ---------------------------------------------------------------- drawing

void EnvelopeControl::render()
{
    // A newly made cache image holds nothing yet, so it must be drawn again.
    if (ensureCacheImage(cache_, *this)) cacheValid_ = false;
    if (cacheValid_) return;
    QPainter p(&cache_);
    p.fillRect(QRect(QPoint(0, 0), size()), kLightGrey);
    const view::ShapeBackground bg = view::shapeBackground(shape_.variant(), shape_.width(), shape_.height());
    for (const view::ShapeFill& fill : bg.fills) fillOrFrame(p, toQRect(fill.rect), 0, colourOf(fill.ink));
    for (const view::HLine& row : bg.dottedRows)
        for (int x = row.x0; x <= row.x1; x += 2) p.fillRect(x, row.y, 1, 1, colourOf(row.ink));
    for (const view::VLine& column : bg.dottedColumns)
        for (int y = column.y0; y <= column.y1; y += 2) p.fillRect(column.x, y, 1, 1, colourOf(column.ink));
    {
        LabelFontScope font(p);
        for (const view::ShapeText& label : bg.labels)
            drawColourText(p, label.x, label.y, QString::fromLatin1(label.text.data(), static_cast<qsizetype>(label.text.size())), kBlack);
    }
    drawBevel(p, pixelRect(0, 0, shape_.width() - 1, shape_.height() - 1), 1, false, false);
    // The painter ends before the figures are inverted, because invert opens its own painter on
    // the same image.
    p.end();
    for (const view::ShapeFigure& figure : shape_.allFigures()) invert(figure);
    cacheValid_ = true;
}

void EnvelopeControl::invert(const view::ShapeFigure& figure)
{
    QPainter p(&cache_);
    // Drawing XORs with the background colour, so inverting the same figure twice gives the
    // background back; this is how a change erases old figures.
    if (figure.kind == view::ShapeFigure::Kind::Line)
        xorLine(p, QPoint(figure.from.x, figure.from.y), QPoint(figure.to.x, figure.to.y), kLightGrey);
    else
        xorFillOrFrame(p, toQRect(figure.rect), view::kShapeHandleThickness, kLightGrey);
}

void EnvelopeControl::apply(const view::ShapeChange& change)
{
    // Without a valid cache, the full render at the next paint shows the change, so nothing is
    // inverted now.
    if (!cacheValid_) {
        update();  // the next paint draws everything as it now is
        return;
    }
    // Old figures are inverted away before new ones are drawn.
    for (const view::ShapeFigure& figure : change.erase) invert(figure);
    for (const view::ShapeFigure& figure : change.draw) invert(figure);
    update();
}

QImage EnvelopeControl::picture()
{
    render();
    return cache_;
}

void EnvelopeControl::paintEvent(QPaintEvent*)
{
    render();
    QPainter painter(this);
    painter.drawImage(QPoint(0, 0), cache_);
}

// ---------------------------------------------------------------- the mouse

void EnvelopeControl::mousePressEvent(QMouseEvent* event)
{
    const QPoint at = event->position().toPoint();
    if (event->button() == Qt::LeftButton) {
        // A press for which the shape reports no change draws nothing.
        if (auto change = shape_.press(at.x(), at.y())) apply(*change);
    } else if (event->button() == Qt::RightButton && !shape_.dragging()) {
        // The right button removes the point at x, but not during a drag.
        if (auto change = shape_.remove(at.x())) apply(*change);
    }
    event->accept();
}

void EnvelopeControl::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint at = event->position().toPoint();
    if (auto change = shape_.drag(at.x(), at.y())) apply(*change);
    event->accept();
}

void EnvelopeControl::mouseReleaseEvent(QMouseEvent* event)
{
    // Only the left button ends a drag.
    if (event->button() == Qt::LeftButton) shape_.release();
    event->accept();
}

void EnvelopeControl::contextMenuEvent(QContextMenuEvent* event)
{
    event->accept();  // the right button removes points here
}

// ---------------------------------------------------------------- the dialog

bool runEnvelopeDialog(QWidget* parent, view::EnvelopeVariant variant, const QString& caption, int helpContext,
                       Envelope& result)
{
    // The result starts empty; the control fills it when it is destroyed.
    result.points.clear();
    bool ok = false;
    {
        BoundDialog dialog(parent, caption, helpContext);
        // The dialog owns the control, so the control is destroyed, and writes result, when the
        // dialog leaves this scope.
        auto* control = new EnvelopeControl(&dialog, variant, result);
        QPushButton* reset = dialog.buttonBox()->addButton(QStringLiteral("&Reset"), QDialogButtonBox::ResetRole);
        setControlId(reset, envelope_id::Reset);
        reset->setAutoDefault(false);
        QObject::connect(reset, &QPushButton::clicked, control, &EnvelopeControl::reset);
        auto* layout = new QVBoxLayout;
        layout->addWidget(control);
        dialog.setContentLayout(layout);
        // Focus starts on OK, so Enter accepts the dialog.
        dialog.okButton()->setFocus();
        ok = dialog.exec() == QDialog::Accepted;
    }  // the control hands its points over as the dialog goes
    return ok;
}

}  // namespace sonorell::ui
