// The File commands in the main window: Open with its dialog and the raw data dialog,
// files dropped on the window and named on the command line, New, Save, Save as with the
// cue point warnings, and Export.

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QComboBox>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QMdiSubWindow>
#include <QMimeData>
#include <QSortFilterProxyModel>
#include <QTest>
#include <QUrl>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "commands/command_table.h"
#include "core/sound_types.h"
#include "dialogs/file_dialogs.h"
#include "frame/system_clipboard.h"
#include "formats/open_sound.h"
#include "support/format_fixtures.h"
#include "ui/dialog_driver.h"
#include "ui/frame_fixture.h"

namespace sonorell::testing {
namespace {

using FileCommandTest = FrameTest;

// Chooses a file in Qt's file dialog as a user does: its folder, then its name typed.
// (selectFile leaves the name alone while the name's field has the focus.)
void choose(QFileDialog* files, const std::filesystem::path& path)
{
    files->setDirectory(QString::fromStdString(path.parent_path().string()));
    auto* name = files->findChild<QLineEdit*>("fileNameEdit");
    ASSERT_NE(name, nullptr);
    name->setText(QString::fromStdString(path.filename().string()));
    static_cast<QDialog*>(files)->accept();  // QFileDialog's own, through QDialog's public face
    EXPECT_FALSE(files->isVisible()) << "the file dialog took " << path;
}

// Runs `start` (which brings up Qt's file dialog and returns when it closes) and chooses
// `path` in it, or cancels when `path` is empty. Returns the dialog's title.
std::string chooseFile(const std::function<void()>& start, const std::filesystem::path& path,
                       std::function<void(QFileDialog*)> look = {})
{
    std::string title;
    driveDialog(
        [&] {
            start();
            return 0;
        },
        [&](QDialog* dialog) {
            auto* files = qobject_cast<QFileDialog*>(dialog);
            ASSERT_NE(files, nullptr) << "not a file dialog: " << str(dialog->windowTitle());
            title = str(files->windowTitle());
            EXPECT_TRUE(files->testOption(QFileDialog::DontUseNativeDialog));
            if (look) look(files);
            if (path.empty()) {
                files->reject();
                return;
            }
            choose(files, path);
        });
    settle();
    return title;
}

// The names the dialog lists (and does not grey) in its current folder.
std::set<std::string> listedNames(QFileDialog* dialog)
{
    auto* view = dialog->findChild<QListView*>("listView");
    std::set<std::string> names;
    if (view == nullptr) {
        ADD_FAILURE() << "no list view in the file dialog";
        return names;
    }
    QAbstractItemModel* model = view->model();
    // The folder is read in the background.
    EXPECT_TRUE(QTest::qWaitFor([&] { return model->rowCount(view->rootIndex()) > 0; }, 5000));
    QTest::qWait(100);
    for (int row = 0; row < model->rowCount(view->rootIndex()); ++row) {
        const QModelIndex index = model->index(row, 0, view->rootIndex());
        if (view->isRowHidden(row) || !(model->flags(index) & Qt::ItemIsEnabled)) continue;
        names.insert(model->data(index).toString().toStdString());
    }
    return names;
}

// ---------------------------------------------------------------- Open

TEST_F(FileCommandTest, OpenListsFilesOfEitherCaseAndOpensTheChosenOne)
{
    std::filesystem::create_directories(dir / "sounds");
    writeWave("sounds/SONG.WAV", 8, 1, 8000, rampedSine(100, 1, 9000));
    writeWave("sounds/quiet.wav", 8, 1, 8000, rampedSine(100, 1, 9000));
    writeText(dir / "sounds" / "notes.txt", "not a sound");
    // The first file dialog of the run opens in the "Sound Path" folder.
    writeText(settingsPath(), "[Window]\nMainRect=0,0,1200,900\n[Settings]\nSound Path=" + (dir / "sounds").string() + "\n");
    frame();
    std::set<std::string> listed;
    QStringList filters;
    const std::string title = chooseFile([&] { trigger(cmd::Open); }, dir / "sounds" / "SONG.WAV", [&](QFileDialog* d) {
        filters = d->nameFilters();
        EXPECT_EQ(d->directory().absolutePath().toStdString(), (dir / "sounds").string());
        EXPECT_EQ(d->fileMode(), QFileDialog::ExistingFile);
        listed = listedNames(d);
    });
    EXPECT_EQ(title, "Open Sound File");
    // The engine's list, in its order: the formats of our own readers, those libsndfile
    // reads, every sound file, then everything.
    const auto expected = openFileFilters();
    ASSERT_EQ(filters.size(), static_cast<qsizetype>(expected.size()));
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_TRUE(filters[static_cast<qsizetype>(i)].startsWith(QString::fromUtf8(expected[i].description.data(),
                                                                                      expected[i].description.size())))
            << str(filters[static_cast<qsizetype>(i)]);
    EXPECT_TRUE(filters.front().startsWith("RIFF Wave (.wav)")) << str(filters.front());
    EXPECT_TRUE(filters.back().startsWith("All (*.*)")) << str(filters.back());
    EXPECT_TRUE(listed.count("SONG.WAV")) << "*.wav lists SONG.WAV";
    EXPECT_TRUE(listed.count("quiet.wav"));
    EXPECT_FALSE(listed.count("notes.txt"));
    ASSERT_EQ(frame().openSoundWindowCount(), 1);
    EXPECT_EQ(captions(), (std::vector<std::string>{"1 - SONG.WAV"}));

    // Cancel opens nothing and says nothing.
    chooseFile([&] { clickButton(1); }, {});
    EXPECT_EQ(frame().openSoundWindowCount(), 1);
    EXPECT_TRUE(messages.messages.empty());
}

TEST_F(FileCommandTest, OpenWithFiveWindowsShowsTheLimitBeforeAnyDialog)
{
    frame();
    for (int i = 0; i < 5; ++i) ASSERT_NE(openWave("w" + std::to_string(i) + ".wav", 8, 1, 8000, rampedSine(50, 1, 9000)), nullptr);
    bool dialogCameUp = false;
    QTimer::singleShot(0, [&] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            dialogCameUp = true;
            modal->close();
        }
    });
    frame().runCommand(cmd::Open);  // as a key would, past the greyed item
    settle();
    EXPECT_FALSE(dialogCameUp);
    ASSERT_EQ(messages.messages.size(), 1u);
    EXPECT_EQ(messages.messages[0].caption, "Open Limit");
    EXPECT_EQ(messages.messages[0].text, "Cannot open more than 5 sound windows.");
    EXPECT_EQ(messages.messages[0].icon, MessageIcon::Exclamation);
    // New is refused silently at the limit.
    frame().runCommand(cmd::New);
    settle();
    EXPECT_EQ(messages.messages.size(), 1u);
    EXPECT_EQ(frame().openSoundWindowCount(), 5);
}

