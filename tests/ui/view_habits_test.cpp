// The sound window's newer habits, driven with QTest on a real editor: the wheel and the
// zoom keys, the wheel over the scroll bar, the amplitude zoom, marking blocks by
// dragging, the marker keys, Select all and Block..., the time formats in the status,
// the overview strip, the cue jumps and flags, following playback, the "Peaks" picture
// of isolated clicks at every zoom, and the newer options' defaults.

#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QScrollBar>
#include <QWheelEvent>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "commands/command_table.h"
#include "device/device_controls.h"
#include "device/device_engine.h"
#include "dialogs/block_dialog.h"
#include "dialogs/option_dialogs.h"
#include "support/format_fixtures.h"
#include "ui/dialog_driver.h"
#include "ui/editor_session.h"
#include "ui/frame_fixture.h"

namespace sonorell::testing {
namespace {

// A 16-bit WAVE at 8000 Hz whose samples are given per frame (the same on every channel).
std::filesystem::path wave(const TempDir& dir, const std::string& name, int channels,
                           const std::vector<int16_t>& frames)
{
    // Each frame's value is written as little-endian 16-bit once for every channel, so the
    // channels are interleaved and all equal. The int16 to uint16 cast keeps the two's-complement
    // bits, so -1 is written as FF FF.
    Bytes data;
    for (int16_t v : frames)
        for (int c = 0; c < channels; ++c) data.le16(static_cast<uint16_t>(v));
    const auto path = dir / name;
    // pcmWave wraps the data as 16-bit PCM at 8000 Hz with the given channel count.
    writeFile(path, pcmWave(static_cast<uint16_t>(channels), 8000, 16, data.data));
    return path;
}

// A wheel event is built at widget-local `at`, with the global position taken from mapToGlobal.
// `pixels` is the touchpad delta and `angle` is the wheel delta, where 120 units make one notch.
// sendEvent delivers it at once, so the view has already changed when this returns.
void wheel(QWidget* widget, QPoint at, QPoint angle, QPoint pixels = {}, Qt::KeyboardModifiers modifiers = {})
{
    QWheelEvent event(QPointF(at), QPointF(widget->mapToGlobal(at)), pixels, angle, Qt::NoButton, modifiers,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(widget, &event);
}

// Equality and operator<< let EXPECT_EQ compare views and blocks as pairs and print a failure as
// "a … b".
struct Range {
    int32_t a, b;
    friend bool operator==(const Range&, const Range&) = default;
};
std::ostream& operator<<(std::ostream& os, const Range& r) { return os << r.a << " … " << r.b; }

class ViewHabits : public ::testing::Test {
protected:
    // By default the session starts with the Classic settings; ModernViewHabits passes Modern
    // instead.
    explicit ViewHabits(EditorSession::Settings settings = EditorSession::Settings::Classic) : editor(settings) {}

    // A silent sound of `frames` frames, viewed from `start` at `ratio` samples a pixel,
    // the block s … e.
    ui::SoundWindow* openSilent(int frames, int ratio, int32_t start, int32_t s, int32_t e, int channels = 2)
    {
        // The `files` counter gives every open its own name (s0.wav, s1.wav, …), so one test can
        // open several sounds in the same directory. All frames are zero.
        window = editor.open(wave(editor.dir(), "s" + std::to_string(files++) + ".wav", channels,
                                  std::vector<int16_t>(static_cast<std::size_t>(frames), 0)));
        if (window == nullptr) return nullptr;
        // The graph rectangle is cached once the window is open. midY and frameAt use it.
        graph = window->layout().graph;
        Sound& sound = window->sound();
        sound.viewStart = start;
        // The view covers `ratio` frames for each graph pixel, cut off at the last frame. For
        // example, at 100 frames a pixel from 100000 over a graph 1000 pixels wide, the view is
        // 100000 … 200000.
        sound.viewEnd = std::min(start + graph.width() * ratio, frames - 1);
        sound.startMarker = s;
        sound.finishMarker = e;
        // The window is refreshed and pending events are run, so the view and markers set here are
        // in force before the test acts.
        window->refresh();
        QApplication::processEvents();
        return window;
    }
    QWidget* view() { return window->graphView(); }
    Range viewRange() { return {window->sound().viewStart, window->sound().viewEnd}; }
    Range block() { return {window->sound().startMarker, window->sound().finishMarker}; }
    int midY() const { return (graph.top + graph.bottom) / 2 - 20; }
    // The frame under graph pixel x (rounded), as the window's rule has it.
    int64_t frameAt(int x)
    {
        const int64_t S = window->sound().viewStart, E = window->sound().viewEnd;
        // Pixel offsets are turned into frames with rounding to the nearest frame through (2q + 1)
        // / 2. For example, with S = 100000, E = 200000 and a width of 1000, x − left = 150 gives
        // (30000 + 1) / 2 = 15000, so the frame is 115000.
        return S + ((2 * int64_t{x - graph.left} * (E - S)) / graph.width() + 1) / 2;
    }
    AppOptions& options() { return editor.frame().state().options; }
    void trigger(int id) { editor.frame().runCommand(id); }
    bool ticked(int id) { return editor.frame().action(id)->isChecked(); }
    // A key as the user presses it: the main window's shortcuts reach their menu items
    // while it is the active window.
    void shortcut(Qt::Key key, Qt::KeyboardModifiers modifiers)
    {
        // Menu shortcuts only fire while the main window is active, so it is activated and waited
        // for first. The key then goes to the focus widget, or to the graph if no widget has
        // focus.
        editor.frame().activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&editor.frame()));
        QWidget* target = QApplication::focusWidget();
        QTest::keyClick(target != nullptr ? target : view(), key, modifiers);
        settle();
    }
    std::string status(int field) { return editor.frame().statusText(field).toStdString(); }

