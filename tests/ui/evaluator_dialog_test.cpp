// The Expression Evaluator opened from the frame as its command does: the same samples as
// sonorell-cli's eval at both widths, in every channel mode, with f and with wave1 ...
// wave5 read from other windows; the status line's messages and the cursor at a syntax
// error; field messages; the n, t and f fields; the keypad and the field's length; Stop
// and closing while a run goes on; the expression library across openings.

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "commands/command_table.h"
#include "dialogs/evaluator_dialog.h"
#include "evaluator/expression.h"
#include "formats/open_sound.h"
#include "frame/main_frame.h"
#include "soundwin/sound_window.h"
#include "support/fakes.h"
#include "ui/dialog_driver.h"

namespace sonorell::testing {
namespace {

using ui::findControl;
namespace eid = ui::evaluator_id;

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

class EvaluatorDialogTest : public ::testing::Test {
protected:
    EvaluatorDialogTest()
    {
        services_->messages = &messages;
        std::filesystem::create_directories(dir / "config");
        std::filesystem::create_directories(dir / "cli");
        savedF_ = evalContext().f;
        ui::evaluatorExpression().clear();
    }
    ~EvaluatorDialogTest() override
    {
        frame.reset();
        evalContext().f = savedF_;
        ui::evaluatorExpression().clear();
    }

    // A frame reading its own settings: 8-bit or 16-bit working samples.
    void makeFrame(int bits = 16)
    {
        writeText(dir / "config" / "sonorell.ini",
                  std::string("[Settings]\nDecode 8-Bits=") + (bits == 8 ? "1" : "0") + "\nUndo=1\n");
        frame = std::make_unique<ui::MainFrame>(dir / "config" / "sonorell.ini");
    }

    std::string path(const std::string& name) const { return (dir / name).string(); }

    // A WAVE file made by sox.
    std::string makeWave(const std::string& name, int bits, int channels, int rate, const std::string& synth)
    {
        const std::string p = path(name);
        EXPECT_EQ(runCommand("sox -D -n -r " + std::to_string(rate) + " -c " + std::to_string(channels) + " -b " +
                             std::to_string(bits) + " '" + p + "' synth " + synth + " 2>/dev/null"),
                  0);
        return p;
    }

    ui::SoundWindow* open(const std::string& file)
    {
        EXPECT_TRUE(frame->openSoundFile(QString::fromStdString(file))) << file;
        return frame->activeSoundWindow();
    }

    // The samples sonorell-cli leaves after `commands`, read back at that width.
    std::vector<int32_t> cliSamples(const std::string& input, int bits, const std::string& commands)
    {
        const std::string out = path("cli-out.wav");
        std::filesystem::remove(out);
        writeClassicSettings(dir / "cli");
        const std::string command = "XDG_CONFIG_HOME='" + (dir / "cli").string() + "' TMPDIR='" +
                                    (dir / "cli").string() + "' '" SONORELL_CLI "' --quiet --width " +
                                    std::to_string(bits) + " '" + input + "' " + commands + " saveas '" + out + "'";
        EXPECT_EQ(runCommand(command), 0) << command;
        OpenResult r = openSoundFile(out, bits == 8 ? SampleWidth::Bits8 : SampleWidth::Bits16);
        if (!r.sound) return {};
        return samplesOf(*r.sound);
    }

    // Runs the Evaluator as its menu item does; `drive` works the open dialog.
    void withDialog(const std::function<void(ui::EvaluatorDialog&)>& drive)
    {
        driveDialog(
            [&] {
                frame->runCommand(cmd::Evaluator);
                return 0;
            },
            [&](QDialog* d) {
                auto* dialog = qobject_cast<ui::EvaluatorDialog*>(d);
                ASSERT_NE(dialog, nullptr);
                drive(*dialog);
            });
    }

    static ui::ExpressionEdit* expressionEdit(QDialog& d) { return findControl<ui::ExpressionEdit>(&d, eid::Expression); }
    static QString status(QDialog& d) { return findControl<QLabel>(&d, eid::Status)->text(); }
    static QString field(QDialog& d, int id) { return findControl<QLineEdit>(&d, id)->text(); }

