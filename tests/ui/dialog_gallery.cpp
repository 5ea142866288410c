// Screenshots of every dialog on a real X server, to look at their layout. Run only on
// request: tools/dialog-screenshots (which starts Xvfb and names the folder).
//
// It also checks what an offscreen test cannot: that the help window opened from a modal
// dialog takes real mouse clicks while the dialog waits.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QComboBox>
#include <QGuiApplication>
#include <QListWidget>
#include <QTest>
#include <QTimer>

#include <cstdlib>
#include <functional>
#include <string>

#include "dialogs/envelope_control.h"
#include "dialogs/file_dialogs.h"
#include "dialogs/message_box.h"
#include "dialogs/option_dialogs.h"
#include "dialogs/prompt_dialogs.h"
#include "effects/effect_commands.h"
#include "formats/open_sound.h"
#include "help/help_topics.h"
#include "help/help_window.h"
#include "support/fakes.h"
#include "ui/dialog_driver.h"

namespace sonorell::testing {
namespace {

class Gallery {
public:
    explicit Gallery(std::string dir) : dir_(std::move(dir)) {}

    void shoot(const std::string& name)
    {
        QTest::qWait(400);
        EXPECT_EQ(runCommand("import -window root '" + dir_ + "/" + name + ".png'"), 0) << name;
    }

    // Opens a dialog, lets `prepare` set it up, takes its picture and closes it.
    void dialog(const std::string& name, const std::function<void()>& open,
                const std::function<void(QDialog*)>& prepare = {})
    {
        driveDialog(
            [&] {
                open();
                return 0;
            },
            [&](QDialog* d) {
                if (prepare) prepare(d);
                shoot(name);
                d->reject();
            });
    }

private:
    std::string dir_;
};

void clickOnScreen(QWidget* widget)
{
    const QPoint at = widget->mapToGlobal(widget->rect().center());
    runCommand("xdotool mousemove " + std::to_string(at.x()) + " " + std::to_string(at.y()) + " click 1");
    QTest::qWait(300);
}

TEST(DialogGallery, DISABLED_Screenshots)
{
    const char* dir = std::getenv("SONORELL_SHOTS_DIR");
    if (!dir || QGuiApplication::platformName() != "xcb") GTEST_SKIP() << "needs an X server and SONORELL_SHOTS_DIR";
    ui::ScopedMessageSink messages;
    const RememberedValues saved = rememberedValues();
    Gallery g(dir);

    int32_t volume = 150;
    double insert = 5.0;
    g.dialog("prompt-integer", [&] { ui::promptInteger(nullptr, "Change Volume", "Volume", "%", percentVolumeRange, volume); });
    g.dialog("prompt-real", [&] { ui::promptReal(nullptr, "Insert Space", "Time", "s", insertTimeRange, insert); },
             [](QDialog* d) { ui::findControl<QComboBox>(d, ui::prompt_id::Value)->showPopup(); });
    // A wrong entry, typed and confirmed from outside as a user would: the message over
    // the prompt. Enter closes the message, Escape the prompt.
    {
        const std::string shot = std::string(dir) + "/prompt-message.png";
        runCommand("(sleep 1; xdotool type 1000; xdotool key Return; sleep 1; import -window root '" + shot +
                   "'; xdotool key Return; sleep 0.5; xdotool key Escape) &");
        const bool accepted =
            ui::promptInteger(nullptr, "Change Volume", "Volume", "%", percentVolumeRange, volume);
        EXPECT_FALSE(accepted);
        EXPECT_EQ(volume, 150);
    }
    // A plain message, answered with Enter.
    runCommand("(sleep 1; import -window root '" + std::string(dir) + "/message.png'; xdotool key Return) &");
    EXPECT_EQ(showMessage("Open Limit", "Cannot open more than 5 sound windows."), Answer::Ok);
    g.dialog("echo", [] { ui::runEchoDialog(nullptr); });
    int32_t rate = 22050;
    bool interpolate = true;
    g.dialog("resample", [&] { ui::runResampleDialog(nullptr, rate, interpolate); });
    g.dialog("transpose", [] { ui::runTransposeDialog(nullptr); });
    ui::NewSoundValues newValues;
    g.dialog("new", [&] { ui::runNewDialog(nullptr, newValues); });
    ui::RawDialogValues rawValues;
    g.dialog("raw", [&] { ui::runRawDialog(nullptr, "recording from tuesday night.dat", rawValues); });
    g.dialog("export", [] { ui::runExportDialog(nullptr); },
             [](QDialog* d) { ui::findControl<QListWidget>(d, ui::export_id::Formats)->setCurrentRow(5); });
    TempDir temp;
    SettingsStore store(temp / "sonorell.ini");
    AppOptions options;
    options.soundPath = "/home/user/Music";
    double zoom = 5.0;
    bool averaging = false;
    g.dialog("settings", [&] { ui::runSettingsDialog(nullptr, store, options, zoom, true, averaging); });
    auto stereo = newSound(22050, 1.0, 16, true);
    g.dialog("editing", [&] { ui::runEditingDialog(nullptr, *stereo); });
    g.dialog("about", [] { ui::runAboutDialog(nullptr); });
    // The envelope dialogs, with a few points drawn.
    for (const auto variant : {view::EnvelopeVariant::Volume, view::EnvelopeVariant::Pan}) {
        const bool shape = variant == view::EnvelopeVariant::Volume;
        Envelope envelope;
        g.dialog(
            shape ? "shape-volume" : "pan",
            [&] {
                ui::runEnvelopeDialog(nullptr, variant, shape ? "Shape Volume" : "Pan",
                                      shape ? ui::help::ShapeVolume : ui::help::Pan, envelope);
            },
            [](QDialog* d) {
                auto* control = ui::findControl<ui::EnvelopeControl>(d, ui::envelope_id::Shape);
                QTest::mouseClick(control, Qt::LeftButton, {}, QPoint(110, 25));
                QTest::mouseClick(control, Qt::LeftButton, {}, QPoint(260, 135));
                QTest::mouseClick(control, Qt::LeftButton, {}, QPoint(340, 70));
            });
    }

    // Help from a modal dialog: the help window answers real clicks while Echo waits.
    driveDialog(
        [] { return ui::runEchoDialog(nullptr); },
        [&](QDialog* d) {
            d->move(20, 20);
            clickOnScreen(ui::findControl<QAbstractButton>(d, ui::control_id::Help));
            ui::HelpWindow* help = ui::helpWindow();
            ASSERT_NE(help, nullptr);
            EXPECT_EQ(help->currentContext(), ui::help::Echo);
            help->move(d->frameGeometry().right() + 20, 20);
            g.shoot("echo-help");
            clickOnScreen(help->findChild<QAbstractButton*>(QStringLiteral("helpContents")));
            EXPECT_EQ(help->currentContext(), ui::help::Contents) << "the help window took the click";
            g.shoot("echo-help-contents");
            d->reject();
        });
    ui::closeHelp();
    rememberedValues() = saved;
}

}  // namespace
}  // namespace sonorell::testing
