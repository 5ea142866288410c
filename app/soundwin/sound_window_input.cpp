// The input side of a sound window: marker drags, quick selecting, scrolling while a
// marker is held past the graph, the keys that move the view, and the pencil that draws
// samples. The arithmetic is view/marker_edit.h; this file turns events into it.

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <cstdlib>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>

#include "drawing/art.h"
#include "edit/mouse_edit.h"
#include "frame/main_frame.h"
#include "program/services.h"
#include "soundwin/sound_window.h"
#include "view/zoom.h"

namespace sonorell::ui {

namespace {

// One pass of scrolling while a marker is held past the edge, at the same pace on every
// machine.
constexpr int kAutoScrollMilliseconds = 40;

QColor colourOf(uint32_t value)
{
    return QColor(static_cast<int>(value & 0xFF), static_cast<int>((value >> 8) & 0xFF),
                  static_cast<int>((value >> 16) & 0xFF));
}

std::optional<view::MouseButton> buttonOf(Qt::MouseButton button)
{
    if (button == Qt::LeftButton) return view::MouseButton::Left;
    if (button == Qt::RightButton) return view::MouseButton::Right;
    return std::nullopt;
}

bool isMarkerDrag(view::Drag drag) { return drag == view::Drag::StartMarker || drag == view::Drag::FinishMarker; }

// The markers' cursors are drawn once for the run.
const QCursor& cursorFor(DragCursor which)
{
    static const QCursor marker = dragCursor(DragCursor::Marker);
    static const QCursor pencil = dragCursor(DragCursor::Pencil);
    return which == DragCursor::Marker ? marker : pencil;
}

}  // namespace

void SoundWindow::setUpInput()
{
    graph_->setMouseTracking(true);
    autoScroll_ = new QTimer(this);
    autoScroll_->setInterval(kAutoScrollMilliseconds);
    connect(autoScroll_, &QTimer::timeout, this, &SoundWindow::autoScrollStep);
}

void SoundWindow::showPointer(view::PointerCursor cursor)
{
    if (cursor == view::PointerCursor::Keep || cursor == cursor_) return;
    cursor_ = cursor;
    switch (cursor) {
    case view::PointerCursor::Marker: graph_->setCursor(cursorFor(DragCursor::Marker)); break;
    case view::PointerCursor::Pencil: graph_->setCursor(cursorFor(DragCursor::Pencil)); break;
    default: graph_->unsetCursor(); break;
    }
}

// ---------------------------------------------------------------- press

void SoundWindow::mousePressed(QPoint at, Qt::MouseButton qtButton)
{
    const auto button = buttonOf(qtButton);
    if (!button || capturing_ || dead_) return;
    const bool quickSelect = options().quickSelect;
    const view::ViewState v = view::viewStateOf(*sound_);
    const view::WindowLayout lay = layout();
    const view::Rect graph = lay.graph;
    // The overview strip: the view centres where it is pressed and follows a drag.
    if (*button == view::MouseButton::Left && sound_->frameCount > 0 && lay.strip.contains(at.x(), at.y())) {
        capturing_ = true;
        stripDrag_ = true;
        dragButton_ = qtButton;
        stripAt(at);
        return;
    }
    // Without quick selecting the right button does nothing here.
    if (*button == view::MouseButton::Right && !quickSelect) return;

    // The pencil draws at the amplitude the samples have, so not while zoomed in on it.
    if (*button == view::MouseButton::Left && amplitudeZoom_ == 1) {
        if (auto target = view::editHitTest(*sound_, v, graph, at.x(), at.y())) {
            // The pencil: the view's frames go to the undo store first; without that copy
            // the edit does not start.
            if (!beginMouseEdit(*sound_, v.viewStart, v.viewEnd)) return;
            capturing_ = true;
            drag_ = view::Drag::MouseEdit;
            dragButton_ = qtButton;
            editTarget_ = *target;
            lastPointer_ = at;
            showPointer(view::PointerCursor::Pencil);
            graph_->update();  // the marker lines go while the pencil draws
            mouseEditAt(at);
            return;
        }
    }
    // "Drag marks a block": the left button pressed in the graph marks a block once it
    // moves; a click keeps its first meaning (quick selecting's start marker, or nothing).
    const bool blockCandidate = *button == view::MouseButton::Left && options().dragMarksBlock &&
                                sound_->frameCount > 0 && graph.contains(at.x(), at.y());
    auto pend = [&] {
        pendingBlock_ = true;
        pressAt_ = at;
        anchor_ = view::xToPosition(v, graph, at.x());
        lastPointer_ = at;
    };
    const auto grab = view::grabMarker(v, graph, at.x(), at.y(), *button, quickSelect);
    if (!grab) {
        if (blockCandidate) {
            capturing_ = true;
            dragButton_ = qtButton;
            pend();
        }
        return;
    }
    capturing_ = true;
    drag_ = grab->drag;
    dragX_ = grab->dragX;
    dragButton_ = qtButton;
    lastPointer_ = at;
    // A marker line grabbed without quick selecting is dragged as it always was.
    if (blockCandidate && quickSelect) pend();
    showPointer(view::PointerCursor::Marker);
    dragMarkerTo(at);
    autoScroll_->start();
}

// ---------------------------------------------------------------- move

void SoundWindow::mouseMoved(QPoint at)
{
    if (dead_) return;
    lastPointer_ = at;
    if (stripDrag_) {
        stripAt(at);
        return;
    }
    const view::ViewState v = view::viewStateOf(*sound_);
    const view::Rect graph = layout().graph;
    const std::optional<int64_t> frame = sound_->frameCount > 0 && graph.contains(at.x(), at.y())
                                             ? std::optional<int64_t>(view::xToPosition(v, graph, at.x()))
                                             : std::nullopt;
    if (frame != pointerFrame_) {
        pointerFrame_ = frame;
        if (timeFormat() != view::TimeFormat::Classic) emit statusChanged();
    }
    if (pendingBlock_ && std::abs(at.x() - pressAt_.x()) >= view::kBlockDragDistance) startBlockDrag(at);
    const bool editable = drag_ == view::Drag::None && !capturing_ && amplitudeZoom_ == 1 &&
                          view::editHitTest(*sound_, v, graph, at.x(), at.y()).has_value();
    showPointer(view::pointerCursor(v, graph, options().quickSelect, drag_, at.x(), at.y(), editable));
    if (drag_ == view::Drag::MouseEdit) mouseEditAt(at);
    else if (drag_ == view::Drag::Block) blockDragTo(at);
    else if (isMarkerDrag(drag_)) dragMarkerTo(at);
}

void SoundWindow::pointerLeft()
{
    if (!pointerFrame_) return;
    pointerFrame_.reset();
    if (timeFormat() != view::TimeFormat::Classic) emit statusChanged();
}

void SoundWindow::dragMarkerTo(QPoint at)
{
    const int x = view::dragPosition(view::viewStateOf(*sound_), layout().graph, drag_, at.x());
    if (x == dragX_) return;
    dragX_ = x;
    graph_->update();  // only the inverted lines move; the picture stays
}

void SoundWindow::startBlockDrag(QPoint at)
{
    pendingBlock_ = false;
    drag_ = view::Drag::Block;
    capturing_ = true;
    showPointer(view::PointerCursor::Marker);
    autoScroll_->start();
    graph_->update();  // a quick selection's dragged line goes
    blockDragTo(at);
}

void SoundWindow::blockDragTo(QPoint at)
{
    const view::ViewState before = view::viewStateOf(*sound_);
    const view::ViewState v = view::blockTo(before, layout().graph, anchor_, at.x());
    if (v == before) return;
    // The block is drawn in its colours as it grows: the picture is drawn again.
    view::applyViewState(*sound_, v);
    redrawPicture();
    publishState();
}

void SoundWindow::stripAt(QPoint at)
{
    if (auto v = view::centreOnStrip(view::viewStateOf(*sound_), layout().strip, at.x())) applyView(*v);
}

void SoundWindow::autoScrollStep()
{
    if (!capturing_ || !(isMarkerDrag(drag_) || drag_ == view::Drag::Block)) {
        autoScroll_->stop();
        return;
    }
    if (auto v = view::autoScroll(view::viewStateOf(*sound_), layout().graph, drag_, lastPointer_.x())) {
        applyView(*v);
        // The other marker moved on the screen: the dragged line keeps its place beside it.
        if (drag_ == view::Drag::Block) blockDragTo(lastPointer_);
        else dragMarkerTo(lastPointer_);
    }
}

void SoundWindow::mouseEditAt(QPoint at)
{
    const view::ViewState v = view::viewStateOf(*sound_);
    const view::Rect graph = layout().graph;
    const auto step = view::mouseEditStep(*sound_, v, graph, editTarget_, at.x(), at.y());
    if (!step) return;
    if (!storeMouseSample(*sound_, step->frame, step->channel, step->value)) return;
    // Straight onto the picture: the old lines in the background, the new ones in
    // magenta, which they stay until the picture is drawn again.
    if (cacheValid_) {
        QPainter p(&cache_);
        p.setRenderHint(QPainter::Antialiasing, false);
        p.translate(0.5, 0.5);
        auto polyline = [&](const view::Few<view::Point, 4>& line, const QColor& colour) {
            p.setPen(QPen(colour, 1));
            for (int i = 1; i < line.size(); ++i)
                p.drawLine(QPoint(line[i - 1].x, line[i - 1].y), QPoint(line[i].x, line[i].y));
        };
        polyline(step->oldLine, ink(view::Ink::GraphBackground));
        polyline(step->newLine, colourOf(view::kMouseEditColour));
    }
    graph_->update();
}

// ---------------------------------------------------------------- release

void SoundWindow::mouseReleased(QPoint at, Qt::MouseButton button)
{
    if (!capturing_) return;
    if (stripDrag_) {
        if (button != dragButton_) return;
        capturing_ = false;
        stripDrag_ = false;
        dragButton_ = Qt::NoButton;
        return;
    }
    // A block drag (or a press that may still become one) ends with its own button.
    if (drag_ == view::Drag::Block || (pendingBlock_ && drag_ == view::Drag::None)) {
        if (button == Qt::LeftButton) endDrag(at);
        return;
    }
    const bool quickSelect = options().quickSelect;
    if (button == Qt::RightButton && (!quickSelect || drag_ == view::Drag::MouseEdit)) return;
    if (button != Qt::LeftButton && button != Qt::RightButton) return;
    // Quick selecting: the release of the other button does not end the drag.
    if (isMarkerDrag(drag_) && button != dragButton_) return;
    endDrag(at);
}

void SoundWindow::endDrag(QPoint at)
{
    capturing_ = false;
    pendingBlock_ = false;
    autoScroll_->stop();
    const view::Drag ended = drag_;
    drag_ = view::Drag::None;
    dragButton_ = Qt::NoButton;
    if (ended == view::Drag::MouseEdit) {
        invalidateGraph();
        sound_->setModified(true);
        publishState();
    } else if (isMarkerDrag(ended)) {
        const view::ViewState v = view::viewStateOf(*sound_);
        view::applyViewState(*sound_, view::releaseMarker(v, layout().graph, ended, dragX_));
        redrawPicture();
        publishState();
        emit selectionChanged();
    } else if (ended == view::Drag::Block) {
        redrawPicture();
        publishState();
        emit selectionChanged();
    }
    if (!layout().graph.contains(at.x(), at.y())) showPointer(view::PointerCursor::Arrow);
}

bool SoundWindow::holdsRightButton(QPoint at) const
{
    if (capturing_) return true;
    return frame_.state().options.quickSelect && sound_->frameCount > 0 && layout().graph.contains(at.x(), at.y());
}

// ---------------------------------------------------------------- keys

bool SoundWindow::viewKeyPressed(int key, Qt::KeyboardModifiers modifiers)
{
    view::ViewKey which;
    switch (key) {
    case Qt::Key_PageUp: which = view::ViewKey::PageUp; break;
    case Qt::Key_PageDown: which = view::ViewKey::PageDown; break;
    case Qt::Key_Left: which = view::ViewKey::Left; break;
    case Qt::Key_Right: which = view::ViewKey::Right; break;
    case Qt::Key_Home: which = view::ViewKey::Home; break;
    case Qt::Key_End: which = view::ViewKey::End; break;
    default: return false;
    }
    if (modifiers & Qt::AltModifier) return false;
    // Taken, but ignored, while a drag runs and in a dead window.
    if (drag_ != view::Drag::None || capturing_ || dead_) return true;
    const bool ctrl = modifiers & Qt::ControlModifier;
    const bool shift = modifiers & Qt::ShiftModifier;
    // The marker keys: Shift moves the finish marker, Ctrl+Shift the start marker.
    if (shift && options().markerKeys) {
        if (auto v = view::keyMarker(view::viewStateOf(*sound_), layout().graph, which, ctrl)) markersMoved(*v);
        return true;
    }
    if (auto v = view::keyMove(view::viewStateOf(*sound_), layout().strip, which, ctrl, shift)) applyView(*v);
    return true;
}

// ---------------------------------------------------------------- GraphView's events

void GraphView::mousePressEvent(QMouseEvent* event)
{
    window_.mousePressed(event->position().toPoint(), event->button());
    event->accept();
}

void GraphView::mouseMoveEvent(QMouseEvent* event)
{
    window_.mouseMoved(event->position().toPoint());
    event->accept();
}

void GraphView::mouseReleaseEvent(QMouseEvent* event)
{
    window_.mouseReleased(event->position().toPoint(), event->button());
    event->accept();
}

void GraphView::contextMenuEvent(QContextMenuEvent* event)
{
    if (window_.holdsRightButton(event->pos())) event->accept();
    else QWidget::contextMenuEvent(event);
}

void GraphView::keyPressEvent(QKeyEvent* event)
{
    // The transport keys go to the player first.
    if (window_.transportKey(event)) return;
    if (window_.viewKeyPressed(event->key(), event->modifiers())) {
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

}  // namespace sonorell::ui
