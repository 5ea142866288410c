// Every Effects item (and Mix and Insert space from the Edit menu), run from its menu
// item on a marked block with its prompt answered, against sonorell-cli with the same
// command and values on the same file: the same samples at both working widths and in
// every channel mode; Undo then gives the sound back exactly.

#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QMimeData>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "commands/command_table.h"
#include "core/sound.h"
#include "dialogs/envelope_control.h"
#include "dialogs/prompt_dialogs.h"
#include "effects/effect_commands.h"
#include "formats/open_sound.h"
#include "frame/system_clipboard.h"
#include "ui/dialog_driver.h"
#include "ui/editor_session.h"

namespace sonorell::testing {
namespace {

constexpr int32_t kBlockStart = 300;
constexpr int32_t kBlockFinish = 1499;

struct Snapshot {
    int32_t frames = 0;
    int32_t rate = 0;
    std::vector<uint8_t> bytes;
    bool operator==(const Snapshot&) const = default;
};

Snapshot snapshotOf(Sound& sound) { return {sound.frameCount, sound.sampleRate, blockBytes(sound)}; }

::testing::AssertionResult same(const Snapshot& a, const Snapshot& b)
{
    if (a.frames != b.frames || a.rate != b.rate)
        return ::testing::AssertionFailure() << a.frames << " frames at " << a.rate << " Hz against " << b.frames
                                             << " at " << b.rate;
    for (std::size_t i = 0; i < a.bytes.size(); ++i)
        if (a.bytes[i] != b.bytes[i])
            return ::testing::AssertionFailure() << "byte " << i << " is " << int{a.bytes[i]} << " against "
                                                 << int{b.bytes[i]};
    return ::testing::AssertionSuccess();
}

std::string text(const QString& s) { return s.toStdString(); }

// The value a prompt is given: the suggestion a third into its list (never the value it
// starts with), as the list prints it.
std::string chosenText(const ParamSpec& p)
{
    if (p.kind == ParamKind::Integer) return std::to_string(p.intRange->values[p.intRange->values.size() / 3]);
    return formatRealValue(p.realRange->values[p.realRange->values.size() / 3]);
}

// How one run answers its command's prompt: it operates the dialog (in the modal loop)
// and gives the same values as sonorell-cli's arguments.
struct PromptAnswer {
    std::string name;  // for messages
    std::function<void(QDialog*, std::string& cliArgs)> drive;  // empty: no dialog
    bool reverbFromCli = false;  // Echo with Reverb is the command line's "reverb"
};

// The answers for an entry, one per variant worth running (Echo with and without Reverb,
// Resample with and without interpolation).
std::vector<PromptAnswer> answersFor(const CommandInfo& info)
{
    switch (info.dialog) {
    case Dialog::None: return {{"", {}}};
    case Dialog::Number: {
        const ParamSpec& p = info.params.front();
        const std::string value = chosenText(p);
        return {{value, [value](QDialog* d, std::string& args) {
                     typeInto(ui::findControl<QComboBox>(d, ui::prompt_id::Value), QString::fromStdString(value));
                     args = value;
                     clickOk(d);
                 }}};
    }
    case Dialog::Echo: {
        std::vector<PromptAnswer> answers;
        for (bool reverb : {false, true}) {
            answers.push_back({reverb ? "reverb" : "no reverb",
                               [reverb](QDialog* d, std::string& args) {
                                   typeInto(ui::findControl<QComboBox>(d, ui::prompt_id::EchoDelay), "0.075");
                                   typeInto(ui::findControl<QComboBox>(d, ui::prompt_id::EchoVolume), "50");
                                   auto* box = ui::findControl<QCheckBox>(d, ui::prompt_id::EchoReverb);
                                   if (box->isChecked() != reverb) clickControl(d, ui::prompt_id::EchoReverb);
                                   args = "0.075 50";
                                   clickOk(d);
                               },
                               reverb});
        }
        return answers;
    }
    case Dialog::Resample: {
        std::vector<PromptAnswer> answers;
        for (bool interpolate : {true, false}) {
            answers.push_back({interpolate ? "interpolating" : "nointerp", [interpolate](QDialog* d, std::string& args) {
                                   typeInto(ui::findControl<QComboBox>(d, ui::prompt_id::ResampleRate), "11025");
                                   if (!interpolate) clickControl(d, ui::prompt_id::ResampleInterpolate);
                                   args = interpolate ? "11025" : "11025 nointerp";
                                   clickOk(d);
                               }});
        }
        return answers;
    }
    case Dialog::Transpose:
        return {{"C to E", [](QDialog* d, std::string& args) {
                     ui::findControl<QComboBox>(d, ui::prompt_id::OriginalPitch)->setCurrentIndex(0);
                     ui::findControl<QComboBox>(d, ui::prompt_id::NewPitch)->setCurrentIndex(4);
                     args = "C E";
                     clickOk(d);
                 }}};
    case Dialog::Envelope:
        return {{"drawn", [](QDialog* d, std::string& args) {
                     auto* control = ui::findControl<ui::EnvelopeControl>(d, ui::envelope_id::Shape);
                     ASSERT_NE(control, nullptr);
                     // A point high a quarter along, one low at two thirds, the end down.
                     QTest::mouseClick(control, Qt::LeftButton, {}, QPoint(104, 20));
                     QTest::mouseClick(control, Qt::LeftButton, {}, QPoint(270, 130));
                     const int end = control->shape().points().back().x;
                     QTest::mousePress(control, Qt::LeftButton, {}, QPoint(end, control->shape().startLevel()));
                     QTest::mouseMove(control, QPoint(end, 100));
                     QTest::mouseRelease(control, Qt::LeftButton, {}, QPoint(end, 100));
                     Envelope e;
                     ASSERT_TRUE(control->shape().toEnvelope(e));
                     ASSERT_EQ(e.count(), 4u);
                     for (const EnvelopePoint& p : e.points)
                         args += (args.empty() ? "" : ",") + std::to_string(p.x) + ":" + std::to_string(p.y);
                     clickOk(d);
                 }}};
    case Dialog::FrontEnd: break;
    }
    ADD_FAILURE() << info.caption << ": no way to answer its prompt";
    return {};
}

class EffectsMenu : public ::testing::Test {
protected:
    void SetUp() override
    {
        saved_ = rememberedValues();
        ASSERT_TRUE(haveProgram("sox"));
        for (int bits : {8, 16}) {
            for (int channels : {1, 2}) {
                ASSERT_EQ(runCommand("sox -n -r 8000 -c " + std::to_string(channels) + " -b " + std::to_string(bits) +
                                     " '" + input(bits, channels) +
                                     "' synth 0.25 sine 440 square 300 vol 0.5 2>/dev/null"),
                          0);
            }
        }
        ASSERT_EQ(runCommand("sox -n -r 11025 -c 1 -b 16 '" + clip() + "' synth 0.05 sine 600 vol 0.4 2>/dev/null"),
                  0);
        // Mix takes the clipboard; the command line takes the same sound from the file.
        const std::vector<uint8_t> image = readFile(clip());
        auto* data = new QMimeData;
        data->setData(ui::kWaveMime, QByteArray(reinterpret_cast<const char*>(image.data()),
                                                static_cast<qsizetype>(image.size())));
        QGuiApplication::clipboard()->setMimeData(data);
    }
    void TearDown() override { rememberedValues() = saved_; }

