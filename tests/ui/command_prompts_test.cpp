// The prompts of the effect commands as the frame shows them: each command's caption,
// label, presets, starting value and fallback; values remembered only on OK and per
// prompt; wrong entries refused with the field messages while the prompt stays open;
// the Shape Volume and Pan dialogs; nothing at all without a sound window.

#include <gtest/gtest.h>

#include <QAction>
#include <QClipboard>
#include <QMimeData>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include <string>
#include <vector>

#include "commands/command_table.h"
#include "dialogs/envelope_control.h"
#include "dialogs/prompt_dialogs.h"
#include "effects/effect_commands.h"
#include "help/help_window.h"
#include "support/format_fixtures.h"
#include "ui/dialog_driver.h"
#include "ui/editor_session.h"

namespace sonorell::testing {
namespace {

using ui::findControl;

// A 16-bit WAVE file of `frames` frames, every sample `value`.
std::filesystem::path constantWave(const TempDir& dir, const std::string& name, uint32_t rate, int channels,
                                   int frames, int16_t value)
{
    Bytes data;
    for (int i = 0; i < frames * channels; ++i) data.le16(static_cast<uint16_t>(value));
    const auto path = dir / name;
    writeFile(path, pcmWave(static_cast<uint16_t>(channels), rate, 16, data.data));
    return path;
}

std::vector<std::string> itemsOf(QComboBox* combo)
{
    std::vector<std::string> items;
    for (int i = 0; i < combo->count(); ++i) items.push_back(str(combo->itemText(i)));
    return items;
}

class CommandPrompts : public ::testing::Test {
protected:
    void SetUp() override { saved_ = rememberedValues(); }
    void TearDown() override { rememberedValues() = saved_; }

    // Triggers the command's menu item; `drive` handles its dialog. False when no dialog
    // came up.
    bool runPrompt(EditorSession& editor, int id, const std::function<void(QDialog*)>& drive)
    {
        QAction* item = editor.frame().action(id);
        EXPECT_NE(item, nullptr);
        EXPECT_TRUE(item->isEnabled()) << id;
        bool shown = false;
        driveDialog(
            [&] {
                item->trigger();
                return 0;
            },
            [&](QDialog* d) {
                shown = true;
                drive(d);
            });
        return shown;
    }

