/*
 * Paints the main window's client area and runs its progress meter. Every rectangle comes from the
 * view layout functions, called again with the widget's current width and height each time one is
 * needed, so painting, invalidating and placing children always agree with the present size.
 * Status texts live in texts_; a change repaints only that field. A meter goes through
 * progressShown, then progressMoved and cancelRequested while the operation runs, then
 * progressEnded. When Cancel is offered, progressShown installs an application-wide event filter
 * and an override cursor, and progressEnded removes both, so the two calls must pair.
 */
#include "frame/frame_client.h"

#include <QApplication>
#include <QDateTime>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMdiArea>
#include <QPaintEvent>
#include <QPainter>
#include <QPushButton>

#include "drawing/art.h"
#include "drawing/bitmap_button.h"
#include "drawing/draw_helpers.h"
#include "view/frame_layout.h"
#include "view/status_text.h"

namespace sonorell::ui {

namespace {

QRect toQRect(const view::Rect& r) { return pixelRect(r.left, r.top, r.right, r.bottom); }

// A status panel: a raised one-pixel edge and a sunken one two pixels inside.
void drawPanel(QPainter& p, const view::Rect& panel)
{
    // The raised edge goes on the panel's own rectangle and the sunken edge on the inset rectangle
    // that sunkenEdge returns, drawn second so it lies over the first.
    drawBevel(p, toQRect(panel), 1, true, true);
    drawBevel(p, toQRect(view::sunkenEdge(panel)), 1, false, false);
}

}  // namespace

FrameClient::FrameClient(QWidget* parent) : QWidget(parent)
{
    // Qt skips clearing the background before painting; paintEvent fills the whole rectangle with
    // light grey itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // The MDI area has no layout; resizeEvent places it from the frame layout.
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
    // Indexed by the button's own number, so for buttons 1 to 15 slot 0 of the 16 stays null.
    buttons_[static_cast<std::size_t>(number)] = button;
    return button;
}

void FrameClient::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The layout is computed afresh from the new size; the Cancel button is placed again because
    // its rectangle comes from the same size.
    const view::FrameLayout f = view::frameLayout(width(), height());
    mdi_->setGeometry(f.mdiArea.left, f.mdiArea.top, f.mdiArea.width() + 1, f.mdiArea.height() + 1);
    placeCancel();
}

// ---------------------------------------------------------------- status fields

void FrameClient::setStatusText(int field, const QString& text)
{
    // A field number outside 0 .. 8 is ignored.
    if (field < 0 || field >= kStatusFields) return;
    QString& slot = texts_[static_cast<std::size_t>(field)];
    // The same text again returns before any repaint, so repeated status updates cost nothing.
    if (slot == text) return;
    slot = text;
    // A field under the meter shows again when the meter ends.
    if (progressActive_ && field >= 5) return;
    const view::FrameLayout f = view::frameLayout(width(), height());
    // Only that field's rectangle is invalidated; it is painted later by the event loop.
    update(toQRect(f.fields[static_cast<std::size_t>(field)]));
}

int FrameClient::fieldRoom(int field) const
{
    if (field < 0 || field >= kStatusFields) return 0;
    const view::Rect r = view::frameLayout(width(), height()).fields[static_cast<std::size_t>(field)];
    // The room counts both ends: a field whose right edge is 200 with its text starting at x 105
    // gives 200 - 105 + 1 = 96 pixels.
    return r.right - view::statusTextOrigin(r).x + 1;
}

QString FrameClient::shownText(int field) const
{
    if (field < 0 || field >= kStatusFields) return {};
    QString text = texts_[static_cast<std::size_t>(field)];
    // Only field 8 is shortened, and only when it has text and Corrected Texts is on; every other
    // field returns its stored text.
    if (field != 8 || text.isEmpty() || !services().correctedTexts) return text;
    // The zoom text in a field too narrow for it: the longest shorter form that fits.
    const int room = fieldRoom(field);
    const QFontMetrics metrics(labelFont());
    // The trimmed text is measured, so leading or trailing spaces alone never force a shorter
    // form.
    if (metrics.horizontalAdvance(text.trimmed()) <= room) return text;
    // Forms are tried in the order shorterZoomTexts gives them and the first that fits is kept;
    // when none fits, the last form tried is returned, and an empty list leaves the full text.
    for (const std::string& form : view::shorterZoomTexts(text.toStdString())) {
        text = QString::fromStdString(form);
        if (metrics.horizontalAdvance(text) <= room) break;
    }
    return text;
}

