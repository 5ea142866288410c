// The sound window's mouse and keys, driven with QTest on a real editor: placing and
// dragging markers with and without quick selecting, the dragged line drawn by inversion
// over a picture that is not drawn again, no context menu while the right button works,
// scrolling past the edge, the view keys, and drawing samples with the pencil.

#include <gtest/gtest.h>

#include <QAction>
#include <QScrollBar>
#include <QContextMenuEvent>
#include <QSignalSpy>
#include <QTimer>

#include <map>
#include <string>
#include <vector>

#include "commands/command_table.h"
#include "support/format_fixtures.h"
#include "ui/editor_session.h"
#include "view/marker_edit.h"
#include "view/status_text.h"

namespace sonorell::testing {
namespace {

using view::Drag;
using view::PointerCursor;

// A 16-bit WAVE file whose samples are all `value`.
std::filesystem::path flatWave(const TempDir& dir, const std::string& name, int channels, int frames,
                               int16_t value = 0)
{
    Bytes data;
    for (int i = 0; i < frames * channels; ++i) data.le16(static_cast<uint16_t>(value));
    const auto path = dir / name;
    writeFile(path, pcmWave(static_cast<uint16_t>(channels), 8000, 16, data.data));
    return path;
}

// Counts the context menu events that reach a widget.
class ContextMenuWatch final : public QObject {
public:
    int seen = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::ContextMenu) ++seen;
        return false;
    }
};

class SoundWindowInput : public ::testing::Test {
protected:
    // A stereo sound of `frames` frames; the view set to `ratio` samples a pixel from
    // frame 0 and the block to s … e.
    ui::SoundWindow* openWindow(int frames, int ratio, int32_t s, int32_t e, int channels = 2)
    {
        window = editor.open(flatWave(editor.dir(), "in" + std::to_string(files++) + ".wav", channels, frames));
        if (window == nullptr) return nullptr;
        graph = window->layout().graph;
        Sound& sound = window->sound();
        sound.viewStart = 0;
        sound.viewEnd = std::min(graph.width() * ratio, frames - 1);
        sound.startMarker = s;
        sound.finishMarker = e;
        window->refresh();
        QApplication::processEvents();
        return window;
    }
    QWidget* view() { return window->graphView(); }
    view::ViewState state() { return view::viewStateOf(window->sound()); }
    int midY() const { return (graph.top + graph.bottom) / 2 - 20; }
    int xOf(int32_t frame) { return view::positionToX(state(), graph, frame); }
    void setQuickSelect(bool on) { editor.frame().state().options.quickSelect = on; }

    EditorSession editor;
    ui::SoundWindow* window = nullptr;
    view::Rect graph;
    int files = 0;
};

// ---------------------------------------------------------------- placing markers

// 10 samples a pixel from frame 0: the frame under x is 10 × (x − L).
TEST_F(SoundWindowInput, ClicksPlaceTheMarkers)
{
    const struct {
        bool quickSelect;
        Qt::MouseButton button;
        int dx;             // x − L of the press and release
        int32_t s, e;       // the block after (from 1000 … 2000)
    } cases[] = {
        {true, Qt::LeftButton, 50, 500, 2000},    // the start where the left button clicks
        {true, Qt::RightButton, 300, 1000, 3000}, // the finish where the right one clicks
        {true, Qt::LeftButton, 250, 1990, 2000},  // the start stops a pixel before the finish's line
        {true, Qt::RightButton, 20, 1000, 1010},  // the finish a pixel after the start's
        {false, Qt::LeftButton, 50, 1000, 2000},  // off: away from the lines nothing happens
        {false, Qt::LeftButton, 110, 1000, 2000}, // 10 pixels from the start's line
        {false, Qt::LeftButton, 109, 1090, 2000}, // 9 pixels: grabbed, and set where released
        {false, Qt::LeftButton, 191, 1000, 1910},
        {false, Qt::RightButton, 100, 1000, 2000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.quickSelect) + " " + std::to_string(c.dx));
        setQuickSelect(c.quickSelect);
        ASSERT_NE(openWindow(20000, 10, 1000, 2000), nullptr);
        QSignalSpy changed(window, &ui::SoundWindow::selectionChanged);
        const int renders = window->pictureRenders();
        QTest::mouseClick(view(), c.button, {}, QPoint(graph.left + c.dx, midY()));
        QApplication::processEvents();
        EXPECT_EQ(window->sound().startMarker, c.s);
        EXPECT_EQ(window->sound().finishMarker, c.e);
        EXPECT_FALSE(window->capturing());
        EXPECT_EQ(window->dragMode(), Drag::None);
        const bool grabbed = c.quickSelect || c.dx == 109 || c.dx == 191;
        EXPECT_EQ(changed.count(), grabbed ? 1 : 0);
        if (grabbed) {
            // Status fields 6 and 7 follow the block; the picture shows it anew.
            const auto fields = view::selectionFields(window->sound());
            EXPECT_EQ(editor.frame().statusText(6).toStdString(), fields[0]);
            EXPECT_EQ(editor.frame().statusText(7).toStdString(), fields[1]);
            EXPECT_EQ(editor.frame().statusText(6).toStdString(),
                      std::to_string((c.e - c.s + 1) * 4) + " bytes");
            window->grabClient();
            EXPECT_GT(window->pictureRenders(), renders);
        }
        editor.closeAll();
    }
    setQuickSelect(true);
}