    // A short sound on the clipboard, for Mix.
    static void setClipboardSound()
    {
        const std::vector<uint8_t> image = pcmWave(1, 8000, 16, std::vector<uint8_t>(200, 1));
        auto* data = new QMimeData;
        data->setData("audio/wav",
                      QByteArray(reinterpret_cast<const char*>(image.data()), static_cast<qsizetype>(image.size())));
        QGuiApplication::clipboard()->setMimeData(data);
    }

private:
    RememberedValues saved_;
};

const std::vector<std::string> kPercentVolume{"10", "20", "30", "40", "50", "75", "85", "100", "125", "150", "200", "300"};
const std::vector<std::string> kFade{"5", "10", "25", "50", "75", "90", "100"};
const std::vector<std::string> kInitialVolume{"0", "10", "25", "50", "75"};
const std::vector<std::string> kQuality{"1", "2", "4", "8", "12", "20", "30", "50", "75", "100"};
const std::vector<std::string> kRate{"5500", "7333", "8000", "11025", "16000", "22050", "32000", "44100", "48000"};
const std::vector<std::string> kInsertTime{"0.100", "0.500", "1.000", "5.000", "10.000", "30.000", "60.000"};
const std::vector<std::string> kOffset{"-1.000", "-0.750", "-0.500", "-0.250", "-0.100", "0.000",
                                       "0.100",  "0.250",  "0.500",  "0.750",  "1.000"};
const std::vector<std::string> kZoom{"0.010", "0.020", "0.070", "0.300", "0.500", "1.000", "2.000", "7.000", "20.000"};

// Every command with the one-number prompt: its caption, label, presets and starting
// value; Cancel keeps the remembered value, OK replaces it and the next prompt shows it;
// a starting value outside the range shows the record's fallback.
TEST_F(CommandPrompts, EveryNumberPrompt)
{
    struct Case {
        int id;
        std::string caption, label;
        std::vector<std::string> presets;
        std::string starts;  // in a fresh run (Playback rate: the sound's rate; Offset: the measured offset)
        std::string typed;   // then typed and confirmed
        // For the remembered prompts: reads the remembered value as the list prints it,
        // and puts a value outside the range there, which shows `fallback`.
        std::function<std::string()> remembered;
        std::function<void()> outOfRange;
        std::string fallback;
    };
    RememberedValues& r = rememberedValues();
    auto integer = [](int32_t v) { return std::to_string(v); };
    const std::vector<Case> cases = {
        {cmd::Mix, "Mix Volume", "Volume (0 - 999%):", kPercentVolume, "100", "80",
         [&] { return integer(r.mixVolume); }, [&] { r.mixVolume = 1000; }, "10"},
        {cmd::InsertSpace, "Insert Space", "Time (0.001 - 240.000s):", kInsertTime, "5.000", "0.25",
         [&] { return formatRealValue(r.insertTime); }, [&] { r.insertTime = 0; }, "0.100"},
        {cmd::ChangeVolume, "Change Volume", "Volume (0 - 999%):", kPercentVolume, "150", "80",
         [&] { return integer(r.changeVolume); }, [&] { r.changeVolume = -1; }, "10"},
        {cmd::FadeIn, "Fade In", "Initial Volume (0 - 99%):", kInitialVolume, "0", "25",
         [&] { return integer(r.fadeIn); }, [&] { r.fadeIn = 100; }, "0"},
        {cmd::FadeOut, "Fade Out", "Fade (1 - 100%):", kFade, "100", "75", [&] { return integer(r.fadeOut); },
         [&] { r.fadeOut = 0; }, "5"},
        {cmd::Mechanize, "Mechanize", "Quality (1 - 100%):", kQuality, "30", "12",
         [&] { return integer(r.mechanizeQuality); }, [&] { r.mechanizeQuality = 101; }, "1"},
        {cmd::ZoomAny, "Zoom Any", "Zoom (0.010 - 100.000):", kZoom, "5.000", "0.5",
         [&] { return formatRealValue(r.zoomAny); }, [&] { r.zoomAny = 200; }, "0.010"},
        {cmd::PlaybackRate, "Playback Rate", "Rate (4000 - 48000Hz):", kRate, "8000", "11025", {}, {}, ""},
        // A 16-bit block whose mean is 100: −100 ÷ 32768.
        {cmd::Offset, "Offset", "Offset (-2.000 - 2.000):", kOffset, "-0.003", "0.5", {}, {}, ""},
    };
    std::size_t numberPrompts = 0;
    for (const CommandInfo& info : commandTable())
        if (info.dialog == Dialog::Number && info.id != cmd::None) ++numberPrompts;
    EXPECT_EQ(numberPrompts, cases.size()) << "every command with the prompt is here";

    EditorSession editor;
    setClipboardSound();
    const auto file = constantWave(editor.dir(), "mean100.wav", 8000, 1, 4000, 100);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.caption);
        rememberedValues() = RememberedValues{};
        ui::SoundWindow* window = editor.open(file);
        ASSERT_NE(window, nullptr);
        EXPECT_TRUE(runPrompt(editor, c.id, [&](QDialog* d) {
            EXPECT_EQ(str(d->windowTitle()), c.caption);
            EXPECT_EQ(str(findControl<QLabel>(d, ui::prompt_id::Label)->text()), c.label);
            auto* combo = findControl<QComboBox>(d, ui::prompt_id::Value);
            EXPECT_EQ(itemsOf(combo), c.presets);
            EXPECT_EQ(str(combo->currentText()), c.starts);
            EXPECT_EQ(findControl<QAbstractButton>(d, ui::control_id::Help), nullptr);
            typeInto(combo, QString::fromStdString(c.typed));
            clickCancel(d);
        }));
        EXPECT_FALSE(window->sound().modified) << "Cancel does nothing";
        if (c.remembered) {
            EXPECT_EQ(c.remembered(), c.starts) << "Cancel keeps the remembered value";
        }
        EXPECT_TRUE(runPrompt(editor, c.id, [&](QDialog* d) {
            typeInto(findControl<QComboBox>(d, ui::prompt_id::Value), QString::fromStdString(c.typed));
            clickOk(d);
            EXPECT_FALSE(d->isVisible());
        }));
        EXPECT_TRUE(editor.messages.messages.empty());
        if (c.remembered) {
            EXPECT_EQ(std::stod(c.remembered()), std::stod(c.typed)) << "OK replaces the remembered value";
            EXPECT_TRUE(runPrompt(editor, c.id, [&](QDialog* d) {
                EXPECT_EQ(str(findControl<QComboBox>(d, ui::prompt_id::Value)->currentText()), c.remembered());
                clickCancel(d);
            }));
            c.outOfRange();
            EXPECT_TRUE(runPrompt(editor, c.id, [&](QDialog* d) {
                auto* combo = findControl<QComboBox>(d, ui::prompt_id::Value);
                EXPECT_EQ(str(combo->currentText()), c.fallback);
                EXPECT_EQ(combo->currentIndex(), 0);
                clickCancel(d);
            }));
        }
        editor.closeAll();
    }

