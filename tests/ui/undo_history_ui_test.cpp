// The editor with an undo history of levels: the Edit menu's Undo and Redo say what they
// give back, Ctrl+Z, Ctrl+Y and Ctrl+Shift+Z work beside Alt+Backspace, each window keeps
// its own history, the Editing Options dialog sets the levels, and one level keeps the
// first release's menu.

#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>

#include "dialogs/option_dialogs.h"
#include "dialogs/prompt_dialogs.h"
#include "edit/undo_store.h"
#include "frame/command_actions.h"
#include "ui/dialog_driver.h"
#include "ui/frame_fixture.h"

namespace sonorell::testing {
namespace {

using ui::findControl;

class UndoHistoryUi : public FrameTest {
protected:
    // The settings file the frame reads: "Undo Levels" given, or none (the first release).
    void settings(const std::string& extra)
    {
        // The settings text always begins with the window rectangle and a [Settings] section, and
        // `extra` is appended after it. An empty `extra` gives no "Undo Levels" key, which the
        // tests below treat as the one-level menus.
        writeText(settingsPath(), "[Window]\nMainRect=0,0,1200,900\n[Settings]\n" + extra);
        // The frame is made only after the file is written, so it reads the settings just written
        // rather than an earlier file.
        makeFrame();
    }
    // The '&' mnemonics are removed so the checks can compare plain texts such as "Undo Volume"
    // with "&Undo Volume".
    std::string text(int id) { return str(frame().action(id)->text().remove('&')); }
    ui::SoundWindow* openStereo(const std::string& name)
    {
        ui::SoundWindow* w = openWave(name, 16, 2, 8000, rampedSine(4000, 2, 20000));
        // Volume and Cut then act on the 1000 frames 100 … 1099. A null window is passed back
        // unchanged so the caller's ASSERT_NE reports it.
        if (w != nullptr) setBlock(w, 100, 1099);
        return w;
    }
    void changeVolume(const char* percent)
    {
        // The first callback opens the Volume prompt through its menu action. The second callback
        // types the percent into the Value combo box and presses OK.
        driveDialog(
            [&] {
                frame().action(cmd::ChangeVolume)->trigger();
                return 0;
            },
            [&](QDialog* d) {
                typeInto(findControl<QComboBox>(d, ui::prompt_id::Value), percent);
                clickOk(d);
            });
        // Pending events are run before the caller checks the sound and the menu texts.
        settle();
    }
};

TEST_F(UndoHistoryUi, TheItemsSayWhatTheyGiveBackAndTheKeysWork)
{
    settings("Undo Levels=100\n");
    ui::SoundWindow* w = openStereo("a.wav");
    ASSERT_NE(w, nullptr);
    Sound& sound = w->sound();
    QAction* redo = frame().action(cmd::Redo);
    ASSERT_NE(redo, nullptr);
    // With more than one level the Redo item is shown.
    EXPECT_TRUE(redo->isVisible());
    // A window that has just been opened has nothing to undo or redo, so both items are grey and
    // Undo has no name.
    EXPECT_FALSE(enabled(cmd::Undo));
    EXPECT_FALSE(enabled(cmd::Redo));
    EXPECT_EQ(text(cmd::Undo), "Undo");
    // Redo sits right after Undo in the Edit menu.
    const QList<QAction*> items = frame().commands().menu(Menu::Edit)->actions();
    ASSERT_GE(items.size(), 2);
    EXPECT_EQ(items[0], frame().action(cmd::Undo));
    EXPECT_EQ(items[1], redo);
    // Alt+Backspace stays the key shown; Ctrl+Z works too.
    const QList<QKeySequence> keys = frame().action(cmd::Undo)->shortcuts();
    // Exactly two keys are expected, and their order matters. Qt shows the first entry of
    // shortcuts() in the menu, so Alt+Backspace must stay first.
    ASSERT_EQ(keys.size(), 2);
    EXPECT_EQ(keys[0], QKeySequence(QStringLiteral("Alt+Backspace")));
    EXPECT_EQ(keys[1], QKeySequence(QStringLiteral("Ctrl+Z")));

    // The bytes of the block are kept after each step (original, quieter, cut). Each later undo or
    // redo is checked against one of these states.
    const std::vector<uint8_t> original = blockBytes(sound);
    changeVolume("80");
    const std::vector<uint8_t> quieter = blockBytes(sound);
    // 80% has to change the bytes; otherwise the undo checks below could not tell the two states
    // apart.
    EXPECT_NE(quieter, original);
    EXPECT_EQ(text(cmd::Undo), "Undo Volume");
    trigger(cmd::Cut);
    const std::vector<uint8_t> cut = blockBytes(sound);
    EXPECT_EQ(text(cmd::Undo), "Undo Cut");
    // A fresh edit leaves nothing to redo.
    EXPECT_FALSE(enabled(cmd::Redo));

    // Ctrl+Z undoes the cut, so the sound is back to quieter. Undo now names the volume change and
    // Redo names the cut.
    key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(blockBytes(sound), quieter);
    EXPECT_EQ(text(cmd::Undo), "Undo Volume");
    EXPECT_EQ(text(cmd::Redo), "Redo Cut");
    EXPECT_TRUE(enabled(cmd::Redo));

    // Ctrl+Y redoes the cut. With the newest state reached, Redo goes back to the bare word "Redo"
    // and is grey.
    key(Qt::Key_Y, Qt::ControlModifier);
    EXPECT_EQ(blockBytes(sound), cut);
    EXPECT_EQ(text(cmd::Redo), "Redo");
    EXPECT_FALSE(enabled(cmd::Redo));

    // Two Alt+Backspace presses undo Cut and then Volume. This reaches the original sound, greys
    // Undo, and leaves the oldest edit, Volume, as the next redo.
    key(Qt::Key_Backspace, Qt::AltModifier);
    key(Qt::Key_Backspace, Qt::AltModifier);
    EXPECT_EQ(blockBytes(sound), original);
    EXPECT_FALSE(enabled(cmd::Undo));
    EXPECT_EQ(text(cmd::Redo), "Redo Volume");
    // Ctrl+Shift+Z is a second redo key. It brings back only Volume, giving quieter and not cut.
    key(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(blockBytes(sound), quieter);
    // The Undo button follows the item.
    EXPECT_TRUE(buttonEnabled(2));
    // Button 2 undoes the volume change once more.
    clickButton(2);
    EXPECT_EQ(blockBytes(sound), original);
}

TEST_F(UndoHistoryUi, EachWindowKeepsItsOwnHistory)
{
    settings("Undo Levels=100\n");
    ui::SoundWindow* a = openStereo("a.wav");
    ui::SoundWindow* b = openStereo("b.wav");
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    // Only a has been edited, so b's Undo must be grey when b is active.
    activate(a);
    trigger(cmd::Invert);
    activate(b);
    EXPECT_FALSE(enabled(cmd::Undo)) << "a's history is a's";
    trigger(cmd::Reverse);
    EXPECT_EQ(text(cmd::Undo), "Undo Reverse");
    activate(a);
    EXPECT_TRUE(enabled(cmd::Undo)) << "an edit in b leaves a's Undo alone";
    EXPECT_EQ(text(cmd::Undo), "Undo Invert");
    // Undoing in a moves Invert to a's Redo; b's Redo stays empty.
    trigger(cmd::Undo);
    EXPECT_EQ(text(cmd::Redo), "Redo Invert");
    activate(b);
    EXPECT_EQ(text(cmd::Undo), "Undo Reverse");
    EXPECT_FALSE(enabled(cmd::Redo));
    EXPECT_EQ(text(cmd::Redo), "Redo");
}

TEST_F(UndoHistoryUi, OneLevelKeepsTheFirstReleasesItems)
{
    settings("");  // an older settings file: one level
    ui::SoundWindow* w = openStereo("a.wav");
    ASSERT_NE(w, nullptr);
    // With one level the Redo item is hidden.
    EXPECT_FALSE(frame().action(cmd::Redo)->isVisible());
    const std::vector<uint8_t> original = blockBytes(w->sound());
    trigger(cmd::Invert);
    // In this mode the item reads "invert" in lower case, unlike "Invert" with a history.
    EXPECT_EQ(text(cmd::Undo), "Undo invert");
    // Ctrl+Z undoes the one snapshot even with a single level.
    key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(blockBytes(w->sound()), original);
    EXPECT_EQ(text(cmd::Undo), "Undo");
    EXPECT_FALSE(enabled(cmd::Redo));
    // Ctrl+Y does nothing here: the bytes stay at the original.
    key(Qt::Key_Y, Qt::ControlModifier);
    EXPECT_EQ(blockBytes(w->sound()), original) << "no redo";
}

TEST_F(UndoHistoryUi, ANewSettingsFileKeepsAHistory)
{
    // With no settings file the defaults keep a history. After two edits and two undos, Redo names
    // the oldest edit, Invert.
    std::filesystem::remove(settingsPath());
    ui::SoundWindow* w = openStereo("a.wav");
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(frame().action(cmd::Redo)->isVisible());
    trigger(cmd::Invert);
    trigger(cmd::Reverse);
    trigger(cmd::Undo);
    trigger(cmd::Undo);
    EXPECT_EQ(text(cmd::Redo), "Redo Invert");
}

TEST_F(UndoHistoryUi, TheEditingOptionsSetTheLevels)
{
    settings("");
    ui::SoundWindow* w = openStereo("a.wav");
    ASSERT_NE(w, nullptr);
    // An edit is made first, so a snapshot exists when the levels are changed.
    trigger(cmd::Invert);
    driveDialog(
        [&] {
            frame().action(cmd::Editing)->trigger();
            return 0;
        },
        [&](QDialog* d) {
            auto* levels = findControl<QLineEdit>(d, ui::editing_id::UndoLevels);
            auto* budget = findControl<QLineEdit>(d, ui::editing_id::UndoBudget);
            auto* ask = findControl<QCheckBox>(d, ui::editing_id::AskBeforeRecording);
            ASSERT_NE(levels, nullptr);
            ASSERT_NE(budget, nullptr);
            ASSERT_NE(ask, nullptr);
            // The dialog shows the current values: one level, a budget of 2048 and recording
            // without asking.
            EXPECT_EQ(str(levels->text()), "1");
            EXPECT_EQ(str(budget->text()), "2048");
            EXPECT_FALSE(ask->isChecked());
            EXPECT_EQ(str(ask->text()), "&Ask before recording over a block");
            // A number out of range keeps the dialog open with the field's message.
            typeInto(levels, "0");
            clickOk(d);
            EXPECT_TRUE(d->isVisible());
            // Valid values are typed next, and the second OK closes the dialog.
            typeInto(levels, "20");
            typeInto(budget, "100");
            ask->setChecked(true);
            clickOk(d);
        });
    settle();
    ASSERT_FALSE(messages.messages.empty());
    EXPECT_EQ(messages.messages[0].caption, "Range Error");
    // The three values are read back from the settings file itself, not from the frame.
    SettingsStore store(settingsPath());
    EXPECT_EQ(store.readProfileInt("Settings", "Undo Levels", 0), 20);
    EXPECT_EQ(store.readProfileInt("Settings", "Undo Disk Budget", 0), 100);
    EXPECT_TRUE(store.readProfileFlag("Settings", "Ask Before Recording", false));
    // The history starts with the change: the one snapshot went.
    EXPECT_TRUE(frame().action(cmd::Redo)->isVisible());
    // After the change the history is empty: the Invert made before the dialog can no longer be
    // undone.
    EXPECT_FALSE(enabled(cmd::Undo));
    // Two new edits are made. Undoing the newest one, Invert, leaves Reverse as the next undo,
    // which shows there are several levels.
    trigger(cmd::Reverse);
    trigger(cmd::Invert);
    EXPECT_EQ(text(cmd::Undo), "Undo Invert");
    trigger(cmd::Undo);
    EXPECT_EQ(text(cmd::Undo), "Undo Reverse");
    // The budget is typed in the dialog and stored as 100, while the limits hold it shifted left
    // by 20 bits: 100 × 1048576 = 104857600.
    EXPECT_EQ(frame().state().undo->limits().diskBudget, uint64_t{100} << 20);
}

}  // namespace
}  // namespace sonorell::testing
