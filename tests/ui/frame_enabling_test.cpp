// Which menu items and buttons the main window offers in each state: no window, mono and
// stereo sounds, five windows, with and without a sound on the clipboard, undo of this or
// another window, and the view commands after zooms.

#include <gtest/gtest.h>

#include <QAction>
#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QMdiSubWindow>
#include <QMimeData>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "commands/command_table.h"
#include "dialogs/prompt_dialogs.h"
#include "support/format_fixtures.h"
#include "ui/dialog_driver.h"
#include "ui/frame_fixture.h"

namespace sonorell::testing {
namespace {

// The menu items, grouped by the rule that enables them.
const std::set<int> kNeedNoWindow = {101, 102, 24340, 501, 502, 503, 504, 24335, 24336, 24337, 901, 909};
const std::set<int> kAnyWindow = {209, 490};
const std::set<int> kSamples = {202, 203, 206, 304, 402, 405, 406, 407, 410, 412, 413, 414, 415, 417,
                                431, 432, 433, 434, 460, 461, 462, 463, 464, 103, 104, 105, 211, 505};
const std::set<int> kStereo = {408, 409};
const std::set<int> kClipboard = {204, 208};
const std::set<int> kViewGroup = {301, 210, 302, 303, 305, 306, 307, 308, 309};

// The command each of buttons 1 to 14 runs.
const std::map<int, int> kButtonCommand = {{1, 102}, {2, 201},  {3, 202},  {4, 203},  {5, 204},
                                           {6, 206}, {7, 207},  {8, 208},  {9, 209},  {10, 210},
                                           {11, 301}, {12, 307}, {13, 303}, {14, 302}};

std::set<int> allMenuItems()
{
    std::set<int> all;
    for (const auto* s : {&kNeedNoWindow, &kAnyWindow, &kSamples, &kStereo, &kClipboard, &kViewGroup})
        all.insert(s->begin(), s->end());
    all.insert({201, 207});
    return all;
}

std::vector<int32_t> tone(int frames, int channels) { return rampedSine(frames, channels, 12000); }

QMimeData* waveMime(const char* type, const std::vector<uint8_t>& image)
{
    auto* data = new QMimeData;
    data->setData(type, QByteArray(reinterpret_cast<const char*>(image.data()), static_cast<qsizetype>(image.size())));
    return data;
}

class EnablingTest : public FrameTest {
protected:
    // Every menu item of the table is enabled exactly when it is in `on`; each button follows
    // its command, button 15 follows `channelButton`.
    void expectOnly(const std::set<int>& on, bool channelButton, const std::string& state)
    {
        for (int id : allMenuItems())
            EXPECT_EQ(enabled(id), on.count(id) == 1) << state << ": command " << id;
        for (const auto& [button, id] : kButtonCommand)
            EXPECT_EQ(buttonEnabled(button), on.count(id) == 1) << state << ": button " << button;
        EXPECT_EQ(buttonEnabled(15), channelButton) << state << ": button 15";
    }
    static std::set<int> with(std::set<int> base, std::initializer_list<const std::set<int>*> more,
                              std::initializer_list<int> ids = {})
    {
        for (const auto* s : more) base.insert(s->begin(), s->end());
        base.insert(ids);
        return base;
    }
};

TEST_F(EnablingTest, WithoutASoundWindowOnlyTheCommandsThatNeedNoneAreOffered)
{
    frame();
    expectOnly(kNeedNoWindow, false, "no window");
    // A sound put on the clipboard by another program changes nothing without a window.
    QGuiApplication::clipboard()->setMimeData(waveMime("audio/wav", pcmWave(1, 8000, 8, {1, 2, 3})));
    settle();
    expectOnly(kNeedNoWindow, false, "no window, sound on the clipboard");
}

TEST_F(EnablingTest, MonoAndStereoWindowsOfferTheirCommandsAndActivationSwitchesThem)
{
    frame();
    // Long sounds in the default window: every ratio zoom but the user zoom may be offered,
    // which the view-group test below pins down; here the other groups are checked.
    ui::SoundWindow* mono = openWave("mono.wav", 16, 1, 22050, tone(200, 1));
    ui::SoundWindow* stereo = openWave("stereo.wav", 16, 2, 22050, tone(200, 2));
    ASSERT_NE(mono, nullptr);
    ASSERT_NE(stereo, nullptr);
    setGraphSize(mono, 400, 200);
    setGraphSize(stereo, 400, 200);

    struct Case {
        ui::SoundWindow* window;
        bool stereo;
        const char* name;
    };
    for (const Case& c : {Case{stereo, true, "stereo"}, Case{mono, false, "mono"}, Case{stereo, true, "stereo again"}}) {
        activate(c.window);
        // 200 frames in 400 pixels: 5:1 (80 < 200) and 20:1 (20 < 200) are offered, the others not.
        std::set<int> on = with(kNeedNoWindow, {&kAnyWindow, &kSamples}, {305, 306});
        if (c.stereo) on.insert(kStereo.begin(), kStereo.end());
        expectOnly(on, c.stereo, c.name);
    }
}

// Deleting the whole sound leaves an empty one (markers 0 and 1): only what needs no
// samples stays, and Undo, which can give the sound back.
TEST_F(EnablingTest, AnEmptySoundOffersOnlyWhatNeedsNoSamples)
{
    frame();
    ui::SoundWindow* w = openWave("short.wav", 8, 2, 8000, tone(40, 2));
    ASSERT_NE(w, nullptr);
    trigger(cmd::Delete);
    EXPECT_EQ(w->sound().frameCount, 0);
    EXPECT_EQ(w->sound().finishMarker, 1);
    expectOnly(with(kNeedNoWindow, {&kAnyWindow}, {201}), false, "empty sound");
    EXPECT_EQ(status(1), "0 bytes");
    EXPECT_EQ(status(6), "0 bytes");
    EXPECT_EQ(status(8), "Undefined");
    // It paints the panel, the strip and the background only.
    setGraphSize(w, 300, 100);
    const QImage shown = w->grabClient().convertToFormat(QImage::Format_RGB32);
    const QSize client = w->graphView()->size();
    for (int y = 5; y <= 105; ++y)
        for (int x = 15; x <= 315; ++x) ASSERT_EQ(shown.pixel(x, y), 0xFF000000u) << x << "," << y;
    for (int y = client.height() - 22; y <= client.height() - 6; ++y)
        for (int x = 15; x <= client.width() - 16; ++x) ASSERT_EQ(shown.pixel(x, y), 0xFF808080u) << x << "," << y;
    for (int x = 15; x <= 315; ++x) ASSERT_EQ(shown.pixel(x, 107), 0xFFC0C0C0u) << "no ruler, " << x;
    trigger(cmd::Undo);
    EXPECT_EQ(w->sound().frameCount, 40);
    EXPECT_TRUE(enabled(cmd::Cut));
    EXPECT_TRUE(buttonEnabled(15));
}

// The Part's case: a sound of 100 frames in a graph 400 pixels wide, through a series of
// view commands; after each the view and the enabled view commands.
TEST_F(EnablingTest, ViewCommandsFollowTheViewOfAHundredFramesInFourHundredPixels)
{
    frame();
    ui::SoundWindow* w = openWave("short.wav", 8, 1, 11025, tone(100, 1));
    ASSERT_NE(w, nullptr);
    setGraphSize(w, 400, 150);

    struct Step {
        int command;  // 0: as opened
        int32_t viewStart, viewEnd, start, finish;
        std::set<int> on;  // of the view group and Trim
    };
    const std::vector<Step> steps = {
        {0, 0, 99, 0, 99, {305, 306}},
        // 5:1: b = 400 × 0.2 = 80 frames from the start marker.
        {306, 0, 80, 0, 99, {301, 210, 302, 305}},
        // The block becomes the view; Trim is offered since the block is not the sound.
        {210, 0, 80, 0, 80, {302, 305, 207}},
        // 20:1: b = 20.
        {305, 0, 20, 0, 80, {301, 210, 302, 306, 207}},
        {302, 0, 99, 0, 80, {301, 210, 305, 306, 207}},
        {301, 0, 80, 0, 80, {302, 305, 207}},
    };
    std::set<int> watched = kViewGroup;
    watched.insert(207);
    for (const Step& s : steps) {
        const std::string name = "after command " + std::to_string(s.command);
        if (s.command != 0) {
            ASSERT_TRUE(enabled(s.command)) << name;
            trigger(s.command);
        }
        const Sound& sound = w->sound();
        EXPECT_EQ(sound.viewStart, s.viewStart) << name;
        EXPECT_EQ(sound.viewEnd, s.viewEnd) << name;
        EXPECT_EQ(sound.startMarker, s.start) << name;
        EXPECT_EQ(sound.finishMarker, s.finish) << name;
        for (int id : watched) EXPECT_EQ(enabled(id), s.on.count(id) == 1) << name << ": command " << id;
        EXPECT_EQ(buttonEnabled(11), s.on.count(301) == 1) << name;
        EXPECT_EQ(buttonEnabled(10), s.on.count(210) == 1) << name;
        EXPECT_EQ(buttonEnabled(14), s.on.count(302) == 1) << name;
        EXPECT_EQ(buttonEnabled(12), s.on.count(307) == 1) << name;
        EXPECT_EQ(buttonEnabled(13), s.on.count(303) == 1) << name;
        EXPECT_EQ(buttonEnabled(7), s.on.count(207) == 1) << name;
    }
}

// A ratio that asks for more than the sound holds shows the whole sound, from 0.
TEST_F(EnablingTest, AZoomWiderThanTheSoundShowsAllOfIt)
{
    frame();
    ui::SoundWindow* w = openWave("short.wav", 8, 1, 11025, tone(100, 1));
    ASSERT_NE(w, nullptr);
    setGraphSize(w, 400, 150);
    setBlock(w, 50, 60);
    trigger(cmd::Zoom5To1);  // 80 frames from 50: shifted left to end at the last frame
    EXPECT_EQ(w->sound().viewStart, 19);
    EXPECT_EQ(w->sound().viewEnd, 99);
    ASSERT_TRUE(enabled(cmd::ZoomAny));
    driveDialog(
        [&] {
            trigger(cmd::ZoomAny);
            return 0;
        },
        [&](QDialog* dialog) {
            typeInto(ui::findControl<QComboBox>(dialog, ui::prompt_id::Value), "10");
            clickOk(dialog);
        });
    settle();
    EXPECT_EQ(w->sound().viewStart, 0);
    EXPECT_EQ(w->sound().viewEnd, 99);
    EXPECT_FALSE(enabled(cmd::Unzoom));
}

// The ratio zooms on a long sound: each is offered until the view is at its ratio from
// the start marker; the user zoom ignores where the view starts.
TEST_F(EnablingTest, RatioZoomsAreGreyedAtTheirOwnRatio)
{
    frame();
    ui::SoundWindow* w = openWave("long.wav", 16, 1, 22050, tone(100000, 1));
    ASSERT_NE(w, nullptr);
    setGraphSize(w, 400, 150);
    setBlock(w, 1000, 2000);
    struct Case {
        int command;
        int32_t viewEnd;  // the view starts at the start marker (1000)
    };
    // 1:1 → 400 frames; 1:10 → 4000; 1:100 → 40000; user (5) → 2000; 5:1 → 80; 20:1 → 20.
    for (const Case& c : {Case{307, 1400}, Case{308, 5000}, Case{309, 41000}, Case{303, 3000},
                          Case{306, 1080}, Case{305, 1020}}) {
        ASSERT_TRUE(enabled(c.command)) << c.command;
        trigger(c.command);
        EXPECT_EQ(w->sound().viewStart, 1000) << c.command;
        EXPECT_EQ(w->sound().viewEnd, c.viewEnd) << c.command;
        EXPECT_FALSE(enabled(c.command)) << c.command << " at its own ratio";
        for (int other : {307, 308, 309, 303, 306, 305})
            if (other != c.command) {
                EXPECT_TRUE(enabled(other)) << other << " after " << c.command;
            }
    }
    // User zoom: at ratio 5 anywhere it is greyed, even when the view does not start at the
    // start marker.
    trigger(303);
    w->scrollTo(50000);
    settle();
    EXPECT_EQ(w->sound().viewStart, 50000);
    EXPECT_FALSE(enabled(303));
    EXPECT_TRUE(enabled(306));
}

TEST_F(EnablingTest, FiveWindowsGreyNewOpenAndButtonOneUntilOneCloses)
{
    frame();
    std::vector<ui::SoundWindow*> windows;
    for (int i = 0; i < 5; ++i) {
        EXPECT_TRUE(enabled(101)) << i;
        EXPECT_TRUE(enabled(102)) << i;
        EXPECT_TRUE(buttonEnabled(1)) << i;
        EXPECT_TRUE(frame().acceptDrops()) << i;
        windows.push_back(openWave("w" + std::to_string(i) + ".wav", 8, 1, 8000, tone(50, 1)));
        ASSERT_NE(windows.back(), nullptr);
    }
    EXPECT_FALSE(enabled(101));
    EXPECT_FALSE(enabled(102));
    EXPECT_FALSE(buttonEnabled(1));
    EXPECT_FALSE(frame().acceptDrops());
    // Closing any one, here one in the middle that is not active, offers them again.
    windows[2]->subWindow()->close();
    settle();
    EXPECT_EQ(frame().openSoundWindowCount(), 4);
    EXPECT_TRUE(enabled(101));
    EXPECT_TRUE(enabled(102));
    EXPECT_TRUE(buttonEnabled(1));
    EXPECT_TRUE(frame().acceptDrops());
}

TEST_F(EnablingTest, PasteAndMixFollowTheClipboardWhoeverChangesIt)
{
    frame();
    ui::SoundWindow* w = openWave("a.wav", 16, 1, 22050, tone(300, 1));
    ASSERT_NE(w, nullptr);
    QClipboard* clipboard = QGuiApplication::clipboard();
    auto expectPaste = [&](bool on, const char* state) {
        for (int id : kClipboard) EXPECT_EQ(enabled(id), on) << state << ": " << id;
        EXPECT_EQ(buttonEnabled(5), on) << state;
        EXPECT_EQ(buttonEnabled(8), on) << state;
    };
    expectPaste(false, "empty clipboard");

    // Another program offers a sound under either name, or something else.
    clipboard->setMimeData(waveMime("audio/x-wav", pcmWave(1, 8000, 8, {1, 2, 3})));
    settle();
    expectPaste(true, "audio/x-wav from elsewhere");
    auto* text = new QMimeData;
    text->setText("hello");
    clipboard->setMimeData(text);
    settle();
    expectPaste(false, "text from elsewhere");
    clipboard->setMimeData(waveMime("audio/wav", pcmWave(2, 44100, 16, {1, 2, 3, 4})));
    settle();
    expectPaste(true, "audio/wav from elsewhere");
    clipboard->clear();
    settle();
    expectPaste(false, "cleared");

    // Copy in this program.
    trigger(cmd::Copy);
    expectPaste(true, "after Copy");

    // A second window sees the same clipboard when it becomes active.
    ui::SoundWindow* other = openWave("b.wav", 8, 2, 8000, tone(300, 2));
    ASSERT_NE(other, nullptr);
    expectPaste(true, "other window");
    clipboard->clear();
    settle();
    expectPaste(false, "other window, cleared");
    activate(w);
    expectPaste(false, "first window, cleared");
}

TEST_F(EnablingTest, UndoIsOfferedOnlyInTheWindowWhoseSoundItCanRestore)
{
    frame();
    ui::SoundWindow* a = openWave("a.wav", 16, 1, 22050, tone(300, 1));
    ui::SoundWindow* b = openWave("b.wav", 16, 1, 22050, tone(300, 1));
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    activate(a);
    EXPECT_FALSE(enabled(cmd::Undo));
    EXPECT_FALSE(buttonEnabled(2));
    trigger(cmd::Invert);
    EXPECT_TRUE(enabled(cmd::Undo));
    EXPECT_TRUE(buttonEnabled(2));
    // The item names what it gives back.
    EXPECT_EQ(frame().action(cmd::Undo)->text().remove('&').toStdString(), "Undo invert");
    activate(b);
    EXPECT_FALSE(enabled(cmd::Undo)) << "the undo copy belongs to the other window";
    EXPECT_FALSE(buttonEnabled(2));
    activate(a);
    EXPECT_TRUE(enabled(cmd::Undo));
    trigger(cmd::Undo);
    EXPECT_FALSE(enabled(cmd::Undo));
    EXPECT_FALSE(buttonEnabled(2));
    EXPECT_EQ(frame().action(cmd::Undo)->text().remove('&').trimmed().toStdString(), "Undo");

    // An effect in b replaces a's copy: a no longer offers Undo.
    trigger(cmd::Invert);
    activate(b);
    trigger(cmd::Reverse);
    EXPECT_TRUE(enabled(cmd::Undo));
    activate(a);
    EXPECT_FALSE(enabled(cmd::Undo));

    // Closing b drops its copy; a still offers nothing.
    activate(b);
    b->sound().setModified(false);
    b->subWindow()->close();
    settle();
    EXPECT_EQ(frame().activeSoundWindow(), a);
    EXPECT_FALSE(enabled(cmd::Undo));
}

TEST_F(EnablingTest, TrimIsGreyedWhileTheBlockIsTheWholeSound)
{
    frame();
    ui::SoundWindow* w = openWave("a.wav", 16, 1, 22050, tone(300, 1));
    ASSERT_NE(w, nullptr);
    struct Case {
        int32_t s, e;
        bool on;
    };
    for (const Case& c : {Case{0, 299, false}, Case{0, 298, true}, Case{1, 299, true}, Case{10, 20, true},
                          Case{0, 299, false}}) {
        setBlock(w, c.s, c.e);
        EXPECT_EQ(enabled(cmd::Trim), c.on) << c.s << ".." << c.e;
        EXPECT_EQ(buttonEnabled(7), c.on) << c.s << ".." << c.e;
    }
}

TEST_F(EnablingTest, ClosingTheLastWindowGreysEverySoundCommandAndClearsTheStatus)
{
    frame();
    ui::SoundWindow* w = openWave("a.wav", 16, 2, 22050, tone(300, 2));
    ASSERT_NE(w, nullptr);
    trigger(cmd::Copy);
    EXPECT_TRUE(enabled(cmd::Paste));
    EXPECT_EQ(status(0), "22050 Hz");
    w->subWindow()->close();
    settle();
    EXPECT_EQ(frame().openSoundWindowCount(), 0);
    EXPECT_EQ(frame().activeSoundWindow(), nullptr);
    expectOnly(kNeedNoWindow, false, "after the last window closed");
    for (int field = 0; field < 9; ++field) EXPECT_EQ(status(field), "") << field;
}

}  // namespace
}  // namespace sonorell::testing
