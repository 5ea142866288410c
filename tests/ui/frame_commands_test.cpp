// The Edit and View commands as the main window runs them from its menu items, keys and
// buttons, compared with what sonorell-cli does to the same file; the clipboard between
// windows and other programs; button 15.

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QMdiSubWindow>
#include <QMimeData>
#include <QTest>

#include <string>
#include <vector>

#include "commands/command_table.h"
#include "dialogs/prompt_dialogs.h"
#include "drawing/bitmap_button.h"
#include "edit/clipboard_image.h"
#include "support/format_fixtures.h"
#include "ui/dialog_driver.h"
#include "ui/frame_fixture.h"

namespace sonorell::testing {
namespace {

// Copies the bytes of a clipboard format so they can be compared with the engine's image using
// vector equality.
std::vector<uint8_t> bytesOf(const QByteArray& a) { return {a.begin(), a.end()}; }

// The engine's image of a sound's marked block.
std::vector<uint8_t> engineImage(Sound& sound)
{
    // makeClipboardImage gives the block image the program itself puts on the clipboard; a null
    // result becomes an empty vector, so a comparison against a real image then fails.
    const auto block = makeClipboardImage(sound);
    if (!block) return {};
    return {block->data(), block->data() + block->size()};
}

// Builds mime data holding one format only, which lets a test put on the clipboard what another
// program would offer under either name.
QMimeData* mimeWith(const char* type, const std::vector<uint8_t>& image)
{
    auto* data = new QMimeData;
    // The QByteArray copies the image, and setMimeData hands ownership of the returned object to
    // the clipboard, so the caller never deletes it.
    data->setData(type, QByteArray(reinterpret_cast<const char*>(image.data()), static_cast<qsizetype>(image.size())));
    return data;
}

// Builds a 16-bit PCM wave image from interleaved values, for example two channels at 44100 Hz for
// the clip.
std::vector<uint8_t> wave16(int channels, int32_t rate, const std::vector<int32_t>& values)
{
    Bytes data;
    // Each value is narrowed to a signed 16-bit sample before le16 appends it.
    for (int32_t v : values) data.le16(static_cast<uint16_t>(static_cast<int16_t>(v)));
    return pcmWave(static_cast<uint16_t>(channels), static_cast<uint32_t>(rate), 16, data.data);
}

// How a command is given.
enum class Way { Menu, Button, Key, SecondKey };
const char* wayName(Way w)
{
    switch (w) {
    case Way::Menu: return "menu";
    case Way::Button: return "button";
    case Way::Key: return "key";
    case Way::SecondKey: return "second key";
    }
    // Only reached for a value outside the four enumerators, such as a cast integer.
    return "?";
}

// A key with Key_unknown means the command has no such key, and that way is then skipped.
struct KeyStroke {
    Qt::Key key = Qt::Key_unknown;
    Qt::KeyboardModifiers modifiers = Qt::NoModifier;
};

class CommandTest : public FrameTest {
protected:
    // Runs a command one way; `prompt` is typed into its number prompt when it asks.
    void give(int id, int button, KeyStroke k1, KeyStroke k2, Way way, const QString& prompt = {})
    {
        // The lambda returns a value so that the same callable can be handed to driveDialog, which
        // runs it while the prompt is answered.
        auto run = [&] {
            switch (way) {
            case Way::Menu: trigger(id); break;
            case Way::Button: clickButton(button); break;
            case Way::Key: key(k1.key, k1.modifiers); break;
            case Way::SecondKey: key(k2.key, k2.modifiers); break;
            }
            return 0;
        };
        // Without a prompt the command runs directly; with one, the dialog is found, the text
        // typed into its value box and OK pressed before events settle.
        if (prompt.isEmpty()) {
            run();
            return;
        }
        driveDialog(run, [&](QDialog* dialog) {
            typeInto(ui::findControl<QComboBox>(dialog, ui::prompt_id::Value), prompt);
            clickOk(dialog);
        });
        settle();
    }