    // Each prompt keeps its own value: Change Volume with 80 leaves Mix at 100.
    rememberedValues() = RememberedValues{};
    ASSERT_NE(editor.open(file), nullptr);
    runPrompt(editor, cmd::ChangeVolume, [&](QDialog* d) {
        typeInto(findControl<QComboBox>(d, ui::prompt_id::Value), "80");
        clickOk(d);
    });
    runPrompt(editor, cmd::ChangeVolume, [&](QDialog* d) {
        EXPECT_EQ(str(findControl<QComboBox>(d, ui::prompt_id::Value)->currentText()), "80");
        clickCancel(d);
    });
    runPrompt(editor, cmd::Mix, [&](QDialog* d) {
        EXPECT_EQ(str(findControl<QComboBox>(d, ui::prompt_id::Value)->currentText()), "100");
        clickCancel(d);
    });
    editor.closeAll();

    // Playback rate on a sound whose rate is outside the range: 22050 selected.
    ASSERT_NE(editor.open(constantWave(editor.dir(), "slow.wav", 3000, 1, 400, 0)), nullptr);
    runPrompt(editor, cmd::PlaybackRate, [&](QDialog* d) {
        auto* combo = findControl<QComboBox>(d, ui::prompt_id::Value);
        EXPECT_EQ(str(combo->currentText()), "22050");
        EXPECT_EQ(combo->currentIndex(), 5);
        clickCancel(d);
    });
}

// A wrong entry shows the field's message; the prompt stays open with the text as typed,
// the sound and the remembered value stay as they were.
TEST_F(CommandPrompts, WrongEntriesKeepThePromptOpen)
{
    const std::string numbersOnly = " entry error.\nPlease enter numbers only.";
    const std::string realNumber = " entry error.\nPlease enter a floating point number.";
    const struct {
        int id;
        const char* typed;
        const char* caption;
        std::string text;
    } cases[] = {
        {cmd::ChangeVolume, "-5", "Data Error", "Volume" + numbersOnly},
        {cmd::ChangeVolume, "12a", "Data Error", "Volume" + numbersOnly},
        {cmd::ChangeVolume, "1000", "Range Error", "Volume is out of range.\nValid range: 0 - 999"},
        {cmd::Mix, "", "Data Error", "Volume" + numbersOnly},
        {cmd::FadeIn, "100", "Range Error", "Initial Volume is out of range.\nValid range: 0 - 99"},
        {cmd::FadeOut, "0", "Range Error", "Fade is out of range.\nValid range: 1 - 100"},
        {cmd::Mechanize, "5.5", "Data Error", "Quality" + numbersOnly},
        {cmd::PlaybackRate, "3999", "Range Error", "Rate is out of range.\nValid range: 4000 - 48000"},
        {cmd::InsertSpace, "abc", "Data Error", "Time" + realNumber},
        {cmd::InsertSpace, "0", "Range Error", "Time is out of range.\nValid range: 0.001 -   240"},
        {cmd::Offset, "3", "Range Error", "Offset is out of range.\nValid range:    -2 -     2"},
        {cmd::Offset, "1,5", "Data Error", "Offset" + realNumber},
        {cmd::ZoomAny, "1e3", "Range Error", "Zoom is out of range.\nValid range:  0.01 -   100"},
    };
    EditorSession editor;
    setClipboardSound();
    ui::SoundWindow* window = editor.open(constantWave(editor.dir(), "quiet.wav", 8000, 2, 1000, 300));
    ASSERT_NE(window, nullptr);
    const RememberedValues before = rememberedValues();
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.id) + " " + c.typed);
        editor.messages.messages.clear();
        EXPECT_TRUE(runPrompt(editor, c.id, [&](QDialog* d) {
            auto* combo = findControl<QComboBox>(d, ui::prompt_id::Value);
            typeInto(combo, c.typed);
            clickOk(d);
            EXPECT_TRUE(d->isVisible()) << "the prompt stays open";
            EXPECT_EQ(str(combo->currentText()), c.typed);
            clickCancel(d);
        }));
        ASSERT_EQ(editor.messages.messages.size(), 1u);
        EXPECT_EQ(editor.messages.messages[0].caption, c.caption);
        EXPECT_EQ(editor.messages.messages[0].text, c.text);
        EXPECT_EQ(editor.messages.messages[0].icon, MessageIcon::Exclamation);
    }
    EXPECT_FALSE(window->sound().modified);
    EXPECT_EQ(rememberedValues().changeVolume, before.changeVolume);
    EXPECT_EQ(rememberedValues().insertTime, before.insertTime);
    EXPECT_EQ(window->sound().sampleRate, 8000);
}