void FrameClient::paintField(QPainter& p, int field)
{
    const view::FrameLayout f = view::frameLayout(width(), height());
    const view::Rect& r = f.fields[static_cast<std::size_t>(field)];
    // The field is filled even when it has no text, so a text cleared through setStatusText is
    // wiped.
    fillOrFrame(p, toQRect(r), 0, kLightGrey);
    const QString text = shownText(field);
    if (text.isEmpty()) return;
    p.save();
    // Clipped to the field so a long text cannot run into the neighbouring groove; save and
    // restore keep the clip and font from reaching the next field.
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
    // While a meter runs only fields 0 to 4 are painted; the meter covers where 5 to 8 would be.
    const int lastField = progressActive_ ? 4 : kStatusFields - 1;
    for (int field = 0; field <= lastField; ++field) paintField(p, field);
    if (progressActive_) paintMeter(p);
}

void FrameClient::paintMeter(QPainter& p)
{
    // Held in a local so the string_view given to progressLayout stays valid through the call; a
    // null caption is passed as none.
    const std::string caption = progressCaption_.toStdString();
    const view::ProgressLayout m = view::progressLayout(
        width(), height(), progressCaption_.isNull() ? std::nullopt : std::optional<std::string_view>(caption),
        progressCancellable_);
    drawPanel(p, m.panel);
    fillOrFrame(p, toQRect(m.inner), 0, kLightGrey);
    // The message and its groove appear only when the layout reports that there is room for them.
    if (m.showsMessage) {
        LabelFontScope font(p);
        drawColourText(p, m.messageAt.x, m.messageAt.y, QString::fromStdString(m.message), kBlack);
        drawVLine(p, m.groove.top, m.groove.bottom, m.groove.left + 2, kGrey);
        drawVLine(p, m.groove.top, m.groove.bottom, m.groove.left + 3, kWhite);
    }
    // The whole bar is black first, then the filled part is painted light grey from its left edge;
    // a fill of 0 paints nothing, so no rectangle ends one pixel before it starts.
    fillOrFrame(p, toQRect(m.bar), 0, kBlack);
    const int filled = view::progressFill(m.bar, progressPosition_, progressTotal_);
    if (filled > 0) fillOrFrame(p, pixelRect(m.bar.left, m.bar.top, m.bar.left + filled - 1, m.bar.bottom), 0, kLightGrey);
}

void FrameClient::paintEvent(QPaintEvent* event)
{
    QPainter p(this);
    // Only the invalidated region is drawn, which keeps the one-field updates from setStatusText
    // cheap.
    p.setClipRegion(event->region());
    p.fillRect(rect(), kLightGrey);
    paintStatusArea(p);
}

QImage FrameClient::renderClient()
{
    // The same background and status painting as paintEvent, with no clip region, so the whole
    // area is drawn.
    QImage image = makeCacheImage(*this);
    QPainter p(&image);
    p.fillRect(rect(), kLightGrey);
    paintStatusArea(p);
    return image;
}

QRect FrameClient::lowerRowRect() const
{
    const view::FrameLayout f = view::frameLayout(width(), height());
    // The rectangle repainted at once for the meter while the event loop is held up.
    return toQRect(f.lowerPanel);
}

// ---------------------------------------------------------------- progress

void FrameClient::placeCancel()
{
    // Nothing to place until the button exists and the current meter offers Cancel.
    if (cancel_ == nullptr || !progressCancellable_) return;
    // Only the Cancel rectangle of this layout is used, so the caption is left out.
    const view::ProgressLayout m = view::progressLayout(width(), height(), std::nullopt, true);
    cancel_->setGeometry(toQRect(m.cancel));
}