    // Closes a window whose changes are not wanted.
    void discard(ui::SoundWindow* window)
    {
        // Clearing the modified flag first closes the window without keeping the edit that was
        // made.
        window->sound().setModified(false);
        window->subWindow()->close();
        settle();
    }
};

// ---------------------------------------------------------------- the edits against the CLI

struct EditCase {
    const char* name;
    int id;
    // The toolbar button clicked for Way::Button.
    int button;
    // key1 is sent for Way::Key and key2 for Way::SecondKey.
    KeyStroke key1, key2;
    const char* prompt;                // typed into the number prompt, or empty
    std::vector<std::string> cli;      // after "select 500 1499"
    bool needsClip;                    // clip.wav on the clipboard first
};

// Every edit is applied to the block 500..1499 of the same file, once by the CLI and once for each
// way the window can give it, and the samples must match.
TEST_F(CommandTest, EveryEditCommandChangesTheSoundAsTheCommandLineToolDoes)
{
    // The clip is stereo at 44100 Hz while the input is mono at 22050 Hz, so Paste and Mix must
    // convert it to the window's format.
    const std::vector<int32_t> clipValues = rampedSine(700, 2, 20000);
    const auto clipImage = wave16(2, 44100, clipValues);
    const auto clipFile = dir / "clip.wav";
    writeFile(clipFile, clipImage);
    const auto input = writeWave("in.wav", 16, 1, 22050, rampedSine(3000, 1, 15000));
    const std::vector<int32_t> original = waveFileSamples(input);

    const std::vector<EditCase> cases = {
        {"Cut", cmd::Cut, 3, {Qt::Key_Delete, Qt::ShiftModifier}, {Qt::Key_X, Qt::ControlModifier}, "", {"cut"}, false},
        {"Delete", cmd::Delete, 6, {Qt::Key_Delete}, {}, "", {"delete"}, false},
        {"Trim", cmd::Trim, 7, {Qt::Key_T, Qt::ControlModifier}, {}, "", {"trim"}, false},
        {"Insert space", cmd::InsertSpace, 9, {}, {}, "0.01", {"insert", "0.01"}, false},
        {"Paste", cmd::Paste, 5, {Qt::Key_Insert, Qt::ShiftModifier}, {Qt::Key_V, Qt::ControlModifier}, "",
         {"paste", clipFile.string()}, true},
        {"Mix", cmd::Mix, 8, {Qt::Key_Insert, Qt::ShiftModifier | Qt::ControlModifier},
         {Qt::Key_Return, Qt::ControlModifier}, "50", {"mix", "50", clipFile.string()}, true},
    };
    frame();
    for (const EditCase& c : cases) {
        std::vector<std::string> args = {input.string(), "select", "500", "1499"};
        args.insert(args.end(), c.cli.begin(), c.cli.end());
        // The expected file is named after the command id, so each case writes its own file.
        const auto expectedFile = dir / (std::string("cli-") + std::to_string(c.id) + ".wav");
        args.insert(args.end(), {"saveas", expectedFile.string()});
        ASSERT_EQ(runCli(args), 0) << c.name;
        const std::vector<int32_t> expected = waveFileSamples(expectedFile);
        // Makes sure each command really alters the sound, so a command that silently did nothing
        // could not pass the comparison below.
        ASSERT_NE(expected, original) << c.name << " changes the sound";

        std::vector<Way> ways = {Way::Menu, Way::Button};
        // Insert space and Delete lack one or both keys, so they are tried only by menu and button
        // (Delete by its one key as well).
        if (c.key1.key != Qt::Key_unknown) ways.push_back(Way::Key);
        if (c.key2.key != Qt::Key_unknown) ways.push_back(Way::SecondKey);
        for (Way way : ways) {
            SCOPED_TRACE(std::string(c.name) + " by " + wayName(way));
            // The clip is put back before every run; otherwise the block an earlier Cut left on
            // the clipboard would be pasted or mixed instead.
            if (c.needsClip) QGuiApplication::clipboard()->setMimeData(mimeWith("audio/wav", clipImage));
            ui::SoundWindow* w = open(input);
            ASSERT_NE(w, nullptr);
            // Frames 500 through 1499 inclusive, the same range the CLI selects.
            setBlock(w, 500, 1499);
            give(c.id, c.button, c.key1, c.key2, way, c.prompt);
            EXPECT_EQ(samplesOf(w->sound()), expected);
            EXPECT_TRUE(w->sound().modified);
            EXPECT_EQ(status(3), "Changed");
            // Undo gives the sound back, by its key.
            ASSERT_TRUE(enabled(cmd::Undo));
            // Alt+Backspace is the Undo key; the sound must return to the original samples in
            // full.
            key(Qt::Key_Backspace, Qt::AltModifier);
            EXPECT_EQ(samplesOf(w->sound()), original);
            EXPECT_TRUE(messages.messages.empty()) << messages.messages.front().caption;
            discard(w);
        }
    }
}

// Copy leaves the sound, its modified flag and the undo state untouched, while Cut both fills the
// clipboard and shortens the sound.
TEST_F(CommandTest, CutPutsTheBlockOnTheClipboardAndCopyChangesNothing)
{
    frame();
    const auto input = writeWave("in.wav", 8, 2, 11025, rampedSine(400, 2, 20000));
    ui::SoundWindow* w = open(input);
    ASSERT_NE(w, nullptr);
    setBlock(w, 100, 199);
    // Taken before any command, so it is the image of the still uncut block 100..199.
    const std::vector<uint8_t> image = engineImage(w->sound());
    const std::vector<int32_t> before = samplesOf(w->sound());

    clickButton(4);  // Copy
    EXPECT_EQ(samplesOf(w->sound()), before);
    EXPECT_FALSE(w->sound().modified);
    EXPECT_FALSE(enabled(cmd::Undo)) << "Copy takes no snapshot";
    EXPECT_EQ(bytesOf(QGuiApplication::clipboard()->mimeData()->data("audio/wav")), image);
    // Clearing here means the Cut check below sees data written by Cut, not what Copy left.
    QGuiApplication::clipboard()->clear();

    key(Qt::Key_X, Qt::ControlModifier);  // Cut
    // Copy is checked under one name and Cut under the other, so both names are covered.
    EXPECT_EQ(bytesOf(QGuiApplication::clipboard()->mimeData()->data("audio/x-wav")), image);
    // 400 frames less the 100 frames of the block 100..199 leaves 300.
    EXPECT_EQ(w->sound().frameCount, 300);
    EXPECT_EQ(status(1), "600 bytes");  // 300 frames of two bytes
    EXPECT_TRUE(enabled(cmd::Paste));
}

// ---------------------------------------------------------------- the clipboard round trip

TEST_F(CommandTest, SelectViewAndCopyPutTheViewOnTheClipboardAndPasteInAnotherWindowMatchesTheTool)
{
    // Two windows with different formats exercise the clipboard between windows: 16-bit mono at
    // 22050 Hz is copied and pasted into 8-bit stereo at 11025 Hz.
    frame();
    const auto fileA = writeWave("a.wav", 16, 1, 22050, rampedSine(4000, 1, 25000));
    const auto fileB = writeWave("b.wav", 8, 2, 11025, rampedSine(2000, 2, 20000));
    ui::SoundWindow* a = open(fileA);
    ui::SoundWindow* b = open(fileB);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    activate(a);
    // The graph is 300 pixels wide, so Zoom 1:1 shows 300 frames from the start marker at 1000.
    setGraphSize(a, 300, 120);
    setBlock(a, 1000, 1000);
    clickButton(12);  // Zoom 1:1: the view is 1000 .. 1300
    ASSERT_EQ(a->sound().viewStart, 1000);
    ASSERT_EQ(a->sound().viewEnd, 1300);
    clickButton(10);  // Select view
    EXPECT_EQ(a->sound().startMarker, 1000);
    EXPECT_EQ(a->sound().finishMarker, 1300);
    // The block 1000..1300 holds 301 frames of 16-bit mono, 301 × 2 = 602 bytes.
    EXPECT_EQ(status(6), "602 bytes");
    key(Qt::Key_C, Qt::ControlModifier);

    // Both names carry the engine's image of the block, byte for byte.
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    ASSERT_TRUE(data->hasFormat("audio/wav"));
    ASSERT_TRUE(data->hasFormat("audio/x-wav"));
    const std::vector<uint8_t> image = bytesOf(data->data("audio/wav"));
    EXPECT_EQ(bytesOf(data->data("audio/x-wav")), image);
    EXPECT_EQ(image, engineImage(a->sound()));
    // ... and the image holds exactly the selected samples of the file.
    ClipSource source;
    ASSERT_TRUE(parseClipboardImage(image, source));
    EXPECT_EQ(source.frames, 301u);
    EXPECT_EQ(source.rate, 22050u);
    EXPECT_EQ(source.channels, 1);
    EXPECT_EQ(source.bits, 16);
    const auto clipFile = dir / "clip.wav";
    // The CLI trims the file to the same frames, giving the reference samples and a wave file the
    // later paste and mix read as their clip.
    ASSERT_EQ(runCli({fileA.string(), "select", "1000", "1300", "trim", "saveas", clipFile.string()}), 0);
    const std::vector<int32_t> selected = waveFileSamples(clipFile);
    ASSERT_EQ(selected.size(), 301u);
    for (std::size_t i = 0; i < selected.size(); ++i) {
        // Each 16-bit mono frame takes two bytes, read little-endian and sign-extended through
        // int16_t.
        const auto at = static_cast<std::size_t>(source.dataOffset) + 2 * i;
        EXPECT_EQ(static_cast<int16_t>(image[at] | image[at + 1] << 8), selected[i]) << i;
    }

    // Pasting into the other window (8-bit stereo at another rate) changes it as the tool
    // changes the file when it pastes the same samples.
    activate(b);
    // A block of one frame at 700 marks where the paste goes in.
    setBlock(b, 700, 700);
    key(Qt::Key_V, Qt::ControlModifier);
    const auto expectedFile = dir / "pasted.wav";
    ASSERT_EQ(runCli({fileB.string(), "select", "700", "700", "paste", clipFile.string(), "saveas",
                      expectedFile.string()}),
              0);
    EXPECT_EQ(samplesOf(b->sound()), waveFileSamples(expectedFile));
    // 301 frames at 22050 Hz become 151 frames at 11025 Hz, and the pasted part becomes the block
    // 700..850.
    EXPECT_EQ(b->sound().frameCount, 2000 + 151);  // 301 frames at half the rate
    EXPECT_EQ(b->sound().startMarker, 700);
    EXPECT_EQ(b->sound().finishMarker, 700 + 151 - 1);
    EXPECT_EQ(samplesOf(a->sound()), waveFileSamples(fileA)) << "the first window is unchanged";

    // Mixing it at 200% into the first window, from its start.
    activate(a);
    // The block covers all 4000 frames of the first window, so the mix starts at frame 0.
    setBlock(a, 0, 3999);
    driveDialog(
        [&] {
            // Button 8 is Mix; it asks for a volume, answered with 200 percent.
            clickButton(8);
            return 0;
        },
        [&](QDialog* dialog) {
            EXPECT_EQ(str(dialog->windowTitle()), "Mix Volume");
            typeInto(ui::findControl<QComboBox>(dialog, ui::prompt_id::Value), "200");
            clickOk(dialog);
        });
    settle();
    const auto mixedFile = dir / "mixed.wav";
    ASSERT_EQ(runCli({fileA.string(), "select", "0", "3999", "mix", "200", clipFile.string(), "saveas",
                      mixedFile.string()}),
              0);
    EXPECT_EQ(samplesOf(a->sound()), waveFileSamples(mixedFile));
}

// A wave image offered only under audio/x-wav must still enable Paste and paste like the same file
// pasted by the CLI.
TEST_F(CommandTest, PasteTakesAWaveImageAnotherProgramPutOnTheClipboard)
{
    frame();
    const auto input = writeWave("in.wav", 16, 1, 22050, rampedSine(1000, 1, 10000));
    const auto foreign = wave16(2, 44100, rampedSine(333, 2, 30000));
    const auto foreignFile = dir / "foreign.wav";
    writeFile(foreignFile, foreign);
    ui::SoundWindow* w = open(input);
    ASSERT_NE(w, nullptr);
    setBlock(w, 250, 260);
    // Only under the older name, as some programs offer it.
    QGuiApplication::clipboard()->setMimeData(mimeWith("audio/x-wav", foreign));
    settle();
    // Paste is enabled by the clipboard's content alone, with no copy made in this program.
    ASSERT_TRUE(enabled(cmd::Paste));
    clickButton(5);
    const auto expectedFile = dir / "expected.wav";
    ASSERT_EQ(runCli({input.string(), "select", "250", "260", "paste", foreignFile.string(), "saveas",
                      expectedFile.string()}),
              0);
    EXPECT_EQ(samplesOf(w->sound()), waveFileSamples(expectedFile));
    EXPECT_TRUE(messages.messages.empty());
}

// Each rejected image must raise exactly one message captioned Paste and leave the samples and the
// modified flag as they were.
TEST_F(CommandTest, PasteOfAnImageTheProgramCannotUseSaysSoAndChangesNothing)
{
    frame();
    ui::SoundWindow* w = openWave("in.wav", 16, 1, 22050, rampedSine(100, 1, 10000));
    ASSERT_NE(w, nullptr);
    const auto before = samplesOf(w->sound());
    // A compressed image (format tag 2) and one at 800 Hz.
    for (const auto& image : {waveForm({riffChunk("fmt ", fmtBody(2, 1, 8000, 1, 8)), riffChunk("data", {1, 2, 3})}),
                              pcmWave(1, 800, 8, {1, 2, 3})}) {
        // Cleared for each image, so the count of one applies to that image alone.
        messages.messages.clear();
        QGuiApplication::clipboard()->setMimeData(mimeWith("audio/wav", image));
        settle();
        trigger(cmd::Paste);
        ASSERT_EQ(messages.messages.size(), 1u);
        EXPECT_EQ(messages.messages[0].caption, "Paste");
        EXPECT_EQ(messages.messages[0].text,
                  "Insufficient memory for paste or wave in clipboard is in an unsupported format.");
        EXPECT_EQ(samplesOf(w->sound()), before);
        EXPECT_FALSE(w->sound().modified);
    }
}

// ---------------------------------------------------------------- view commands and button 15

TEST_F(CommandTest, ViewButtonsRunTheirViewCommands)
{
    // 20000 frames at 8000 Hz in a graph 400 pixels wide give the ratios checked below.
    frame();
    ui::SoundWindow* w = openWave("in.wav", 16, 1, 8000, rampedSine(20000, 1, 10000));
    ASSERT_NE(w, nullptr);
    setGraphSize(w, 400, 120);
    setBlock(w, 3000, 3999);
    struct Case {
        int button;
        int32_t viewStart, viewEnd;
        const char* zoom;
    };
    // Zoom block shows the block 3000..3999, 999 frames over 400 pixels = 2.4975; Unzoom shows
    // all, 19999 / 400 = 49.9975; Zoom 1:1 shows 400 frames from 3000; Zoom user defined at ratio
    // 5 shows 400 × 5 = 2000 frames from 3000.
    for (const Case& c : {Case{11, 3000, 3999, "Zoom:  1 : 2.4975  "},  // Zoom block
                          Case{14, 0, 19999, "Zoom:  1 : 49.9975 "},    // Unzoom
                          Case{12, 3000, 3400, "Zoom:  1 : 1       "},   // Zoom 1:1
                          Case{13, 3000, 5000, "Zoom:  1 : 5       "}}) {  // Zoom user defined
        ASSERT_TRUE(buttonEnabled(c.button)) << c.button;
        clickButton(c.button);
        EXPECT_EQ(w->sound().viewStart, c.viewStart) << c.button;
        EXPECT_EQ(w->sound().viewEnd, c.viewEnd) << c.button;
        EXPECT_EQ(status(8), c.zoom) << c.button;
    }
    // Zoom any asks for the ratio (remembered for the run) and Cancel changes nothing.
    driveDialog(
        [&] {
            trigger(cmd::ZoomAny);
            return 0;
        },
        [&](QDialog* dialog) {
            EXPECT_EQ(str(dialog->windowTitle()), "Zoom Any");
            // A ratio of 0.25 gives 400 × 0.25 = 100 frames, so the view becomes 3000..3100.
            typeInto(ui::findControl<QComboBox>(dialog, ui::prompt_id::Value), "0.25");
            clickOk(dialog);
        });
    settle();
    EXPECT_EQ(w->sound().viewStart, 3000);
    EXPECT_EQ(w->sound().viewEnd, 3100);
    EXPECT_EQ(status(8), "Zoom:  1 : 0.25");
    driveDialog(
        [&] {
            trigger(cmd::ZoomAny);
            return 0;
        },
        [&](QDialog* dialog) {
            // The prompt opens with the ratio typed before, 0.25; Cancel must then leave the view
            // at 3100.
            EXPECT_EQ(ui::findControl<QComboBox>(dialog, ui::prompt_id::Value)->currentText().toDouble(), 0.25);
            clickCancel(dialog);
        });
    settle();
    EXPECT_EQ(w->sound().viewEnd, 3100);
}

// Button 15 moves a stereo sound through the channel modes, shown in status field 5, and a mono
// sound keeps mode 0.
TEST_F(CommandTest, ButtonFifteenCyclesTheChannelModeOfAStereoSoundOnly)
{
    frame();
    const auto stereoFile = writeWave("stereo.wav", 16, 2, 22050, rampedSine(3000, 2, 15000));
    ui::SoundWindow* mono = openWave("mono.wav", 16, 1, 22050, rampedSine(3000, 1, 15000));
    ui::SoundWindow* stereo = open(stereoFile);
    ASSERT_NE(mono, nullptr);
    ASSERT_NE(stereo, nullptr);

    struct Step {
        int mode;
        const char* field5;
    };
    EXPECT_EQ(status(5), "Stereo");
    // Starting at Stereo (0), each click moves to Left (1), Right (2), back to Stereo and on to
    // Left, so the sound stays in left-only mode for the delete below.
    for (const Step& s : {Step{1, "Left"}, Step{2, "Right"}, Step{0, "Stereo"}, Step{1, "Left"}}) {
        clickButton(15);
        EXPECT_EQ(stereo->sound().channelMode, s.mode);
        EXPECT_EQ(status(5), s.field5);
    }
    // In left-only mode a delete works on the left channel alone, as the tool's does.
    setBlock(stereo, 100, 599);
    trigger(cmd::Delete);
    const auto expectedFile = dir / "left.wav";
    // The CLI's channel left reproduces the window's mode before the same select and delete.
    ASSERT_EQ(runCli({stereoFile.string(), "channel", "left", "select", "100", "599", "delete", "saveas",
                      expectedFile.string()}),
              0);
    EXPECT_EQ(samplesOf(stereo->sound()), waveFileSamples(expectedFile));

    // On a mono sound the button does nothing, even when it is pressed from code.
    activate(mono);
    EXPECT_FALSE(buttonEnabled(15));
    // runCommand and a direct click both skip the greyed button and menu item, so this checks the
    // command itself refuses to act on a mono sound.
    frame().runCommand(cmd::CycleChannels);
    frame().button(15)->click();
    settle();
    EXPECT_EQ(mono->sound().channelMode, 0);
    EXPECT_EQ(status(5), "Mono");
}

// With no sound window every edit key and command, even when run past its greyed item, must open
// no dialog, show no message, open no window and leave the clipboard alone.
TEST_F(CommandTest, WithoutASoundWindowEditKeysAndCommandsDoNothing)
{
    frame();
    // A sound on the clipboard would enable Paste if a window existed, so Paste's routing is
    // exercised too.
    QGuiApplication::clipboard()->setMimeData(mimeWith("audio/wav", pcmWave(1, 8000, 8, {1, 2, 3})));
    settle();
    key(Qt::Key_Delete);
    key(Qt::Key_T, Qt::ControlModifier);
    key(Qt::Key_V, Qt::ControlModifier);
    key(Qt::Key_Backspace, Qt::AltModifier);
    for (int id : {cmd::Cut, cmd::Copy, cmd::Paste, cmd::Delete, cmd::Trim, cmd::Undo, cmd::SelectView,
                   cmd::ZoomBlock, cmd::Unzoom, cmd::Zoom1To1, cmd::ZoomUser, cmd::Zoom5To1, cmd::CycleChannels,
                   cmd::Save, cmd::SaveAs, cmd::Export, cmd::ZoomAny, cmd::InsertSpace, cmd::Mix})
        frame().runCommand(id);  // past the greyed items, straight to the routing
    settle();
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_TRUE(messages.messages.empty());
    EXPECT_EQ(frame().openSoundWindowCount(), 0);
    // The clipboard still holds the same bytes, so neither Cut nor Copy wrote anything.
    EXPECT_EQ(bytesOf(QGuiApplication::clipboard()->mimeData()->data("audio/wav")),
              (std::vector<uint8_t>(pcmWave(1, 8000, 8, {1, 2, 3}))));
}

TEST_F(CommandTest, AMixPromptCancelledChangesNothing)
{
    frame();
    ui::SoundWindow* w = openWave("in.wav", 16, 1, 22050, rampedSine(500, 1, 10000));
    ASSERT_NE(w, nullptr);
    // The clip lets Mix open its prompt rather than be refused for an empty clipboard.
    QGuiApplication::clipboard()->setMimeData(mimeWith("audio/wav", wave16(1, 22050, rampedSine(50, 1, 9000))));
    settle();
    const auto before = samplesOf(w->sound());
    // Mix and Insert space both open a number prompt; cancelling either must leave the samples and
    // the modified flag unchanged.
    for (int id : {cmd::Mix, cmd::InsertSpace}) {
        driveDialog(
            [&] {
                trigger(id);
                return 0;
            },
            [&](QDialog* dialog) { clickCancel(dialog); });
        settle();
        EXPECT_EQ(samplesOf(w->sound()), before) << id;
        EXPECT_FALSE(w->sound().modified) << id;
    }
}

}  // namespace
}  // namespace sonorell::testing
