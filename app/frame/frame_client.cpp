#include "frame/frame_client.h"

#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMdiArea>
#include <QPaintEvent>
#include <QPainter>
#include <QToolButton>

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

// The meter is painted, and the events let through, at most this often (30 times a second).
constexpr qint64 kMeterIntervalMs = 33;

}  // namespace

// Installed on the application while a long operation lets events through: input goes
// nowhere, but for the Cancel button and Esc; timers wait for the operation's end, since
// what they would start (playback steps, scrolling) would work on a sound being changed.
class FrameClient::InputGuard final : public QObject {
public:
    explicit InputGuard(FrameClient& client) : client_(client) { qApp->installEventFilter(this); }
    ~InputGuard() override { qApp->removeEventFilter(this); }
    InputGuard(const InputGuard&) = delete;
    InputGuard& operator=(const InputGuard&) = delete;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::KeyPress:
            if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) client_.requestStop();
            return true;
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::Enter:
        case QEvent::Leave:
        case QEvent::HoverEnter:
        case QEvent::HoverLeave:
        case QEvent::HoverMove:
            // A window hands the event on to the widget under the pointer, which decides.
            return watched->isWidgetType() && watched != client_.cancel_;
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::Shortcut:
        case QEvent::Wheel:
        case QEvent::ContextMenu:
        case QEvent::TabletPress:
        case QEvent::TabletMove:
        case QEvent::TabletRelease:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::TouchCancel:
        case QEvent::DragEnter:
        case QEvent::DragMove:
        case QEvent::DragLeave:
        case QEvent::Drop:
        case QEvent::Close:
        case QEvent::Quit:
        case QEvent::Timer:
            return true;
        default:
            return false;
        }
    }

private:
    FrameClient& client_;
};

FrameClient::FrameClient(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    mdi_ = new QMdiArea(this);
    mdi_->setObjectName("MdiClient");
    mdi_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    mdi_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setMinimumSize(300, view::kMinFrameHeight - 40);

    cancel_ = new QToolButton(this);
    cancel_->setObjectName("CancelButton");
    cancel_->setText(tr("Cancel"));
    cancel_->setToolTip(tr("Stop and put the sound back as it was (Esc)"));
    cancel_->setFocusPolicy(Qt::NoFocus);
    cancel_->setAutoRaise(false);
    cancel_->hide();
    connect(cancel_, &QToolButton::clicked, this, &FrameClient::requestStop);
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
    placeCancelButton();
}

void FrameClient::placeCancelButton()
{
    const view::StoppableProgressLayout m = view::stoppableProgressLayout(width(), height(), std::nullopt);
    cancel_->setGeometry(toQRect(m.cancel));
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
    const std::optional<std::string_view> message =
        progressCaption_.isNull() ? std::nullopt : std::optional<std::string_view>(caption);
    view::StoppableProgressLayout stoppable;
    if (stoppable_) stoppable = view::stoppableProgressLayout(width(), height(), message);
    const view::ProgressLayout m = stoppable_ ? stoppable.meter : view::progressLayout(width(), height(), message);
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
    if (stoppable_ && stoppable.showsPercent) {
        LabelFontScope font(p);
        const int percent = view::progressPercent(progressPosition_, progressTotal_);
        drawColourText(p, stoppable.percentAt.x, stoppable.percentAt.y, QStringLiteral("%1%").arg(percent), kBlack);
    }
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
    meterPaints_ = 0;
    if (stoppable_) {
        placeCancelButton();
        cancel_->setEnabled(!stopRequested_);
        cancel_->show();
        // The hourglass with an arrow: the Cancel button can be pressed.
        if (QGuiApplication::overrideCursor() != nullptr) {
            QGuiApplication::changeOverrideCursor(Qt::BusyCursor);
            cursorChanged_ = true;
        }
    }
    paintMeterAndPump();
}

void FrameClient::progressMoved(int32_t position, int32_t total)
{
    progressPosition_ = position;
    progressTotal_ = total;
    if (sincePaint_.isValid() && sincePaint_.elapsed() < kMeterIntervalMs) return;
    paintMeterAndPump();
}

void FrameClient::progressEnded()
{
    progressActive_ = false;
    cancel_->hide();
    if (cursorChanged_ && QGuiApplication::overrideCursor() != nullptr) QGuiApplication::changeOverrideCursor(Qt::WaitCursor);
    cursorChanged_ = false;
    sincePaint_.invalidate();
    const view::FrameLayout f = view::frameLayout(width(), height());
    repaint(toQRect(f.upperPanel).united(toQRect(f.lowerPanel)));
}

void FrameClient::requestStop()
{
    if (!progressActive_ || !stoppable_) return;
    stopRequested_ = true;
    cancel_->setEnabled(false);
}

void FrameClient::paintMeterAndPump()
{
    sincePaint_.start();
    ++meterPaints_;

    repaint(lowerRowRect());  // painted now, whatever the event loop does
    if (!pumps_ || pumping_) return;
    pumping_ = true;
    {
        InputGuard guard(*this);
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
    pumping_ = false;
}

}  // namespace sonorell::ui
