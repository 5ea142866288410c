// The Cue Points dialog opened from the frame as its command does: the list, Add at either
// marker, names and descriptions stored on a change of selection and on OK (not on Esc),
// Delete, Set with its refusals and what the window shows after it, and cue edits that
// survive saving as WAVE and reopening, as sonorell-cli's info lists them.

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QSignalSpy>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "commands/command_table.h"
#include "dialogs/cue_point_dialog.h"
#include "frame/main_frame.h"
#include "soundwin/sound_window.h"
#include "support/fakes.h"
#include "ui/dialog_driver.h"
#include "view/enabling.h"
#include "view/status_text.h"

namespace sonorell::testing {
namespace {

using ui::findControl;
namespace cid = ui::cue_id;

// Types text that may hold characters no key of QTest's table makes, one key event each.
void typeText(QWidget* widget, const QString& text)
{
    for (const QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(widget, &press);
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(widget, &release);
    }
}

class CueDialogTest : public ::testing::Test {
protected:
    CueDialogTest()
    {
        services_->messages = &messages;
        std::filesystem::create_directories(dir / "config");
        writeText(dir / "config" / "sonorell.ini", "[Settings]\nDecode 8-Bits=0\n");
        frame = std::make_unique<ui::MainFrame>(dir / "config" / "sonorell.ini");
    }
    ~CueDialogTest() override { frame.reset(); }

    std::string path(const std::string& name) const { return (dir / name).string(); }

    // A 3-second mono WAVE at 44100 Hz, open in a window.
    ui::SoundWindow* openSound(const std::string& name = "a.wav")
    {
        const std::string p = path(name);
        EXPECT_EQ(runCommand("sox -n -r 44100 -c 1 -b 16 '" + p + "' synth 3 sine 300 2>/dev/null"), 0);
        EXPECT_TRUE(frame->openSoundFile(QString::fromStdString(p)));
        return frame->activeSoundWindow();
    }

    void withDialog(const std::function<void(ui::CuePointDialog&)>& drive)
    {
        driveDialog(
            [&] {
                frame->runCommand(cmd::CuePoints);
                return 0;
            },
            [&](QDialog* d) {
                auto* dialog = qobject_cast<ui::CuePointDialog*>(d);
                ASSERT_NE(dialog, nullptr);
                drive(*dialog);
            });
    }

    static QStringList lines(ui::CuePointDialog& d)
    {
        QStringList texts;
        for (int row = 0; row < d.list()->count(); ++row) texts << d.list()->item(row)->text();
        return texts;
    }
    static QLineEdit* nameEdit(QDialog& d) { return findControl<QLineEdit>(&d, cid::Name); }
    static QPlainTextEdit* noteEdit(QDialog& d) { return findControl<QPlainTextEdit>(&d, cid::Note); }
    static void typeNote(QDialog& d, const QString& text)
    {
        QPlainTextEdit* note = noteEdit(d);
        note->setFocus();
        note->selectAll();
        QTest::keyClick(note, Qt::Key_Delete);
        const QStringList parts = text.split(QLatin1Char('\n'));
        for (qsizetype i = 0; i < parts.size(); ++i) {
            if (i > 0) QTest::keyClick(note, Qt::Key_Return);
            typeText(note, parts[i]);
        }
    }
    // The user clicks a line.
    static void pick(ui::CuePointDialog& d, int row) { d.list()->setCurrentRow(row); }