void FrameClient::progressShown(std::string_view caption, int32_t total)
{
    progressActive_ = true;
    // An empty caption is kept as a null QString, which paintMeter then passes as no caption.
    progressCaption_ = caption.empty() ? QString() : QString::fromUtf8(caption.data(), static_cast<qsizetype>(caption.size()));
    progressTotal_ = total;
    progressPosition_ = 0;
    // Cancel is offered only when the services' cancellable value is above zero.
    progressCancellable_ = services().cancellable > 0;
    // Cleared for each meter so a press during an earlier operation cannot stop this one.
    cancelChosen_ = false;
    if (progressCancellable_) {
        lastEvents_ = 0;  // the first question lets the button be drawn and pressed
        // The button is made once and reused by later meters; progressEnded only hides it.
        if (cancel_ == nullptr) {
            cancel_ = new QPushButton(tr("Cancel"), this);
            cancel_->setObjectName("ProgressCancel");
            cancel_->setFocusPolicy(Qt::NoFocus);
            QFont font = cancel_->font();
            font.setPixelSize(11);
            cancel_->setFont(font);
            // A click only sets a flag; the operation sees it when it next calls cancelRequested.
            connect(cancel_, &QPushButton::clicked, this, [this] { cancelChosen_ = true; });
        }
        placeCancel();
        cancel_->show();
        cancel_->raise();
        // The hourglass with an arrow: busy, but the button can be pressed.
        QGuiApplication::setOverrideCursor(Qt::BusyCursor);
        // Installed on the application, so events for every window pass through eventFilter while
        // the meter runs.
        qApp->installEventFilter(this);
    }
    repaint(lowerRowRect());  // painted now: the operation keeps the event loop busy
}

bool FrameClient::cancelRequested()
{
    // Without a meter that offers Cancel no events are handled here and the answer is always no.
    if (!progressActive_ || !progressCancellable_) return false;
    // The operation keeps the event loop busy: pending events (the button, repaints) are
    // handled here, a few times a second.
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    // Events are handled at most once per 40 ms, for up to 20 ms each time: an operation asking
    // every millisecond handles them about once in 40 calls, and the lastEvents_ of 0 set by
    // progressShown makes the first call handle them at once.
    if (now - lastEvents_ >= 40) {
        lastEvents_ = now;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return cancelChosen_;
}

bool FrameClient::eventFilter(QObject* watched, QEvent* event)
{
    // With no cancellable meter every event goes through as usual.
    if (!progressActive_ || !progressCancellable_) return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::KeyPress:
        // Esc asks to stop whichever window has the key focus; every key press, Esc included, is
        // swallowed.
        if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) cancelChosen_ = true;
        return true;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
        // Only the Cancel button takes the mouse.
        return watched != cancel_;
    case QEvent::KeyRelease:
    case QEvent::Shortcut:
    case QEvent::ShortcutOverride:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
    case QEvent::Close:
        // A close waits too: the operation is using what it would destroy.
        if (event->type() == QEvent::Close) event->ignore();
        return true;
    default:
        // Paints, timers and the rest go through, so the meter and the button still get drawn.
        return QWidget::eventFilter(watched, event);
    }
}

void FrameClient::progressMoved(int32_t position, int32_t total)
{
    progressPosition_ = position;
    progressTotal_ = total;
    // Painted now rather than queued, since the operation keeps the event loop from running.
    repaint(lowerRowRect());
}

void FrameClient::progressEnded()
{
    progressActive_ = false;
    // The filter and override cursor were set up only for a cancellable meter, so only then are
    // they taken down.
    if (progressCancellable_) {
        progressCancellable_ = false;
        qApp->removeEventFilter(this);
        QGuiApplication::restoreOverrideCursor();
        if (cancel_ != nullptr) cancel_->hide();
    }
    const view::FrameLayout f = view::frameLayout(width(), height());
    // Both panels are painted again so the fields the meter covered show their current texts.
    repaint(toQRect(f.upperPanel).united(toQRect(f.lowerPanel)));
}

}  // namespace sonorell::ui