// The view group follows the block: Zoom block is greyed while the block is the view and
// becomes available when a click makes it smaller.
TEST_F(SoundWindowInput, TheViewCommandsFollowTheBlock)
{
    ASSERT_NE(openWindow(20000, 10, 0, 0), nullptr);
    window->sound().finishMarker = window->sound().viewEnd;
    window->refresh();
    EXPECT_FALSE(editor.frame().isCommandEnabled(cmd::ZoomBlock));
    QTest::mouseClick(view(), Qt::LeftButton, {}, QPoint(graph.left + 100, midY()));
    EXPECT_EQ(window->sound().startMarker, 1000);
    EXPECT_TRUE(editor.frame().isCommandEnabled(cmd::ZoomBlock));
}

// ---------------------------------------------------------------- dragging

// While a marker is dragged its line is drawn by inversion at the pointer; the picture
// is not drawn again and the block stays until the release.
TEST_F(SoundWindowInput, TheDraggedLineMovesOverThePicture)
{
    setQuickSelect(false);
    ASSERT_NE(openWindow(20000, 10, 1000, 2000), nullptr);
    const QImage before = window->grabClient();
    const int renders = window->pictureRenders();
    const int sx = xOf(1000);
    QTest::mousePress(view(), Qt::LeftButton, {}, QPoint(sx + 3, midY()));
    EXPECT_TRUE(window->capturing());
    EXPECT_EQ(window->dragMode(), Drag::StartMarker);
    EXPECT_EQ(window->dragX(), sx + 3);
    EXPECT_EQ(window->shownCursor(), PointerCursor::Marker);
    for (int dx : {10, 40, 80, 60}) {
        QTest::mouseMove(view(), QPoint(sx + dx, midY() + 30));
        EXPECT_EQ(window->dragX(), sx + dx);
        const QImage shown = window->grabClient();
        EXPECT_NE(shown.pixel(sx + dx, graph.top + 3), before.pixel(sx + dx, graph.top + 3)) << "the line at dragX";
        EXPECT_EQ(shown.pixel(sx, graph.top + 3), shown.pixel(sx - 5, graph.top + 3)) << "not at the old place";
        EXPECT_EQ(window->sound().startMarker, 1000);
    }
    // Past the finish's line it stops a pixel before it.
    QTest::mouseMove(view(), QPoint(xOf(2000) + 50, midY()));
    EXPECT_EQ(window->dragX(), xOf(2000) - 1);
    // Keys do nothing while dragging.
    const int32_t viewStart = window->sound().viewStart;
    QTest::keyClick(view(), Qt::Key_PageDown);
    EXPECT_EQ(window->sound().viewStart, viewStart);
    EXPECT_EQ(window->pictureRenders(), renders) << "the picture is not drawn during the drag";
    QTest::mouseRelease(view(), Qt::LeftButton, {}, QPoint(sx + 60, midY()));
    EXPECT_EQ(window->sound().startMarker, 1990);
    EXPECT_FALSE(window->capturing());
    setQuickSelect(true);
}