    EditorSession editor;
    ui::SoundWindow* window = nullptr;
    view::Rect graph;
    int files = 0;
};

// ---------------------------------------------------------------- the wheel

TEST_F(ViewHabits, TheWheelScrollsAndZooms)
{
    ASSERT_NE(openSilent(400000, 100, 100000, 150000, 160000), nullptr);
    const Range start = viewRange();
    // For example, n = 100000 gives a notch of 12501 frames.
    const int32_t n = start.b - start.a;  // a notch moves n ÷ 8 + 1 frames
    const int32_t notch = n / 8 + 1;
    // This is the number of frames behind one pixel. The touchpad case moves by −10 pixels of
    // delta, and the picture follows the fingers, so the view starts 10 pixels' worth of frames
    // later.
    const int32_t pixel = n / graph.width();
    const QPoint at(graph.left + 150, midY());
    struct Case {
        const char* what;
        QPoint angle, pixels;
        Qt::KeyboardModifiers modifiers;
        int32_t start, length;  // what the view becomes
    } cases[] = {
        {"toward the user: later", {0, -120}, {}, {}, start.a + notch, n},
        {"away: earlier", {0, 120}, {}, {}, start.a - notch, n},
        {"three notches", {0, -360}, {}, {}, start.a + 3 * notch, n},
        {"Shift+wheel scrolls too", {0, -120}, {}, Qt::ShiftModifier, start.a + notch, n},
        {"a horizontal wheel", {-120, 0}, {}, {}, start.a + notch, n},
        {"a touchpad: the picture follows the fingers", {0, 0}, {-10, 0}, {}, start.a + 10 * pixel, n},
    };
    // Each case starts again from the opening view, so the cases do not add up. Scrolling never
    // changes the view's length n.
    for (const Case& c : cases) {
        window->scrollTo(start.a);
        wheel(view(), at, c.angle, c.pixels, c.modifiers);
        EXPECT_EQ(viewRange(), (Range{c.start, c.start + c.length})) << c.what;
    }

    // Ctrl: by halves, the frame under the pointer staying under it.
    for (const int notches : {1, -1, 2}) {
        window->scrollTo(start.a);
        // Each case resets the zoom to 100 frames a pixel, so it starts from the same length.
        window->zoomRatio(100.0);
        const Range before = viewRange();
        const int64_t under = frameAt(at.x());
        wheel(view(), at, {0, 120 * notches}, {}, Qt::ControlModifier);
        const Range after = viewRange();
        EXPECT_NEAR(double(after.b - after.a), std::ldexp(double(before.b - before.a), -notches), 1.0) << notches;
        EXPECT_NEAR(double(frameAt(at.x())), double(under), 100.0 / std::exp2(notches) + 1) << notches;
        EXPECT_EQ(block(), (Range{150000, 160000})) << "the block stays";
    }
    // Half notches (a touchpad) add up to one.
    const Range before = viewRange();
    // A 60-unit event is half a notch. The first one leaves the view as it is, and the second
    // completes the notch and halves the length.
    wheel(view(), at, {0, 60}, {}, Qt::ControlModifier);
    EXPECT_EQ(viewRange(), before);
    wheel(view(), at, {0, 60}, {}, Qt::ControlModifier);
    EXPECT_NEAR(double(viewRange().b - viewRange().a), (before.b - before.a) / 2.0, 1.0);

    // Ctrl+Shift: the amplitude, in the status and the View menu too.
    EXPECT_EQ(window->amplitudeZoom(), 1);
    // Two notches take the amplitude from 1 to 4, so each notch doubles it. Nine notches back stop
    // at 1 and go no lower. The status field shows the zoom with the "×" sign (U+00D7).
    wheel(view(), at, {0, 240}, {}, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(window->amplitudeZoom(), 4);
    EXPECT_NE(status(8).find("\u00D74"), std::string::npos) << status(8);
    EXPECT_TRUE(ticked(cmd::Amplitude4));
    EXPECT_FALSE(ticked(cmd::Amplitude1));
    wheel(view(), at, {0, -120 * 9}, {}, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(window->amplitudeZoom(), 1);
    // The View menu's Amplitude16 item sets 16 directly and moves the tick to it.
    trigger(cmd::Amplitude16);
    EXPECT_EQ(window->amplitudeZoom(), 16);
    EXPECT_TRUE(ticked(cmd::Amplitude16));
}

// The wheel over the scroll bar moves the view, and the thumb with it.
TEST_F(ViewHabits, TheWheelOverTheScrollBarMovesTheView)
{
    ASSERT_NE(openSilent(400000, 100, 100000, 150000, 160000), nullptr);
    const Range before = viewRange();
    QScrollBar* bar = window->scrollBar();
    // One notch over the scroll bar moves the view by n / 8 + 1 frames, the same step as over the
    // graph.
    wheel(bar, QPoint(bar->width() / 2, bar->height() / 2), {0, -120});
    const Range after = viewRange();
    EXPECT_EQ(after.a, before.a + (before.b - before.a) / 8 + 1);
    const view::Rect strip = window->layout().strip;
    // The scroll bar's value is counted in strip pixels from strip.left. It is the view's start
    // scaled from the last frame, 399999, to the strip's width, with the same rounding to the
    // nearest pixel.
    const int expectedThumb =
        strip.left + static_cast<int>((2 * int64_t{after.a} * strip.width() / (400000 - 1) + 1) / 2);
    EXPECT_EQ(bar->value(), expectedThumb);
    // Ctrl zooms around the view's middle there.
    const int64_t middle = (after.a + after.b) / 2;
    // Ctrl+wheel over the bar zooms in one notch about the view's middle rather than the pointer.
    // The middle may shift by about one pixel, that is 100 frames, plus one.
    wheel(bar, QPoint(5, 5), {0, 120}, {}, Qt::ControlModifier);
    EXPECT_NEAR((viewRange().a + viewRange().b) / 2.0, double(middle), 101.0);
    EXPECT_NEAR(double(viewRange().b - viewRange().a), (after.b - after.a) / 2.0, 1.0);
}

TEST_F(ViewHabits, ZoomKeys)
{
    ASSERT_NE(openSilent(400000, 100, 100000, 150000, 160000), nullptr);
    const Range start = viewRange();
    const double middle = (start.a + start.b) / 2.0;
    // Ctrl+= halves the length about the middle. The two Ctrl+- presses then double it twice,
    // ending at twice the starting length, with the tolerances widening as the zoom rounds.
    shortcut(Qt::Key_Equal, Qt::ControlModifier);
    EXPECT_NEAR(double(viewRange().b - viewRange().a), (start.b - start.a) / 2.0, 1.0);
    EXPECT_NEAR((viewRange().a + viewRange().b) / 2.0, middle, 100.0);
    shortcut(Qt::Key_Minus, Qt::ControlModifier);
    shortcut(Qt::Key_Minus, Qt::ControlModifier);
    EXPECT_NEAR(double(viewRange().b - viewRange().a), (start.b - start.a) * 2.0, 2.0);
    EXPECT_NEAR((viewRange().a + viewRange().b) / 2.0, middle, 200.0);
    // Ctrl+0 shows the whole sound, 0 … 399999. At that point the zoom-out commands are grey and
    // only zooming in is offered.
    shortcut(Qt::Key_0, Qt::ControlModifier);
    EXPECT_EQ(viewRange(), (Range{0, 399999}));
    EXPECT_FALSE(editor.frame().isCommandEnabled(cmd::ZoomOut)) << "the whole sound: no further out";
    EXPECT_FALSE(editor.frame().isCommandEnabled(cmd::UnzoomKey));
    EXPECT_TRUE(editor.frame().isCommandEnabled(cmd::ZoomIn));
}

// ---------------------------------------------------------------- marking blocks

TEST_F(ViewHabits, DraggingMarksABlock)
{
    // 100 frames a pixel from 100000; the block 150000 … 160000 (x = L + 500 … L + 600).
    struct Case {
        const char* what;
        bool dragMarks, quick;
        int press, release;  // pixels right of L
        int32_t s, e;        // the block after
    } cases[] = {
        {"right", true, true, 100, 300, 110000, 130000},
        {"left", true, true, 300, 100, 110000, 130000},
        {"a click keeps quick selecting's start marker", true, true, 200, 201, 120100, 160000},
        {"without quick selecting too", true, false, 100, 300, 110000, 130000},
        {"a click without quick selecting does nothing", true, false, 200, 202, 150000, 160000},
        {"the finish marker's line is still grabbed", true, false, 600, 650, 150000, 165000},
        {"option off: quick selecting moves the start marker", false, true, 100, 300, 130000, 160000},
        {"option off, no quick selecting: nothing", false, false, 100, 300, 150000, 160000},
    };
    // Every case opens a fresh window and closes it at the end, so markers, options and captures
    // do not carry over between cases.
    for (const Case& c : cases) {
        ASSERT_NE(openSilent(400000, 100, 100000, 150000, 160000), nullptr);
        // In the table, a move of 1 or 2 pixels counts as a click. With quick selecting on, a
        // click moves the start marker to the frame at the release point (L + 201 → 120100).
        // Pressing on the finish marker's line at L + 600 drags that marker to L + 650 → 165000.
        options().dragMarksBlock = c.dragMarks;
        options().quickSelect = c.quick;
        QTest::mousePress(view(), Qt::LeftButton, {}, QPoint(graph.left + c.press, midY()));
        const int step = c.release > c.press ? 1 : -1;
        // The pointer moves one pixel at a time, so the window sees every step of the drag as it
        // would from a user.
        for (int x = c.press; x != c.release; x += step) QTest::mouseMove(view(), QPoint(graph.left + x, midY()));
        QTest::mouseMove(view(), QPoint(graph.left + c.release, midY()));
        // Block-drag mode is checked only when block dragging is on, the pointer moved at least 4
        // pixels, and the press was not on the finish marker's line.
        if (c.dragMarks && std::abs(c.release - c.press) >= 4 && c.press != 600) {
            EXPECT_EQ(window->dragMode(), view::Drag::Block) << c.what;
            // The block is drawn in its colours as it grows: the silent line of the left
            // channel is bright between the press and the pointer.
            const int m = (graph.top + graph.bottom) / 2;
            // This is the row halfway between the graph's top and the middle (less 2), where the
            // left channel's flat silent line lies. While the block is being marked, that line is
            // drawn green (0, 255, 0).
            const int y0 = (graph.top + m - 2) / 2;
            const QImage shown = window->grabClient();
            EXPECT_EQ(shown.pixel(graph.left + (c.press + c.release) / 2, y0), qRgb(0, 255, 0)) << c.what;
        }
        QTest::mouseRelease(view(), Qt::LeftButton, {}, QPoint(graph.left + c.release, midY()));
        EXPECT_EQ(block(), (Range{c.s, c.e})) << c.what;
        EXPECT_FALSE(window->capturing()) << c.what;
        // A drag inside the graph never scrolls the view.
        EXPECT_EQ(viewRange(), (Range{100000, 100000 + graph.width() * 100})) << c.what;
        editor.closeAll();
    }
}

TEST_F(ViewHabits, ADragPastTheEdgeScrollsAndMarksOn)
{
    ASSERT_NE(openSilent(400000, 100, 100000, 150000, 160000), nullptr);
    options().dragMarksBlock = true;
    QTest::mousePress(view(), Qt::LeftButton, {}, QPoint(graph.left + 100, midY()));
    QTest::mouseMove(view(), QPoint(graph.left + 200, midY()));
    // The pointer stays 20 pixels past the graph's right edge. The wait gives the scrolling time
    // to run before the release.
    QTest::mouseMove(view(), QPoint(graph.right + 20, midY()));
    QTest::qWait(200);  // the view scrolls while the pointer is held past the edge
    const Range v = viewRange();
    EXPECT_GT(v.a, 100000);
    QTest::mouseRelease(view(), Qt::LeftButton, {}, QPoint(graph.right + 20, midY()));
    EXPECT_EQ(block().a, 110000) << "from the press";
    EXPECT_EQ(block().b, viewRange().b) << "to the view's end, where the pointer was held";
}

TEST_F(ViewHabits, MarkerKeys)
{
    struct Case {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        int32_t s, e;
    } cases[] = {
        {Qt::Key_Right, Qt::ShiftModifier, 150000, 160100},
        {Qt::Key_Left, Qt::ShiftModifier, 150000, 159900},
        {Qt::Key_Home, Qt::ShiftModifier, 100000, 100000},
        {Qt::Key_End, Qt::ShiftModifier, 150000, 0},  // e: the view's end
        {Qt::Key_Right, Qt::ShiftModifier | Qt::ControlModifier, 150100, 160000},
        {Qt::Key_Left, Qt::ShiftModifier | Qt::ControlModifier, 149900, 160000},
        {Qt::Key_Home, Qt::ShiftModifier | Qt::ControlModifier, 100000, 160000},
        {Qt::Key_End, Qt::ShiftModifier | Qt::ControlModifier, 0, 0},  // both at the view's end
    };
    ASSERT_NE(openSilent(400000, 100, 100000, 150000, 160000), nullptr);
    // Shift moves the finish marker and Ctrl+Shift moves the start marker. Left and Right step by
    // one pixel, which is 100 frames here; Home and End go to the view's ends. A 0 in the table is
    // replaced by the view's end, which is read once as `end`.
    options().markerKeys = true;
    const int32_t end = viewRange().b;
    for (const Case& c : cases) {
        // Every case starts from the block 150000 … 160000.
        window->setBlock(150000, 160000);
        QTest::keyClick(view(), c.key, c.modifiers);
        EXPECT_EQ(block(), (Range{c.s == 0 ? end : c.s, c.e == 0 ? end : c.e})) << c.key << " " << int(c.modifiers);
        // Moving the markers never scrolls the view.
        EXPECT_EQ(viewRange().a, 100000);
    }
    // Off (a settings file of the first release): Shift does nothing.
    options().markerKeys = false;
    window->setBlock(150000, 160000);
    QTest::keyClick(view(), Qt::Key_Right, Qt::ShiftModifier);
    EXPECT_EQ(block(), (Range{150000, 160000}));
}

TEST_F(ViewHabits, SelectAllAndTypedTimes)
{
    // 80000 frames at 8000 Hz make 10 s, viewed at 10 frames a pixel from the start.
    ASSERT_NE(openSilent(80000, 10, 0, 100, 200), nullptr);  // 10 s at 8 kHz
    shortcut(Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(block(), (Range{0, 79999}));
    EXPECT_FALSE(editor.frame().isCommandEnabled(cmd::SelectAll)) << "already the whole sound";

    // In the clock format, the last frame 79999 is 9.999875 s and is shown as "0:00:09.999", cut
    // rather than rounded.
    options().timeFormat = 1;  // h:mm:ss.mmm
    // A wrong entry is said, and the dialog comes back with it; then good times.
    bool again = false;
    auto second = [&](QWidget* w) {
        again = true;
        auto* start = ui::findControl<QLineEdit>(w, ui::block_id::Start);
        auto* finish = ui::findControl<QLineEdit>(w, ui::block_id::Finish);
        EXPECT_EQ(str(start->text()), "0:00:03") << "what was typed";
        typeInto(finish, "4.25");
        clickOk(static_cast<QDialog*>(w));
    };
    // The handler for the second Block dialog is registered inside the first one, before OK is
    // pressed, because the dialog comes back while the first handler is still running.
    whenModal(
        "Block", [](QWidget* w) { return w->windowTitle() == "Block"; },
        [&](QWidget* w) {
            auto* start = ui::findControl<QLineEdit>(w, ui::block_id::Start);
            auto* finish = ui::findControl<QLineEdit>(w, ui::block_id::Finish);
            ASSERT_NE(start, nullptr);
            EXPECT_EQ(str(start->text()), "0:00:00.000");
            EXPECT_EQ(str(finish->text()), "0:00:09.999");
            typeInto(start, "0:00:03");
            // The start at 3 s is after the finish at 2.5 s, which gives the one "Start comes
            // after finish." message. The second dialog keeps the typed start, and a finish of
            // 4.25 s is accepted in plain seconds. The result is 3 × 8000 = 24000 … 4.25 × 8000 =
            // 34000.
            typeInto(finish, "0:00:02.5");
            // The next Block dialog is the one that comes back.
            whenModal("Block again", [](QWidget* d) { return d->windowTitle() == "Block"; }, second);
            clickOk(static_cast<QDialog*>(w));
        });
    trigger(cmd::Block);
    EXPECT_TRUE(again);
    ASSERT_EQ(editor.messages.messages.size(), 1u);
    EXPECT_EQ(editor.messages.messages[0].caption, "Block");
    EXPECT_EQ(editor.messages.messages[0].text, "Start comes after finish.");
    EXPECT_EQ(block(), (Range{24000, 34000}));
}

// ---------------------------------------------------------------- times in the status

TEST_F(ViewHabits, TheStatusReadsInTheTimeFormat)
{
    // At 10 frames a pixel, the pointer at L + 100 is over frame 1000, which is 0.125 s.
    ASSERT_NE(openSilent(80000, 10, 0, 8000, 20000), nullptr);  // the block 1 s … 2.5 s
    const std::string zoom = status(8);
    // Field 8 holds the zoom. Without a chosen time format it carries no block text.
    EXPECT_EQ(zoom.find("Block"), std::string::npos) << "no format chosen: as the first release";
    struct Case {
        int command;
        const char* block;
        const char* pointer;  // the pointer over x = L + 100: frame 1000
    } cases[] = {
        {cmd::TimeClock, "Block 0:00:01.000 - 0:00:02.500", "Pointer 0:00:00.125"},
        {cmd::TimeSeconds, "Block 1.000 - 2.500", "Pointer 0.125"},
        {cmd::TimeFrames, "Block 8000 - 20000", "Pointer 1000"},
    };
    for (const Case& c : cases) {
        trigger(c.command);
        EXPECT_TRUE(ticked(c.command));
        // Each format appends its block text after three spaces. The pointer's time follows only
        // while the pointer is over the graph.
        EXPECT_EQ(status(8), zoom + "   " + c.block);
        // The pointer first moves to L + 101, so the move to L + 100 is a real change even if the
        // pointer was already there.
        QTest::mouseMove(view(), QPoint(graph.left + 101, midY()));  // a move, wherever the pointer was
        QTest::mouseMove(view(), QPoint(graph.left + 100, midY()));
        EXPECT_EQ(status(8), zoom + "   " + c.block + "   " + c.pointer);
        // A Leave event removes the pointer's part of the status.
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(view(), &leave);
        EXPECT_EQ(status(8), zoom + "   " + c.block);
    }
    // Kept in the settings file for the next run.
    EXPECT_NE(readText(editor.dir() / "sonorell.ini").find("Time Format=2"), std::string::npos);
}

// ---------------------------------------------------------------- the strip, cues, playback

TEST_F(ViewHabits, TheStripCentresTheView)
{
    ASSERT_NE(openSilent(400000, 10, 0, 100, 200), nullptr);
    const view::Rect strip = window->layout().strip;
    const int32_t n = viewRange().b - viewRange().a;
    // This gives the frame at a strip pixel: the offset is scaled to the last frame, 399999, and
    // rounded to the nearest frame.
    auto frameOfStrip = [&](int x) { return int32_t((2 * int64_t{x - strip.left} * 399999 / strip.width() + 1) / 2); };
    const int y = (strip.top + strip.bottom) / 2;
    const int x1 = strip.left + strip.width() / 2;
    // A press on the strip centres the view on that frame and keeps its length n. Dragging keeps
    // it centred on the pointer, and the release ends the capture without touching the block.
    QTest::mousePress(view(), Qt::LeftButton, {}, QPoint(x1, y));
    EXPECT_EQ(viewRange(), (Range{frameOfStrip(x1) - n / 2, frameOfStrip(x1) - n / 2 + n}));
    const int x2 = strip.left + strip.width() / 4;
    QTest::mouseMove(view(), QPoint(x2, y));
    EXPECT_EQ(viewRange().a, frameOfStrip(x2) - n / 2) << "the drag follows";
    QTest::mouseRelease(view(), Qt::LeftButton, {}, QPoint(x2, y));
    EXPECT_FALSE(window->capturing());
    EXPECT_EQ(block(), (Range{100, 200}));
}

TEST_F(ViewHabits, CueJumpsAndFlags)
{
    ASSERT_NE(openSilent(400000, 10, 0, 100, 200), nullptr);
    // The cues are added out of order. Ctrl+. still visits them in frame order from the block, and
    // Ctrl+, goes back.
    for (int32_t p : {300000, 5000, 100000}) ASSERT_TRUE(window->sound().cues.add("Cue", "", p));
    window->refresh();
    shortcut(Qt::Key_Period, Qt::ControlModifier);
    EXPECT_EQ(block(), (Range{5000, 5000}));
    EXPECT_EQ(viewRange().a, 0) << "in sight: the view stays";
    shortcut(Qt::Key_Period, Qt::ControlModifier);
    EXPECT_EQ(block().a, 100000);
    const int32_t n = viewRange().b - viewRange().a;
    // A cue out of sight brings the view with it, centred on the cue, with the length n unchanged.
    EXPECT_EQ(viewRange().a, 100000 - n / 2) << "centred on the cue";
    shortcut(Qt::Key_Comma, Qt::ControlModifier);
    EXPECT_EQ(block().a, 5000);

    // Flags on the ruler once a format is chosen: the pole in the cue's colour.
    const view::Rect ruler = window->layout().ruler;
    auto poleAt = [&](int x) {
        const QImage shown = window->grabClient();
        // A pole shows as a navy (0, 0, 128) pixel in the ruler's bottom row.
        return shown.pixel(x, ruler.bottom) == qRgb(0, 0, 128);
    };
    window->scrollTo(0);
    // This is the pixel of frame 5000 with the view scrolled to 0, using the same rounding to the
    // nearest pixel.
    const int x = graph.left + static_cast<int>((2 * int64_t{5000} * graph.width() / n + 1) / 2);
    EXPECT_FALSE(poleAt(x)) << "no format chosen: the first release's ruler";
    trigger(cmd::TimeSeconds);
    EXPECT_TRUE(poleAt(x));
}

TEST_F(ViewHabits, FollowingPlayback)
{
    ASSERT_NE(openSilent(400000, 10, 0, 100, 200), nullptr);
    device::DeviceEngine& engine = editor.frame().deviceControls()->engineAsIs();
    Sound& sound = window->sound();
    const Range first = viewRange();
    const int32_t n = first.b - first.a;
    // With following off, the play cursor passing the view's end leaves the view in place.
    engine.followPlayback = false;
    sound.setPlayCursor(first.b - 5);
    sound.setPlayCursor(first.b + 10);
    EXPECT_EQ(viewRange(), first) << "off: the view stays";
    engine.followPlayback = true;
    sound.setPlayCursor(first.b - 5);
    EXPECT_EQ(viewRange(), first);
    // With following on, a cursor still inside the view changes nothing. Once it passes the end,
    // the view jumps a page on, starting at the cursor with the same length.
    sound.setPlayCursor(first.b + 10);
    EXPECT_EQ(viewRange(), (Range{first.b + 10, first.b + 10 + n})) << "a page on";
    sound.setPlayCursor(-1);
}

// ---------------------------------------------------------------- the Peaks picture

// Isolated one-sample clicks at 0.88 of full scale, up and down in turn: at every zoom each
// click in the view reaches its full height in its column (or a neighbour), never more.
TEST_F(ViewHabits, PeaksShowEveryClickAtItsFullHeightAtEveryZoom)
{
    constexpr int kFrames = 300000;
    std::vector<int16_t> frames(kFrames, 0);
    std::vector<int32_t> at;
    // Clicks are placed every 7919 frames from 1234 while short of 299000, which gives 38 of them.
    for (int32_t p = 1234; p < kFrames - 1000; p += 7919) at.push_back(p);
    // Even clicks are +28835 and odd ones −28836, so the picture must reach both extremes.
    for (std::size_t i = 0; i < at.size(); ++i) frames[static_cast<std::size_t>(at[i])] = i % 2 ? -28836 : 28835;
    options().graphPeaks = true;
    window = editor.open(wave(editor.dir(), "clicks.wav", 1, frames), 16, 900, 330);
    ASSERT_NE(window, nullptr);
    graph = window->layout().graph;
    const int h = graph.height();
    const int y0 = (graph.top + graph.bottom) / 2;
    // The full 16-bit range spans the graph's height. For example, with h = 300, 28835 × 300 /
    // 65535 = 131 and 28836 × 300 / 65535 = 132, so up is y0 − 131 and down is y0 + 132.
    const int up = y0 - 28835 * h / 65535;
    const int down = y0 + 28836 * h / 65535;
    const QRgb background = qRgb(0, 0, 0);

    const double ratios[] = {0.5, 1, 2, 3, 7, 10, 33, 100, 250, 1000};
    for (double ratio : ratios) {
        for (int32_t from : {0, 50000, 123457}) {
            // The block from `from` to the end is set before each zoom. The resulting view is read
            // back as S … E rather than assumed.
            window->sound().startMarker = from;
            window->sound().finishMarker = kFrames - 1;
            window->zoomRatio(ratio);
            ASSERT_FALSE(window->peaksPending()) << "a short sound is summarised before its first picture";
            const QImage shown = window->grabClient();
            const int64_t S = window->sound().viewStart, E = window->sound().viewEnd;
            for (std::size_t i = 0; i < at.size(); ++i) {
                // Clicks at or beyond the view's ends are not checked.
                if (at[i] <= S || at[i] >= E) continue;
                const int x = graph.left + static_cast<int>((2 * (at[i] - S) * graph.width() / (E - S) + 1) / 2);
                const bool high = i % 2 == 0;
                // The extreme row of the waveform in the columns around the click's x.
                int reach = high ? graph.bottom : graph.top;
                for (int cx = std::max(graph.left, x - 1); cx <= std::min(graph.right, x + 1); ++cx)
                    for (int y = graph.top; y <= graph.bottom; ++y) {
                        const QRgb c = shown.pixel(cx, y) & 0xFFFFFF;
                        if (c == (background & 0xFFFFFF) || c == 0x808080) continue;
                        reach = high ? std::min(reach, y) : std::max(reach, y);
                    }
                EXPECT_EQ(reach, high ? up : down) << "ratio " << ratio << " from " << from << " click " << at[i];
            }
        }
    }
    // Off: the first release's averaged picture hides them at the opening zoom.
    options().graphPeaks = false;
    // With peaks off, the view is unzoomed and redrawn. The highest green pixel, leaving out the
    // graph's edge columns, must lie more than 10 rows below the click height.
    window->unzoom();
    window->invalidateGraph();
    const QImage averaged = window->grabClient();
    int highest = graph.bottom;
    for (int x = graph.left + 1; x < graph.right; ++x)
        for (int y = graph.top; y <= graph.bottom; ++y)
            if ((averaged.pixel(x, y) & 0xFFFFFF) == 0x00FF00) highest = std::min(highest, y);
    EXPECT_GT(highest, up + 10) << "averaging hides the clicks";
}

// ---------------------------------------------------------------- the defaults

class ModernViewHabits : public ViewHabits {
protected:
    // The Modern settings give a new settings file. The options below must come out on, with the
    // clock format chosen.
    ModernViewHabits() : ViewHabits(EditorSession::Settings::Modern) {}
};

TEST_F(ModernViewHabits, ANewSettingsFileTurnsTheNewerOptionsOn)
{
    EXPECT_TRUE(options().graphPeaks);
    EXPECT_TRUE(options().dragMarksBlock);
    EXPECT_TRUE(options().markerKeys);
    EXPECT_EQ(options().timeFormat, 1);
    EXPECT_TRUE(editor.frame().deviceControls()->engineAsIs().followPlayback);
    EXPECT_TRUE(ticked(cmd::TimeClock));
    ASSERT_NE(openSilent(80000, 10, 0, 8000, 20000), nullptr);
    // The block 8000 … 20000 reads as 1 s … 2.5 s in the default clock format.
    EXPECT_NE(status(8).find("Block 0:00:01.000 - 0:00:02.500"), std::string::npos) << status(8);

    // The Settings dialog shows them, and "Graph averaging" is grey beside "Graph peaks".
    bool seen = false;
    whenModal(
        "Settings", [](QWidget* w) { return w->windowTitle() == "Settings"; },
        [&](QWidget* w) {
            seen = true;
            auto* dialog = static_cast<QDialog*>(w);
            for (int id : {ui::settings_id::GraphPeaks, ui::settings_id::DragMarksBlock, ui::settings_id::MarkerKeys}) {
                auto* box = ui::findControl<QCheckBox>(dialog, id);
                ASSERT_NE(box, nullptr) << id;
                EXPECT_TRUE(box->isChecked()) << id;
            }
            auto* averaging = ui::findControl<QCheckBox>(dialog, ui::settings_id::GraphAveraging);
            // "Graph averaging" is grey while "Graph peaks" is ticked. Unticking peaks enables it,
            // and OK stores "Graph Peaks=0" in the settings file.
            EXPECT_FALSE(averaging->isEnabled());
            clickControl(dialog, ui::settings_id::GraphPeaks);
            EXPECT_TRUE(averaging->isEnabled());
            clickOk(dialog);
        });
    trigger(cmd::Settings);
    EXPECT_TRUE(seen);
    EXPECT_FALSE(options().graphPeaks);
    EXPECT_NE(readText(editor.dir() / "sonorell.ini").find("Graph Peaks=0"), std::string::npos);
}

}  // namespace
}  // namespace sonorell::testing