// Without a sound window no command asks anything.
TEST_F(CommandPrompts, NothingWithoutASoundWindow)
{
    EditorSession editor;
    int dialogs = 0;
    for (const CommandInfo& info : commandTable()) {
        if (info.dialog == Dialog::None || info.dialog == Dialog::FrontEnd) continue;
        QTimer::singleShot(0, [&] {
            if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
                ++dialogs;
                d->reject();
            }
        });
        editor.frame().runCommand(info.id);
        QApplication::processEvents();
    }
    EXPECT_EQ(dialogs, 0);
    EXPECT_TRUE(editor.messages.messages.empty());
}

// ---------------------------------------------------------------- Shape Volume and Pan

TEST_F(CommandPrompts, TheEnvelopeDialogs)
{
    EditorSession editor;
    ui::SoundWindow* window = editor.open(constantWave(editor.dir(), "stereo.wav", 8000, 2, 1000, 3000));
    ASSERT_NE(window, nullptr);
    const struct {
        int id;
        const char* caption;
        int help;
        view::EnvelopeVariant variant;
    } cases[] = {{cmd::Shape, "Shape Volume", 5502, view::EnvelopeVariant::Volume},
                 {cmd::Pan, "Pan", 5501, view::EnvelopeVariant::Pan}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.caption);
        EXPECT_TRUE(runPrompt(editor, c.id, [&](QDialog* d) {
            EXPECT_EQ(str(d->windowTitle()), c.caption);
            auto* control = findControl<ui::EnvelopeControl>(d, ui::envelope_id::Shape);
            ASSERT_NE(control, nullptr);
            EXPECT_EQ(control->shape().variant(), c.variant);
            EXPECT_EQ(control->shape().points().size(), 2u);
            auto* reset = findControl<QPushButton>(d, ui::envelope_id::Reset);
            ASSERT_NE(reset, nullptr);
            QTest::mouseClick(control, Qt::LeftButton, {}, QPoint(100, 30));
            QTest::mouseClick(control, Qt::LeftButton, {}, QPoint(200, 120));
            EXPECT_EQ(control->shape().points().size(), 4u);
            QTest::mouseClick(reset, Qt::LeftButton);
            EXPECT_EQ(control->shape().points().size(), 2u);
            EXPECT_EQ(control->shape().points()[0].y, control->shape().startLevel());
            // Help opens at the dialog's topic.
            clickControl(d, ui::control_id::Help);
            ASSERT_NE(ui::helpWindow(), nullptr);
            EXPECT_EQ(ui::helpWindow()->currentContext(), c.help);
            ui::closeHelp();
            QTest::mouseClick(control, Qt::LeftButton, {}, QPoint(150, 10));
            clickCancel(d);
        }));
        EXPECT_FALSE(window->sound().modified) << "Cancel changes nothing";
        EXPECT_FALSE(editor.frame().isCommandEnabled(cmd::Undo));
    }
    EXPECT_TRUE(editor.messages.messages.empty());
}