    std::string input(int bits, int channels) const
    {
        return (files_ / ("in" + std::to_string(bits) + "-" + std::to_string(channels) + ".wav")).string();
    }
    std::string clip() const { return (files_ / "clip.wav").string(); }

    // sonorell-cli on the same file with the same block, channel mode, command and
    // values; what it saved, read at the same width.
    std::unique_ptr<Sound> cliResult(int bits, int channels, int mode, const std::string& command)
    {
        const std::string out = (files_ / "cli-out.wav").string();
        std::filesystem::remove(out);
        writeClassicSettings(files_.path());
        std::string line = "cd '" + files_.path().string() + "' && XDG_CONFIG_HOME='" + files_.path().string() +
                           "' TMPDIR='" + files_.path().string() + "' '" SONORELL_CLI "' --quiet --width " +
                           std::to_string(bits) + " '" + input(bits, channels) + "' select " +
                           std::to_string(kBlockStart) + " " + std::to_string(kBlockFinish);
        if (mode == 1) line += " channel left";
        if (mode == 2) line += " channel right";
        line += " " + command + " saveas '" + out + "' 2>'" + (files_ / "cli-err.txt").string() + "'";
        EXPECT_EQ(runCommand(line), 0) << line << "\n" << readText(files_ / "cli-err.txt");
        OpenResult result = openSoundFile(out, bits == 8 ? SampleWidth::Bits8 : SampleWidth::Bits16);
        return std::move(result.sound);
    }