// Quick selecting: the release of the other button does not end the drag; a press while
// dragging does nothing.
TEST_F(SoundWindowInput, TheOtherButtonDuringAQuickSelection)
{
    ASSERT_NE(openWindow(20000, 10, 1000, 2000), nullptr);
    QTest::mousePress(view(), Qt::RightButton, {}, QPoint(graph.left + 300, midY()));
    EXPECT_EQ(window->dragMode(), Drag::FinishMarker);
    QTest::mousePress(view(), Qt::LeftButton, {}, QPoint(graph.left + 30, midY()));
    EXPECT_EQ(window->dragMode(), Drag::FinishMarker);
    QTest::mouseRelease(view(), Qt::LeftButton, {}, QPoint(graph.left + 30, midY()));
    EXPECT_TRUE(window->capturing()) << "the left release is not the finish's";
    QTest::mouseMove(view(), QPoint(graph.left + 400, midY()));
    QTest::mouseRelease(view(), Qt::RightButton, {}, QPoint(graph.left + 400, midY()));
    EXPECT_FALSE(window->capturing());
    EXPECT_EQ(window->sound().startMarker, 1000);
    EXPECT_EQ(window->sound().finishMarker, 4000);
}

// The right button opens no context menu while it selects or while a marker is dragged.
TEST_F(SoundWindowInput, NoContextMenuWhileTheRightButtonWorks)
{
    ASSERT_NE(openWindow(20000, 10, 1000, 2000), nullptr);
    ContextMenuWatch watch;
    window->installEventFilter(&watch);
    const QPoint at(graph.left + 300, midY());
    auto contextMenu = [&] {
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, view()->mapToGlobal(at));
        QApplication::sendEvent(view(), &event);
        return event.isAccepted();
    };
    QTest::mousePress(view(), Qt::RightButton, {}, at);
    EXPECT_TRUE(contextMenu());
    QTest::mouseRelease(view(), Qt::RightButton, {}, at);
    EXPECT_TRUE(contextMenu()) << "quick selecting: the right button belongs to the finish marker";
    EXPECT_EQ(watch.seen, 0);

    setQuickSelect(false);
    const int sx = xOf(1000);
    QTest::mousePress(view(), Qt::LeftButton, {}, QPoint(sx, midY()));
    ASSERT_TRUE(window->capturing());
    EXPECT_TRUE(contextMenu()) << "a marker is being dragged";
    EXPECT_EQ(watch.seen, 0);
    QTest::mouseRelease(view(), Qt::LeftButton, {}, QPoint(sx, midY()));
    EXPECT_FALSE(contextMenu()) << "otherwise the event goes on";
    EXPECT_EQ(watch.seen, 1);
    window->removeEventFilter(&watch);
    setQuickSelect(true);
}

// A block far left of the view puts its lines at the pixel limit; a quick-select click
// with the left button used to put the start after the finish. The block stays inside the
// sound, start before finish.
TEST_F(SoundWindowInput, AQuickSelectClickNeverInvertsTheBlock)
{
    ASSERT_NE(openWindow(200000, 1, 10, 20, 1), nullptr);
    window->scrollTo(150000);
    ASSERT_LT(xOf(20), -32000 + 1);
    QTest::mouseClick(view(), Qt::LeftButton, {}, QPoint(graph.left + 200, midY()));
    const Sound& sound = window->sound();
    EXPECT_EQ(sound.startMarker, 19);
    EXPECT_EQ(sound.finishMarker, 20);
    // And far right, with the right button.
    window->scrollTo(0);
    window->sound().startMarker = 180000;
    window->sound().finishMarker = 180010;
    QTest::mouseClick(view(), Qt::RightButton, {}, QPoint(graph.left + 200, midY()));
    EXPECT_EQ(sound.startMarker, 180000);
    EXPECT_EQ(sound.finishMarker, 180001);
}

// ---------------------------------------------------------------- scrolling past the edge

