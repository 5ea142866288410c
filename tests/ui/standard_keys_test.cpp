// The keys today's desktops use (Ctrl+N, Ctrl+O, Ctrl+S, Ctrl+Shift+S, Ctrl+W, Ctrl+Q and
// F1): what each does with "Standard Keys" on, how the menus and the buttons' tooltips
// show them, and the menus of the first release when the option is off.

#include <gtest/gtest.h>

#include <QAction>
#include <QDialog>
#include <QFileDialog>
#include <QMenu>
#include <QTest>

#include "commands/command_table.h"
#include "drawing/bitmap_button.h"
#include "frame/command_actions.h"
#include "help/help_window.h"
#include "ui/dialog_driver.h"
#include "ui/frame_fixture.h"

namespace sonorell::testing {
namespace {

std::string str(const QString& s) { return s.toStdString(); }

class StandardKeysTest : public FrameTest {
protected:
    void standardKeys(bool on)
    {
        writeText(settingsPath(), on ? "[Window]\nMainRect=0,0,1200,900\n[Settings]\nStandard Keys=1\n"
                                     : "[Window]\nMainRect=0,0,1200,900\n[Settings]\nStandard Keys=0\n");
    }
    // The title of the modal dialog that `k` brings up (closed again at once), or "".
    std::string dialogOf(Qt::Key k, Qt::KeyboardModifiers modifiers)
    {
        std::string title;
        bool came = false;
        // Asked again until the dialog is up (a file dialog may take a few turns of the loop).
        QTimer poll;
        poll.setInterval(5);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (came) return;
            if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
                came = true;
                title = str(dialog->windowTitle());
                dialog->reject();
            }
        });
        poll.start();
        key(k, modifiers);
        return came ? title : std::string();
    }
};

TEST_F(StandardKeysTest, EachKeyDoesWhatItsMenuItemDoes)
{
    standardKeys(true);
    ui::SoundWindow* first = openWave("first.wav", 16, 1, 8000, rampedSine(2000, 1, 9000));
    ASSERT_NE(first, nullptr);

    struct DialogKey {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        const char* title;
    };
    for (const DialogKey& k : {DialogKey{Qt::Key_N, Qt::ControlModifier, "New Wave"},
                               DialogKey{Qt::Key_O, Qt::ControlModifier, "Open Sound File"},
                               DialogKey{Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier, "Save Sound File"}}) {
        SCOPED_TRACE(k.title);
        activate(first);
        EXPECT_EQ(dialogOf(k.key, k.modifiers), k.title);
    }

    // Ctrl+S saves the changed sound into its file.
    trigger(cmd::Invert);
    ASSERT_TRUE(first->sound().modified);
    key(Qt::Key_S, Qt::ControlModifier);
    EXPECT_FALSE(first->sound().modified);
    EXPECT_EQ(waveFileSamples(dir / "first.wav"), samplesOf(first->sound()));

    // F1 opens the help.
    key(Qt::Key_F1);
    ASSERT_NE(ui::helpWindow(), nullptr);
    EXPECT_TRUE(ui::helpWindow()->isVisible());
    ui::closeHelp();

    // Ctrl+W closes the active window (a changed one asks first; No keeps it).
    ui::SoundWindow* second = openWave("second.wav", 16, 1, 8000, rampedSine(2000, 1, 9000));
    ASSERT_NE(second, nullptr);
    ASSERT_EQ(frame().openSoundWindowCount(), 2);
    key(Qt::Key_W, Qt::ControlModifier);
    EXPECT_EQ(frame().openSoundWindowCount(), 1);
    EXPECT_EQ(frame().activeSoundWindow(), first);
    trigger(cmd::Invert);
    messages.answers.push_back(Answer::Cancel);
    key(Qt::Key_W, Qt::ControlModifier);
    EXPECT_EQ(frame().openSoundWindowCount(), 1);
    ASSERT_FALSE(messages.messages.empty());

    // Ctrl+Q ends the program, asking the windows first.
    messages.answers.push_back(Answer::No);
    key(Qt::Key_Q, Qt::ControlModifier);
    EXPECT_FALSE(frame().isVisible());
}

