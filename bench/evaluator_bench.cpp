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

// 'sin(2*pi*f*t)' over ten minutes of 44.1 kHz stereo 16-bit sound.
void BM_EvaluateSineTenMinutesStereo(benchmark::State& state)
{
    constexpr int32_t kRate = 44100;
    constexpr int32_t kFrames = kRate * 60 * 10;
    auto sound = silentSound(SampleWidth::Bits16, 2, kRate, kFrames);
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
        const EvalError e = program.run();
        if (e != EvalError::None) state.SkipWithError("run failed");
        benchmark::DoNotOptimize(sound->lock());
        sound->unlock();
    }
    state.SetItemsProcessed(state.iterations() * int64_t{kFrames} * 2);
}
BENCHMARK(BM_EvaluateSineTenMinutesStereo)->Unit(benchmark::kMillisecond)->Iterations(2);

// The same program on a short mono block: the per-sample cost without the memory traffic.
void BM_EvaluateSineShortMono(benchmark::State& state)
{
    constexpr int32_t kFrames = 1 << 16;
    auto sound = silentSound(SampleWidth::Bits16, 1, 44100, kFrames);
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
        if (program.run() != EvalError::None) state.SkipWithError("run failed");
    }
    state.SetItemsProcessed(state.iterations() * kFrames);
}
BENCHMARK(BM_EvaluateSineShortMono)->Unit(benchmark::kMicrosecond);

}  // namespace