    // Types the expression as the user would, then presses Evaluate.
    static void evaluate(QDialog& d, const QString& expression)
    {
        ui::ExpressionEdit* edit = expressionEdit(d);
        edit->setFocus();
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Delete);
        typeText(edit, expression);
        clickControl(&d, eid::Evaluate);
    }

    // Chooses an entry of a list as a click on it does.
    static void choose(QComboBox* combo, const QString& text)
    {
        const int index = combo->findText(text);
        ASSERT_GE(index, 0) << str(text);
        combo->setCurrentIndex(index);
        emit combo->activated(index);
    }

    ServicesOverride services_;
    RecordingMessages messages;
    TempDir dir;
    std::unique_ptr<ui::MainFrame> frame;

private:
    double savedF_ = 500.0;
};

// ---------------------------------------------------------------- the same samples as the CLI

TEST_F(EvaluatorDialogTest, SameSamplesAsTheCliAtBothWidthsInEveryChannelMode)
{
    const struct {
        int channels;
        int mode;
        const char* cli;
    } setups[] = {{1, 0, ""}, {2, 0, ""}, {2, 1, "channel left "}, {2, 2, "channel right "}};
    const char* expressions[] = {"sin(2*pi*f*t)*0.8", "wave(n)*0.5+0.3*sin(n/7)",
                                 "wave1(n+3)*-0.7+(t-int(t*100)/100)*20"};
    for (int bits : {8, 16}) {
        for (const auto& setup : setups) {
            const std::string input = makeWave("in" + std::to_string(bits) + std::to_string(setup.channels) + ".wav",
                                               bits, setup.channels, 11025, "0.5 sine 300 sine 500 vol 0.6");
            for (const char* expression : expressions) {
                SCOPED_TRACE(std::to_string(bits) + " bits, mode " + std::to_string(setup.mode) + ": " + expression);
                makeFrame(bits);
                ui::SoundWindow* w = open(input);
                ASSERT_NE(w, nullptr);
                w->sound().startMarker = 1234;
                w->sound().finishMarker = 4999;
                if (setup.mode != 0) w->sound().setChannelMode(setup.mode);
                w->refresh();
                withDialog([&](ui::EvaluatorDialog& d) {
                    EXPECT_EQ(str(d.windowTitle()), "Expression Evaluator");
                    EXPECT_EQ(str(field(d, eid::N)), "0");
                    EXPECT_EQ(str(field(d, eid::T)), "0.1119274");  // 1234 / 11025, not exactly
                    typeInto(findControl<QLineEdit>(&d, eid::F), "440");
                    evaluate(d, expression);
                    EXPECT_EQ(str(status(d)), "Finished");
                });
                const std::vector<int32_t> expected =
                    cliSamples(input, bits, "select 1234 4999 " + std::string(setup.cli) + "eval \"" + expression +
                                                "\" f=440");
                ASSERT_FALSE(expected.empty());
                EXPECT_EQ(samplesOf(w->sound()), expected);
                EXPECT_TRUE(w->sound().modified);
                frame.reset();
            }
        }
    }
}

TEST_F(EvaluatorDialogTest, WaveOneToFiveReadTheOtherWindowsAsTheCliReadsItsSound)
{
    std::vector<std::string> files;
    for (int k = 1; k <= 5; ++k)
        files.push_back(makeWave("f" + std::to_string(k) + ".wav", 16, 2, 8000,
                                 "0.25 sine " + std::to_string(200 * k) + " sine " + std::to_string(150 * k + 50)));
    for (int k = 1; k <= 5; ++k) {
        SCOPED_TRACE("wave" + std::to_string(k));
        makeFrame(16);
        for (const std::string& f : files) open(f);
        ASSERT_EQ(frame->openSoundWindowCount(), 5);
        const int destination = k == 1 ? 1 : 0;  // another window than the one read
        withDialog([&](ui::EvaluatorDialog& d) {
            auto* list = findControl<QComboBox>(&d, eid::Destination);
            ASSERT_EQ(list->count(), 5);
            EXPECT_EQ(str(list->currentText()), "wave5");  // the active window
            choose(list, QString::fromStdString(slotName(destination)));
            evaluate(d, QStringLiteral("wave%1(n)*0.5").arg(k));
            EXPECT_EQ(str(status(d)), "Finished");
        });
        ui::SoundWindow* written = nullptr;
        for (ui::SoundWindow* w : frame->soundWindows())
            if (w->slot() == destination) written = w;
        ASSERT_NE(written, nullptr);
        EXPECT_EQ(samplesOf(written->sound()), cliSamples(files[static_cast<std::size_t>(k - 1)], 16,
                                                          "eval \"wave1(n)*0.5\""));
        frame.reset();
    }
}

TEST_F(EvaluatorDialogTest, TheDestinationListHasTheOpenWindowsAndTheFieldsFollowIt)
{
    makeFrame();
    const std::string a = makeWave("a.wav", 16, 1, 22050, "0.5 sine 300");
    open(a);
    open(a);
    ui::SoundWindow* third = open(a);
    third->sound().startMarker = 2205;
    third->sound().finishMarker = 4409;
    // Closed, though not yet destroyed (that waits for the event loop): no longer a sound
    // to choose.
    EXPECT_TRUE(frame->soundWindows()[1]->subWindow()->close());
    frame->mdiArea().setActiveSubWindow(frame->soundWindows()[0]->subWindow());
    withDialog([&](ui::EvaluatorDialog& d) {
        auto* list = findControl<QComboBox>(&d, eid::Destination);
        ASSERT_EQ(list->count(), 2);
        EXPECT_EQ(str(list->itemText(0)), "wave1");
        EXPECT_EQ(str(list->itemText(1)), "wave3");
        EXPECT_EQ(str(list->currentText()), "wave1");
        EXPECT_EQ(str(field(d, eid::T)), "0");
        typeInto(findControl<QLineEdit>(&d, eid::N), "12");
        choose(list, "wave3");
        // A new destination: n = 0, t = start × T, N and T from it; 'wave' reads it.
        EXPECT_EQ(str(field(d, eid::N)), "0");
        EXPECT_EQ(str(field(d, eid::T)), "0.1");
        EXPECT_EQ(evalContext().N, 2205.0);
        EXPECT_EQ(evalContext().waveSource, &third->sound());
        evaluate(d, "N/32768+0*wave(n)");
        EXPECT_EQ(str(status(d)), "Finished");
    });
    const std::vector<int32_t> s = samplesOf(third->sound());
    EXPECT_EQ(s[2205], 2205);
    EXPECT_EQ(s[4409], 2205);
    EXPECT_NE(s[2204], 2205);
}

// ---------------------------------------------------------------- messages

TEST_F(EvaluatorDialogTest, EachErrorShowsInTheStatusLineWithTheCursorAtSyntaxErrors)
{
    makeFrame();
    ui::SoundWindow* w = open(makeWave("a.wav", 16, 1, 8000, "0.1 sine 300"));
    const std::vector<int32_t> before = samplesOf(w->sound());
    const struct {
        const char* text;
        const char* status;
        int cursor;  // -1: the cursor is not moved
    } cases[] = {
        {"sin(t)+Sin(t)", "Syntax error", 7},
        {"1+2\u00d73", "Syntax error", 3},
        {"2*/3", "Missing operand", 2},
        {"sin(t)+", "Missing operand", 7},
        {"2 3", "Missing operator", 2},
        {"(1+2))", "Unmatched ')'", 5},
        {"(2", "Unmatched '('", 2},
        {"1 + sin t", "Function needs '('", 8},
        {"1/0", "Eval: Divide by zero", -1},
        {"sqrt(-1)", "Eval: General error", -1},
        {"2^-2", "Eval: Internal stack error!", -1},
        {"exp(1000)", "Eval: Overflow error", -1},
        {"exp(-1000)", "Eval: Underflow error", -1},
        {"wave3(n)", "'wave?' does not exist", -1},
    };
    withDialog([&](ui::EvaluatorDialog& d) {
        ui::ExpressionEdit* edit = expressionEdit(d);
        for (const auto& c : cases) {
            evaluate(d, QString::fromUtf8(c.text));
            EXPECT_EQ(str(status(d)), c.status) << c.text;
            const QTextCursor cursor = edit->textCursor();
            EXPECT_FALSE(cursor.hasSelection()) << c.text;
            EXPECT_EQ(cursor.position(), c.cursor >= 0 ? c.cursor : QString::fromUtf8(c.text).size()) << c.text;
            EXPECT_TRUE(d.isVisible());
        }
        EXPECT_TRUE(messages.messages.empty());  // the status line says it all
    });
    // The run errors stop at the first frame; the parse errors never start.
    EXPECT_EQ(samplesOf(w->sound()), before);
}

TEST_F(EvaluatorDialogTest, WrongFieldsAreRefusedWithTheirMessageAndNothingIsWritten)
{
    makeFrame();
    ui::SoundWindow* w = open(makeWave("a.wav", 16, 1, 8000, "0.1 sine 300"));
    const std::vector<int32_t> before = samplesOf(w->sound());
    const struct {
        int id;
        const char* typed;
        const char* caption;
        const char* text;
    } cases[] = {
        {eid::N, "-5", "Data Error", "Variable 'n' entry error.\nPlease enter numbers only."},
        {eid::N, "800", "Range Error", "Variable 'n' is out of range.\nValid range: 0 - 799"},
        {eid::T, "1,5", "Data Error", "Variable 't' entry error.\nPlease enter a floating point number."},
        {eid::T, "-100001", "Range Error", "Variable 't' is out of range.\nValid range: -1e+05 - 1e+05"},
        {eid::F, "1e999", "Range Error", "Variable 'f' is out of range.\nValid range: -1.8e+308 - 1.8e+308"},
    };
    withDialog([&](ui::EvaluatorDialog& d) {
        for (const auto& c : cases) {
            auto* edit = findControl<QLineEdit>(&d, c.id);
            const QString old = edit->text();
            typeInto(edit, c.typed);
            messages.messages.clear();
            evaluate(d, "0.5");
            ASSERT_EQ(messages.messages.size(), 1u) << c.typed;
            EXPECT_EQ(messages.messages[0].caption, c.caption);
            EXPECT_EQ(messages.messages[0].text, c.text);
            EXPECT_EQ(str(edit->text()), c.typed);  // the text stays for the user to mend
            EXPECT_TRUE(d.isVisible());
            typeInto(edit, old);
        }
    });
    EXPECT_EQ(samplesOf(w->sound()), before);
}

// ---------------------------------------------------------------- the n, t and f fields

TEST_F(EvaluatorDialogTest, ALargeFIsShownInAFormThatReadsBackTheSame)
{
    makeFrame();
    const std::string a = makeWave("a.wav", 16, 1, 8000, "0.05 sine 300");
    ui::SoundWindow* first = open(a);
    ui::SoundWindow* second = open(a);
    withDialog([&](ui::EvaluatorDialog& d) {
        typeInto(findControl<QLineEdit>(&d, eid::F), "-1e20");
        evaluate(d, "f/1e20");
        EXPECT_EQ(str(status(d)), "Finished");
    });
    EXPECT_EQ(samplesOf(second->sound()), std::vector<int32_t>(400, -32768));
    EXPECT_EQ(evalContext().f, -1e20);
    // Opened again, f shows in eleven characters and means the same number, for either
    // destination; "%.7lf" would have shown "-10000000000" here.
    withDialog([&](ui::EvaluatorDialog& d) {
        EXPECT_EQ(str(field(d, eid::F)), "-1e+20");
        choose(findControl<QComboBox>(&d, eid::Destination), "wave1");
        EXPECT_EQ(str(field(d, eid::F)), "-1e+20");
        evaluate(d, "f/-2e20");
        EXPECT_EQ(str(status(d)), "Finished");
    });
    EXPECT_EQ(samplesOf(first->sound()), std::vector<int32_t>(400, 16384));
    EXPECT_EQ(evalContext().f, -1e20);
}

// ---------------------------------------------------------------- keypad and length

TEST_F(EvaluatorDialogTest, KeypadButtonsInsertAtTheCursor)
{
    makeFrame();
    open(makeWave("a.wav", 16, 1, 8000, "0.05 sine 300"));
    withDialog([&](ui::EvaluatorDialog& d) {
        ui::ExpressionEdit* edit = expressionEdit(d);
        edit->setFocus();
        QTest::keyClicks(edit, "2*");
        clickControl(&d, 322);  // sin
        EXPECT_EQ(str(edit->toPlainText()), "2*sin(");
        EXPECT_EQ(edit->textCursor().position(), 6);
        for (int id : {504, 510, 530, 531, 525, 512}) clickControl(&d, id);  // n + 0 . 5 )
        EXPECT_EQ(str(edit->toPlainText()), "2*sin(n+0.5)");
        // A selection is replaced; "wave" takes no parenthesis, the functions do.
        QTextCursor c = edit->textCursor();
        c.setPosition(0);
        c.setPosition(1, QTextCursor::KeepAnchor);
        edit->setTextCursor(c);
        clickControl(&d, 540);
        clickControl(&d, 527);
        EXPECT_EQ(str(edit->toPlainText()), "wave1*sin(n+0.5)");
        const struct {
            int id;
            const char* text;
        } keys[] = {{501, "-"}, {502, "^"}, {503, "%"}, {505, "N"}, {506, "*"}, {507, "/"}, {508, "pi"},
                    {509, "T"}, {511, "("}, {513, "f"}, {514, "t"}, {521, "7"}, {301, "sqrt("}, {302, "abs("},
                    {303, "step("}, {304, "ln("}, {305, "exp("}, {306, "rand("}, {307, "int("}, {308, "log("},
                    {321, "cos("}, {323, "tan("}, {324, "acos("}, {325, "asin("}, {326, "atan("},
                    {327, "cosh("}, {328, "sinh("}, {329, "tanh("}};
        for (const auto& k : keys) {
            edit->clear();
            clickControl(&d, k.id);
            EXPECT_EQ(str(edit->toPlainText()), k.text) << k.id;
        }
    });
}

TEST_F(EvaluatorDialogTest, TheExpressionHoldsAtMost509Characters)
{
    makeFrame();
    open(makeWave("a.wav", 16, 1, 8000, "0.05 sine 300"));
    withDialog([&](ui::EvaluatorDialog& d) {
        ui::ExpressionEdit* edit = expressionEdit(d);
        EXPECT_EQ(edit->maxChars(), 509);
        edit->setPlainText(QStringLiteral("0+").repeated(253) + "0");  // 507 characters
        edit->moveCursor(QTextCursor::End);
        clickControl(&d, 322);  // "sin(" does not fit: nothing goes in
        EXPECT_EQ(edit->toPlainText().size(), 507);
        edit->setFocus();
        QTest::keyClicks(edit, "+2+3");  // typing stops at the limit
        EXPECT_EQ(str(edit->toPlainText().right(3)), "0+2");
        EXPECT_EQ(edit->toPlainText().size(), 509);
        edit->setPlainText(QStringLiteral("0+").repeated(252) + "0");  // 505 characters
        edit->moveCursor(QTextCursor::End);
        QApplication::clipboard()->setText(QStringLiteral("+234567"));
        edit->paste();
        EXPECT_EQ(str(edit->toPlainText().right(6)), "+0+234");
        QTest::keyClick(edit, Qt::Key_Return);
        EXPECT_EQ(edit->toPlainText().size(), 509);
        // What is evaluated is what the field shows.
        clickControl(&d, eid::Evaluate);
        EXPECT_EQ(str(status(d)), "Finished");
        EXPECT_EQ(ui::evaluatorExpression().size(), 509u);
    });
}

// ---------------------------------------------------------------- a long run

TEST_F(EvaluatorDialogTest, StopEndsARunAndNothingClosesMeanwhile)
{
    makeFrame();
    ui::SoundWindow* w = open(makeWave("long.wav", 16, 1, 44100, "20 sine 300 vol 0"));
    const int32_t frames = w->sound().frameCount;
    int progressCalls = 0;
    withDialog([&](ui::EvaluatorDialog& d) {
        auto* cancel = findControl<QPushButton>(&d, ui::control_id::Cancel);
        QObject::connect(&d, &ui::EvaluatorDialog::progressShown, &d, [&](const QString& text) {
            if (++progressCalls != 2) return;
            EXPECT_TRUE(d.evaluating());
            EXPECT_EQ(str(text), "0.1%");
            EXPECT_EQ(str(cancel->text()), "Stop");
            EXPECT_FALSE(findControl<QPushButton>(&d, eid::Evaluate)->isEnabled());
            EXPECT_FALSE(findControl<QComboBox>(&d, eid::Destination)->isEnabled());
            // The dialog, the destination's window and the frame stay while the run goes on.
            EXPECT_FALSE(d.close());
            EXPECT_TRUE(d.isVisible());
            EXPECT_FALSE(w->subWindow()->close());
            EXPECT_FALSE(frame->close());
            EXPECT_EQ(frame->openSoundWindowCount(), 1);
            // Evaluate again is ignored.
            d.evaluate();
            QTest::mouseClick(cancel, Qt::LeftButton);
        });
        evaluate(d, "0.5");
        EXPECT_EQ(str(status(d)), "Stopped by user");
        EXPECT_EQ(str(cancel->text()), "Cancel");
        EXPECT_TRUE(d.isVisible());
        EXPECT_TRUE(findControl<QPushButton>(&d, eid::Evaluate)->isEnabled());
    });
    EXPECT_EQ(progressCalls, 2);
    const std::vector<int32_t> s = samplesOf(w->sound());
    EXPECT_EQ(s[510], 16384);  // written before the stop
    EXPECT_EQ(s[511], 0);
    EXPECT_EQ(s[static_cast<std::size_t>(frames - 1)], 0);
    // The windows close again once the run is over.
    messages.answers.push_back(Answer::No);  // do not save the changes
    EXPECT_TRUE(w->subWindow()->close());
    EXPECT_EQ(frame->openSoundWindowCount(), 0);
}

TEST_F(EvaluatorDialogTest, EscapeStopsARunInsteadOfClosing)
{
    makeFrame();
    ui::SoundWindow* w = open(makeWave("long.wav", 16, 1, 44100, "5 sine 300 vol 0"));
    withDialog([&](ui::EvaluatorDialog& d) {
        bool stopped = false;
        QObject::connect(&d, &ui::EvaluatorDialog::progressShown, &d, [&] {
            if (stopped) return;
            stopped = true;
            QTest::keyClick(&d, Qt::Key_Escape);
        });
        evaluate(d, "0.25");
        EXPECT_EQ(str(status(d)), "Stopped by user");
        EXPECT_TRUE(d.isVisible());
    });
    EXPECT_EQ(samplesOf(w->sound())[100], 8192);
    EXPECT_EQ(samplesOf(w->sound())[300], 0);
}

TEST_F(EvaluatorDialogTest, PlaybackOfTheDestinationStopsFirst)
{
    makeFrame();
    ui::SoundWindow* w = open(makeWave("a.wav", 16, 1, 8000, "0.05 sine 300"));
    FakePlayer player;
    player.current = &w->sound();
    player.playing = true;
    services().player = &player;
    withDialog([&](ui::EvaluatorDialog& d) { evaluate(d, "0"); });
    EXPECT_EQ(player.stops, 1);
    EXPECT_EQ(samplesOf(w->sound()), std::vector<int32_t>(400, 0));
    services().player = nullptr;
}

// ---------------------------------------------------------------- the library

TEST_F(EvaluatorDialogTest, TheLibraryKeepsGroupsAndNamesFromOneOpeningToTheNext)
{
    makeFrame();
    open(makeWave("a.wav", 16, 1, 8000, "0.05 sine 300"));
    const std::filesystem::path library = dir / "config" / "express.eqx";
    withDialog([&](ui::EvaluatorDialog& d) {
        EXPECT_EQ(d.library().path(), library);  // beside the settings file
        typeInto(findControl<QComboBox>(&d, eid::Group), "Tones");
        typeInto(findControl<QComboBox>(&d, eid::Name), "A440");
        ui::ExpressionEdit* edit = expressionEdit(d);
        edit->setFocus();
        QTest::keyClicks(edit, "sin(2*pi*440*t)");
        QTest::keyClick(edit, Qt::Key_Return);
        QTest::keyClicks(edit, "*0.5");
        messages.answers.push_back(Answer::Yes);
        clickControl(&d, eid::Add);
        ASSERT_EQ(messages.messages.size(), 1u);
        EXPECT_EQ(messages.messages[0].text, "Create the new group \"Tones\"?");
        typeInto(findControl<QComboBox>(&d, eid::Name), "quiet");
        edit->setPlainText("0");
        clickControl(&d, eid::Add);  // a new name in the group: no question
        EXPECT_EQ(messages.messages.size(), 1u);
    });
    EXPECT_EQ(readText(library), "[Group List]\nTones=1\n[Tones]\nA440=sin(2*pi*440*t) *0.5\nquiet=0\n");

    // Opened again (as after a restart, the file is read anew): recall, then delete.
    withDialog([&](ui::EvaluatorDialog& d) {
        auto* group = findControl<QComboBox>(&d, eid::Group);
        auto* name = findControl<QComboBox>(&d, eid::Name);
        ASSERT_EQ(group->count(), 1);
        choose(group, "Tones");
        ASSERT_EQ(name->count(), 2);
        EXPECT_EQ(str(name->itemText(0)), "A440");
        choose(name, "A440");
        EXPECT_EQ(str(expressionEdit(d)->toPlainText()), "sin(2*pi*440*t) *0.5");
        clickControl(&d, eid::Delete);
        EXPECT_EQ(name->count(), 1);
        EXPECT_EQ(str(name->currentText()), "");
        choose(name, "quiet");
        clickControl(&d, eid::Delete);  // the last one: the group goes too
        EXPECT_EQ(group->count(), 0);
        EXPECT_EQ(name->count(), 0);
    });
    EXPECT_EQ(readText(library), "[Group List]\n");
    // The expression shown last (the one recalled last) is shown again.
    withDialog([&](ui::EvaluatorDialog& d) { EXPECT_EQ(str(expressionEdit(d)->toPlainText()), "0"); });
}

TEST_F(EvaluatorDialogTest, ADamagedLibraryIsToldAndWhatIsReadableIsListed)
{
    makeFrame();
    open(makeWave("a.wav", 16, 1, 8000, "0.05 sine 300"));
    const std::filesystem::path library = dir / "config" / "express.eqx";
    writeText(library, std::string("[Group List]\nTones=1\n\x01\x02\x03\n[Tones]\nsine=sin(t)\n[Lost]\nsaw=t%1\n"));
    withDialog([&](ui::EvaluatorDialog& d) {
        ASSERT_EQ(messages.messages.size(), 1u);
        EXPECT_EQ(messages.messages[0].caption, "Evaluator");
        EXPECT_NE(messages.messages[0].text.find("is damaged.  1 line could not be read"), std::string::npos)
            << messages.messages[0].text;
        auto* group = findControl<QComboBox>(&d, eid::Group);
        ASSERT_EQ(group->count(), 2);
        EXPECT_EQ(str(group->itemText(0)), "Lost");
        EXPECT_EQ(str(group->itemText(1)), "Tones");
    });
}

}  // namespace
}  // namespace sonorell::testing
