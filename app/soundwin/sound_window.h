#pragma once
// A sound window: the child window of the frame that shows one sound. It holds the sound,
// its slot in the table of open sounds (the number in its caption), the view, and a
// cached picture of the waveform; the marker lines and the play cursor are drawn over
// that picture by inversion, so they move without redrawing the waveform. It publishes
// its state (stateChanged): the frame then reads the status fields and which commands
// are available from the window while it is the active one.
//
// All arithmetic (layout, mapping, zoom, scroll, status texts, enabling, the waveform's
// geometry, the ruler) comes from engine/view; this widget only draws what it is given.

#include <QImage>
#include <QPolygon>
#include <QRect>
#include <QVector>
#include <array>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <memory>
#include <optional>

#include "core/sound.h"
#include "soundwin/spectrogram_painter.h"
#include "view/marker_edit.h"
#include "view/peaks.h"
#include "view/ruler.h"
#include "view/time_format.h"
#include "view/view_geometry.h"
#include "view/waveform.h"

class QMdiArea;
class QMdiSubWindow;
class QKeyEvent;
class QScrollBar;
class QTimer;
class QWheelEvent;

namespace sonorell {
struct CommandInfo;
}

namespace sonorell::ui {

class MainFrame;
class GraphView;

class SoundWindow final : public QWidget, public SoundObserver {
    Q_OBJECT
public:
    // Takes a slot of the table of open sounds; the frame never makes a sixth window.
    SoundWindow(MainFrame& frame, std::unique_ptr<Sound> sound, const QString& title);
    ~SoundWindow() override;

    // Puts the window into the area inside a sub-window of its own.
    QMdiSubWindow* attach(QMdiArea& area);
    QMdiSubWindow* subWindow() const { return sub_; }

    Sound& sound() { return *sound_; }
    const Sound& sound() const { return *sound_; }
    int slot() const { return slot_; }
    const QString& title() const { return title_; }
    // A new title (Save as): the caption becomes "<slot + 1> - <title>".
    void setTitle(const QString& title);
    bool isActive() const { return active_; }

    // ------------------------------------------------------------ the frame's side
    void activationChanged(bool activated);
    // The question before closing a changed sound; true when the window may close.
    bool mayClose();
    // Closes without asking (the frame is shutting down and has asked already).
    void forceClose();

    // Says that the status fields or what the commands may do may have changed (the frame
    // listens to the active window's stateChanged and reads both anew).
    void publishState();
    // Whether the command may run in this window now (its rule holds).
    bool commandAvailable(const CommandInfo& info) const;
    // The nine status fields as they read now.
    std::array<QString, 9> statusTexts() const;
    // The window has been laid out (or is dead): what its view allows can be read. A window
    // activated before that publishes its state once it is laid out.
    bool readyToPublish() const { return sized_ || dead_; }
    // The waveform picture is drawn again at the next paint, and its summary of peaks is
    // made again: the samples may have changed.
    void invalidateGraph();
    // After a command changed the sound: status, every command group, the picture.
    void refresh();
    // View > Spectrogram: the channels' spectrogram in place of their waveform.
    void showSpectrogram(bool on);
    bool showsSpectrogram() const { return spectrogram_; }

    // ------------------------------------------------------------ view commands
    void zoomBlock();
    void unzoom();
    void zoomOneToOne();
    void zoomRatio(double ratio);
    void selectView();
    void scrollTo(int64_t position);
    // Button 15: both, left, right, both ... on a stereo sound.
    void cycleChannelMode();
    // Zoom in (steps > 0) or out by halves around the view's middle (Ctrl+=, Ctrl+-).
    void zoomBy(int steps);
    // The amplitude zoom, 1, 2, 4, 8 or 16 (View > Amplitude zoom, Ctrl+Shift+wheel).
    void setAmplitudeZoom(int zoom);
    int amplitudeZoom() const { return amplitudeZoom_; }
    // Edit > Select all: the whole sound becomes the block.
    void selectAll();
    // The block s … e (Edit > Block...); the view shows its start.
    void setBlock(int32_t s, int32_t e);
    // Ctrl+. and Ctrl+,: the start marker to the next (previous) cue point.
    void jumpToCue(bool forward);
    // The time format chose anew: the status and the ruler read in it.
    void timeFormatChanged();
    // The transport keys (Space or F4 play, F5 rewind, Pause or F6, F7 fast forward, Esc or
    // F8 stop, Ctrl+R record) go to the Device Controls window. True when the key was one.
    bool transportKey(QKeyEvent* event);

    // ------------------------------------------------------------ for tests and benchmarks
    view::WindowLayout layout() const;
    int graphWidth() const;
    QScrollBar* scrollBar() const { return scrollBar_; }
    GraphView* graphView() const { return graph_; }
    // The client area as it is shown now: the cached picture with the inverted lines.
    QImage grabClient();
    // Draws the cached picture anew (what a repaint after a change costs).
    void renderPicture();
    // Paints the client as a paint event does: the cached picture with the inverted lines.
    void paintOnto(QPainter& painter) { paintClient(painter); }
    // The summary behind the "Peaks" picture.
    const view::PeakSummary& peaks() const { return peaks_; }
    // True while blocks of the view still wait to be summarised (the picture then shows
    // an estimate and is drawn again once they are done).
    bool peaksPending() const;
    // Summarises what the view still lacks at once (tests and benchmarks).
    void completePeaks();

    // SoundObserver.
    void modifiedChanged(Sound& sound, bool modified) override;
    void playCursorMoved(Sound& sound, int32_t oldPosition, int32_t newPosition) override;

