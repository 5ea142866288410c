// The geometry of one repaint of a full 1600 × 1000 sound window showing a 1-hour
// 44.1 kHz 16-bit stereo sound: the paint plan, both channels' waveforms, the ruler and
// the inverted lines. The whole sound and zoomed views, graph averaging on and off; the
// "Peaks" columns from a complete summary; and making that summary.

#include <benchmark/benchmark.h>

#include <array>
#include <memory>

#include "core/sound.h"
#include "view/peaks.h"
#include "view/ruler.h"
#include "view/view_geometry.h"
#include "view/waveform.h"
#include "view/zoom.h"

namespace {

using namespace sonorell;
using namespace sonorell::view;

constexpr int32_t kRate = 44100;
constexpr int32_t kFrames = 60 * 60 * kRate;
constexpr int kWidth = 1600;
constexpr int kHeight = 1000;

Sound& hourSound()
{
    static std::unique_ptr<Sound> s = [] {
        auto sound = makeSound(SampleWidth::Bits16);
        sound->channels = 2;
        sound->sampleRate = kRate;
        sound->bitsPerSample = 16;
        sound->blockAlign = 4;
        if (!sound->setBlockBytes(static_cast<std::size_t>(kFrames + 1) * 4)) return std::unique_ptr<Sound>{};
        sound->frameCount = kFrames;
        auto* p = reinterpret_cast<int16_t*>(sound->lock());
        uint32_t x = 1;
        for (std::size_t i = 0; i < static_cast<std::size_t>(kFrames) * 2; ++i) {
            x = x * 1664525u + 1013904223u;
            p[i] = static_cast<int16_t>(x >> 16);
        }
        sound->unlock();
        return sound;
    }();
    return *s;
}

enum ViewKind { Whole = 0, Columns20 = 1, Line5 = 2 };

// Sets the view: the whole hour, 1 : 20 (columns) or 1 : 5 (a connected line) from the
// middle, with a block inside the view so that the pens change.
void setView(Sound& sound, int kind)
{
    sound.viewStart = 0;
    sound.viewEnd = kFrames - 1;
    sound.startMarker = kFrames / 2;
    sound.finishMarker = kFrames / 2 + 20000;
    if (kind != Whole) {
        const int graphWidth = layoutWindow(kWidth, kHeight).graph.width();
        if (auto v = zoomRatio(viewStateOf(sound), graphWidth, kind == Columns20 ? 20 : 5)) applyViewState(sound, *v);
        sound.finishMarker = sound.startMarker + (sound.viewEnd - sound.viewStart) / 2;
    }
    sound.playCursor = sound.startMarker + 100;
}

void BM_RepaintGeometry(benchmark::State& state)
{
    Sound& sound = hourSound();
    if (sound.frameCount != kFrames) {
        state.SkipWithError("no memory for the hour-long sound");
        return;
    }
    setView(sound, static_cast<int>(state.range(0)));
    const bool averaging = state.range(1) != 0;
    std::array<WaveTrace, 2> traces;
    Ruler ruler;
    for (auto _ : state) {
        const ViewState v = viewStateOf(sound);
        const PaintPlan plan = planPaint(v, sound.channels, sound.channelMode, true, kWidth, kHeight);
        for (int i = 0; i < plan.areas.size(); ++i)
            traceWaveform(sound, plan.areas[i].channel, plan.areas[i].rect, averaging, traces[static_cast<std::size_t>(i)]);
        buildRuler(v, sound.sampleRate, plan.ruler, ruler);
        auto lines = overlayLines(v, plan.graph, sound.playCursor);
        benchmark::DoNotOptimize(plan);
        benchmark::DoNotOptimize(traces[0].columns.data());
        benchmark::DoNotOptimize(traces[1].line.data());
        benchmark::DoNotOptimize(ruler.ticks.data());
        benchmark::DoNotOptimize(lines);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_RepaintGeometry)
    ->ArgNames({"view", "averaging"})
    ->Args({Whole, 1})
    ->Args({Whole, 0})
    ->Args({Columns20, 1})
    ->Args({Columns20, 0})
    ->Args({Line5, 1})
    ->Unit(benchmark::kMicrosecond);

// The "Peaks" geometry of the same repaints, the summary complete (as it is once the
// window has been idle for a moment after the sound changed), in the readable ruler.
void BM_PeaksGeometry(benchmark::State& state)
{
    Sound& sound = hourSound();
    if (sound.frameCount != kFrames) {
        state.SkipWithError("no memory for the hour-long sound");
        return;
    }
    setView(sound, static_cast<int>(state.range(0)));
    static PeakSummary summary;
    summary.fill(sound, 0, kFrames - 1, INT64_MAX);
    std::array<WaveTrace, 2> traces;
    Ruler ruler;
    const TextWidth width = [](std::string_view text) { return static_cast<int>(text.size()) * 6; };
    for (auto _ : state) {
        const ViewState v = viewStateOf(sound);
        const PaintPlan plan = planPaint(v, sound.channels, sound.channelMode, true, kWidth, kHeight);
        for (int i = 0; i < plan.areas.size(); ++i)
            tracePeaks(sound, plan.areas[i].channel, plan.areas[i].rect, summary, traces[static_cast<std::size_t>(i)]);
        buildReadableRuler(v, sound.sampleRate, plan.ruler, TimeFormat::Clock, &sound.cues, width, ruler);
        benchmark::DoNotOptimize(traces[0].columns.data());
        benchmark::DoNotOptimize(traces[1].columns.data());
        benchmark::DoNotOptimize(ruler.ticks.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_PeaksGeometry)->ArgNames({"view"})->Arg(Whole)->Arg(Columns20)->Arg(Line5)->Unit(benchmark::kMicrosecond);

// Summarising the whole hour at once (what the window does a budget at a time while it is
// idle after the samples changed).
void BM_PeakSummaryOfAnHour(benchmark::State& state)
{
    Sound& sound = hourSound();
    if (sound.frameCount != kFrames) {
        state.SkipWithError("no memory for the hour-long sound");
        return;
    }
    PeakSummary summary;
    for (auto _ : state) {
        summary.clear();
        benchmark::DoNotOptimize(summary.fill(sound, 0, kFrames - 1, INT64_MAX));
    }
}
BENCHMARK(BM_PeakSummaryOfAnHour)->Unit(benchmark::kMillisecond);

}  // namespace