    TempDir files_;

private:
    RememberedValues saved_;
};

TEST_F(EffectsMenu, EveryItemGivesTheCommandLinesSamplesAndUndoGivesTheSoundBack)
{
    std::vector<const CommandInfo*> entries;
    for (const CommandInfo& info : commandTable())
        if ((info.menu == Menu::Effects && info.run != nullptr) || info.id == cmd::Mix || info.id == cmd::InsertSpace)
            entries.push_back(&info);
    ASSERT_GE(entries.size(), 23u);  // 21 effects, Mix, Insert space
    // A relabelling only: no snapshot, nothing for Undo.
    const std::set<int> withoutSnapshot = {cmd::PlaybackRate};

    std::set<int> ranInMono, ranInStereo;
    for (int bits : {8, 16}) {
        for (int mode : {-1, 0, 1, 2}) {  // −1: a mono sound; 0, 1, 2: stereo both, left, right
            const int channels = mode < 0 ? 1 : 2;
            for (const CommandInfo* info : entries) {
                for (const PromptAnswer& answer : answersFor(*info)) {
                    const std::string what = std::string(info->caption) + " " + answer.name + ", " +
                                             std::to_string(bits) + "-bit, mode " + std::to_string(mode);
                    SCOPED_TRACE(what);
                    rememberedValues() = RememberedValues{};
                    EditorSession editor;
                    ui::SoundWindow* window = editor.open(input(bits, channels), bits);
                    ASSERT_NE(window, nullptr);
                    Sound& sound = window->sound();
                    ASSERT_EQ(sound.workingBits(), bits);
                    sound.startMarker = kBlockStart;
                    sound.finishMarker = kBlockFinish;
                    if (mode > 0) {
                        ASSERT_TRUE(sound.setChannelMode(mode));
                    }
                    window->refresh();

                    QAction* item = editor.frame().action(info->id);
                    ASSERT_NE(item, nullptr);
                    if (channels == 1 && info->enable == Enable::Stereo) {
                        EXPECT_FALSE(item->isEnabled()) << "a stereo command on a mono sound";
                        continue;
                    }
                    ASSERT_TRUE(item->isEnabled());
                    const Snapshot before = snapshotOf(sound);

                    std::string args;
                    if (answer.drive) {
                        driveDialog(
                            [&] {
                                item->trigger();
                                return 0;
                            },
                            [&](QDialog* d) {
                                EXPECT_EQ(text(d->windowTitle()), std::string(info->caption));
                                answer.drive(d, args);
                                EXPECT_FALSE(d->isVisible()) << "the dialog took its values";
                            });
                    } else {
                        item->trigger();
                    }
                    EXPECT_TRUE(editor.messages.messages.empty())
                        << (editor.messages.messages.empty() ? "" : editor.messages.messages[0].text);

                    std::string command = answer.reverbFromCli ? "reverb" : std::string(info->cliName);
                    if (!args.empty()) command += " " + args;
                    if (info->id == cmd::Mix) command += " '" + clip() + "'";
                    auto expected = cliResult(bits, channels, mode < 0 ? 0 : mode, command);
                    ASSERT_TRUE(expected) << command;
                    const Snapshot after = snapshotOf(sound);
                    EXPECT_TRUE(same(after, snapshotOf(*expected))) << command;
                    EXPECT_FALSE(after == before) << "the command changed nothing: " << command;
                    EXPECT_TRUE(sound.blockInside());

                    const bool undoable = !withoutSnapshot.contains(info->id);
                    QAction* undo = editor.frame().action(cmd::Undo);
                    EXPECT_EQ(undo->isEnabled(), undoable);
                    if (undoable) {
                        undo->trigger();
                        EXPECT_TRUE(same(snapshotOf(sound), before)) << "Undo gives the sound back";
                        EXPECT_FALSE(undo->isEnabled());
                    }
                    (channels == 1 ? ranInMono : ranInStereo).insert(info->id);
                }
            }
        }
    }
    // Every entry ran in stereo, and all but the stereo ones in mono too.
    for (const CommandInfo* info : entries) {
        EXPECT_TRUE(ranInStereo.contains(info->id)) << info->caption;
        EXPECT_EQ(ranInMono.contains(info->id), info->enable != Enable::Stereo) << info->caption;
    }
}

}  // namespace
}  // namespace sonorell::testing
