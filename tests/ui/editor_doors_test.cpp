// The editor's own doors: a file open in two windows, the meter's Cancel while a file
// opens, messages that name the file, and the texts of "Corrected Texts" (the zoom field,
// the Window menu's mark, the help window's title, free memory, the Open dialog's list).

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QActionGroup>
#include <QFileDialog>
#include <QFontMetrics>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <functional>

#include "commands/command_table.h"
#include "dialogs/dialog_values.h"
#include "dialogs/file_dialogs.h"
#include "drawing/bitmap_button.h"
#include "drawing/draw_helpers.h"
#include "formats/open_sound.h"
#include "frame/frame_client.h"
#include "help/help_topics.h"
#include "help/help_window.h"
#include "support/format_fixtures.h"
#include "ui/dialog_driver.h"
#include "ui/frame_fixture.h"

namespace sonorell::testing {
namespace {

namespace help = ui::help;

class DoorsTest : public FrameTest {
protected:
    // The newer options on, as in a settings file the program made.
    void modernSettings()
    {
        writeText(settingsPath(), "[Window]\nMainRect=0,0,1200,900\n[Settings]\nDetailed Messages=1\nCorrected Texts=1\n");
    }
};

// Chooses `path` in the file dialog that comes up next; Qt's own question about replacing
// an existing file is answered Yes.
void chooseInNextFileDialog(const std::filesystem::path& path)
{
    whenModal("file dialog", [](QWidget* m) { return qobject_cast<QFileDialog*>(m) != nullptr; }, [=](QWidget* m) {
        auto* files = qobject_cast<QFileDialog*>(m);
        whenModal("replace question", [](QWidget* q) { return qobject_cast<QMessageBox*>(q) != nullptr; },
                  [](QWidget* q) { qobject_cast<QMessageBox*>(q)->button(QMessageBox::Yes)->click(); }, files);
        files->setDirectory(QString::fromStdString(path.parent_path().string()));
        files->findChild<QLineEdit*>("fileNameEdit")->setText(QString::fromStdString(path.filename().string()));
        static_cast<QDialog*>(files)->accept();
    });
}

enum class How { SaveAs, Save, Export };

struct TwiceCase {
    const char* name;
    How how;
    Answer answer;
    const char* caption;
};

// A save that would replace a file another window has open asks first. No leaves the
// file and both windows as they were; Yes writes it and marks the other window Changed
// with "(replaced on disk)" in its title, so that closing it asks to save.
TEST_F(DoorsTest, ASaveOverAFileAnotherWindowHasOpenAsksAndMarksThatWindow)
{
    const TwiceCase cases[] = {
        {"Save as, No", How::SaveAs, Answer::No, "Save"},
        {"Save as, Yes", How::SaveAs, Answer::Yes, "Save"},
        {"Save of a file open twice, Yes", How::Save, Answer::Yes, "Save"},
        {"Export, Yes", How::Export, Answer::Yes, "Export"},
    };
    for (const TwiceCase& c : cases) {
        SCOPED_TRACE(c.name);
        makeFrame();
        messages.messages.clear();
        const auto a = writeWave("a.wav", 16, 1, 8000, rampedSine(300, 1, 9000));
        const auto b = writeWave("b.wav", 16, 1, 8000, rampedSine(500, 1, 4000));
        const auto before = readFile(a);
        ui::SoundWindow* first = open(a);
        ui::SoundWindow* second = open(c.how == How::Save ? a : b);
        ASSERT_NE(first, nullptr);
        ASSERT_NE(second, nullptr);
        activate(second);
        trigger(cmd::Invert);
        messages.answers = {c.answer};
        switch (c.how) {
        case How::SaveAs:
            chooseInNextFileDialog(a);
            trigger(cmd::SaveAs);
            break;
        case How::Save:
            trigger(cmd::Save);
            break;
        case How::Export:
            driveDialog(
                [&] {
                    trigger(cmd::Export);
                    return 0;
                },
                [&](QDialog* dialog) {
                    ui::findControl<QListWidget>(dialog, ui::export_id::Attributes)->setCurrentRow(2);  // Mono s16
                    chooseInNextFileDialog(a);
                    clickOk(dialog);
                });
            break;
        }
        settle();
        ASSERT_GE(messages.messages.size(), 1u);
        const auto& question = messages.messages[0];
        EXPECT_EQ(question.caption, c.caption);
        EXPECT_EQ(question.text, "'a.wav' is open in window 1. Replace it anyway?");
        EXPECT_EQ(question.buttons, MessageButtons::YesNo);
        if (c.answer == Answer::No) {
            EXPECT_EQ(readFile(a), before);
            EXPECT_EQ(captions(), (std::vector<std::string>{"1 - a.wav", "2 - b.wav"}));
            EXPECT_FALSE(first->sound().modified);
            continue;
        }
        EXPECT_EQ(waveFileSamples(a), samplesOf(second->sound()));
        EXPECT_TRUE(first->sound().modified);
        EXPECT_EQ(str(first->subWindow()->windowTitle()), "1 - a.wav (replaced on disk)");
        activate(first);
        EXPECT_EQ(status(3), "Changed");
        // Closing it asks to save; Cancel keeps it.
        messages.messages.clear();
        messages.answers = {Answer::Cancel};
        first->subWindow()->close();
        settle();
        ASSERT_EQ(messages.messages.size(), 1u);
        EXPECT_EQ(messages.messages[0].buttons, MessageButtons::YesNoCancel);
        EXPECT_EQ(frame().openSoundWindowCount(), 2);
    }
}

struct CancelCase {
    const char* name;
    std::function<void(ui::MainFrame&)> act;  // while the meter shows; nothing: let it run
    bool opens;
};

// A file that takes long to open shows the meter with Cancel; the button or Esc abandons
// the open without a word, and nothing else takes input meanwhile.
TEST_F(DoorsTest, TheMetersCancelAbandonsAnOpen)
{
    frame();
    std::vector<uint8_t> data(8 << 20);
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i);
    writeFile(dir / "long.wav", pcmWave(1, 8000, 8, data));
    const ScopedOpenMeterDelay now(std::chrono::milliseconds(0));
    const CancelCase cases[] = {
        {"the button", [](ui::MainFrame& f) { QTest::mouseClick(f.client().cancelButton(), Qt::LeftButton); }, false},
        {"Esc", [](ui::MainFrame& f) { QTest::keyClick(&f, Qt::Key_Escape); }, false},
        {"a click elsewhere does nothing", [](ui::MainFrame& f) { QTest::mouseClick(f.button(1), Qt::LeftButton); }, true},
    };
    for (const CancelCase& c : cases) {
        SCOPED_TRACE(c.name);
        bool acted = false;
        bool offered = false;
        QTimer poll;
        poll.setInterval(0);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            QPushButton* cancel = frame().client().cancelButton();
            if (acted || cancel == nullptr || !cancel->isVisible()) return;
            offered = true;
            acted = true;
            c.act(frame());
        });
        poll.start();
        const int before = frame().openSoundWindowCount();
        const bool opened = frame().openSoundFile(QString::fromStdString((dir / "long.wav").string()));
        poll.stop();
        EXPECT_TRUE(offered) << "the meter offered no Cancel";
        EXPECT_EQ(opened, c.opens);
        EXPECT_EQ(frame().openSoundWindowCount(), before + (c.opens ? 1 : 0));
        EXPECT_TRUE(messages.messages.empty());
        EXPECT_FALSE(frame().client().progressActive());
        EXPECT_FALSE(frame().client().cancelButton()->isVisible());
        messages.messages.clear();
    }
}

