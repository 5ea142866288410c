#pragma once
// A sound window: the child window of the frame that shows one sound. It holds the sound,
// its slot in the table of open sounds (the number in its caption), the view, and a
// cached picture of the waveform; the marker lines and the play cursor are drawn over
// that picture by inversion, so they move without redrawing the waveform. It writes the
// frame's status fields and decides which commands are available while it is active.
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

#include "core/sound.h"
#include "view/ruler.h"
#include "view/view_geometry.h"
#include "view/waveform.h"

class QMdiArea;
class QMdiSubWindow;
class QScrollBar;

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

    // Enables or greys the frame's commands of the groups (group bits).
    void updateCommands(uint8_t groups, bool enable);
    // Whether the command may run in this window now (its rule holds).
    bool commandAvailable(const CommandInfo& info) const;
    // Status fields 0 to 8; fields 6 and 7; the scroll bar and field 8.
    void updateStatus();
    void updateSelectionStatus();
    void updateZoomStatus();
    // The waveform picture is drawn again at the next paint.
    void invalidateGraph();
    // After a command changed the sound: status, every command group, the picture.
    void refresh();

    // ------------------------------------------------------------ view commands
    void zoomBlock();
    void unzoom();
    void zoomOneToOne();
    void zoomRatio(double ratio);
    void selectView();
    void scrollTo(int64_t position);
    // Button 15: both, left, right, both ... on a stereo sound.
    void cycleChannelMode();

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
    // How many times the picture has been drawn anew: moving the markers or the play
    // cursor must not add to it.
    int pictureRenders() const { return pictureRenders_; }

    // SoundObserver.
    void modifiedChanged(Sound& sound, bool modified) override;
    void playCursorMoved(Sound& sound, int32_t oldPosition, int32_t newPosition) override;

private:
    friend class GraphView;
    friend class SoundSubWindow;
    void paintClient(QPainter& painter);
    void clientResized();
    void applyView(const view::ViewState& view);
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
    int pictureRenders_ = 0;
    view::WaveTrace trace_;
    QVector<QRect> dots_;
    QPolygon polyline_;
    uchar* pictureBits_ = nullptr;
    qsizetype pictureStride_ = 0;
    std::array<QVector<QRect>, 2> columns_;  // outside and inside the block
    view::Ruler ruler_;
};

// The client area of a sound window, above its scroll bar; it paints the window.
class GraphView final : public QWidget {
    Q_OBJECT
public:
    explicit GraphView(SoundWindow& window);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    SoundWindow& window_;
};

}  // namespace sonorell::ui