TEST_F(StandardKeysTest, TheMenusShowEveryKeyAndTheButtonsTheirKeys)
{
    standardKeys(true);
    ui::CommandActions& commands = frame().commands();
    const std::map<int, std::string> shown = {
        {cmd::New, "&New...\tCtrl+N"},           {cmd::Open, "&Open...\tCtrl+O"},
        {cmd::Close, "&Close\tCtrl+W"},          {cmd::Save, "&Save\tCtrl+S"},
        {cmd::SaveAs, "Save &as...\tCtrl+Shift+S"}, {cmd::Exit, "E&xit\tCtrl+Q"},
        {cmd::Cut, "Cu&t"},   {cmd::HelpContents, "&Contents"},
        {cmd::Undo, "&Undo"},     {cmd::Export, "&Export"},
    };
    for (const auto& [id, text] : shown) EXPECT_EQ(str(frame().action(id)->text()), text) << id;
    EXPECT_TRUE(frame().action(cmd::Close)->isVisible());

    // Items without a standard key read as before (Qt shows their first key).
    ui::SoundWindow* window = openWave("a.wav", 16, 1, 8000, rampedSine(2000, 1, 9000));
    ASSERT_NE(window, nullptr);
    trigger(cmd::Invert);
    EXPECT_EQ(str(frame().action(cmd::Undo)->text()), "&Undo invert");

    const std::map<int, std::string> tips = {
        {1, "Open (Ctrl+O)"}, {2, "Undo (Alt+Backspace, Ctrl+Z)"}, {3, "Cut (Shift+Del, Ctrl+X)"}, {9, "Insert space"},
    };
    for (const auto& [number, tip] : tips) EXPECT_EQ(str(frame().button(number)->toolTip()), tip) << number;
    EXPECT_EQ(str(commands.toolTip(cmd::Mix)), "Mix (Ctrl+Shift+Ins, Ctrl+Return)");
}

// A settings file older than the option: the first release's menus, tooltips and keys.
TEST_F(StandardKeysTest, WithTheOptionOffTheMenusAreTheFirstReleases)
{
    ui::SoundWindow* window = openWave("a.wav", 16, 1, 8000, rampedSine(2000, 1, 9000));
    ASSERT_NE(window, nullptr);
    const std::map<int, std::string> shown = {
        {cmd::New, "&New..."}, {cmd::Open, "&Open..."}, {cmd::Save, "&Save"}, {cmd::Exit, "E&xit"},
        {cmd::Cut, "Cu&t"},
    };
    for (const auto& [id, text] : shown) EXPECT_EQ(str(frame().action(id)->text()), text) << id;
    EXPECT_EQ(frame().action(cmd::Cut)->shortcut().toString(), "Shift+Del");
    EXPECT_FALSE(frame().action(cmd::Close)->isVisible());
    EXPECT_EQ(str(frame().button(1)->toolTip()), "Open");
    EXPECT_EQ(str(frame().button(3)->toolTip()), "Cut");
    // The new keys do nothing.
    EXPECT_EQ(dialogOf(Qt::Key_O, Qt::ControlModifier), "");
    trigger(cmd::Invert);
    key(Qt::Key_S, Qt::ControlModifier);
    EXPECT_TRUE(window->sound().modified);
    // (Ctrl+W is left to the sound window's own system menu, which has always closed it.)
}

TEST_F(StandardKeysTest, ANewSettingsFileHasThem)
{
    std::filesystem::remove(settingsPath());
    EXPECT_TRUE(frame().commands().standardKeys());
    EXPECT_EQ(frame().commands().keys(cmd::Open), QList<QKeySequence>{QKeySequence("Ctrl+O")});
}

}  // namespace
}  // namespace sonorell::testing