// Messages about files name the one meant, with the cause, when several arrive at once.
TEST_F(DoorsTest, EachMessageAboutOneOfSeveralFilesNamesIt)
{
    modernSettings();
    frame();
    const auto good = writeWave("good.wav", 8, 1, 8000, rampedSine(100, 1, 9000));
    writeFile(dir / "empty.raw", {});
    writeFile(dir / "short.wav", {'R', 'I', 'F', 'F', 36, 0, 0, 0});
    frame().openFiles({QString::fromStdString((dir / "empty.raw").string()), QString::fromStdString(good.string()),
                       QString::fromStdString((dir / "short.wav").string())});
    settle();
    EXPECT_EQ(frame().openSoundWindowCount(), 1);
    ASSERT_EQ(messages.messages.size(), 2u);
    EXPECT_EQ(messages.messages[0].caption, "File Error");
    EXPECT_EQ(messages.messages[0].text, "Could not open " + (dir / "empty.raw").string() + ": the file is empty.");
    EXPECT_EQ(messages.messages[1].text, "Could not open " + (dir / "short.wav").string() +
                                             ": the file is too short for a RIFF WAVE header (8 bytes).");
}

// A view of one frame reads as that frame spread over the graph, not "1 : 0".
TEST_F(DoorsTest, TheOneFrameZoomTextReadsSensibly)
{
    modernSettings();
    frame();
    ui::SoundWindow* w = openWave("one.wav", 16, 1, 8000, {1000});
    ASSERT_NE(w, nullptr);
    setGraphSize(w, 400, 120);
    w->refresh();
    settle();
    EXPECT_EQ(status(8), "Zoom:  1 : 0.0025");
}

