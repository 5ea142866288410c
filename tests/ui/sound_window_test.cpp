// Sound windows in the main window: status texts, captions and their numbers, the
// scroll bar, activation of a window whose sound failed, closing with the save question,
// and the main window's close, which asks every window first.

#include <gtest/gtest.h>

#include <QFileDialog>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QScrollBar>

#include <string>
#include <vector>

#include "commands/command_table.h"
#include "support/format_fixtures.h"
#include "ui/dialog_driver.h"
#include "ui/frame_fixture.h"

namespace sonorell::testing {
namespace {

using SoundWindowTest = FrameTest;

// Reads status fields 0 to 8 in order, so index i of the result is field i; tests that drop a
// field must erase or pop by these positions.
std::vector<std::string> statusLine(ui::MainFrame& frame)
{
    std::vector<std::string> out;
    for (int i = 0; i < 9; ++i) out.push_back(frame.statusText(i).toStdString());
    return out;
}

// ---------------------------------------------------------------- status texts

TEST_F(SoundWindowTest, StatusFieldsDescribeTheSoundTheBlockAndTheZoom)
{
    frame();
    // 44100 mono 16-bit frames at 22050 Hz give the 88200 bytes and 2.00s expected below; the
    // graph is set to 400 pixels wide before any zoom text is checked.
    ui::SoundWindow* w = openWave("a.wav", 16, 1, 22050, rampedSine(44100, 1, 10000));
    ASSERT_NE(w, nullptr);
    setGraphSize(w, 400, 150);
    using Fields = std::vector<std::string>;
    // Field 8's 110.248 matches 44099 ÷ 400, the frames after the first spread over the 400-pixel
    // graph.
    EXPECT_EQ(statusLine(frame()),
              (Fields{"22050 Hz", "88200 bytes", "2.00s", "Original", "Wave signed 16-bit ", "Mono", "88200 bytes",
                      "2.00s", "Zoom:  1 : 110.248 "}));

    // Each step acts on the same window in turn, so every expected row depends on all the steps
    // before it.
    struct Step {
        const char* name;
        std::function<void()> act;
        Fields fields;  // 1 .. 8 are checked; fields 0 and 4 stay
    };
    // The block 1000 to 3204 holds 2205 frames, 4410 bytes, 0.10s at 22050 Hz; zooming to it shows
    // 1 : 5.51 (2204 ÷ 400); at 1 : 10 the 400-pixel view spans 4001 frames, so selecting the view
    // makes an 8002-byte, 0.18s block; the effect marks the sound Changed, and trimming leaves
    // only that block.
    const std::vector<Step> steps = {
        {"a block of 2205 frames", [&] { setBlock(w, 1000, 3204); },
         {"88200 bytes", "2.00s", "Original", "Mono", "4410 bytes", "0.10s", "Zoom:  1 : 110.248 "}},
        {"zoom block", [&] { trigger(cmd::ZoomBlock); },
         {"88200 bytes", "2.00s", "Original", "Mono", "4410 bytes", "0.10s", "Zoom:  1 : 5.51    "}},
        {"zoom 5:1 (four pixels a sample)", [&] { trigger(cmd::Zoom5To1); },
         {"88200 bytes", "2.00s", "Original", "Mono", "4410 bytes", "0.10s", "Zoom:  1 : 0.2"}},
        {"zoom 1:10", [&] { trigger(cmd::Zoom1To10); },
         {"88200 bytes", "2.00s", "Original", "Mono", "4410 bytes", "0.10s", "Zoom:  1 : 10      "}},
        {"select view", [&] { trigger(cmd::SelectView); },
         {"88200 bytes", "2.00s", "Original", "Mono", "8002 bytes", "0.18s", "Zoom:  1 : 10      "}},
        {"an effect", [&] { trigger(cmd::Invert); },
         {"88200 bytes", "2.00s", "Changed", "Mono", "8002 bytes", "0.18s", "Zoom:  1 : 10      "}},
        {"trim", [&] { trigger(cmd::Trim); },
         {"8002 bytes", "0.18s", "Changed", "Mono", "8002 bytes", "0.18s", "Zoom:  1 : 10      "}},
    };
    for (const Step& s : steps) {
        s.act();
        Fields now = statusLine(frame());
        EXPECT_EQ(now[0], "22050 Hz") << s.name;
        EXPECT_EQ(now[4], "Wave signed 16-bit ") << s.name;
        // Index 4 is erased before index 0 because removing 0 first would shift the old field 4 to
        // index 3 and the wrong field would go.
        now.erase(now.begin() + 4);
        now.erase(now.begin());
        EXPECT_EQ(now, s.fields) << s.name;
    }
}

TEST_F(SoundWindowTest, StatusFieldsFollowTheActiveWindowAndTheSoundsKind)
{
    frame();
    struct Case {
        const char* name;
        int bits, channels;
        int32_t rate;
        int frames;
        std::vector<std::string> fields;  // 0 .. 7
    };
    // Bytes are frames times channels times bytes per sample: 4410 × 2 × 2 = 17640 and 1103 × 2 ×
    // 1 = 2206; 1103 ÷ 11025 still rounds to 0.10s.
    const std::vector<Case> cases = {
        // 300 ÷ 8000 is 0 in whole hundredths.
        {"three.wav", 8, 1, 8000, 3, {"8000 Hz", "3 bytes", "0.00s", "Original", "Wave unsigned 8-bit ", "Mono", "3 bytes", "0.00s"}},
        {"st.wav", 16, 2, 44100, 4410, {"44100 Hz", "17640 bytes", "0.10s", "Original", "Wave signed 16-bit ", "Stereo", "17640 bytes", "0.10s"}},
        {"st8.wav", 8, 2, 11025, 1103, {"11025 Hz", "2206 bytes", "0.10s", "Original", "Wave unsigned 8-bit ", "Stereo", "2206 bytes", "0.10s"}},
    };
    std::vector<ui::SoundWindow*> windows;
    for (const Case& c : cases) {
        // Windows are opened first and checked afterwards, so each activation below has to switch
        // the status line away from the last opened window.
        windows.push_back(openWave(c.name, c.bits, c.channels, c.rate, rampedSine(c.frames, c.channels, 9000)));
        ASSERT_NE(windows.back(), nullptr) << c.name;
    }
    for (std::size_t i = 0; i < cases.size(); ++i) {
        activate(windows[i]);
        auto now = statusLine(frame());
        // Field 8, the zoom text, is dropped because no graph size is set here and it is not among
        // the expected fields.
        now.pop_back();
        EXPECT_EQ(now, cases[i].fields) << cases[i].name;
    }
}

// ---------------------------------------------------------------- captions

TEST_F(SoundWindowTest, CaptionNumbersAreTheFreeSlotsSoAClosedNumberComesBack)
{
    frame();
    ui::SoundWindow* a = openWave("a.wav", 8, 1, 8000, rampedSine(50, 1, 9000));
    ui::SoundWindow* b = openWave("b.wav", 8, 1, 8000, rampedSine(50, 1, 9000));
    ui::SoundWindow* c = openWave("c.wav", 8, 1, 8000, rampedSine(50, 1, 9000));
    ASSERT_TRUE(a && b && c);
    EXPECT_EQ(captions(), (std::vector<std::string>{"1 - a.wav", "2 - b.wav", "3 - c.wav"}));
    // The close is only settled by settle(), so the free slot is checked after it runs.
    b->subWindow()->close();
    settle();
    ui::SoundWindow* d = openWave("d.wav", 8, 1, 8000, rampedSine(50, 1, 9000));
    ASSERT_NE(d, nullptr);
    // d takes b's freed number 2 while c keeps 3, so captions are not renumbered when a window
    // closes.
    EXPECT_EQ(captions(), (std::vector<std::string>{"1 - a.wav", "3 - c.wav", "2 - d.wav"}));
    // slot() is 1 while the caption shows 2, so the caption number is the slot plus one.
    EXPECT_EQ(d->slot(), 1);
    a->subWindow()->close();
    settle();
    ui::SoundWindow* e = openWave("e.wav", 8, 1, 8000, rampedSine(50, 1, 9000));
    ASSERT_NE(e, nullptr);
    // With a closed, the lowest free caption number is 1 again, even though d and c hold higher
    // ones.
    EXPECT_EQ(str(e->subWindow()->windowTitle()), "1 - e.wav");
}

// ---------------------------------------------------------------- the scroll bar

TEST_F(SoundWindowTest, ScrollBarMovesTheViewByItsStepsAndStopsAtTheEnds)
{
    frame();
    ui::SoundWindow* w = openWave("a.wav", 16, 1, 22050, rampedSine(10000, 1, 9000));
    ASSERT_NE(w, nullptr);
    setGraphSize(w, 400, 150);
    // With the graph 400 pixels wide, a 1:1 view covers frames 0 to 400, one frame a pixel.
    trigger(cmd::Zoom1To1);  // view 0 .. 400: 401 frames, a sixteenth is 25
    ASSERT_EQ(w->sound().viewEnd, 400);
    QScrollBar* bar = w->scrollBar();
    // In strip pixels: from the strip's left (15) to its right + left − the view's width
    // in the strip (15 + ((2 × 400 × 400) ÷ 9999 + 1) ÷ 2 = 31).
    EXPECT_EQ(bar->minimum(), 15);
    // 415 is the strip's right end, 15 + 400; the maximum is lowered by the thumb width, 31, so
    // the thumb never runs past the strip.
    EXPECT_EQ(bar->maximum(), 415 + 15 - 31);
    EXPECT_EQ(bar->value(), 15);

    struct Step {
        QAbstractSlider::SliderAction action;
        int32_t start;
    };
    // The starts trace the steps: a single step moves 26 frames and a page 401; stepping down at 0
    // and up at 9599 (9999 − 400, the last start that keeps 400 frames in view) leave the view
    // where it is; 9599 − 401 = 9198.
    for (const Step& s : {Step{QAbstractSlider::SliderSingleStepAdd, 26}, Step{QAbstractSlider::SliderPageStepAdd, 427},
                          Step{QAbstractSlider::SliderSingleStepSub, 401}, Step{QAbstractSlider::SliderPageStepSub, 0},
                          Step{QAbstractSlider::SliderPageStepSub, 0}, Step{QAbstractSlider::SliderSingleStepSub, 0},
                          Step{QAbstractSlider::SliderToMaximum, 9599}, Step{QAbstractSlider::SliderPageStepAdd, 9599},
                          Step{QAbstractSlider::SliderSingleStepAdd, 9599}, Step{QAbstractSlider::SliderPageStepSub, 9198},
                          Step{QAbstractSlider::SliderToMinimum, 0}}) {
        // triggerAction goes through the slider's normal action path, so the window's reaction is
        // tested, not a direct setValue.
        bar->triggerAction(s.action);
        settle();
        EXPECT_EQ(w->sound().viewStart, s.start) << s.action;
        EXPECT_EQ(w->sound().viewEnd - w->sound().viewStart, 400) << s.action;
        // The thumb stands at the view's start in the strip.
        const int expected = 15 + static_cast<int>((2LL * s.start * 400 / 9999 + 1) / 2);
        // At start 9599: 2 × 9599 × 400 ÷ 9999 = 767 in whole numbers, (767 + 1) ÷ 2 = 384, and 15
        // + 384 = 399, the bar's maximum.
        EXPECT_EQ(bar->value(), expected) << s.action;
    }

    // Dragging the thumb moves nothing until it is released; then the view starts at the
    // frame under it: ((2 × 100 × 9999) ÷ 400 + 1) ÷ 2 = 2500.
    bar->setSliderDown(true);
    // Position 115 is 100 pixels into the strip, since the strip begins at 15.
    bar->setSliderPosition(115);
    settle();
    EXPECT_EQ(w->sound().viewStart, 0);
    bar->setSliderDown(false);
    settle();
    // The view keeps its 400-frame width after the release, so it ends at 2900.
    EXPECT_EQ(w->sound().viewStart, 2500);
    EXPECT_EQ(w->sound().viewEnd, 2900);
}

// ---------------------------------------------------------------- a window whose sound failed

TEST_F(SoundWindowTest, AWindowWhoseSoundFailedBecomesADeadWindowOnActivation)
{
    frame();
    ui::SoundWindow* a = openWave("a.wav", 16, 1, 22050, rampedSine(1000, 1, 9000));
    ui::SoundWindow* b = openWave("b.wav", 16, 2, 22050, rampedSine(1000, 2, 9000));
    ASSERT_TRUE(a && b);
    // Setting an error on a sound that is already open makes its next activation take the
    // failed-sound path.
    a->sound().error = LoadError::ReadFailed;
    // Marking it modified shows that the later close skips the save question even though the sound
    // has changes.
    a->sound().setModified(true);
    activate(a);
    ASSERT_EQ(messages.messages.size(), 1u);
    EXPECT_EQ(messages.messages[0].caption, "Activation Error");
    EXPECT_EQ(messages.messages[0].text, "An error has left this window invalid!");
    EXPECT_EQ(messages.messages[0].buttons, MessageButtons::Ok);
    // Only field 4 carries the notice; every other field is blank.
    for (int field = 0; field < 9; ++field) EXPECT_EQ(status(field), field == 4 ? "Dead window.  Please close." : "") << field;
    EXPECT_EQ(a->sound().frameCount, 0);
    for (int id : {cmd::Cut, cmd::Copy, cmd::Save, cmd::InsertSpace, cmd::Evaluator, cmd::Pan, cmd::Unzoom})
        EXPECT_FALSE(enabled(id)) << id;
    // Toolbar buttons 2 to 15 are all disabled, while Open stays enabled, so the user can still
    // load another file.
    for (int button = 2; button <= 15; ++button) EXPECT_FALSE(buttonEnabled(button)) << button;
    EXPECT_TRUE(enabled(cmd::Open));
    // It closes without the save question.
    a->subWindow()->close();
    settle();
    // The count is still 1, the activation error, so closing asked nothing.
    EXPECT_EQ(messages.messages.size(), 1u);
    EXPECT_EQ(frame().openSoundWindowCount(), 1);
    // b becomes active once the dead window is gone, and its commands come back, as Pan shows.
    EXPECT_EQ(frame().activeSoundWindow(), b);
    EXPECT_TRUE(enabled(cmd::Pan));
}

// ---------------------------------------------------------------- closing

TEST_F(SoundWindowTest, ClosingAChangedWindowAsksAndCancelNoAndYesDoWhatTheySay)
{
    frame();
    // The wave is written to disk so the file's own samples can be compared after each answer.
    const auto file = writeWave("a.wav", 16, 1, 22050, rampedSine(1000, 1, 9000));
    const auto original = waveFileSamples(file);
    ui::SoundWindow* w = open(file);
    ASSERT_NE(w, nullptr);
    trigger(cmd::Invert);
    const auto inverted = samplesOf(w->sound());
    ASSERT_NE(inverted, original);

    // Cancel: the window stays as it was.
    messages.answers = {Answer::Cancel};
    // Each answer in messages.answers is taken by the next question asked, here the close
    // question.
    w->subWindow()->close();
    settle();
    ASSERT_EQ(messages.messages.size(), 1u);
    EXPECT_EQ(messages.messages[0].caption, "Close Sound");
    EXPECT_EQ(messages.messages[0].text, "'a.wav' has changed.\nSave changes before closing?");
    EXPECT_EQ(messages.messages[0].buttons, MessageButtons::YesNoCancel);
    EXPECT_EQ(messages.messages[0].icon, MessageIcon::Question);
    EXPECT_EQ(frame().openSoundWindowCount(), 1);
    EXPECT_TRUE(w->sound().modified);
    // Cancel leaves the window as it was, undo state included, and writes nothing to the file.
    EXPECT_TRUE(enabled(cmd::Undo)) << "its undo copy is kept";
    EXPECT_EQ(waveFileSamples(file), original);

    // No: closes, the file stays.
    messages.answers = {Answer::No};
    w->subWindow()->close();
    settle();
    EXPECT_EQ(frame().openSoundWindowCount(), 0);
    EXPECT_EQ(waveFileSamples(file), original);
    // Undo turns disabled once no window is left to undo in.
    EXPECT_FALSE(enabled(cmd::Undo));

    // Yes: saves, then closes.
    w = open(file);
    ASSERT_NE(w, nullptr);
    trigger(cmd::Invert);
    // Earlier questions are cleared so the count below covers only this close; 1 means the save
    // itself asked nothing more.
    messages.messages.clear();
    messages.answers = {Answer::Yes};
    w->subWindow()->close();
    settle();
    EXPECT_EQ(messages.messages.size(), 1u);
    EXPECT_EQ(frame().openSoundWindowCount(), 0);
    // Reopening reads the original again, so inverting it a second time gives the same samples
    // captured earlier.
    EXPECT_EQ(waveFileSamples(file), inverted);
}

TEST_F(SoundWindowTest, YesWithAFailedSaveKeepsTheWindowOpen)
{
    frame();
    ui::SoundWindow* w = openWave("a.wav", 16, 1, 22050, rampedSine(1000, 1, 9000));
    ASSERT_NE(w, nullptr);
    trigger(cmd::Invert);
    // The name is accepted, but its directory does not exist, so the save started by Yes fails.
    ASSERT_TRUE(w->sound().setFileName((dir / "missing" / "a.wav").string()));
    messages.answers = {Answer::Yes};
    w->subWindow()->close();
    settle();
    // The second message is the save error, which follows the close question.
    ASSERT_EQ(messages.messages.size(), 2u);
    EXPECT_EQ(messages.messages[1].caption, "Save Error");
    EXPECT_EQ(frame().openSoundWindowCount(), 1);
    EXPECT_TRUE(w->sound().modified);
}

TEST_F(SoundWindowTest, YesOnAnUntitledSoundAsksForANameAndCancelThereKeepsTheWindow)
{
    frame();
    // New opens a dialog first; confirming it with OK makes an untitled window.
    driveDialog(
        [&] {
            trigger(cmd::New);
            return 0;
        },
        [&](QDialog* dialog) { clickOk(dialog); });
    settle();
    ASSERT_EQ(frame().openSoundWindowCount(), 1);
    ui::SoundWindow* w = frame().activeSoundWindow();
    trigger(cmd::Invert);
    messages.answers = {Answer::Yes};
    std::string title;
    // Yes on an untitled sound opens a save dialog during the close; the dialog's title is
    // recorded and the dialog is rejected.
    driveDialog(
        [&] {
            w->subWindow()->close();
            return 0;
        },
        [&](QDialog* dialog) {
            title = str(dialog->windowTitle());
            dialog->reject();
        });
    settle();
    EXPECT_EQ(title, "Save Sound File");
    // Rejecting the name dialog stops the close, so the window stays.
    EXPECT_EQ(frame().openSoundWindowCount(), 1);
}

TEST_F(SoundWindowTest, TheMainWindowAsksEveryWindowFirstAndOneRefusalKeepsThemAll)
{
    frame();
    const auto fileA = writeWave("a.wav", 16, 1, 22050, rampedSine(1000, 1, 9000));
    ui::SoundWindow* a = open(fileA);
    ui::SoundWindow* b = openWave("b.wav", 16, 1, 22050, rampedSine(1000, 1, 9000));
    ui::SoundWindow* c = openWave("c.wav", 16, 1, 22050, rampedSine(1000, 1, 9000));
    ASSERT_TRUE(a && b && c);
    // a and c are changed while b is not, so only two questions can come.
    for (ui::SoundWindow* w : {a, c}) {
        activate(w);
        trigger(cmd::Invert);
    }
    // a: No, c: Cancel. Nothing closes, not even the unchanged b.
    messages.answers = {Answer::No, Answer::Cancel};
    // The answers go to a and then c, so c's Cancel comes after a's No and still keeps every
    // window, a included.
    EXPECT_FALSE(frame().close());
    settle();
    EXPECT_EQ(messages.messages.size(), 2u);
    EXPECT_EQ(frame().openSoundWindowCount(), 3);
    EXPECT_TRUE(frame().isVisible());
    // a is still modified: its No did not close it, because the whole close was refused.
    EXPECT_TRUE(a->sound().modified);

    // a: Yes (saved), c: No: everything closes and the frame's place is written.
    messages.messages.clear();
    // b is unchanged and is never asked, so two answers are enough for three windows.
    messages.answers = {Answer::Yes, Answer::No};
    const auto inverted = samplesOf(a->sound());
    EXPECT_TRUE(frame().close());
    settle();
    EXPECT_EQ(messages.messages.size(), 2u);
    EXPECT_EQ(frame().openSoundWindowCount(), 0);
    EXPECT_FALSE(frame().isVisible());
    EXPECT_EQ(waveFileSamples(fileA), inverted);
    // The frame's place is written to the settings file only when the main window actually closes.
    EXPECT_NE(readText(settingsPath()).find("MainRect="), std::string::npos);
}

// A window closed while the device plays its sound stops it and leaves the device no
// sound to come back to.
TEST_F(SoundWindowTest, ClosingAWindowWhoseSoundPlaysStopsItAndLeavesNoCurrentSound)
{
    frame();
    ui::SoundWindow* a = openWave("a.wav", 16, 1, 22050, rampedSine(1000, 1, 9000));
    ui::SoundWindow* b = openWave("b.wav", 16, 1, 22050, rampedSine(1000, 1, 9000));
    ASSERT_TRUE(a && b);
    // The fake player counts stop calls and holds the sound it calls current, so the test can see
    // what a close does to it.
    FakePlayer player;
    services().player = &player;
    player.current = &a->sound();
    player.playing = true;
    b->subWindow()->close();  // not the one playing
    settle();
    // Closing a window whose sound is not the current one leaves the player alone.
    EXPECT_EQ(player.stops, 0);
    EXPECT_EQ(player.current, &a->sound());
    a->subWindow()->close();
    settle();
    // Closing the playing window stops it exactly once and clears the current sound, so the device
    // is left with nothing to resume.
    EXPECT_EQ(player.stops, 1);
    EXPECT_EQ(player.current, nullptr);
    EXPECT_FALSE(player.playing);
    // The player is a local, so the services pointer is cleared before it goes out of scope and
    // would be left pointing at it.
    services().player = nullptr;
}

// ---------------------------------------------------------------- window arrangement

TEST_F(SoundWindowTest, TileSetsTheWindowsOneAboveTheOther)
{
    frame();
    std::vector<ui::SoundWindow*> windows;
    for (const char* name : {"a.wav", "b.wav", "c.wav"}) {
        windows.push_back(openWave(name, 8, 1, 8000, rampedSine(500, 1, 9000)));
        ASSERT_NE(windows.back(), nullptr);
    }
    // The check only requires the windows to stack in opening order, each taking the full viewport
    // width.
    trigger(cmd::Tile);
    const QRect area = frame().mdiArea().viewport()->rect();
    int y = 0;
    for (ui::SoundWindow* w : windows) {
        const QRect g = w->subWindow()->geometry();
        EXPECT_EQ(g.left(), 0);
        EXPECT_EQ(g.width(), area.width());
        EXPECT_EQ(g.top(), y);
        // Each window must start on the row right after the one above it, with no gap or overlap.
        y = g.bottom() + 1;
    }
    EXPECT_LE(y, area.height());
    // Up to two pixel rows may be left unused at the bottom, since the viewport height need not
    // divide evenly among three windows.
    EXPECT_GT(y, area.height() - 3);
}

}  // namespace
}  // namespace sonorell::testing
