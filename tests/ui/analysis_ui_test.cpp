// Statistics, Normalize and the spectrogram in the editor: Statistics shows (and copies)
// what sonorell-cli's stats prints; Normalize shows the gain, says when the ceiling decides,
// applies one gain exactly as the command line does, and Undo takes it back; View >
// Spectrogram is a toggle of each window, whose picture shows a tone as one bright row
// with the block inverted, and the mouse marks the block there as on the waveform; the
// Editing Options set its window and scale.

#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <cmath>
#include <numbers>

#include "analysis/normalize.h"
#include "analysis/statistics.h"
#include "commands/command_table.h"
#include "dialogs/analysis_dialogs.h"
#include "dialogs/option_dialogs.h"
#include "ui/dialog_driver.h"
#include "ui/frame_fixture.h"
#include "view/spectrogram.h"

namespace sonorell::testing {
namespace {

namespace nid = ui::normalize_id;

constexpr int32_t kRate = 16000;

// Two seconds of a stereo tone of 1000 Hz (on bin 64 of a 1024-point window at 16 kHz),
// at amplitude `scale` on the left and half of it on the right.
std::vector<int32_t> tone(int32_t scale, int frames = 2 * kRate)
{
    std::vector<int32_t> v;
    for (int i = 0; i < frames; ++i) {
        const double s = std::sin(2 * std::numbers::pi * 1000.0 * i / kRate);
        v.push_back(static_cast<int32_t>(std::lround(scale * s)));
        v.push_back(static_cast<int32_t>(std::lround(scale * 0.5 * s)));
    }
    return v;
}

class AnalysisUi : public FrameTest {
protected:
    // sonorell-cli's output for the arguments after the file.
    std::string cliOut(const std::filesystem::path& file, const std::string& args)
    {
        const auto out = dir / "cli.txt";
        EXPECT_EQ(runCommand("'" SONORELL_CLI "' --quiet '" + file.string() + "' " + args + " >'" + out.string() +
                             "' 2>/dev/null"),
                  0);
        return readText(out);
    }
};

TEST_F(AnalysisUi, StatisticsShowsWhatTheCommandLinePrints)
{
    ui::SoundWindow* w = openWave("tone.wav", 16, 2, kRate, tone(12000));
    ASSERT_NE(w, nullptr);
    setBlock(w, 300, 20299);
    std::string shown;
    driveDialog([&] { trigger(cmd::Statistics); return 0; },
                [&](QDialog* d) {
                    auto* block = ui::findControl<QLabel>(d, ui::statistics_id::Block);
                    ASSERT_NE(block, nullptr);
                    EXPECT_EQ(str(block->text()), "Frames 300 to 20299 (1.250 s), both channels");
                    clickControl(d, ui::statistics_id::Copy);
                    shown = str(QGuiApplication::clipboard()->text());
                    clickOk(d);
                });
    EXPECT_EQ(shown, cliOut(dir / "tone.wav", "select 300 20299 stats"));
    EXPECT_NE(shown.find("integrated loudness: "), std::string::npos);
    EXPECT_FALSE(w->sound().modified);
    // One frame marked: the whole sound.
    setBlock(w, 500, 500);
    driveDialog([&] { trigger(cmd::Statistics); return 0; },
                [&](QDialog* d) {
                    EXPECT_EQ(str(ui::findControl<QLabel>(d, ui::statistics_id::Block)->text()),
                              "Frames 0 to 31999 (2.000 s), both channels");
                    clickOk(d);
                });
}

// The gain shown is the gain applied, the same samples as the command line gives, and
// Undo takes it back.
TEST_F(AnalysisUi, NormalizeAppliesTheGainItShows)
{
    ui::SoundWindow* w = openWave("tone.wav", 16, 2, kRate, tone(6000));
    ASSERT_NE(w, nullptr);
    setBlock(w, 1000, 25999);
    const std::vector<uint8_t> before = blockBytes(w->sound());
    const auto measured = analysis::measureBlock(w->sound());
    const std::string expected =
        analysis::gainText(analysis::planNormalize(measured.stats, {analysis::NormalizeTarget::Loudness, -20.0, {}}));
    std::string gain;
    driveDialog([&] { trigger(cmd::Normalize); return 0; },
                [&](QDialog* d) {
                    clickControl(d, nid::Loudness);
                    typeInto(ui::findControl<QComboBox>(d, nid::LoudnessTarget), "-20");
                    auto* ceiling = ui::findControl<QCheckBox>(d, nid::UseCeiling);
                    if (ceiling->isChecked()) clickControl(d, nid::UseCeiling);
                    gain = str(ui::findControl<QLabel>(d, nid::Gain)->text());
                    EXPECT_EQ(str(ui::findControl<QLabel>(d, nid::Note)->text()), "");
                    clickOk(d);
                });
    EXPECT_EQ(gain, expected);
    EXPECT_EQ(gain.substr(0, 7), "Gain: -");  // −16.8 LUFS down to −20
    ASSERT_TRUE(w->sound().modified);
    // The command line, on the same file and block, gives the same samples.
    const auto out = dir / "cli.wav";
    ASSERT_EQ(runCli({(dir / "tone.wav").string(), "select", "1000", "25999", "normalize", "lufs", "-20", "saveas",
                      out.string()}),
              0);
    EXPECT_EQ(waveFileSamples(out), samplesOf(w->sound()));
    const auto m = analysis::measureBlock(w->sound());
    EXPECT_NEAR(m.stats.integrated, -20.0, 0.1);
    EXPECT_EQ(str(frame().action(cmd::Undo)->text()), "&Undo normalize");
    trigger(cmd::Undo);
    EXPECT_EQ(blockBytes(w->sound()), before);
}

// When the ceiling decides the dialog says so, and the gain it applies keeps the ceiling.
TEST_F(AnalysisUi, NormalizeSaysWhenTheCeilingDecides)
{
    ui::SoundWindow* w = openWave("tone.wav", 16, 2, kRate, tone(3000));
    ASSERT_NE(w, nullptr);
    std::string note;
    driveDialog([&] { trigger(cmd::Normalize); return 0; },
                [&](QDialog* d) {
                    clickControl(d, nid::Loudness);
                    typeInto(ui::findControl<QComboBox>(d, nid::LoudnessTarget), "-3");
                    auto* ceiling = ui::findControl<QCheckBox>(d, nid::UseCeiling);
                    if (!ceiling->isChecked()) clickControl(d, nid::UseCeiling);
                    typeInto(ui::findControl<QComboBox>(d, nid::Ceiling), "-2");
                    note = str(ui::findControl<QLabel>(d, nid::Note)->text());
                    // The peak target and its field are greyed with the loudness target.
                    EXPECT_FALSE(ui::findControl<QComboBox>(d, nid::PeakTarget)->isEnabled());
                    clickOk(d);
                });
    EXPECT_NE(note.find("The largest gain that keeps the ceiling is"), std::string::npos) << note;
    const auto m = analysis::measureBlock(w->sound());
    EXPECT_NEAR(analysis::decibels(m.stats.truePeak()), -2.0, 0.2);
    EXPECT_LT(m.stats.integrated, -3.5);
}

// A tone on a bin is one bright row; the block is inverted; the waveform comes back.
TEST_F(AnalysisUi, TheSpectrogramIsAToggleOfEachWindow)
{
    ui::SoundWindow* a = openWave("tone.wav", 16, 2, kRate, tone(16000));
    ui::SoundWindow* b = openWave("quiet.wav", 16, 1, kRate, std::vector<int32_t>(kRate, 0));
    ASSERT_TRUE(a && b);
    setGraphSize(a, 400, 250);
    activate(a);
    ASSERT_TRUE(enabled(cmd::Spectrogram));
    QAction* item = frame().action(cmd::Spectrogram);
    ASSERT_TRUE(item->isCheckable());
    EXPECT_FALSE(item->isChecked());
    const QImage waveform = a->grabClient();
    frame().state().spectrogram = {1024, false};
    trigger(cmd::Spectrogram);
    EXPECT_TRUE(a->showsSpectrogram());
    EXPECT_TRUE(item->isChecked());
    activate(b);
    EXPECT_FALSE(item->isChecked());  // each window its own
    activate(a);
    EXPECT_TRUE(item->isChecked());
    setBlock(a, 16000, 31999);  // the right half marked

    const QImage shown = a->grabClient().convertToFormat(QImage::Format_RGB32);
    EXPECT_NE(shown, waveform.convertToFormat(QImage::Format_RGB32));
    const view::Rect g = a->layout().graph;
    const int upperBottom = (g.top + g.bottom) / 2 - 2;
    // The left channel: outside the block, the tone's row bright on black.
    const int x = g.left + 100;
    int bright = 0;
    int black = 0;
    for (int y = g.top; y <= upperBottom; ++y) {
        const QRgb c = shown.pixel(x, y);
        if (qGray(c) > 200) ++bright;
        if (c == qRgb(0, 0, 0)) ++black;
    }
    EXPECT_EQ(bright, 1);
    EXPECT_GT(black, (upperBottom - g.top) * 3 / 4);
    // Inside the block the same column of levels, inverted.
    const int inside = g.left + 300;
    int white = 0;
    for (int y = g.top; y <= upperBottom; ++y) white += shown.pixel(inside, y) == qRgb(255, 255, 255);
    EXPECT_GT(white, (upperBottom - g.top) * 3 / 4);

    // The mouse marks the block as it does on the waveform (quick selecting).
    QTest::mouseClick(a->graphView(), Qt::LeftButton, Qt::NoModifier, QPoint(g.left + 50, g.top + 20));
    settle();
    EXPECT_EQ(a->sound().startMarker, view::xToPosition(view::viewStateOf(a->sound()), g, g.left + 50));

    trigger(cmd::Spectrogram);
    EXPECT_FALSE(a->showsSpectrogram());
    EXPECT_FALSE(item->isChecked());
}

// The Editing Options' window and scale go into the settings file and redraw the windows
// that show a spectrogram.
TEST_F(AnalysisUi, EditingOptionsChooseTheWindowAndTheScale)
{
    ui::SoundWindow* w = openWave("tone.wav", 16, 2, kRate, tone(16000));
    ASSERT_NE(w, nullptr);
    setGraphSize(w, 300, 200);
    trigger(cmd::Spectrogram);
    const QImage linear = w->grabClient();
    EXPECT_EQ(frame().state().spectrogram, (view::SpectrogramOptions{2048, false}));  // an older settings file
    driveDialog([&] { trigger(cmd::Editing); return 0; },
                [](QDialog* d) {
                    auto* points = ui::findControl<QComboBox>(d, ui::editing_id::SpectrogramPoints);
                    ASSERT_NE(points, nullptr);
                    EXPECT_EQ(str(points->currentText()), "2048");
                    points->setCurrentIndex(1);
                    clickControl(d, ui::editing_id::LogFrequency);
                    clickOk(d);
                });
    EXPECT_EQ(frame().state().spectrogram, (view::SpectrogramOptions{512, true}));
    const std::string ini = readText(settingsPath());
    EXPECT_NE(ini.find("Spectrogram Points=512"), std::string::npos);
    EXPECT_NE(ini.find("Spectrogram Log Frequency=1"), std::string::npos);
    EXPECT_NE(w->grabClient(), linear);
    // Cancel changes nothing.
    driveDialog([&] { trigger(cmd::Editing); return 0; },
                [](QDialog* d) {
                    ui::findControl<QComboBox>(d, ui::editing_id::SpectrogramPoints)->setCurrentIndex(5);
                    clickCancel(d);
                });
    EXPECT_EQ(frame().state().spectrogram, (view::SpectrogramOptions{512, true}));
}

}  // namespace
}  // namespace sonorell::testing