TEST_F(SoundWindowInput, HoldingAMarkerPastTheEdgeScrolls)
{
    ASSERT_NE(openWindow(200000, 10, 1000, 150000), nullptr);
    QTimer* timer = window->autoScrollTimer();
    EXPECT_GE(timer->interval(), 30);
    EXPECT_LE(timer->interval(), 55);
    EXPECT_FALSE(timer->isActive());

    // The finish held 20 pixels right of the graph: 20 × 5 × 10 = 1000 frames a step.
    QTest::mousePress(view(), Qt::RightButton, {}, QPoint(graph.left + 300, midY()));
    EXPECT_TRUE(timer->isActive());
    const int renders = window->pictureRenders();
    QTest::mouseMove(view(), QPoint(graph.right + 20, midY()));
    EXPECT_EQ(window->sound().viewStart, 0) << "only the timer scrolls";
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->sound().viewStart >= 3000; }, 2000));
    EXPECT_EQ(window->sound().viewStart % 1000, 0);
    EXPECT_EQ(window->dragX(), graph.right);
    QTest::mouseMove(view(), QPoint(graph.right - 50, midY()));  // back inside: no more scrolling
    const int32_t stopped = window->sound().viewStart;
    QTest::qWait(150);
    EXPECT_EQ(window->sound().viewStart, stopped);
    QTest::mouseRelease(view(), Qt::RightButton, {}, QPoint(graph.right - 50, midY()));
    EXPECT_FALSE(timer->isActive());
    EXPECT_EQ(window->sound().finishMarker, stopped + 10 * (graph.width() - 50));
    EXPECT_GT(window->pictureRenders(), renders) << "a scrolled view is drawn anew";

    // The start held past the right edge: the view's end stops at the finish marker.
    window->scrollTo(0);
    window->sound().startMarker = 100;
    window->sound().finishMarker = 9000;
    QTest::mousePress(view(), Qt::LeftButton, {}, QPoint(graph.left + 10, midY()));
    QTest::mouseMove(view(), QPoint(graph.right + 40, midY()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->sound().viewEnd == 9000; }, 2000));
    QTest::qWait(120);
    EXPECT_EQ(window->sound().viewEnd, 9000) << "never past the other marker";
    QTest::mouseRelease(view(), Qt::LeftButton, {}, QPoint(graph.right + 40, midY()));
    // Let go a pixel before the finish's line: 10 frames before it.
    EXPECT_EQ(window->sound().startMarker, 8990);
    EXPECT_EQ(window->sound().finishMarker, 9000);
}

// ---------------------------------------------------------------- keys

TEST_F(SoundWindowInput, ViewKeys)
{
    // A view of n = 10w + 1 frames from 50000; the block 80000 … 90000.
    const struct {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        const char* name;
    } cases[] = {
        {Qt::Key_PageUp, {}, "PageUp"},       {Qt::Key_PageDown, {}, "PageDown"}, {Qt::Key_Left, {}, "Left"},
        {Qt::Key_Right, {}, "Right"},         {Qt::Key_Home, {}, "Home"},         {Qt::Key_End, {}, "End"},
        {Qt::Key_Home, Qt::ControlModifier, "Ctrl+Home"}, {Qt::Key_End, Qt::ControlModifier, "Ctrl+End"},
        {Qt::Key_PageUp, Qt::ControlModifier, "Ctrl+PageUp"}, {Qt::Key_Left, Qt::ControlModifier, "Ctrl+Left"},
        {Qt::Key_Home, Qt::ShiftModifier, "Shift+Home"},
        {Qt::Key_End, Qt::ShiftModifier | Qt::ControlModifier, "Shift+Ctrl+End"},
    };
    ASSERT_NE(openWindow(200000, 10, 80000, 90000), nullptr);
    const int32_t length = window->sound().viewEnd;  // E − S
    const int32_t n = length + 1;
    const std::map<std::string, int32_t> expected = {
        {"PageUp", 50000 - n},
        {"PageDown", 50000 + n},
        {"Left", 50000 - n / 16 - 1},
        {"Right", 50000 + n / 16 + 1},
        {"Home", 80000 - length / 2},
        {"End", 90000 - length / 2},
        {"Ctrl+Home", 0},
        {"Ctrl+End", 200000 - n},
        {"Ctrl+PageUp", 50000},
        {"Ctrl+Left", 50000},
        {"Shift+Home", 50000},
        {"Shift+Ctrl+End", 50000},
    };
    for (const auto& c : cases) {
        window->scrollTo(50000);
        QTest::keyClick(view(), c.key, c.modifiers);
        EXPECT_EQ(window->sound().viewStart, expected.at(c.name)) << c.name;
        EXPECT_EQ(window->sound().viewEnd - window->sound().viewStart, length) << c.name;
        EXPECT_EQ(window->sound().startMarker, 80000);
        EXPECT_EQ(window->sound().finishMarker, 90000);
    }
    // The scroll bar follows.
    QTest::keyClick(view(), Qt::Key_Home, Qt::ControlModifier);
    EXPECT_EQ(window->scrollBar()->value(), window->layout().strip.left);
}

// ---------------------------------------------------------------- the pencil