    ServicesOverride services_;
    RecordingMessages messages;
    TempDir dir;
    std::unique_ptr<ui::MainFrame> frame;
};

TEST_F(CueDialogTest, WithoutCuesTheListIsEmptyAndDeleteAndSetDoNothing)
{
    ui::SoundWindow* w = openSound();
    w->sound().setModified(false);
    withDialog([&](ui::CuePointDialog& d) {
        EXPECT_EQ(str(d.windowTitle()), "Cue Point");
        EXPECT_EQ(d.list()->count(), 0);
        EXPECT_EQ(str(nameEdit(d)->text()), "");
        EXPECT_EQ(str(noteEdit(d)->toPlainText()), "");
        EXPECT_TRUE(findControl<QRadioButton>(&d, cid::StartMarker)->isChecked());
        EXPECT_FALSE(findControl<QRadioButton>(&d, cid::FinishMarker)->isChecked());
        clickControl(&d, cid::Delete);
        clickControl(&d, cid::Set);
        clickOk(&d);
    });
    EXPECT_TRUE(messages.messages.empty());
    EXPECT_FALSE(w->sound().modified);
    EXPECT_EQ(w->sound().cues.count(), 0);
}

TEST_F(CueDialogTest, AddPutsANewCueAtTheChosenMarkerAndShowsIt)
{
    ui::SoundWindow* w = openSound();
    Sound& s = w->sound();
    s.startMarker = 100000;
    s.finishMarker = 120000;
    s.setModified(false);
    withDialog([&](ui::CuePointDialog& d) {
        clickControl(&d, cid::Add);
        EXPECT_EQ(lines(d), QStringList{"000:02.267  0000000 - New"});
        EXPECT_EQ(d.list()->currentRow(), 0);
        EXPECT_EQ(str(nameEdit(d)->text()), "New");
        EXPECT_EQ(str(nameEdit(d)->selectedText()), "New");  // typing replaces it
        EXPECT_EQ(str(noteEdit(d)->toPlainText()), "Start");
        EXPECT_TRUE(s.modified);
        clickOk(&d);
    });
    // With ids 0 and 2 taken, Add at the finish marker gets id 1.
    s.cues.add("Two", "", 5000, 2);
    withDialog([&](ui::CuePointDialog& d) {
        EXPECT_EQ(lines(d), (QStringList{"000:00.113  0000002 - Two", "000:02.267  0000000 - New"}));
        findControl<QRadioButton>(&d, cid::FinishMarker)->click();
        clickControl(&d, cid::Add);
        EXPECT_EQ(lines(d), (QStringList{"000:00.113  0000002 - Two", "000:02.267  0000000 - New",
                                         "000:02.721  0000001 - New"}));
        EXPECT_EQ(d.list()->currentRow(), 2);
        EXPECT_EQ(d.selectedId(), 1);
        EXPECT_EQ(str(noteEdit(d)->toPlainText()), "Finish");
        clickOk(&d);
    });
    ASSERT_EQ(s.cues.count(), 3);
    EXPECT_EQ(s.cues[2].id, 1);
    EXPECT_EQ(s.cues[2].position, 120000);
    EXPECT_EQ(s.cues[2].note, "Finish");
}

TEST_F(CueDialogTest, LinesStandInTheOrderOfTheirTimeThenTheirIds)
{
    const std::string p = path("low.wav");
    ASSERT_EQ(runCommand("sox -n -r 4000 -c 1 -b 8 '" + p + "' synth 1 sine 300 2>/dev/null"), 0);
    ASSERT_TRUE(frame->openSoundFile(QString::fromStdString(p)));
    Sound& s = frame->activeSoundWindow()->sound();
    // Cues need not lie inside the sound: one at 8333 minutes, one at 999, two at the same
    // time with ids of seven and eight digits.
    s.cues.add("far", "", 2000000000, 5);
    s.cues.add("late", "", 999 * 60 * 4000, 3);
    s.cues.add("big id", "", 8000, 10000000);
    s.cues.add("small id", "", 8000, 9);
    withDialog([&](ui::CuePointDialog& d) {
        EXPECT_EQ(lines(d), (QStringList{"000:02.000  0000009 - small id", "000:02.000  10000000 - big id",
                                         "999:00.000  0000003 - late", "8333:20.000  0000005 - far"}));
        // Each line leads to its own cue, whatever the width of its fields.
        pick(d, 3);
        EXPECT_EQ(d.selectedId(), 5);
        EXPECT_EQ(str(nameEdit(d)->text()), "far");
        pick(d, 1);
        EXPECT_EQ(d.selectedId(), 10000000);
        clickOk(&d);
    });
}

TEST_F(CueDialogTest, TextsAreStoredWhenAnotherLineIsChosenAndOnOkButNotOnEscape)
{
    ui::SoundWindow* w = openSound();
    Sound& s = w->sound();
    s.cues.add("Alpha", "first", 1000, 0);
    s.cues.add("Beta", "second", 2000, 1);
    s.setModified(false);
    withDialog([&](ui::CuePointDialog& d) {
        // The earliest cue is shown first.
        EXPECT_EQ(d.selectedId(), 0);
        EXPECT_EQ(str(nameEdit(d)->text()), "Alpha");
        // Choosing another line without typing stores nothing.
        pick(d, 1);
        EXPECT_EQ(str(nameEdit(d)->text()), "Beta");
        pick(d, 0);
        EXPECT_FALSE(s.modified);
        // Typed, then another line: stored, the line rebuilt in its place.
        typeInto(nameEdit(d), "A name much longer than twenty");
        typeNote(d, "two\nlines");
        pick(d, 1);
        EXPECT_EQ(s.cues[0].name, "A name much longer than twenty");
        EXPECT_EQ(s.cues[0].note, "two\nlines");
        EXPECT_EQ(str(d.list()->item(0)->text()), "000:00.022  0000000 - A name much longer t");
        EXPECT_EQ(d.list()->currentRow(), 1);
        EXPECT_TRUE(s.modified);
        pick(d, 0);
        EXPECT_EQ(str(nameEdit(d)->text()), "A name much longer than twenty");  // the whole name
        // Typed, then Esc: dropped.
        typeInto(nameEdit(d), "Dropped");
        QTest::keyClick(&d, Qt::Key_Escape);
    });
    EXPECT_EQ(s.cues[0].name, "A name much longer than twenty");
    withDialog([&](ui::CuePointDialog& d) {
        typeInto(nameEdit(d), "Kept by OK");
        clickOk(&d);
    });
    EXPECT_EQ(s.cues[0].name, "Kept by OK");
    withDialog([&](ui::CuePointDialog& d) {
        typeInto(nameEdit(d), "Kept by the close button");
        d.close();
    });
    EXPECT_EQ(s.cues[0].name, "Kept by the close button");
}

TEST_F(CueDialogTest, DeleteSelectsTheLineBeforeAndTheLastLeavesTheTexts)
{
    ui::SoundWindow* w = openSound();
    Sound& s = w->sound();
    s.cues.add("A", "", 1000, 0);
    s.cues.add("B", "", 2000, 1);
    s.cues.add("C", "", 3000, 2);
    withDialog([&](ui::CuePointDialog& d) {
        pick(d, 2);
        clickControl(&d, cid::Delete);
        EXPECT_EQ(lines(d).size(), 2);
        EXPECT_EQ(d.list()->currentRow(), 1);
        EXPECT_EQ(str(nameEdit(d)->text()), "B");
        pick(d, 0);
        clickControl(&d, cid::Delete);  // the first: the new first line
        EXPECT_EQ(d.list()->currentRow(), 0);
        EXPECT_EQ(str(nameEdit(d)->text()), "B");
        clickControl(&d, cid::Delete);
        EXPECT_EQ(d.list()->count(), 0);
        EXPECT_EQ(d.selectedId(), -1);
        EXPECT_EQ(str(nameEdit(d)->text()), "B");  // shown still, stored nowhere
        clickOk(&d);
    });
    EXPECT_EQ(s.cues.count(), 0);
    EXPECT_TRUE(s.modified);
}

TEST_F(CueDialogTest, SetMovesAMarkerAndTheWindowFollowsIt)
{
    ui::SoundWindow* w = openSound();
    Sound& s = w->sound();
    s.cues.add("early", "", 22050, 0);
    s.cues.add("late", "", 110250, 1);
    s.cues.add("beyond", "", 200000, 2);  // past the end: the sound was shortened
    s.setModified(false);
    // The block is the whole sound and the view shows it: Zoom block and Trim are grey.
    ASSERT_EQ(s.startMarker, 0);
    ASSERT_EQ(s.finishMarker, s.frameCount - 1);
    EXPECT_FALSE(frame->isCommandEnabled(cmd::ZoomBlock));
    EXPECT_FALSE(frame->isCommandEnabled(cmd::Trim));
    FakePlayer player;
    services().player = &player;
    QSignalSpy moves(w, &ui::SoundWindow::selectionChanged);
    withDialog([&](ui::CuePointDialog& d) {
        pick(d, 0);
        clickControl(&d, cid::Set);
        EXPECT_EQ(s.startMarker, 22050);
        // The status fields of the block and the View commands follow at once.
        const auto fields = view::selectionFields(s);
        EXPECT_EQ(str(frame->statusText(6)), fields[0]);
        EXPECT_EQ(str(frame->statusText(7)), fields[1]);
        EXPECT_EQ(str(frame->statusText(7)), "2.50s");
        EXPECT_TRUE(frame->isCommandEnabled(cmd::ZoomBlock));
        EXPECT_TRUE(frame->isCommandEnabled(cmd::Trim));
        for (const CommandInfo& info : commandTable()) {
            if ((info.groups & group::View) != 0 && info.menu != Menu::None) {
                EXPECT_EQ(frame->isCommandEnabled(info.id), w->commandAvailable(info)) << info.id;
            }
        }
        findControl<QRadioButton>(&d, cid::FinishMarker)->click();
        pick(d, 1);
        clickControl(&d, cid::Set);
        EXPECT_EQ(s.finishMarker, 110250);
        EXPECT_EQ(str(frame->statusText(7)), "2.00s");
        // The refusals: nothing moves.
        const struct {
            int row;
            bool start;
            const char* text;
        } refused[] = {
            {1, true, "Cannot place start marker after finish marker."},  // a cue at the finish marker
            {0, false, "Cannot place finish marker before start marker."},
            {2, false, "Cannot place finish marker outside file limits."},
        };
        for (const auto& r : refused) {
            findControl<QRadioButton>(&d, r.start ? cid::StartMarker : cid::FinishMarker)->click();
            pick(d, r.row);
            messages.messages.clear();
            clickControl(&d, cid::Set);
            ASSERT_EQ(messages.messages.size(), 1u) << r.text;
            EXPECT_EQ(messages.messages[0].caption, "Cue Points");
            EXPECT_EQ(messages.messages[0].text, r.text);
            EXPECT_EQ(messages.messages[0].icon, MessageIcon::Exclamation);
            EXPECT_EQ(s.startMarker, 22050);
            EXPECT_EQ(s.finishMarker, 110250);
        }
        clickOk(&d);
    });
    EXPECT_EQ(moves.count(), 2);  // the window (and through it the player) follows each move
    EXPECT_FALSE(s.modified);
    services().player = nullptr;
}

// What sonorell-cli info lists of a file's cue points.
std::vector<std::string> cueLinesOfInfo(const std::string& out)
{
    std::vector<std::string> cues;
    std::size_t at = 0;
    while ((at = out.find("cue: ", at)) != std::string::npos) {
        const std::size_t end = out.find('\n', at);
        cues.push_back(out.substr(at, end - at));
        at = end;
    }
    return cues;
}

TEST_F(CueDialogTest, EditsSurviveSavingAsWaveAndMatchWhatInfoLists)
{
    ui::SoundWindow* w = openSound("cues.wav");
    Sound& s = w->sound();
    s.startMarker = 4410;
    s.finishMarker = 88200;
    QStringList shown;
    withDialog([&](ui::CuePointDialog& d) {
        clickControl(&d, cid::Add);
        typeInto(nameEdit(d), "Intro");
        typeNote(d, "Opening bars");
        findControl<QRadioButton>(&d, cid::FinishMarker)->click();
        clickControl(&d, cid::Add);
        nameEdit(d)->setFocus();
        nameEdit(d)->selectAll();
        typeText(nameEdit(d), QString::fromUtf8("Caf\u00e9 \u2615"));
        typeNote(d, "Two\nlines");
        clickControl(&d, cid::Add);  // a third, deleted again
        clickControl(&d, cid::Delete);
        shown = lines(d);
        clickOk(&d);
    });
    EXPECT_EQ(shown, (QStringList{"000:00.100  0000000 - Intro", QString::fromUtf8("000:02.000  0000001 - Caf\u00e9 \u2615")}));
    ASSERT_TRUE(frame->saveWindow(*w, false));
    EXPECT_TRUE(messages.messages.empty());

    // sonorell-cli reads the same cues.
    const std::string out = path("info.txt");
    writeClassicSettings(path("cli"));
    ASSERT_EQ(runCommand("XDG_CONFIG_HOME='" + path("cli") + "' '" SONORELL_CLI "' '" + path("cues.wav") +
                         "' info > '" + out + "'"),
              0);
    std::vector<std::string> listed = cueLinesOfInfo(readText(out));
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, (std::vector<std::string>{"cue: 0 4410 \"Intro\" \"Opening bars\"",
                                                "cue: 1 88200 \"Caf\u00e9 \u2615\" \"Two\\nlines\""}));

    // Opened again, the dialog shows them as before.
    ASSERT_TRUE(frame->openSoundFile(QString::fromStdString(path("cues.wav"))));
    withDialog([&](ui::CuePointDialog& d) {
        EXPECT_EQ(lines(d), shown);
        pick(d, 1);
        EXPECT_EQ(str(noteEdit(d)->toPlainText()), "Two\nlines");
        clickOk(&d);
    });
}

}  // namespace
}  // namespace sonorell::testing
