// Screenshots of the Expression Evaluator and the Cue Points dialog over a real frame on a
// real X server, to look at their layout: filled in, with a syntax error, during a run,
// with the library's lists open. Run only on request: tools/dialog-screenshots.

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QTest>

#include <cstdlib>
#include <memory>
#include <string>

#include "commands/command_table.h"
#include "dialogs/cue_point_dialog.h"
#include "dialogs/evaluator_dialog.h"
#include "dialogs/message_box.h"
#include "frame/main_frame.h"
#include "soundwin/sound_window.h"
#include "support/fakes.h"
#include "ui/dialog_driver.h"

namespace sonorell::testing {
namespace {

using ui::findControl;
namespace eid = ui::evaluator_id;

// Takes screenshots of the Expression Evaluator and Cue Points dialogs over a live main frame, so
// their layout can be looked at; it checks little beyond each grab succeeding. A temporary config
// with settings and an expression library is written, sox makes a tone file, and the frame opens
// it. Each dialog is opened by a command inside driveDialog, whose callback stages the controls,
// calls shoot and closes the dialog with reject(). shoot waits, then grabs the whole X root window
// with ImageMagick's import into SONORELL_SHOTS_DIR.
void shoot(const std::string& dir, const std::string& name)
{
    // The pause lets Qt finish pending layout and repainting, so the grab does not catch a
    // half-drawn dialog.
    QTest::qWait(400);
    // Because the root window is grabbed, anything else on screen lands in the shot too; a nonzero
    // exit status fails the check, with the shot's name attached.
    EXPECT_EQ(runCommand("import -window root '" + dir + "/" + name + ".png'"), 0) << name;
}

TEST(DialogGallery, DISABLED_EvaluatorAndCuePoints)
{
    const char* shots = std::getenv("SONORELL_SHOTS_DIR");
    if (!shots || QGuiApplication::platformName() != "xcb") GTEST_SKIP() << "needs an X server and SONORELL_SHOTS_DIR";
    const std::string dir = shots;
    ui::ScopedMessageSink messages;
    TempDir temp;
    std::filesystem::create_directories(temp / "config");
    writeText(temp / "config" / "sonorell.ini", "[Settings]\nDecode 8-Bits=0\nUndo=1\n");
    // The Group List names three groups, and each section holds name=expression pairs; the library
    // shot below opens Tones.
    writeText(temp / "config" / "express.eqx",
              "[Group List]\nTones=1\nNoise=1\nEchoes=1\n[Tones]\nA440=sin(2*pi*440*t)\nfifth=sin(2*pi*f*t)+sin(3*pi*f*t)\n"
              "beat=sin(2*pi*f*t)*sin(2*pi*3*t)\n[Noise]\nwhite=rand(2)-1\n[Echoes]\nslap=wave(n)+0.5*wave(n-4410)\n");
    const std::string file = (temp / "song.wav").string();
    // sox makes 60 seconds of 22050 Hz, 16-bit stereo audio, so the cue positions below are frame
    // counts inside it.
    ASSERT_EQ(runCommand("sox -n -r 22050 -c 2 -b 16 '" + file + "' synth 60 sine 220 sine 330 vol 0.5 2>/dev/null"), 0);
    ui::MainFrame frame(temp / "config" / "sonorell.ini");
    frame.move(0, 0);
    frame.show();
    ASSERT_TRUE(frame.openSoundFile(QString::fromStdString(file)));
    ASSERT_TRUE(frame.openSoundFile(QString::fromStdString(file)));
    QTest::qWait(300);

    // The first lambda opens the modal Evaluator through its command, and the second gets the open
    // dialog; reject() afterwards lets the command return.
    auto evaluator = [&](const std::function<void(ui::EvaluatorDialog&)>& prepare) {
        driveDialog(
            [&] {
                frame.runCommand(cmd::Evaluator);
                return 0;
            },
            [&](QDialog* d) {
                prepare(*qobject_cast<ui::EvaluatorDialog*>(d));
                d->reject();
            });
    };
    evaluator([&](ui::EvaluatorDialog& d) {
        findControl<QPlainTextEdit>(&d, eid::Expression)->setPlainText("sin(2*pi*f*t)*0.8 + 0.1*rand(1)");
        findControl<QLineEdit>(&d, eid::F)->setText("440");
        shoot(dir, "evaluator");
        auto* group = findControl<QComboBox>(&d, eid::Group);
        group->setCurrentIndex(group->findText("Tones"));
        // setCurrentIndex does not emit activated, which Qt sends only on user choice, so it is
        // emitted by hand to make the dialog react to the Tones group.
        emit group->activated(group->currentIndex());
        findControl<QComboBox>(&d, eid::Name)->showPopup();
        shoot(dir, "evaluator-library");
        findControl<QComboBox>(&d, eid::Name)->hidePopup();
        auto* edit = findControl<QPlainTextEdit>(&d, eid::Expression);
        // The unclosed parenthesis makes evaluate() report a syntax error for the next shot.
        edit->setPlainText("sin(2*pi*f*t) * wave(n-1 + 0.5");
        d.evaluate();
        shoot(dir, "evaluator-error");
        // During a run: the progress, Stop, the greyed Evaluate and destination.
        edit->setPlainText("wave(n)*0.5 + wave(n-2205)*0.3*sin(t)");
        int calls = 0;
        // At the 600th progress update the running dialog is shot and reject() acts as Stop,
        // ending the evaluate() call below.
        QObject::connect(&d, &ui::EvaluatorDialog::progressShown, &d, [&] {
            if (++calls == 600) {
                shoot(dir, "evaluator-running");
                d.reject();  // Stop
            }
        });
        d.session().context().batchFrames = false;
        d.evaluate();
        d.session().context().batchFrames = true;
        shoot(dir, "evaluator-stopped");
    });

    ui::SoundWindow* w = frame.activeSoundWindow();
    Sound& s = w->sound();
    // At 22050 Hz, 22050 frames is one second, 441000 is twenty, 882000 is forty and 1300000 is
    // about 59, so every cue falls inside the file.
    s.cues.add("Intro", "The first bars, quietly", 22050, 0);
    s.cues.add("Verse one with a long name", "", 441000, 1);
    s.cues.add("Chorus", "Everybody sings", 882000, 2);
    s.cues.add("Outro", "", 1300000, 3);
    driveDialog(
        [&] {
            frame.runCommand(cmd::CuePoints);
            return 0;
        },
        [&](QDialog* d) {
            findControl<QListWidget>(d, ui::cue_id::List)->setCurrentRow(2);
            shoot(dir, "cue-points");
            d->reject();
        });
    // Each sound is marked unmodified before the frame goes out of scope.
    for (ui::SoundWindow* window : frame.soundWindows()) window->sound().setModified(false);
}

}  // namespace
}  // namespace sonorell::testing
