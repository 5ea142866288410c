#pragma once
// The envelope shape control of the Shape Volume and Pan dialogs, and the dialog itself.
// The control draws on a cached picture: its background, a sunken border, then the lines
// and handles by inversion (exclusive-or in light grey), so that a point is moved by
// inverting its old figures and its new ones, without redrawing the rest. Its geometry
// is view::EnvelopeShape; when the control is destroyed with its dialog, it hands its
// points to the caller's Envelope (OK or Cancel alike).

#include <QImage>
#include <QString>
#include <QWidget>

#include "effects/effects.h"
#include "view/envelope_shape.h"

class QPushButton;

namespace sonorell::ui {

// Control ids of the envelope dialog.
namespace envelope_id {
inline constexpr int Shape = 101;
inline constexpr int Reset = 102;
}  // namespace envelope_id

// The control's client size: 409 × 159 pixels, so that x runs over 400 pixels and y over
// 150 between the end points' limits.
inline constexpr int kEnvelopeControlWidth = 409;
inline constexpr int kEnvelopeControlHeight = 159;

class EnvelopeControl final : public QWidget {
    Q_OBJECT
public:
    EnvelopeControl(QWidget* parent, view::EnvelopeVariant variant, Envelope& result,
                    QSize size = QSize(kEnvelopeControlWidth, kEnvelopeControlHeight));
    // Converts the points into the caller's Envelope.
    ~EnvelopeControl() override;

    const view::EnvelopeShape& shape() const { return shape_; }
    // What the control shows now.
    QImage picture();

public slots:
    // Only the two end points remain, at the starting level.
    void reset();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void render();
    void apply(const view::ShapeChange& change);
    void invert(const view::ShapeFigure& figure);

    view::EnvelopeShape shape_;
    Envelope& result_;
    QImage cache_;
    bool cacheValid_ = false;
};

// The envelope dialog: the control in its Shape or Pan variant, OK, Cancel, Help (at
// `helpContext`) and the button that resets the control. `result` is emptied first and
// receives the control's points when the dialog closes, whichever way; true when it
// ended with OK.
bool runEnvelopeDialog(QWidget* parent, view::EnvelopeVariant variant, const QString& caption, int helpContext,
                       Envelope& result);

}  // namespace sonorell::ui
