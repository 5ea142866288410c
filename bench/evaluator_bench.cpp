// Speed of the expression evaluator: one compiled program run over a long block.

#include <benchmark/benchmark.h>

#include <memory>

#include "core/sound.h"
#include "evaluator/expression.h"

namespace {

using namespace sonorell;

std::unique_ptr<Sound> silentSound(SampleWidth width, int channels, int32_t rate, int32_t frames)
{
    auto sound = makeSound(width);
    if (!sound) return nullptr;
    sound->channels = static_cast<uint16_t>(channels);
    sound->sampleRate = rate;
    sound->bitsPerSample = static_cast<uint16_t>(sound->workingBits());
    sound->blockAlign = static_cast<uint16_t>(sound->frameBytes());
    if (!sound->setBlockBytes(static_cast<std::size_t>(frames + 1) * sound->frameBytes())) return nullptr;
    sound->frameCount = frames;
    sound->startMarker = 0;
    sound->finishMarker = frames - 1;
    return sound;
}

// 'sin(2*pi*f*t)' with f = 440 over a whole silent sound of the given channels and frames.
void evaluateSine(benchmark::State& state, int channels, int32_t frames)
{
    auto sound = silentSound(SampleWidth::Bits16, channels, 44100, frames);
    if (!sound) {
        state.SkipWithError("no memory for the sound");
        return;
    }
    EvalContext context;
    ExpressionProgram program(context);
    program.setDestination(sound.get());
    if (program.parse("sin(2*pi*f*t)") != EvalError::None) {
        state.SkipWithError("parse failed");
        return;
    }
    for (auto _ : state) {
        context.setFromDestination(*sound);
        context.f = 440.0;
        if (program.run() != EvalError::None) state.SkipWithError("run failed");
        benchmark::DoNotOptimize(sound->lock());
        sound->unlock();
    }
    state.SetItemsProcessed(state.iterations() * int64_t{frames} * channels);
}

// Ten minutes of 44.1 kHz stereo 16-bit sound.
void BM_EvaluateSineTenMinutesStereo(benchmark::State& state) { evaluateSine(state, 2, 44100 * 60 * 10); }
BENCHMARK(BM_EvaluateSineTenMinutesStereo)->Unit(benchmark::kMillisecond)->Iterations(2);

// A short mono block: the per-sample cost without the memory traffic.
void BM_EvaluateSineShortMono(benchmark::State& state) { evaluateSine(state, 1, 1 << 16); }
BENCHMARK(BM_EvaluateSineShortMono)->Unit(benchmark::kMicrosecond);

}  // namespace