// When the points cannot be had as the dialog closes, Shape and Pan do nothing: no
// change, no snapshot, no message.
TEST_F(CommandPrompts, AnEnvelopeWithoutPointsDoesNothing)
{
    EditorSession editor;
    ui::SoundWindow* window = editor.open(constantWave(editor.dir(), "stereo.wav", 8000, 2, 1000, 3000));
    ASSERT_NE(window, nullptr);
    const std::vector<uint8_t> before = blockBytes(window->sound());
    for (int id : {cmd::Shape, cmd::Pan}) {
        EXPECT_TRUE(runPrompt(editor, id, [&](QDialog* d) {
            auto* control = findControl<ui::EnvelopeControl>(d, ui::envelope_id::Shape);
            QTest::mouseClick(control, Qt::LeftButton, {}, QPoint(150, 140));
            services().allocationLimit = 2 * sizeof(EnvelopePoint);
            clickOk(d);
        }));
        services().allocationLimit = static_cast<std::size_t>(INT32_MAX) * 4u;
        EXPECT_EQ(blockBytes(window->sound()), before);
        EXPECT_FALSE(window->sound().modified);
        EXPECT_FALSE(editor.frame().isCommandEnabled(cmd::Undo));
    }
    EXPECT_TRUE(editor.messages.messages.empty());

    // With the memory there, the same envelope works.
    EXPECT_TRUE(runPrompt(editor, cmd::Shape, [&](QDialog* d) {
        QTest::mouseClick(findControl<ui::EnvelopeControl>(d, ui::envelope_id::Shape), Qt::LeftButton, {},
                          QPoint(150, 140));
        clickOk(d);
    }));
    EXPECT_NE(blockBytes(window->sound()), before);
    EXPECT_TRUE(editor.frame().isCommandEnabled(cmd::Undo));
}

// The control draws its lines and handles by inversion: moving a point away and back
// restores every pixel; the lines are light grey inverted over the background.
TEST_F(CommandPrompts, TheEnvelopeControlDrawsByInversion)
{
    Envelope result;
    result.points = {{1, 2}};
    {
        ui::EnvelopeControl control(nullptr, view::EnvelopeVariant::Volume, result);
        control.show();
        const QImage start = control.picture();
        EXPECT_EQ(start.size(), QSize(ui::kEnvelopeControlWidth, ui::kEnvelopeControlHeight));
        // A point in the grey part (below the 100 % line at row 53), away from the dots.
        QTest::mouseClick(&control, Qt::LeftButton, {}, QPoint(104, 100));
        const QImage withPoint = control.picture();
        EXPECT_NE(withPoint, start);
        EXPECT_EQ(QColor(withPoint.pixel(101, 100)), QColor(0, 0, 0)) << "light grey inverted on light grey";
        EXPECT_EQ(QColor(withPoint.pixel(104, 100)), QColor(192, 192, 192)) << "the handle is hollow";
        // Drag it up and back: the picture is as it was with the point.
        QTest::mousePress(&control, Qt::LeftButton, {}, QPoint(104, 100));
        QTest::mouseMove(&control, QPoint(150, 20));
        EXPECT_NE(control.picture(), withPoint);
        QTest::mouseMove(&control, QPoint(104, 100));
        QTest::mouseRelease(&control, Qt::LeftButton, {}, QPoint(104, 100));
        EXPECT_EQ(control.picture(), withPoint);
        // The right button takes it away again: the first picture.
        QTest::mouseClick(&control, Qt::RightButton, {}, QPoint(104, 100));
        EXPECT_EQ(control.picture(), start);
        QTest::mouseClick(&control, Qt::LeftButton, {}, QPoint(304, 140));
    }
    // The control hands its points over when it goes.
    ASSERT_EQ(result.count(), 3u);
    EXPECT_EQ(result.points[1].x, 750);
    EXPECT_EQ(result.points[1].y, 9);  // (154 − 140) · 100 ÷ 150
}

}  // namespace
}  // namespace sonorell::testing