    // ------------------------------------------------------------ mouse and keys
    // (sound_window_input.cpp) The graph view hands its events here. A press grabs a
    // marker (by its line, or anywhere when quick selecting) or starts a mouse edit; the
    // dragged line is drawn by inversion over the cached picture until the release sets
    // the marker; a timer scrolls the view while the pointer is held past the graph.
    void mousePressed(QPoint at, Qt::MouseButton button);
    void mouseMoved(QPoint at);
    void mouseReleased(QPoint at, Qt::MouseButton button);
    // True when a context menu must not open at `at` (the right button is in use there).
    bool holdsRightButton(QPoint at) const;
    // The keys that move the view (Page Up, Page Down, Left, Right, Home, End, with Ctrl
    // for Home and End); true when the key was one of them and has been handled.
    bool viewKeyPressed(int key, Qt::KeyboardModifiers modifiers);
    // The wheel over the graph (at `at`) or over the scroll bar (overGraph false): it scrolls;
    // with Ctrl it zooms by halves around the frame under the pointer (the view's middle
    // over the scroll bar); with Ctrl and Shift it zooms the amplitude.
    void wheelTurned(QPoint at, QPoint angle, QPoint pixels, Qt::KeyboardModifiers modifiers, bool overGraph);
    // The pointer left the graph.
    void pointerLeft();
    // The frame under the pointer, while it is over the graph.
    std::optional<int64_t> pointerFrame() const { return pointerFrame_; }
    bool capturing() const { return capturing_; }
    view::Drag dragMode() const { return drag_; }
    int dragX() const { return dragX_; }
    view::PointerCursor shownCursor() const { return cursor_; }
    QTimer* autoScrollTimer() const { return autoScroll_; }
    // How often the cached picture has been drawn anew (a drag must not draw it).
    int pictureRenders() const { return renders_; }

protected:
    // The wheel over the scroll bar moves the view (and with it the thumb).
    bool eventFilter(QObject* watched, QEvent* event) override;

signals:
    // The status fields or the availability of commands may have changed.
    void stateChanged();
    // Only the status fields may have changed (the pointer moved over the graph).
    void statusChanged();
    // The marked block changed (a marker was set with the mouse, or Select view). The
    // Device Controls window follows the block from here.
    void selectionChanged();

private:
    friend class GraphView;
    friend class SoundSubWindow;
    void paintClient(QPainter& painter);
    void clientResized();
    // The picture is drawn again at the next paint; the samples are as they were.
    void redrawPicture();
    // The view's blocks of peaks, a budget at a time while the program is idle.
    void continuePeaks();
    const AppOptions& options() const;
    view::TimeFormat timeFormat() const;
    bool followsPlayback() const;
    void applyView(const view::ViewState& view);
    // The scroll bar's range, page and position from the view.
    void updateScrollBar();
    void scrollAction(int action);
    void thumbReleased();
    void closed();
    void becomeDead();
    void drawWaveformArea(QPainter& painter, const view::ChannelArea& area);
    void drawRuler(QPainter& painter, const view::Rect& band);
    void fillColumns(const QVector<QRect>& rects, QRgb colour, int scale);
    QColor ink(view::Ink ink) const;

    MainFrame& frame_;
    std::unique_ptr<Sound> sound_;
    QString title_;
    int slot_ = -1;
    bool active_ = false;
    bool dead_ = false;
    bool forced_ = false;
    bool isClosed_ = false;
    bool sized_ = false;  // the first resize has happened
    QMdiSubWindow* sub_ = nullptr;
    GraphView* graph_ = nullptr;
    QScrollBar* scrollBar_ = nullptr;
    QImage cache_;
    bool cacheValid_ = false;
    view::WaveTrace trace_;
    QVector<QRect> dots_;
    QPolygon polyline_;
    uchar* pictureBits_ = nullptr;
    qsizetype pictureStride_ = 0;
    std::array<QVector<QRect>, 2> columns_;  // outside and inside the block
    view::Ruler ruler_;
    int renders_ = 0;
    view::PeakSummary peaks_;
    QTimer* peakFill_ = nullptr;
    int amplitudeZoom_ = 1;
    std::optional<int64_t> pointerFrame_;
    int zoomAngle_ = 0;       // wheel turns toward the next zoom step
    int amplitudeAngle_ = 0;
    bool spectrogram_ = false;
    SpectrogramPainter spectrogramPainter_;

    // Mouse and keys (sound_window_input.cpp).
    void setUpInput();
    void showPointer(view::PointerCursor cursor);
    void dragMarkerTo(QPoint at);
    void autoScrollStep();
    void mouseEditAt(QPoint at);
    void endDrag(QPoint at);
    void startBlockDrag(QPoint at);
    void blockDragTo(QPoint at);
    void markersMoved(const view::ViewState& view);
    void stripAt(QPoint at);
    bool capturing_ = false;
    view::Drag drag_ = view::Drag::None;
    int dragX_ = 0;
    Qt::MouseButton dragButton_ = Qt::NoButton;
    view::EditTarget editTarget_;
    QPoint lastPointer_;
    QTimer* autoScroll_ = nullptr;
    // "Drag marks a block": a left press that becomes a block drag once it moves.
    bool pendingBlock_ = false;
    QPoint pressAt_;
    int32_t anchor_ = 0;
    bool stripDrag_ = false;  // the left button holds the overview strip
    view::PointerCursor cursor_ = view::PointerCursor::Arrow;
};

// The client area of a sound window, above its scroll bar; it paints the window.
class GraphView final : public QWidget {
    Q_OBJECT
public:
    explicit GraphView(SoundWindow& window);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    // sound_window_input.cpp
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    SoundWindow& window_;
};

}  // namespace sonorell::ui