// At 5 pixels a sample the pencil appears within a pixel of the line; the drawn samples
// go through the engine with a "mouse edit" snapshot, after the player has stopped.
TEST_F(SoundWindowInput, DrawingSamples)
{
    FakePlayer player;
    services().player = &player;
    ASSERT_NE(openWindow(2000, 1, 0, 1999), nullptr);
    window->zoomRatio(0.2);
    graph = window->layout().graph;
    Sound& sound = window->sound();
    ASSERT_GE(graph.width(), 3 * (sound.viewEnd - sound.viewStart));
    const int m = (graph.top + graph.bottom) / 2;
    const int upperLine = (graph.top + m - 2) / 2;  // silence: the middle of the upper half
    const int x = graph.left + 52;                  // frame 10 at 5 pixels a frame
    const int32_t frame = sound.viewStart + (sound.viewEnd - sound.viewStart) * 52 / graph.width();

    QTest::mouseMove(view(), QPoint(x, upperLine + 3));
    EXPECT_EQ(window->shownCursor(), PointerCursor::Marker) << "3 pixels off the line";
    QTest::mouseMove(view(), QPoint(x, upperLine + 1));
    EXPECT_EQ(window->shownCursor(), PointerCursor::Pencil);

    player.current = &sound;
    player.playing = true;
    const std::vector<int32_t> before = samplesOf(sound);
    QTest::mousePress(view(), Qt::LeftButton, {}, QPoint(x, upperLine));
    EXPECT_EQ(player.stops, 1) << "the player stops before the pencil writes";
    EXPECT_EQ(window->dragMode(), Drag::MouseEdit);
    // The marker lines are gone while the pencil draws.
    const auto lines = view::overlayLines(view::viewStateOf(sound), graph, -1, window->dragMode(), window->dragX());
    EXPECT_EQ(lines.size(), 0);
    QTest::mouseMove(view(), QPoint(x, graph.top - 30));  // above the band: the most positive value
    std::vector<int32_t> expected = before;
    expected[static_cast<std::size_t>(frame * 2)] = 32767;
    EXPECT_EQ(samplesOf(sound), expected) << "only the left sample of that frame";
    EXPECT_FALSE(sound.modified);
    QTest::mouseRelease(view(), Qt::LeftButton, {}, QPoint(x, graph.top - 30));
    EXPECT_TRUE(sound.modified);
    EXPECT_EQ(editor.frame().statusText(3).toStdString(), "Changed");
    EXPECT_EQ(window->shownCursor(), PointerCursor::Arrow) << "released outside the graph";
    QAction* undo = editor.frame().action(cmd::Undo);
    EXPECT_TRUE(undo->isEnabled());
    EXPECT_EQ(undo->text().toStdString(), "&Undo mouse edit");
    undo->trigger();
    EXPECT_EQ(samplesOf(sound), before);

    // The lower half draws the right channel's samples.
    const int lowerLine = (m + 2 + graph.bottom) / 2;
    QTest::mousePress(view(), Qt::LeftButton, {}, QPoint(x, lowerLine));
    QTest::mouseMove(view(), QPoint(x, graph.bottom + 30));
    QTest::mouseRelease(view(), Qt::LeftButton, {}, QPoint(x, graph.bottom + 30));
    expected = before;
    expected[static_cast<std::size_t>(frame * 2 + 1)] = -32768;
    EXPECT_EQ(samplesOf(sound), expected);
    services().player = nullptr;
}

// At 2 pixels a sample the pencil never shows and a press on the line selects.
TEST_F(SoundWindowInput, NoPencilBelowThreePixelsASample)
{
    ASSERT_NE(openWindow(2000, 1, 0, 1999), nullptr);
    window->zoomRatio(0.5);
    graph = window->layout().graph;
    const int m = (graph.top + graph.bottom) / 2;
    const int upperLine = (graph.top + m - 2) / 2;
    for (int dy : {-1, 0, 1}) {
        QTest::mouseMove(view(), QPoint(graph.left + 40, upperLine + dy));
        EXPECT_NE(window->shownCursor(), PointerCursor::Pencil);
    }
    QTest::mousePress(view(), Qt::LeftButton, {}, QPoint(graph.left + 40, upperLine));
    EXPECT_EQ(window->dragMode(), Drag::StartMarker);
    QTest::mouseRelease(view(), Qt::LeftButton, {}, QPoint(graph.left + 40, upperLine));
    EXPECT_FALSE(window->sound().modified);
}

}  // namespace
}  // namespace sonorell::testing
