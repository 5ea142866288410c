#include "soundwin/sound_window.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPainter>
#include <QRegion>
#include <QScrollBar>
#include <QAction>
#include <QMenu>
#include <QTimer>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include "commands/command_table.h"
#include "device/device_controls.h"
#include "device/device_engine.h"
#include "drawing/art.h"
#include "drawing/draw_helpers.h"
#include "edit/undo_store.h"
#include "frame/command_actions.h"
#include "frame/frame_client.h"
#include "frame/main_frame.h"
#include "frame/system_clipboard.h"
#include "program/services.h"
#include "view/enabling.h"
#include "view/status_text.h"
#include "view/window_placement.h"
#include "view/zoom.h"

namespace sonorell::ui {

namespace {

QString qstr(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

QColor colourOf(uint32_t value)
{
    return QColor(static_cast<int>(value & 0xFF), static_cast<int>((value >> 8) & 0xFF),
                  static_cast<int>((value >> 16) & 0xFF));
}

QRect toQRect(const view::Rect& r) { return pixelRect(r.left, r.top, r.right, r.bottom); }

// The cue points' poles and flags on the ruler.
const QColor kCueColour{0, 0, 128};

// Samples of peaks summarised before a repaint (a sound of a few seconds is done at
// once) and in each pass while the program is idle (a few milliseconds each).
constexpr int64_t kPaintPeakBudget = int64_t{1} << 21;
constexpr int64_t kIdlePeakBudget = int64_t{1} << 23;

// The last pixel before `to` on the line from `from`: a connected line's last segment
// stops one pixel short of its end.
QPoint oneShort(QPoint from, QPoint to)
{
    const int dx = to.x() - from.x();
    const int dy = to.y() - from.y();
    if (dx == 0 && dy == 0) return to;
    if (std::abs(dx) >= std::abs(dy)) {
        const int x = to.x() - (dx > 0 ? 1 : -1);
        const double y = from.y() + static_cast<double>(dy) * (x - from.x()) / dx;
        return {x, static_cast<int>(std::lround(y))};
    }
    const int y = to.y() - (dy > 0 ? 1 : -1);
    const double x = from.x() + static_cast<double>(dx) * (y - from.y()) / dy;
    return {static_cast<int>(std::lround(x)), y};
}

}  // namespace

// The sub-window of a sound window: it asks the window before it closes.
class SoundSubWindow final : public QMdiSubWindow {
public:
    explicit SoundSubWindow(SoundWindow& window) : window_(window) {}

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    SoundWindow& window_;
};

// ---------------------------------------------------------------- construction

SoundWindow::SoundWindow(MainFrame& frame, std::unique_ptr<Sound> sound, const QString& title)
    : frame_(frame), sound_(std::move(sound)), title_(title)
{
    setObjectName("AudioWin");
    slot_ = services().registry.registerWindow(sound_.get());
    sound_->observer = this;

    graph_ = new GraphView(*this);
    scrollBar_ = new QScrollBar(Qt::Horizontal, this);
    scrollBar_->setFocusPolicy(Qt::NoFocus);
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(0);
    box->addWidget(graph_, 1);
    box->addWidget(scrollBar_);
    connect(scrollBar_, &QAbstractSlider::actionTriggered, this, &SoundWindow::scrollAction);
    connect(scrollBar_, &QAbstractSlider::sliderReleased, this, &SoundWindow::thumbReleased);
    scrollBar_->installEventFilter(this);
    peakFill_ = new QTimer(this);
    peakFill_->setSingleShot(true);
    peakFill_->setInterval(0);
    connect(peakFill_, &QTimer::timeout, this, &SoundWindow::continuePeaks);
    // The Device Controls window follows the marked block.
    connect(this, &SoundWindow::selectionChanged, this, [this] {
        if (DeviceControls* controls = frame_.deviceControls()) controls->selectionChanged(*sound_);
    });

    graph_->setMinimumSize(view::kMinClientWidth, view::kMinHeightAboveScrollBar - 30);
    setFocusProxy(graph_);
    setUpInput();
    setWindowIcon(soundWindowIcon());
    setWindowTitle(qstr(view::windowCaption(slot_, title_.toStdString())));
}

SoundWindow::~SoundWindow()
{
    if (!isClosed_) discardUndo(*sound_);
    if (slot_ >= 0) services().registry.unregisterWindow(slot_);
    sound_->observer = nullptr;
    // Destroying the sound stops the player when it plays it and makes the player forget it.
}

namespace {

// The least room a new window takes as "the free area"; with less, it cascades.
constexpr int kFreeAreaMinWidth = 320;
constexpr int kFreeAreaMinHeight = 200;

}  // namespace

QMdiSubWindow* SoundWindow::attach(QMdiArea& area)
{
    sub_ = new SoundSubWindow(*this);
    sub_->setWidget(this);
    sub_->setAttribute(Qt::WA_DeleteOnClose);
    sub_->setWindowIcon(soundWindowIcon());
    sub_->setWindowTitle(windowTitle());
    sub_->setMinimumWidth(view::kMinClientWidth + 16);
    area.addSubWindow(sub_);
    // With the standard keys File > Close has Ctrl+W; the window's system menu gives it up
    // so that the key is not claimed twice.
    if (frame_.commands().standardKeys() && sub_->systemMenu() != nullptr)
        for (QAction* a : sub_->systemMenu()->actions()) {
            QList<QKeySequence> keys = a->shortcuts();
            if (keys.removeAll(QKeySequence(Qt::CTRL | Qt::Key_W)) > 0) a->setShortcuts(keys);
        }
    const QSize room = area.viewport()->size();
    // With "Fill Free Area" a new window takes the largest room no other window covers
    // (the whole area for the first), when that room is big enough.
    if (frame_.state().options.fillFreeArea) {
        std::vector<view::Rect> taken;
        for (QMdiSubWindow* other : area.subWindowList())
            if (other != sub_ && other->isVisible() && !other->isMinimized()) {
                const QRect g = other->geometry();
                taken.push_back({g.left(), g.top(), g.right(), g.bottom()});
            }
        const std::optional<view::Rect> free = view::largestFreeRect(
            {0, 0, room.width() - 1, room.height() - 1}, taken, kFreeAreaMinWidth, kFreeAreaMinHeight);
        if (free) {
            sub_->setGeometry(free->left, free->top, free->width() + 1, free->height() + 1);
            return sub_;
        }
    }
    // Each new window a step down and right of the one before, as a cascade would put
    // it, and no larger than the room left there.
    const int step = 26 * (static_cast<int>(area.subWindowList().size()) - 1) % std::max(26, room.height() / 2);
    const int width = std::clamp(room.width() * 3 / 4, 320, 900);
    const int height = std::clamp(room.height() * 2 / 3, 200, 420);
    sub_->setGeometry(step, step, std::min(width, std::max(320, room.width() - step)),
                      std::min(height, std::max(200, room.height() - step)));
    return sub_;
}

void SoundWindow::setTitle(const QString& title)
{
    title_ = title;
    setWindowTitle(qstr(view::windowCaption(slot_, title_.toStdString())));
    if (sub_ != nullptr) sub_->setWindowTitle(windowTitle());
}

// ---------------------------------------------------------------- activation and closing

void SoundWindow::activationChanged(bool activated)
{
    if (activated) {
        if (sound_->error != LoadError::Success) {
            becomeDead();
            return;
        }
        if (sized_) {
            if (!active_) redrawPicture();
            active_ = true;
            updateScrollBar();
        }
        active_ = true;
    } else {
        const bool stillActive = frame_.activeSoundWindow() == this;
        if (active_ && !stillActive) {
            active_ = false;
            redrawPicture();
        }
    }
}

void SoundWindow::becomeDead()
{
    dead_ = true;
    showMessage(view::kActivationErrorCaption, view::kActivationErrorText, MessageButtons::Ok,
                MessageIcon::Exclamation);
    sound_->frameCount = 0;
    sound_->viewStart = 0;
    sound_->viewEnd = 0;
    publishState();
    invalidateGraph();
}

bool SoundWindow::mayClose()
{
    if (!sound_->modified || dead_) return true;
    const Answer answer = showMessage(view::kCloseSoundCaption, view::closeQuestion(title_.toStdString()),
                                      MessageButtons::YesNoCancel, MessageIcon::Question);
    if (answer == Answer::Cancel) return false;
    if (answer == Answer::No) return true;
    return frame_.saveWindow(*this, true);
}

void SoundWindow::forceClose()
{
    forced_ = true;
    if (sub_ != nullptr) sub_->close();
    else closed();
}

void SoundWindow::closed()
{
    if (isClosed_) return;
    isClosed_ = true;
    discardUndo(*sound_);
    // The slot is free for the next window at once, not only when this one is deleted.
    if (slot_ >= 0) services().registry.unregisterWindow(slot_);
    slot_ = -1;
    frame_.soundWindowClosed(this);
}

void SoundSubWindow::closeEvent(QCloseEvent* event)
{
    if (!window_.forced_ && !window_.mayClose()) {
        event->ignore();
        return;
    }
    window_.closed();
    QMdiSubWindow::closeEvent(event);
}

// ---------------------------------------------------------------- commands and status

bool SoundWindow::commandAvailable(const CommandInfo& info) const
{
    if (dead_) return info.enable == Enable::Always;
    const EditorState& state = const_cast<MainFrame&>(frame_).state();
    view::EnableState st;
    st.sound = sound_.get();
    st.graphWidth = graphWidth();
    st.userZoom = state.workingUserZoom;
    st.clipboardHasSound = const_cast<MainFrame&>(frame_).clipboard().holdsSound();
    st.undoOwnsSound = undoAvailable(*sound_);
    st.redoOwnsSound = redoAvailable(*sound_);
    return view::commandEnabled(info, st);
}

void SoundWindow::publishState()
{
    // Only the active window's state is shown; a dead one says so at once.
    if (dead_ || active_) emit stateChanged();
}

std::array<QString, 9> SoundWindow::statusTexts() const
{
    static_assert(view::kStatusFieldCount == 9);
    const view::StatusFields fields =
        dead_ ? view::deadWindowFields()
              : view::statusFields(*sound_, view::viewRatio(view::viewStateOf(*sound_), graphWidth()));
    std::array<QString, 9> texts;
    for (std::size_t i = 0; i < texts.size(); ++i) texts[i] = qstr(fields[i]);
    if (!dead_) {
        const view::ViewState v = view::viewStateOf(*sound_);
        const int width = layout().graph.width();
        texts[8] = qstr(view::zoomFieldText(*sound_, view::viewRatio(v, width), width, amplitudeZoom_, timeFormat(),
                                            pointerFrame_));
    }
    return texts;
}

void SoundWindow::updateScrollBar()
{
    const view::ViewState v = view::viewStateOf(*sound_);
    const view::WindowLayout lay = layout();
    const view::ScrollBarState bar = view::scrollBarFor(v, lay.strip);
    const QSignalBlocker quiet(scrollBar_);
    scrollBar_->setRange(bar.minimum, std::max(bar.minimum, bar.maximum));
    // The thumb is as wide as the view is in the overview strip.
    const int viewWidth = view::positionToStripX(v, lay.strip, static_cast<int64_t>(v.viewEnd) - v.viewStart) - lay.strip.left;
    scrollBar_->setPageStep(std::max(1, viewWidth));
    scrollBar_->setSingleStep(1);
    scrollBar_->setValue(bar.position);
}

void SoundWindow::invalidateGraph()
{
    peaks_.clear();
    redrawPicture();
}

void SoundWindow::redrawPicture()
{
    cacheValid_ = false;
    graph_->update();
}

const AppOptions& SoundWindow::options() const { return const_cast<MainFrame&>(frame_).state().options; }

view::TimeFormat SoundWindow::timeFormat() const { return view::timeFormatOf(options().timeFormat); }

bool SoundWindow::followsPlayback() const
{
    DeviceControls* controls = frame_.deviceControls();
    return controls != nullptr && controls->engineAsIs().followPlayback;
}

void SoundWindow::refresh()
{
    updateScrollBar();
    publishState();
    invalidateGraph();
}

void SoundWindow::showSpectrogram(bool on)
{
    if (spectrogram_ == on) return;
    spectrogram_ = on;
    if (!on) spectrogramPainter_.clear();
    publishState();
    invalidateGraph();
}

void SoundWindow::modifiedChanged(Sound&, bool)
{
    publishState();
}

void SoundWindow::playCursorMoved(Sound&, int32_t oldPosition, int32_t newPosition)
{
    // Following playback turns a page when the cursor leaves the view.
    if (followsPlayback() && !capturing_ && !dead_ && sized_) {
        if (auto v = view::followPlayCursor(view::viewStateOf(*sound_), oldPosition, newPosition)) {
            applyView(*v);
            return;
        }
    }
    graph_->update();  // only the inverted lines change
}

// ---------------------------------------------------------------- view commands

void SoundWindow::applyView(const view::ViewState& v)
{
    view::applyViewState(*sound_, v);
    updateScrollBar();
    publishState();
    redrawPicture();
}

void SoundWindow::zoomBlock()
{
    if (auto v = view::zoomBlock(view::viewStateOf(*sound_))) applyView(*v);
}

void SoundWindow::unzoom()
{
    if (auto v = view::unzoom(view::viewStateOf(*sound_))) applyView(*v);
}

void SoundWindow::zoomOneToOne()
{
    if (auto v = view::zoomOneToOne(view::viewStateOf(*sound_), graphWidth())) applyView(*v);
}

void SoundWindow::zoomRatio(double ratio)
{
    if (auto v = view::zoomRatio(view::viewStateOf(*sound_), graphWidth(), ratio)) applyView(*v);
}

void SoundWindow::selectView()
{
    if (auto v = view::selectView(view::viewStateOf(*sound_))) markersMoved(*v);
}

void SoundWindow::markersMoved(const view::ViewState& v)
{
    const view::ViewState before = view::viewStateOf(*sound_);
    view::applyViewState(*sound_, v);
    if (v.viewStart != before.viewStart || v.viewEnd != before.viewEnd) updateScrollBar();
    redrawPicture();
    publishState();
    emit selectionChanged();
}

void SoundWindow::selectAll()
{
    if (dead_) return;
    if (auto v = view::selectAll(view::viewStateOf(*sound_))) markersMoved(*v);
}

void SoundWindow::setBlock(int32_t s, int32_t e)
{
    if (dead_ || sound_->frameCount == 0) return;
    const view::ViewState before = view::viewStateOf(*sound_);
    const view::ViewState v = view::placeBlock(before, s, e);
    if (!(v == before)) markersMoved(v);
}

void SoundWindow::jumpToCue(bool forward)
{
    if (dead_) return;
    if (auto v = view::jumpToCue(view::viewStateOf(*sound_), sound_->cues, forward)) markersMoved(*v);
}

void SoundWindow::zoomBy(int steps)
{
    if (dead_) return;
    if (auto v = view::zoomAroundCentre(view::viewStateOf(*sound_), layout().graph, steps)) applyView(*v);
}

void SoundWindow::setAmplitudeZoom(int zoom)
{
    const int z = view::amplitudeZoomStep(zoom, 0);
    if (z == amplitudeZoom_ || dead_) return;
    amplitudeZoom_ = z;
    redrawPicture();
    publishState();
}

void SoundWindow::timeFormatChanged()
{
    redrawPicture();
    publishState();
}

void SoundWindow::wheelTurned(QPoint at, QPoint angle, QPoint pixels, Qt::KeyboardModifiers modifiers,
                              bool overGraph)
{
    if (dead_ || sound_->frameCount == 0) return;
    // A horizontal wheel (or Shift turning a vertical one into one) scrolls as the vertical does.
    const int turned = angle.y() != 0 ? angle.y() : angle.x();
    const int moved = pixels.y() != 0 ? pixels.y() : pixels.x();
    const bool ctrl = modifiers & Qt::ControlModifier;
    const bool shift = modifiers & Qt::ShiftModifier;
    const view::ViewState v = view::viewStateOf(*sound_);
    const view::Rect graph = layout().graph;
    // Whole notches zoom; a touchpad's small turns add up to them.
    auto notches = [&](int& sum) {
        sum += turned;
        const int n = sum / view::kWheelNotch;
        sum -= n * view::kWheelNotch;
        return n;
    };
    if (ctrl && shift) {
        if (const int n = notches(amplitudeAngle_)) setAmplitudeZoom(view::amplitudeZoomStep(amplitudeZoom_, n));
        return;
    }
    if (ctrl) {
        const int n = notches(zoomAngle_);
        if (n == 0) return;
        const int x = overGraph ? at.x() : graph.left + graph.width() / 2;
        if (auto nv = view::zoomAround(v, graph, x, n)) applyView(*nv);
        return;
    }
    if (auto nv = view::wheelScroll(v, graph.width(), turned, moved)) applyView(*nv);
}

bool SoundWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == scrollBar_ && event->type() == QEvent::Wheel) {
        auto* wheel = static_cast<QWheelEvent*>(event);
        wheelTurned(QPoint(), wheel->angleDelta(), wheel->pixelDelta(), wheel->modifiers(), false);
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

bool SoundWindow::transportKey(QKeyEvent* event)
{
    const int id = frame_.commands().soundWindowCommandFor(*event);
    if (id == cmd::None) return false;
    event->accept();
    // The command's rule keeps the keys from doing anything on an empty sound.
    frame_.runCommand(id);
    return true;
}

void SoundWindow::scrollTo(int64_t position)
{
    if (auto v = view::scrollTo(view::viewStateOf(*sound_), position)) applyView(*v);
}

void SoundWindow::scrollAction(int action)
{
    view::ScrollCode code;
    switch (action) {
    case QAbstractSlider::SliderSingleStepSub: code = view::ScrollCode::LineUp; break;
    case QAbstractSlider::SliderSingleStepAdd: code = view::ScrollCode::LineDown; break;
    case QAbstractSlider::SliderPageStepSub: code = view::ScrollCode::PageUp; break;
    case QAbstractSlider::SliderPageStepAdd: code = view::ScrollCode::PageDown; break;
    case QAbstractSlider::SliderToMinimum: code = view::ScrollCode::Top; break;
    case QAbstractSlider::SliderToMaximum: code = view::ScrollCode::Bottom; break;
    default: return;  // dragging the thumb: the view moves when it is released
    }
    const view::ViewState before = view::viewStateOf(*sound_);
    if (auto v = view::scroll(before, code, layout().strip)) applyView(*v);
    // The slider shows where the view is, not where its own step would have put it.
    scrollBar_->setSliderPosition(view::scrollBarFor(view::viewStateOf(*sound_), layout().strip).position);
}

void SoundWindow::thumbReleased()
{
    const view::ViewState before = view::viewStateOf(*sound_);
    if (auto v = view::scroll(before, view::ScrollCode::ThumbPosition, layout().strip, scrollBar_->sliderPosition()))
        applyView(*v);
    else
        updateScrollBar();
}

void SoundWindow::cycleChannelMode()
{
    if (sound_->channels < 2 || sound_->frameCount == 0) return;
    sound_->setChannelMode(view::nextChannelMode(sound_->channelMode, sound_->channels));
    updateScrollBar();
    publishState();
    redrawPicture();
}

// ---------------------------------------------------------------- layout and painting

view::WindowLayout SoundWindow::layout() const { return view::layoutWindow(graph_->width(), graph_->height()); }

int SoundWindow::graphWidth() const { return layout().graph.width(); }

void SoundWindow::clientResized()
{
    cacheValid_ = false;
    sized_ = true;
    updateScrollBar();
    publishState();
}

QColor SoundWindow::ink(view::Ink which) const
{
    return colourOf(view::inkColour(which, const_cast<MainFrame&>(frame_).state().colours));
}

void SoundWindow::renderPicture()
{
    // The device may be recording into these samples.
    SampleReadGuard hold(*sound_);
    ensureCacheImage(cache_, *graph_);
    ++renders_;
    // The address is taken before the painter starts, so that the picture is not copied
    // (detached) while the painter draws on it.
    pictureBits_ = cache_.bits();
    pictureStride_ = cache_.bytesPerLine();
    QPainter p(&cache_);
    const view::PaintPlan plan = view::planPaint(view::viewStateOf(*sound_), sound_->channels, sound_->channelMode,
                                                 active_, graph_->width(), graph_->height(), amplitudeZoom_);
    if (options().graphPeaks && !plan.empty && !dead_) {
        // What the view needs of the summary, as far as a repaint's share goes; the rest
        // while the program is idle, and the picture again when it is done.
        const bool complete = peaks_.fill(*sound_, sound_->viewStart, sound_->viewEnd, kPaintPeakBudget);
        if (!complete && peaks_.channels() > 0) peakFill_->start();
    }
    // The window's light grey everywhere but the graph, which step 2 fills anyway.
    const QRegion background = QRegion(QRect(QPoint(0, 0), graph_->size())) - QRegion(toQRect(plan.graph));
    for (const QRect& piece : background) p.fillRect(piece, kLightGrey);
    // 1. the panel
    drawBevel(p, toQRect(plan.outerBevel), 1, true, false);
    drawBevel(p, toQRect(plan.innerBevel), 2, false, false);
    fillOrFrame(p, toQRect(plan.strip), 0, kGrey);
    drawHLine(p, plan.graphEdge.x0, plan.graphEdge.x1, plan.graphEdge.y, ink(plan.graphEdge.ink));
    // 2. the graph's background
    fillOrFrame(p, toQRect(plan.graph), 0, ink(view::Ink::GraphBackground));
    if (!plan.empty && !dead_) {
        // 3. the overview strip
        fillOrFrame(p, toQRect(plan.stripView), 0, kBlack);
        drawVLine(p, plan.stripStart.y0, plan.stripStart.y1, plan.stripStart.x, ink(plan.stripStart.ink));
        drawVLine(p, plan.stripFinish.y0, plan.stripFinish.y1, plan.stripFinish.x, ink(plan.stripFinish.ink));
        // 4. the channels
        for (const view::HLine& line : plan.stripLines) drawHLine(p, line.x0, line.x1, line.y, ink(line.ink));
        for (const view::HLine& line : plan.splitLines) drawHLine(p, line.x0, line.x1, line.y, ink(line.ink));
        if (spectrogram_) {
            // No amplitude labels: the graph shows frequencies.
            for (int i = 0; i < plan.areas.size(); ++i)
                spectrogramPainter_.paint(p, *sound_, plan.areas[i], i, active_, frame_.state().spectrogram);
        } else {
            {
                LabelFontScope font(p);
                for (const view::Label& label : plan.labels) drawShadowText(p, label.x, label.y, qstr(label.text), 0);
            }
            for (const view::ChannelArea& area : plan.areas) drawWaveformArea(p, area);
        }
        // 5. the time ruler
        drawRuler(p, plan.ruler);
    }
    cacheValid_ = true;
}

bool SoundWindow::peaksPending() const
{
    return options().graphPeaks && !peaks_.ready(*sound_, sound_->viewStart, sound_->viewEnd);
}

void SoundWindow::completePeaks()
{
    SampleReadGuard hold(*sound_);
    peaks_.fill(*sound_, sound_->viewStart, sound_->viewEnd, INT64_MAX);
    redrawPicture();
}

void SoundWindow::continuePeaks()
{
    if (!options().graphPeaks || dead_ || isClosed_) return;
    bool complete = false;
    {
        SampleReadGuard hold(*sound_);
        complete = peaks_.fill(*sound_, sound_->viewStart, sound_->viewEnd, kIdlePeakBudget);
    }
    if (complete) redrawPicture();
    else if (peaks_.channels() > 0) peakFill_->start();
}

void SoundWindow::drawWaveformArea(QPainter& p, const view::ChannelArea& area)
{
    if (options().graphPeaks)
        view::tracePeaks(*sound_, area.channel, area.rect, peaks_, trace_, amplitudeZoom_);
    else
        view::traceWaveform(*sound_, area.channel, area.rect, options().graphAveraging, trace_, amplitudeZoom_);
    const view::ChannelInks pens = view::channelInks(area.channel, active_, sound_->channelMode);
    const QColor outside = ink(pens.outside);
    const QColor inside = ink(pens.inside);
    // Filled in batches, one call per colour: a column or a dot is a rectangle of whole
    // pixels, and no two overlap.
    p.save();
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(Qt::NoPen);
    // The dotted centre line.
    dots_.clear();
    for (int x = trace_.centreLeft; x <= trace_.centreRight; x += 2) dots_.append(QRect(x, trace_.y0, 1, 1));
    p.setBrush(kGrey);
    p.drawRects(dots_);
    for (auto& batch : columns_) batch.clear();
    for (const view::WaveColumn& c : trace_.columns)
        columns_[c.pen == view::WavePen::Inside ? 1 : 0].append(pixelRect(c.x, c.top, c.x, c.bottom));
    const qreal dpr = cache_.devicePixelRatio();
    if (dpr == std::floor(dpr) && cache_.format() == QImage::Format_RGB32) {
        fillColumns(columns_[0], outside.rgb(), static_cast<int>(dpr));
        fillColumns(columns_[1], inside.rgb(), static_cast<int>(dpr));
    } else {
        p.setBrush(outside);
        p.drawRects(columns_[0]);
        p.setBrush(inside);
        p.drawRects(columns_[1]);
    }
    p.restore();
    if (trace_.line.size() >= 2) {
        // The connected line, one polyline per run of segments in the same pen; the last
        // segment stops one pixel short of its end.
        p.save();
        // Unantialiased, a one-pixel line between whole-pixel points covers exactly the
        // pixels of its ends (no half-pixel shift, or sloping segments miss their points).
        p.setRenderHint(QPainter::Antialiasing, false);
        const std::size_t last = trace_.line.size() - 1;
        std::size_t i = 1;
        while (i <= last) {
            const view::WavePen pen = trace_.line[i].pen;
            polyline_.clear();
            polyline_.append(QPoint(trace_.line[i - 1].x, trace_.line[i - 1].y));
            while (i <= last && trace_.line[i].pen == pen) {
                QPoint to(trace_.line[i].x, trace_.line[i].y);
                if (i == last) to = oneShort(polyline_.back(), to);
                polyline_.append(to);
                ++i;
            }
            p.setPen(QPen(pen == view::WavePen::Inside ? inside : outside, 1));
            if (polyline_.size() == 2 && polyline_[0] == polyline_[1]) continue;
            p.drawPolyline(polyline_);
        }
        p.restore();
    }
}

void SoundWindow::fillColumns(const QVector<QRect>& rects, QRgb colour, int scale)
{
    // A painter fills a one-pixel-wide column row by row; the waveform has one per pixel
    // of the width, so they are stored here straight into the picture (whole device
    // pixels, exactly what the painter would fill at a whole-number pixel ratio).
    const QRgb value = 0xFF000000u | colour;
    const int width = cache_.width();
    const int height = cache_.height();
    for (const QRect& r : rects) {
        const int x0 = std::max(0, r.left() * scale);
        const int x1 = std::min(width, (r.right() + 1) * scale);
        const int y0 = std::max(0, r.top() * scale);
        const int y1 = std::min(height, (r.bottom() + 1) * scale);
        for (int y = y0; y < y1; ++y) {
            auto* row = reinterpret_cast<QRgb*>(pictureBits_ + static_cast<qsizetype>(y) * pictureStride_);
            for (int x = x0; x < x1; ++x) row[x] = value;
        }
    }
}

void SoundWindow::drawRuler(QPainter& p, const view::Rect& band)
{
    fillOrFrame(p, toQRect(band), 0, kLightGrey);
    const view::TimeFormat format = timeFormat();
    if (format == view::TimeFormat::Classic) {
        view::buildRuler(view::viewStateOf(*sound_), sound_->sampleRate, band, ruler_);
    } else {
        const QFontMetrics metrics(labelFont());
        view::buildReadableRuler(view::viewStateOf(*sound_), sound_->sampleRate, band, format, &sound_->cues,
                                 [&](std::string_view text) { return metrics.horizontalAdvance(qstr(text)); },
                                 ruler_);
    }
    for (const view::RulerTick& tick : ruler_.ticks)
        drawVLine(p, band.top, band.top + tick.length - 1, tick.x, tick.white ? kWhite : kGrey);
    p.save();
    p.setClipRect(toQRect(band));
    LabelFontScope font(p);
    for (const view::RulerLabel& label : ruler_.labels) {
        drawColourText(p, label.x + 1, label.y + 1, qstr(label.text), kWhite);
        drawColourText(p, label.x, label.y, qstr(label.text), kGrey);
    }
    // Cue points: a pole across the band and a flag with the name.
    for (const view::CueFlag& flag : ruler_.flags) {
        drawVLine(p, band.top, band.bottom, flag.x, kCueColour);
        if (flag.box.right < flag.box.left) continue;
        fillOrFrame(p, toQRect(flag.box), 0, kCueColour);
        drawColourText(p, flag.box.left + 2, flag.box.top, qstr(flag.text), kWhite);
    }
    p.restore();
}

void SoundWindow::paintClient(QPainter& painter)
{
    if (ensureCacheImage(cache_, *graph_)) cacheValid_ = false;
    // While a long operation changes a sound the picture is shown as it was; it is drawn
    // anew once the operation has ended.
    if (!cacheValid_ && frame_.client().progressActive()) {
        painter.fillRect(QRect(QPoint(0, 0), graph_->size()), kLightGrey);
        return;
    }
    if (!cacheValid_) renderPicture();
    const view::WindowLayout lay = layout();
    const auto lines = view::overlayLines(view::viewStateOf(*sound_), lay.graph, sound_->playCursor, drag_, dragX_);
    auto invert = [&] {
        if (sound_->frameCount == 0 || dead_) return;
        QPainter p(&cache_);
        for (const view::XorLine& line : lines) xorVLine(p, lay.graph.top, lay.graph.bottom, line.x, ink(line.ink));
    };
    // The lines go onto the picture, the picture onto the screen, and the lines come off
    // again (inverting twice restores every pixel).
    invert();
    painter.drawImage(QPoint(0, 0), cache_);
    invert();
}

QImage SoundWindow::grabClient()
{
    QImage shown = makeCacheImage(*graph_);
    QPainter p(&shown);
    paintClient(p);
    return shown;
}

// ---------------------------------------------------------------- GraphView

GraphView::GraphView(SoundWindow& window) : QWidget(&window), window_(window)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);
}

void GraphView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    window_.paintClient(painter);
}

void GraphView::wheelEvent(QWheelEvent* event)
{
    window_.wheelTurned(event->position().toPoint(), event->angleDelta(), event->pixelDelta(), event->modifiers(),
                        true);
    event->accept();
}

void GraphView::leaveEvent(QEvent* event)
{
    window_.pointerLeft();
    QWidget::leaveEvent(event);
}

void GraphView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    window_.clientResized();
}

}  // namespace sonorell::ui