// A file no reader takes goes to the raw data dialog; one that starts like a WAVE file
// but is damaged too. Cancel there opens nothing and shows no message. A WAVE file of a
// kind we cannot edit (three channels) is refused with its reason instead.
TEST_F(FileCommandTest, UnrecognisedAndDamagedFilesGoToTheRawDialog)
{
    frame();
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    std::string text(300, 'x');
    const std::vector<Case> cases = {
        {"notes.txt", std::vector<uint8_t>(text.begin(), text.end())},
        // A format chunk too short to hold a format (error 3).
        {"short.wav", waveForm({riffChunk("fmt ", {1, 0, 1, 0, 0x40, 0x1F, 0, 0, 1, 0}), riffChunk("data", std::vector<uint8_t>(30, 7))})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(dir / c.name, c.bytes);
        ASSERT_TRUE(openSoundFile((dir / c.name).string(), SampleWidth::Bits8).needsRawParameters);
        std::string label;
        driveDialog([&] { return frame().openSoundFile(QString::fromStdString((dir / c.name).string())); },
                    [&](QDialog* dialog) {
                        EXPECT_EQ(str(dialog->windowTitle()), "Raw File Format");
                        label = str(ui::findControl<QLabel>(dialog, ui::raw_id::FileTitle)->text());
                        clickCancel(dialog);
                    });
        EXPECT_EQ(label, c.name);
        EXPECT_EQ(frame().openSoundWindowCount(), 0);
        EXPECT_TRUE(messages.messages.empty());
    }

    // OK reads the bytes with the chosen format: 300 unsigned 8-bit mono frames.
    const bool opened = driveDialog([&] { return frame().openSoundFile(QString::fromStdString((dir / "notes.txt").string())); },
                                    [&](QDialog* dialog) { clickOk(dialog); });
    settle();
    EXPECT_TRUE(opened);
    ASSERT_EQ(frame().openSoundWindowCount(), 1);
    EXPECT_EQ(frame().activeSoundWindow()->sound().frameCount, 300);
    EXPECT_EQ(frame().activeSoundWindow()->sound().sampleRate, 11025);
    EXPECT_EQ(captions(), (std::vector<std::string>{"1 - notes.txt"}));

    // Three channels: a WAVE file that libsndfile reads, refused with what it is.
    writeFile(dir / "three.wav",
              waveForm({riffChunk("fmt ", fmtBody(1, 3, 8000, 3, 8)), riffChunk("data", std::vector<uint8_t>(30, 7))}));
    EXPECT_FALSE(frame().openSoundFile(QString::fromStdString((dir / "three.wav").string())));
    settle();
    ASSERT_EQ(messages.messages.size(), 1u);
    EXPECT_EQ(messages.messages[0].caption, "File Error");
    EXPECT_EQ(messages.messages[0].text, "This file has 3 channels; Sonorell edits mono and stereo sounds.");
    EXPECT_EQ(frame().openSoundWindowCount(), 1);
}

TEST_F(FileCommandTest, AFileThatCannotBeReadIsReportedAndNothingOpens)
{
    frame();
    // A WAVE file whose data chunk is missing.
    writeFile(dir / "nodata.wav", waveForm({riffChunk("fmt ", fmtBody(1, 1, 8000, 1, 8))}));
    EXPECT_FALSE(frame().openSoundFile(QString::fromStdString((dir / "nodata.wav").string())));
    settle();
    ASSERT_EQ(messages.messages.size(), 1u);
    EXPECT_EQ(messages.messages[0].caption, "File Error");
    EXPECT_EQ(messages.messages[0].text, "The sound data could not be found.");
    EXPECT_EQ(frame().openSoundWindowCount(), 0);
}

// ---------------------------------------------------------------- dropped files, the command line

void dropFiles(QWidget* target, const std::vector<std::filesystem::path>& files)
{
    QList<QUrl> urls;
    for (const auto& f : files) urls << QUrl::fromLocalFile(QString::fromStdString(f.string()));
    QMimeData data;
    data.setUrls(urls);  // text/uri-list
    ASSERT_TRUE(data.hasFormat("text/uri-list"));
    const QPointF at(target->width() / 2.0, target->height() / 2.0);
    QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    if (!enter.isAccepted()) return;
    QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
    settle();
}

TEST_F(FileCommandTest, DroppingEightFilesOnThreeWindowsOpensTheFirstTwo)
{
    frame();
    for (int i = 0; i < 3; ++i) ASSERT_NE(openWave("open" + std::to_string(i) + ".wav", 8, 1, 8000, rampedSine(50, 1, 9000)), nullptr);
    std::vector<std::filesystem::path> files;
    for (int i = 0; i < 8; ++i) files.push_back(writeWave("drop" + std::to_string(i) + ".wav", 8, 1, 8000, rampedSine(60, 1, 9000)));
    dropFiles(&frame(), files);
    EXPECT_EQ(frame().openSoundWindowCount(), 5);
    EXPECT_EQ(captions(), (std::vector<std::string>{"1 - open0.wav", "2 - open1.wav", "3 - open2.wav", "4 - drop0.wav",
                                                    "5 - drop1.wav"}));
    // At the limit the window takes no drops.
    dropFiles(&frame(), {files[5]});
    EXPECT_EQ(frame().openSoundWindowCount(), 5);
    EXPECT_TRUE(messages.messages.empty());
}

TEST_F(FileCommandTest, AFileOfTheDropThatFailsStillTakesItsPlace)
{
    frame();
    for (int i = 0; i < 4; ++i) ASSERT_NE(openWave("open" + std::to_string(i) + ".wav", 8, 1, 8000, rampedSine(50, 1, 9000)), nullptr);
    writeFile(dir / "nodata.wav", waveForm({riffChunk("fmt ", fmtBody(1, 1, 8000, 1, 8))}));
    const auto good = writeWave("good.wav", 8, 1, 8000, rampedSine(60, 1, 9000));
    dropFiles(&frame(), {dir / "nodata.wav", good});
    ASSERT_EQ(messages.messages.size(), 1u);
    EXPECT_EQ(messages.messages[0].caption, "File Error");
    EXPECT_EQ(frame().openSoundWindowCount(), 4) << "only the first file had room";
}

TEST_F(FileCommandTest, NamesFromTheCommandLineOpenEachWhileNamesOfNoFileAreSkipped)
{
    frame();
    const auto a = writeWave("a.wav", 16, 1, 22050, rampedSine(100, 1, 9000));
    const auto b = writeWave("with space.wav", 16, 2, 22050, rampedSine(100, 2, 9000));
    std::filesystem::create_directories(dir / "folder.wav");
    frame().openFiles({QString::fromStdString((dir / "missing.wav").string()), QString::fromStdString(a.string()),
                       QString::fromStdString((dir / "folder.wav").string()), QString::fromStdString(b.string())});
    settle();
    EXPECT_EQ(captions(), (std::vector<std::string>{"1 - a.wav", "2 - with space.wav"}));
    EXPECT_TRUE(messages.messages.empty());
}

// ---------------------------------------------------------------- New

TEST_F(FileCommandTest, NewWithTheDefaultsMakesTenSecondsOfEightBitSilence)
{
    frame();
    driveDialog(
        [&] {
            trigger(cmd::New);
            return 0;
        },
        [&](QDialog* dialog) {
            EXPECT_EQ(str(dialog->windowTitle()), "New Wave");
            clickOk(dialog);
        });
    settle();
    ASSERT_EQ(frame().openSoundWindowCount(), 1);
    ui::SoundWindow* w = frame().activeSoundWindow();
    const Sound& s = w->sound();
    EXPECT_EQ(captions(), (std::vector<std::string>{"1 - Untitled"}));
    EXPECT_EQ(s.channels, 1);
    EXPECT_EQ(s.workingBits(), 8);
    EXPECT_EQ(s.sampleRate, 22050);
    EXPECT_EQ(s.frameCount, 220500);
    EXPECT_EQ(s.fileType, SoundFileType::Wave);
    EXPECT_FALSE(s.fileName.has_value());
    EXPECT_FALSE(s.modified);
    EXPECT_EQ(s.startMarker, 0);
    EXPECT_EQ(s.finishMarker, 220499);
    EXPECT_EQ(s.viewEnd, 220499);
    const auto bytes = blockBytes(w->sound());
    EXPECT_TRUE(std::all_of(bytes.begin(), bytes.end(), [](uint8_t b) { return b == 128; }));
    EXPECT_EQ(status(3), "Original");
    EXPECT_EQ(status(2), "10.00s");

    // Cancel makes nothing.
    driveDialog(
        [&] {
            trigger(cmd::New);
            return 0;
        },
        [&](QDialog* dialog) { clickCancel(dialog); });
    settle();
    EXPECT_EQ(frame().openSoundWindowCount(), 1);
}

// ---------------------------------------------------------------- Save, Save as, Export

TEST_F(FileCommandTest, SaveOfAnUntitledSoundAsksForANameAndKeepsTheFormat)
{
    frame();
    driveDialog(
        [&] {
            trigger(cmd::New);
            return 0;
        },
        [&](QDialog* dialog) { clickOk(dialog); });
    settle();
    ui::SoundWindow* w = frame().activeSoundWindow();
    ASSERT_NE(w, nullptr);
    // Something to hear in the silence: a tone pasted at its start.
    Bytes tone;
    for (int32_t v : rampedSine(5000, 1, 20000)) tone.le16(static_cast<uint16_t>(static_cast<int16_t>(v)));
    const std::vector<uint8_t> image = pcmWave(1, 22050, 16, tone.data);
    auto* data = new QMimeData;
    data->setData("audio/wav", QByteArray(reinterpret_cast<const char*>(image.data()), static_cast<qsizetype>(image.size())));
    QGuiApplication::clipboard()->setMimeData(data);
    settle();
    EXPECT_TRUE(enabled(cmd::Paste));
    EXPECT_TRUE(frame().clipboard().holdsSound());
    EXPECT_TRUE(enabled(cmd::Cut));
    EXPECT_EQ(frame().activeSoundWindow(), w);
    trigger(cmd::Paste);
    for (const auto& m : messages.messages) ADD_FAILURE() << m.caption << ": " << m.text;
    ASSERT_EQ(w->sound().frameCount, 220500 + 5000);
    QStringList filters;
    const auto target = dir / "first.wav";
    const std::string title = chooseFile([&] { trigger(cmd::Save); }, target, [&](QFileDialog* d) {
        filters = d->nameFilters();
        EXPECT_EQ(d->acceptMode(), QFileDialog::AcceptSave);
        EXPECT_EQ(str(d->defaultSuffix()), "wav");
    });
    EXPECT_EQ(title, "Save Sound File");
    ASSERT_EQ(filters.size(), 1);
    EXPECT_TRUE(filters[0].startsWith("Wave (*.wav)")) << str(filters[0]);
    ASSERT_TRUE(std::filesystem::exists(target));
    EXPECT_EQ(captions(), (std::vector<std::string>{"1 - first.wav"}));
    EXPECT_EQ(w->sound().fileName, target.string());
    EXPECT_FALSE(w->sound().modified);
    EXPECT_EQ(status(3), "Original");
    EXPECT_EQ(waveFileSamples(target), samplesOf(w->sound()));

    // Now it has a name: Save writes there without asking.
    trigger(cmd::Invert);
    trigger(cmd::Save);
    EXPECT_EQ(waveFileSamples(target), samplesOf(w->sound()));
    EXPECT_FALSE(w->sound().modified);

    // Save as under another name (without an extension: the format's is added).
    trigger(cmd::Reverse);
    chooseFile([&] { trigger(cmd::SaveAs); }, dir / "second");
    EXPECT_EQ(captions(), (std::vector<std::string>{"1 - second.wav"}));
    EXPECT_EQ(waveFileSamples(dir / "second.wav"), samplesOf(w->sound()));
    EXPECT_NE(waveFileSamples(target), samplesOf(w->sound()));
    // Cancelled: nothing changes.
    trigger(cmd::Invert);
    chooseFile([&] { trigger(cmd::SaveAs); }, {});
    EXPECT_TRUE(w->sound().modified);
    EXPECT_EQ(captions(), (std::vector<std::string>{"1 - second.wav"}));
    EXPECT_TRUE(messages.messages.empty());
}

TEST_F(FileCommandTest, SaveThatFailsSaysSoAndKeepsTheSoundChanged)
{
    frame();
    ui::SoundWindow* w = openWave("a.wav", 16, 1, 22050, rampedSine(300, 1, 9000));
    ASSERT_NE(w, nullptr);
    trigger(cmd::Invert);
    ASSERT_TRUE(w->sound().setFileName((dir / "gone" / "a.wav").string()));
    trigger(cmd::Save);
    ASSERT_EQ(messages.messages.size(), 1u);
    EXPECT_EQ(messages.messages[0].caption, "Save Error");
    // The message's first lines, then the cause with the path and what became of the file.
    const std::string& text = messages.messages[0].text;
    EXPECT_TRUE(text.starts_with("Unable to save file due to memory/disk error.\nMake sure there is enough free space "
                                 "on the disk.\nClosing an application to free memory may also help.\n"))
        << text;
    EXPECT_NE(text.find((dir / "gone" / "a.wav").string()), std::string::npos) << text;
    EXPECT_FALSE(std::filesystem::exists(dir / "gone"));
    EXPECT_TRUE(w->sound().modified);
    EXPECT_EQ(status(3), "Changed");
}

TEST_F(FileCommandTest, SavingASoundWithCuePointsInAnotherFormatWarnsFirst)
{
    frame();
    const auto wav = writeWave("a.wav", 16, 1, 22050, rampedSine(3000, 1, 9000));
    const auto voc = dir / "a.voc";
    ASSERT_EQ(runCli({wav.string(), "export", voc.string(), "voc", "u8", "1"}), 0);
    ui::SoundWindow* w = open(voc);
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(w->sound().fileType, SoundFileType::Voc);
    ASSERT_TRUE(w->sound().cues.add("here", "", 100));
    trigger(cmd::Invert);

    // From the menu: a notice, then the save goes ahead.
    trigger(cmd::Save);
    ASSERT_EQ(messages.messages.size(), 1u);
    EXPECT_EQ(messages.messages[0].caption, "Cue Points Warning");
    EXPECT_EQ(messages.messages[0].text,
              "Cue points are saved only in Wave files.  If you wish to preserve the cue points, use the Export "
              "command to save this file as a Wave.");
    EXPECT_EQ(messages.messages[0].buttons, MessageButtons::Ok);
    EXPECT_FALSE(w->sound().modified);
    {
        OpenResult saved = openSoundFile(voc.string(), SampleWidth::Bits8);
        ASSERT_TRUE(saved.sound);
        EXPECT_EQ(saved.sound->fileType, SoundFileType::Voc);
        EXPECT_EQ(samplesOf(*saved.sound), samplesOf(w->sound()));
        EXPECT_TRUE(saved.sound->cues.empty());
    }

    // From closing: Yes to saving, then Cancel to the cue question keeps the window.
    trigger(cmd::Invert);
    messages.messages.clear();
    messages.answers = {Answer::Yes, Answer::Cancel};
    w->subWindow()->close();
    settle();
    ASSERT_EQ(messages.messages.size(), 2u);
    EXPECT_EQ(messages.messages[1].caption, "Cue Points Warning");
    EXPECT_EQ(messages.messages[1].text, "Cue points will be lost if this file has not been exported as a Wave file.");
    EXPECT_EQ(messages.messages[1].buttons, MessageButtons::OkCancel);
    EXPECT_EQ(frame().openSoundWindowCount(), 1);
    EXPECT_TRUE(w->sound().modified);

    // A WAVE sound with cue points is saved without a word.
    ui::SoundWindow* wave = open(wav);
    ASSERT_NE(wave, nullptr);
    ASSERT_TRUE(wave->sound().cues.add("here", "", 100));
    trigger(cmd::Invert);
    messages.messages.clear();
    trigger(cmd::Save);
    EXPECT_TRUE(messages.messages.empty());
    OpenResult saved = openSoundFile(wav.string(), SampleWidth::Bits16);
    ASSERT_TRUE(saved.sound);
    EXPECT_EQ(saved.sound->cues.count(), 1);
}

// The working width a file opens at: PCM files keep theirs; µLaw takes the setting's.
TEST_F(FileCommandTest, FilesOpenAtTheirOwnWidthOrAtTheOneTheSettingPrefers)
{
    const auto pcm16 = writeWave("pcm16.wav", 16, 1, 8000, rampedSine(500, 1, 9000));
    const auto ulaw = dir / "ulaw.wav";
    ASSERT_EQ(runCli({pcm16.string(), "export", ulaw.string(), "wav", "ulaw", "1"}), 0);
    struct Case {
        bool decodeTo8;
        std::filesystem::path file;
        int bits;
    };
    for (const Case& c : {Case{true, pcm16, 16}, Case{false, pcm16, 16}, Case{true, ulaw, 8}, Case{false, ulaw, 16}}) {
        SCOPED_TRACE(c.file.filename().string() + (c.decodeTo8 ? ", decode to 8 bits" : ", 16 bits"));
        writeText(settingsPath(), std::string("[Window]\nMainRect=0,0,1200,900\n[Settings]\nDecode 8-Bits=") +
                                      (c.decodeTo8 ? "1" : "0") + "\n");
        makeFrame();
        ui::SoundWindow* w = open(c.file);
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->sound().workingBits(), c.bits);
    }
}

