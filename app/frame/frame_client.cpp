#include "frame/frame_client.h"

#include <QMdiArea>
#include <QPaintEvent>
#include <QPainter>

#include "drawing/art.h"
#include "drawing/bitmap_button.h"
#include "drawing/draw_helpers.h"
#include "view/frame_layout.h"

namespace sonorell::ui {

namespace {

QRect toQRect(const view::Rect& r) { return pixelRect(r.left, r.top, r.right, r.bottom); }

// A status panel: a raised one-pixel edge and a sunken one two pixels inside.
void drawPanel(QPainter& p, const view::Rect& panel)
{
    drawBevel(p, toQRect(panel), 1, true, true);
    drawBevel(p, toQRect(view::sunkenEdge(panel)), 1, false, false);
}

}  // namespace

FrameClient::FrameClient(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    mdi_ = new QMdiArea(this);
    mdi_->setObjectName("MdiClient");
    mdi_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    mdi_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setMinimumSize(300, view::kMinFrameHeight - 40);
}

BitmapButton* FrameClient::addButton(int number)
{
    const view::Point at = view::buttonPosition(number);
    auto* button = new BitmapButton(this, number, buttonFaces(number), QPoint(at.x, at.y), BitmapButton::Options{});
    buttons_[static_cast<std::size_t>(number)] = button;
    return button;
}

void FrameClient::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const view::FrameLayout f = view::frameLayout(width(), height());
    mdi_->setGeometry(f.mdiArea.left, f.mdiArea.top, f.mdiArea.width() + 1, f.mdiArea.height() + 1);
}

// ---------------------------------------------------------------- status fields

void FrameClient::setStatusText(int field, const QString& text)
{
    if (field < 0 || field >= kStatusFields) return;
    QString& slot = texts_[static_cast<std::size_t>(field)];
    if (slot == text) return;
    slot = text;
    // A field under the meter shows again when the meter ends.
    if (progressActive_ && field >= 5) return;
    const view::FrameLayout f = view::frameLayout(width(), height());
    update(toQRect(f.fields[static_cast<std::size_t>(field)]));
}

void FrameClient::paintField(QPainter& p, int field)
{
    const view::FrameLayout f = view::frameLayout(width(), height());
    const view::Rect& r = f.fields[static_cast<std::size_t>(field)];
    fillOrFrame(p, toQRect(r), 0, kLightGrey);
    const QString& text = texts_[static_cast<std::size_t>(field)];
    if (text.isEmpty()) return;
    p.save();
    p.setClipRect(toQRect(r));
    LabelFontScope font(p);
    const view::Point at = view::statusTextOrigin(r);
    drawColourText(p, at.x, at.y, text, kBlack);
    p.restore();
}

void FrameClient::paintStatusArea(QPainter& p)
{
    const view::FrameLayout f = view::frameLayout(width(), height());
    for (int y : f.blackLines) drawHLine(p, 0, width() - 1, y, kBlack);
    drawPanel(p, f.upperPanel);
    drawPanel(p, f.lowerPanel);
    for (const view::Rect& groove : f.grooves) {
        // A groove: grey on its left, white on its right, light grey between.
        fillOrFrame(p, toQRect(groove), 0, kLightGrey);
        drawVLine(p, groove.top, groove.bottom, groove.left + 2, kGrey);
        drawVLine(p, groove.top, groove.bottom, groove.left + 3, kWhite);
    }
    const int lastField = progressActive_ ? 4 : kStatusFields - 1;
    for (int field = 0; field <= lastField; ++field) paintField(p, field);
    if (progressActive_) paintMeter(p);
}

void FrameClient::paintMeter(QPainter& p)
{
    const std::string caption = progressCaption_.toStdString();
    const view::ProgressLayout m =
        view::progressLayout(width(), height(), progressCaption_.isNull() ? std::nullopt : std::optional<std::string_view>(caption));
    drawPanel(p, m.panel);
    fillOrFrame(p, toQRect(m.inner), 0, kLightGrey);
    if (m.showsMessage) {
        LabelFontScope font(p);
        drawColourText(p, m.messageAt.x, m.messageAt.y, QString::fromStdString(m.message), kBlack);
        drawVLine(p, m.groove.top, m.groove.bottom, m.groove.left + 2, kGrey);
        drawVLine(p, m.groove.top, m.groove.bottom, m.groove.left + 3, kWhite);
    }
    fillOrFrame(p, toQRect(m.bar), 0, kBlack);
    const int filled = view::progressFill(m.bar, progressPosition_, progressTotal_);
    if (filled > 0) fillOrFrame(p, pixelRect(m.bar.left, m.bar.top, m.bar.left + filled - 1, m.bar.bottom), 0, kLightGrey);
}

void FrameClient::paintEvent(QPaintEvent* event)
{
    QPainter p(this);
    p.setClipRegion(event->region());
    p.fillRect(rect(), kLightGrey);
    paintStatusArea(p);
}

QImage FrameClient::renderClient()
{
    QImage image = makeCacheImage(*this);
    QPainter p(&image);
    p.fillRect(rect(), kLightGrey);
    paintStatusArea(p);
    return image;
}

QRect FrameClient::lowerRowRect() const
{
    const view::FrameLayout f = view::frameLayout(width(), height());
    return toQRect(f.lowerPanel);
}

// ---------------------------------------------------------------- progress

void FrameClient::progressShown(std::string_view caption, int32_t total)
{
    progressActive_ = true;
    progressCaption_ = caption.empty() ? QString() : QString::fromUtf8(caption.data(), static_cast<qsizetype>(caption.size()));
    progressTotal_ = total;
    progressPosition_ = 0;
    repaint(lowerRowRect());  // painted now: the operation keeps the event loop busy
}

void FrameClient::progressMoved(int32_t position, int32_t total)
{
    progressPosition_ = position;
    progressTotal_ = total;
    repaint(lowerRowRect());
}

void FrameClient::progressEnded()
{
    progressActive_ = false;
    const view::FrameLayout f = view::frameLayout(width(), height());
    repaint(toQRect(f.upperPanel).united(toQRect(f.lowerPanel)));
}

}  // namespace sonorell::ui