// Every zoom text fits its field: where the field is too narrow, a shorter form shows.
TEST_F(DoorsTest, EveryZoomTextFitsItsField)
{
    modernSettings();
    frame();
    ui::FrameClient& client = frame().client();
    for (const int width : {320, 420, 700, 1200}) {
        frame().resize(width, 600);
        settle();
        const int room = client.fieldRoom(8);
        for (const char* text : {"Zoom:  1 : 1.23457E+08", "Zoom:  1 : 110.248 ", "Zoom:  1 : 0.0025", "Zoom:  1 : 1       "}) {
            SCOPED_TRACE(std::to_string(width) + " " + text);
            client.setStatusText(8, text);
            const QString shown = client.shownText(8);
            const QFontMetrics metrics(labelFont());
            if (metrics.horizontalAdvance(QString(text).trimmed()) <= room) {
                EXPECT_EQ(str(shown), text);
            } else {
                EXPECT_LE(metrics.horizontalAdvance(shown), room) << str(shown);
                EXPECT_TRUE(QString(text).contains(shown.section(' ', -1))) << str(shown);
            }
        }
    }
}

// The Window menu marks the active sound with a radio mark: its entries are one exclusive
// group, the active window's checked.
TEST_F(DoorsTest, TheWindowMenuMarksTheActiveSoundWithARadioMark)
{
    modernSettings();
    frame();
    openWave("a.wav", 8, 1, 8000, rampedSine(100, 1, 9000));
    ui::SoundWindow* b = openWave("b.wav", 8, 1, 8000, rampedSine(100, 1, 9000));
    activate(b);
    QMenu* window = nullptr;
    for (QAction* a : frame().menuBar()->actions())
        if (a->menu() != nullptr && a->text().remove('&') == "Window") window = a->menu();
    ASSERT_NE(window, nullptr);
    for (int round = 0; round < 2; ++round) {  // filled again, it holds the same
        emit window->aboutToShow();
        std::vector<QAction*> entries;
        for (QAction* a : window->actions())
            if (a->property("soundWindowEntry").toBool() && !a->isSeparator()) entries.push_back(a);
        ASSERT_EQ(entries.size(), 2u);
        for (QAction* a : entries) {
            ASSERT_NE(a->actionGroup(), nullptr);
            EXPECT_TRUE(a->actionGroup()->isExclusive());
            EXPECT_EQ(a->actionGroup(), entries[0]->actionGroup());
        }
        EXPECT_FALSE(entries[0]->isChecked());
        EXPECT_TRUE(entries[1]->isChecked());
        settle();
    }
}

struct TextCase {
    const char* name;
    std::function<std::string()> text;
    std::string corrected;
    std::string classic;
};

// The texts "Corrected Texts" puts right, beside those of the first release.
TEST(CorrectedTexts, TheTextsPutRightBesideTheFirstOnes)
{
    const TextCase cases[] = {
        {"8SVX in the Open list", [] { return std::string(openFileFilters()[3].description); }, "Amiga 8SVX (.iff)",
         "Amiga 8SVX(.iff)"},
        {"help contents title",
         [] {
             ui::showHelp(help::Contents);
             const std::string title = ui::helpWindow()->windowTitle().toStdString();
             ui::closeHelp();
             return title;
         },
         "Sonorell Help", "Sonorell Help - Sonorell Help"},
        {"1.5 MB free", [] { return ui::freeMemoryText(1572864); }, "1.5 MB free", "1.5MB Free"},
        {"3 GiB free", [] { return ui::freeMemoryText(uint64_t{3} << 30); }, "3.0 GB free", "3072.0MB Free"},
        {"1000 MiB free", [] { return ui::freeMemoryText(uint64_t{1000} << 20); }, "1,000.0 MB free", "1000.0MB Free"},
        {"a few bytes free", [] { return ui::freeMemoryText(512); }, "512 bytes free", "0.0MB Free"},
        {"21.8 TiB free", [] { return ui::freeMemoryText(uint64_t{22323} << 30); }, "21.8 TB free", "22858752.0MB Free"},
    };
    for (const TextCase& c : cases) {
        SCOPED_TRACE(c.name);
        for (const bool corrected : {false, true}) {
            ServicesOverride scope;
            scope->correctedTexts = corrected;
            EXPECT_EQ(c.text(), corrected ? c.corrected : c.classic);
        }
    }
    // Any other help page: "Sonorell Help - <its title>" either way.
    ServicesOverride scope;
    scope->correctedTexts = true;
    ui::showHelp(help::helpTopics()[1].context);
    EXPECT_EQ(ui::helpWindow()->windowTitle().toStdString(), "Sonorell Help - " + std::string(help::helpTopics()[1].title));
    ui::closeHelp();
}

}  // namespace
}  // namespace sonorell::testing