// Export with an attribute whose channels follow the sound (ADPCM): one for a mono sound,
// two for a stereo one.
TEST_F(FileCommandTest, ExportInAdpcmKeepsTheSoundsChannels)
{
    frame();
    for (int channels : {1, 2}) {
        SCOPED_TRACE(std::to_string(channels) + " channels");
        const auto wav = writeWave("in" + std::to_string(channels) + ".wav", 16, channels, 22050,
                                   rampedSine(3000, channels, 9000));
        ASSERT_NE(open(wav), nullptr);
        const auto target = dir / ("adpcm" + std::to_string(channels) + ".wav");
        driveDialog(
            [&] {
                trigger(cmd::Export);
                return 0;
            },
            [&](QDialog* dialog) {
                auto* attributes = ui::findControl<QListWidget>(dialog, ui::export_id::Attributes);
                attributes->setCurrentRow(attributes->count() - 1);  // ADPCM, Wave being the first format
                ASSERT_EQ(str(attributes->currentItem()->text()), "ADPCM");
                whenModal("file dialog", [](QWidget* m) { return qobject_cast<QFileDialog*>(m) != nullptr; },
                          [&](QWidget* m) { choose(qobject_cast<QFileDialog*>(m), target); });
                clickOk(dialog);
            });
        settle();
        OpenResult exported = openSoundFile(target.string(), SampleWidth::Bits16);
        ASSERT_TRUE(exported.sound);
        EXPECT_EQ(exported.sound->error, 0);
        EXPECT_EQ(exported.sound->format, SoundFormat::Adpcm);
        EXPECT_EQ(exported.sound->channels, channels);
    }
}

