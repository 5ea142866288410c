// The editor's costs on a long sound: repainting a full 1600 × 1000 sound window (the
// first release's pictures, and "Peaks"), a wheel-zoom step from the event to the painted
// picture, the spectrogram of ten minutes in one, and opening a file up to its first painted
// picture against opening it alone (what `sonorell-cli FILE info` does). Runs offscreen;
// SONORELL_BENCH_WAVE names the file
// (default: an hour of 44.1 kHz stereo made here once, in $TMPDIR).

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QMdiSubWindow>
#include <QPainter>
#include <QWheelEvent>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "core/sound.h"
#include "formats/open_sound.h"
#include "frame/main_frame.h"
#include "program/services.h"
#include "soundwin/sound_window.h"

namespace fs = std::filesystem;
using namespace sonorell;

namespace {

// An hour of 44.1 kHz 16-bit stereo: a WAVE header and a slow two-tone pattern, written
// once and kept for later runs.
std::string longWave()
{
    if (const char* given = std::getenv("SONORELL_BENCH_WAVE")) return given;
    const char* tmp = std::getenv("TMPDIR");
    const fs::path path = fs::path(tmp != nullptr && *tmp == '/' ? tmp : "/tmp") / "sonorell-bench-hour.wav";
    constexpr uint32_t frames = 44100u * 3600u;
    if (fs::exists(path) && fs::file_size(path) >= 44 + uint64_t{frames} * 4) return path;
    auto sound = newSound(44100, 3600.0, 16, true);
    if (sound == nullptr || sound->error != 0) std::abort();
    {
        BlockLock lock(*sound);
        auto* s = lock.samples<Width16>();
        for (uint32_t i = 0; i < frames; ++i) {
            const int32_t phase = static_cast<int32_t>(i % 200);
            s[2 * i] = static_cast<int16_t>((phase < 100 ? phase : 200 - phase) * 300 - 15000);
            s[2 * i + 1] = static_cast<int16_t>((i / 50) % 2 == 0 ? 12000 : -12000);
        }
    }
    sound->setModified(true);
    if (!exportSound(*sound, SoundFileType::Wave, 6, 2, path.string())) std::abort();
    return path;
}

// Makes the window's client area (above its scroll bar) exactly width × height.
void sizeClient(ui::SoundWindow& window, int width, int height)
{
    QWidget* graph = window.graphView();
    QMdiSubWindow* sub = window.subWindow();
    for (int i = 0; i < 3 && graph->size() != QSize(width, height); ++i) {
        sub->resize(sub->size() + (QSize(width, height) - graph->size()));
        QApplication::processEvents();
    }
}

struct Editor {
    Editor()
    {
        dir = fs::temp_directory_path() / "sonorell-editor-bench";
        fs::create_directories(dir);
        frame = std::make_unique<ui::MainFrame>(dir / "sonorell.ini");
        frame->resize(1800, 1250);
        frame->show();
        QApplication::processEvents();
    }
    ~Editor()
    {
        for (ui::SoundWindow* w : std::vector<ui::SoundWindow*>(frame->soundWindows())) w->forceClose();
        QApplication::processEvents();
    }
    fs::path dir;
    std::unique_ptr<ui::MainFrame> frame;
};

void BM_RepaintFullWindow(benchmark::State& state)
{
    const bool zoomed = state.range(0) != 0;
    const bool averaging = state.range(1) != 0;
    Editor editor;
    editor.frame->state().options.graphAveraging = averaging;
    editor.frame->state().options.decodeTo8Bits = false;
    // The first release's picture and ruler (a new settings file would choose the newer ones).
    editor.frame->state().options.graphPeaks = false;
    editor.frame->state().options.timeFormat = -1;
    if (!editor.frame->openSoundFile(QString::fromStdString(longWave()))) {
        state.SkipWithError("cannot open the sound");
        return;
    }
    ui::SoundWindow& window = *editor.frame->activeSoundWindow();
    sizeClient(window, 1600, 1000);
    if (zoomed) window.zoomRatio(10.0);
    // The screen's side: a picture of the client's size that the window paints into, as
    // it paints into its backing store.
    QImage screen(window.graphView()->size(), QImage::Format_RGB32);
    for (auto _ : state) {
        window.renderPicture();
        QPainter painter(&screen);
        window.paintOnto(painter);
    }
}
BENCHMARK(BM_RepaintFullWindow)->ArgsProduct({{0, 1}, {0, 1}})->ArgNames({"zoomed", "averaging"})->Unit(benchmark::kMillisecond);

// The hour in a 1600 × 1000 window in "Peaks" with the h:mm:ss.mmm ruler, at 1 : ratio
// (0: the whole sound), once the window has summarised the view (as it does while idle
// after a change). nullptr when it cannot be opened.
ui::SoundWindow* openInPeaks(Editor& editor, double ratio, benchmark::State& state)
{
    editor.frame->state().options.graphPeaks = true;
    editor.frame->state().options.timeFormat = 1;
    editor.frame->state().options.decodeTo8Bits = false;
    if (!editor.frame->openSoundFile(QString::fromStdString(longWave()))) {
        state.SkipWithError("cannot open the sound");
        return nullptr;
    }
    ui::SoundWindow& window = *editor.frame->activeSoundWindow();
    sizeClient(window, 1600, 1000);
    if (ratio > 0) window.zoomRatio(ratio);
    window.completePeaks();
    return &window;
}

void BM_RepaintPeaks(benchmark::State& state)
{
    Editor editor;
    ui::SoundWindow* opened = openInPeaks(editor, state.range(0) != 0 ? 10.0 : 0.0, state);
    if (opened == nullptr) return;
    ui::SoundWindow& window = *opened;
    QImage screen(window.graphView()->size(), QImage::Format_RGB32);
    for (auto _ : state) {
        window.renderPicture();
        QPainter painter(&screen);
        window.paintOnto(painter);
    }
}
BENCHMARK(BM_RepaintPeaks)->Arg(0)->Arg(1)->ArgNames({"zoomed"})->Unit(benchmark::kMillisecond);

// One notch of Ctrl+wheel over the graph's middle, from the event to the painted picture:
// in and out by turns, from the whole hour (or from 1 : 1000), in "Peaks".
void BM_WheelZoomStep(benchmark::State& state)
{
    Editor editor;
    ui::SoundWindow* opened = openInPeaks(editor, state.range(0) != 0 ? 1000.0 : 0.0, state);
    if (opened == nullptr) return;
    ui::SoundWindow& window = *opened;
    QWidget* graph = window.graphView();
    const QPoint middle(window.layout().graph.left + window.layout().graph.width() / 2, 300);
    QImage screen(graph->size(), QImage::Format_RGB32);
    int turn = 1;
    for (auto _ : state) {
        QWheelEvent wheel(QPointF(middle), QPointF(graph->mapToGlobal(middle)), QPoint(), QPoint(0, 120 * turn),
                          Qt::NoButton, Qt::ControlModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(graph, &wheel);
        QPainter painter(&screen);
        window.paintOnto(painter);
        turn = -turn;
    }
}
BENCHMARK(BM_WheelZoomStep)->Arg(0)->Arg(1)->ArgNames({"from1to1000"})->Unit(benchmark::kMillisecond);

// Ten minutes of 44.1 kHz stereo: a tone gliding up and down, over noise.
std::string tenMinutes()
{
    const char* tmp = std::getenv("TMPDIR");
    const fs::path path = fs::path(tmp != nullptr && *tmp == '/' ? tmp : "/tmp") / "sonorell-bench-ten-minutes.wav";
    constexpr uint32_t frames = 44100u * 600u;
    if (fs::exists(path) && fs::file_size(path) >= 44 + uint64_t{frames} * 4) return path;
    auto sound = newSound(44100, 600.0, 16, true);
    if (sound == nullptr || sound->error != 0) std::abort();
    {
        BlockLock lock(*sound);
        auto* s = lock.samples<Width16>();
        uint32_t x = 1;
        double phase = 0;
        for (uint32_t i = 0; i < frames; ++i) {
            x = x * 1664525u + 1013904223u;
            const double t = i / 44100.0;
            phase += 2 * M_PI * (2000 + 1800 * std::sin(2 * M_PI * t / 20)) / 44100.0;
            const double noise = ((x >> 16) / 32768.0 - 1.0) * 0.01;
            s[2 * i] = static_cast<int16_t>((0.4 * std::sin(phase) + noise) * 32767);
            s[2 * i + 1] = static_cast<int16_t>((0.3 * std::sin(phase * 1.5) + noise) * 32767);
        }
    }
    sound->setModified(true);
    if (!exportSound(*sound, SoundFileType::Wave, 6, 2, path.string())) std::abort();
    return path;
}

// The spectrogram of the whole ten minutes in a 1600 × 1000 window: the first picture
// (every column transformed: 2 × 1570 windows of 2048 points), a picture drawn again with
// every column kept (after a change of the block or of the active window), and a repaint
// from the cached picture.
void BM_Spectrogram(benchmark::State& state)
{
    // picture 0: the first one; 1: drawn again with its columns kept; 2: the cached picture.
    const int what = static_cast<int>(state.range(0));
    Editor editor;
    editor.frame->state().options.decodeTo8Bits = false;
    editor.frame->state().spectrogram = {static_cast<int>(state.range(1)), true};
    if (!editor.frame->openSoundFile(QString::fromStdString(tenMinutes()))) {
        state.SkipWithError("cannot open the sound");
        return;
    }
    ui::SoundWindow& window = *editor.frame->activeSoundWindow();
    sizeClient(window, 1600, 1000);
    window.showSpectrogram(true);
    QImage screen(window.graphView()->size(), QImage::Format_RGB32);
    {
        QPainter painter(&screen);
        window.paintOnto(painter);
    }
    for (auto _ : state) {
        if (what == 0) {
            state.PauseTiming();
            window.showSpectrogram(false);
            window.showSpectrogram(true);
            state.ResumeTiming();
        }
        if (what <= 1) window.renderPicture();
        QPainter painter(&screen);
        window.paintOnto(painter);
    }
}
BENCHMARK(BM_Spectrogram)
    ->ArgsProduct({{0, 1, 2}, {2048}})
    ->Args({0, 8192})
    ->ArgNames({"picture", "points"})
    ->Unit(benchmark::kMillisecond);

// Open + first picture, against the open alone.
void BM_OpenAndFirstPaint(benchmark::State& state)
{
    const std::string path = longWave();
    Editor editor;
    editor.frame->state().options.decodeTo8Bits = false;
    for (auto _ : state) {
        if (!editor.frame->openSoundFile(QString::fromStdString(path))) {
            state.SkipWithError("cannot open the sound");
            return;
        }
        ui::SoundWindow& window = *editor.frame->activeSoundWindow();
        benchmark::DoNotOptimize(window.grabClient());
        state.PauseTiming();
        window.forceClose();
        QApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_OpenAndFirstPaint)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_OpenOnly(benchmark::State& state)
{
    const std::string path = longWave();
    for (auto _ : state) {
        OpenResult result = openSoundFile(path, SampleWidth::Bits16);
        benchmark::DoNotOptimize(result.sound.get());
    }
}
BENCHMARK(BM_OpenOnly)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