TEST_F(FileCommandTest, ExportWritesANewFileAndLeavesTheWindowAsItWas)
{
    frame();
    const auto wav = writeWave("a.wav", 16, 2, 22050, rampedSine(2000, 2, 9000));
    ui::SoundWindow* w = open(wav);
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(w->sound().cues.add("cue", "", 10));
    trigger(cmd::Invert);
    const auto target = dir / "out.au";
    std::string saveTitle;
    driveDialog(
        [&] {
            trigger(cmd::Export);
            return 0;
        },
        [&](QDialog* dialog) {
            EXPECT_EQ(str(dialog->windowTitle()), "Export");
            auto* formats = ui::findControl<QListWidget>(dialog, ui::export_id::Formats);
            ASSERT_NE(formats, nullptr);
            formats->setCurrentRow(2);  // Sun
            ui::findControl<QListWidget>(dialog, ui::export_id::Attributes)->setCurrentRow(3);  // Stereo signed 16-bit
            // The file dialog follows once the export dialog has closed.
            whenModal("file dialog", [](QWidget* m) { return qobject_cast<QFileDialog*>(m) != nullptr; }, [&](QWidget* m) {
                auto* files = qobject_cast<QFileDialog*>(m);
                saveTitle = str(files->windowTitle());
                EXPECT_TRUE(files->nameFilters().front().startsWith("Sun (*.au)")) << str(files->nameFilters().front());
                choose(files, target);
            });
            clickOk(dialog);
        });
    settle();
    EXPECT_EQ(saveTitle, "Export Sound File");
    ASSERT_TRUE(std::filesystem::exists(target));
    // The same file as the tool exports (Sun files are written at 8000 Hz).
    const auto expectedFile = dir / "expected.au";
    ASSERT_EQ(runCli({wav.string(), "invert", "export", expectedFile.string(), "au", "s16", "2"}), 0);
    EXPECT_EQ(readFile(target), readFile(expectedFile));
    OpenResult exported = openSoundFile(target.string(), SampleWidth::Bits16);
    ASSERT_TRUE(exported.sound);
    EXPECT_EQ(exported.sound->fileType, SoundFileType::Sun);
    EXPECT_EQ(exported.sound->channels, 2);
    // The window keeps its title, file, format and changed state; no cue warning.
    EXPECT_EQ(captions(), (std::vector<std::string>{"1 - a.wav"}));
    EXPECT_EQ(w->sound().fileName, wav.string());
    EXPECT_EQ(w->sound().fileType, SoundFileType::Wave);
    EXPECT_TRUE(w->sound().modified);
    EXPECT_TRUE(messages.messages.empty());
}

// Save as under a name of another format's extension writes that format (never WAVE data
// under a ".flac" name), asks nothing when nothing is lost, and the window follows the new
// file; a 24-bit sound keeps every bit.
TEST_F(FileCommandTest, SaveAsUnderAnotherFormatsNameWritesThatFormat)
{
    writeText(settingsPath(), "[Window]\nMainRect=0,0,1200,900\n[Settings]\nFull Precision=1\n");
    frame();
    // A 16-bit stereo WAVE sound, changed, saved as FLAC, then as VOC.
    ui::SoundWindow* w = openWave("a.wav", 16, 2, 22050, rampedSine(3000, 2, 9000));
    ASSERT_NE(w, nullptr);
    trigger(cmd::Invert);
    chooseFile([&] { trigger(cmd::SaveAs); }, dir / "x.flac");
    const std::vector<uint8_t> flac = readFile(dir / "x.flac");
    ASSERT_GE(flac.size(), 4u);
    EXPECT_EQ(std::string(flac.begin(), flac.begin() + 4), "fLaC");
    EXPECT_EQ(captions(), (std::vector<std::string>{"1 - x.flac"}));
    EXPECT_EQ(w->sound().fileType, SoundFileType::Flac);
    EXPECT_FALSE(w->sound().modified);
    {
        OpenResult saved = openSoundFile((dir / "x.flac").string(), SampleWidth::Bits16, ReadWidth::Exact);
        ASSERT_TRUE(saved.sound);
        EXPECT_EQ(saved.sound->fileType, SoundFileType::Flac);
        EXPECT_EQ(saved.sound->channels, 2);
        EXPECT_EQ(blockBytes(*saved.sound), blockBytes(w->sound()));
    }
    trigger(cmd::Reverse);
    chooseFile([&] { trigger(cmd::SaveAs); }, dir / "x.voc");
    {
        OpenResult saved = openSoundFile((dir / "x.voc").string(), SampleWidth::Bits16);
        ASSERT_TRUE(saved.sound);
        EXPECT_EQ(saved.sound->fileType, SoundFileType::Voc);
        EXPECT_EQ(samplesOf(*saved.sound), samplesOf(w->sound()));
    }
    for (const auto& m : messages.messages) ADD_FAILURE() << m.caption << ": " << m.text;

    // A 24-bit mono WAVE file saved as FLAC unchanged: the same 24-bit values.
    Bytes data;
    for (int32_t v : rampedSine(4000, 1, 9000)) {
        const int32_t v24 = v * 256 + (v & 0xff);  // all 24 bits in use
        data.data.push_back(static_cast<uint8_t>(v24));
        data.data.push_back(static_cast<uint8_t>(v24 >> 8));
        data.data.push_back(static_cast<uint8_t>(v24 >> 16));
    }
    const auto wav24 = dir / "b.wav";
    writeFile(wav24, waveForm({riffChunk("fmt ", fmtBody(1, 1, 48000, 3, 24)), riffChunk("data", data.data)}));
    ui::SoundWindow* wide = open(wav24);
    ASSERT_NE(wide, nullptr);
    ASSERT_EQ(wide->sound().width(), SampleWidth::Bits32);
    const std::vector<uint8_t> original = blockBytes(wide->sound());
    chooseFile([&] { trigger(cmd::SaveAs); }, dir / "b.flac");
    EXPECT_TRUE(messages.messages.empty());
    OpenResult saved = openSoundFile((dir / "b.flac").string(), SampleWidth::Bits16, ReadWidth::Exact);
    ASSERT_TRUE(saved.sound);
    EXPECT_EQ(saved.sound->fileType, SoundFileType::Flac);
    EXPECT_EQ(saved.sound->format, SoundFormat::Pcm24);
    EXPECT_EQ(blockBytes(*saved.sound), original);
}

}  // namespace
}  // namespace sonorell::testing
