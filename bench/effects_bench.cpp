// Every effect on a 10-minute 44.1 kHz stereo 16-bit sound (no undo, no meter).

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>

#include "core/sound.h"
#include "effects/effect_commands.h"
#include "effects/effects.h"

namespace {

using namespace sonorell;

// Ten minutes at 44.1 kHz: 10 × 60 × 44100 = 26,460,000 frames per channel.
constexpr int32_t kRate = 44100;
constexpr int32_t kFrames = 10 * 60 * kRate;

// Builds a two-channel sound of kFrames frames filled with pseudo-random samples, or returns
// nullptr when the block cannot be allocated.
std::unique_ptr<Sound> makeBenchSound(SampleWidth width = SampleWidth::Bits16)
{
    auto s = makeSound(width);
    s->channels = 2;
    s->sampleRate = kRate;
    s->bitsPerSample = static_cast<uint16_t>(s->workingBits());
    s->blockAlign = static_cast<uint16_t>(s->frameBytes());
    // Room for one frame more than frameCount is reserved, as the other sounds built for these
    // benchmarks also do.
    if (!s->setBlockBytes(static_cast<std::size_t>(kFrames + 1) * s->frameBytes())) return nullptr;
    s->frameCount = kFrames;
    uint8_t* p = s->lock();
    // A fixed seed makes every run fill the same samples.
    uint32_t x = 1;
    const std::size_t n = static_cast<std::size_t>(kFrames) * 2;
    for (std::size_t i = 0; i < n; ++i) {
        x = x * 1664525u + 1013904223u;
        if (s->is16()) {
            // The top 16 bits halved lie in 0..32767, so the 16-bit samples are never negative;
            // the 8-bit case keeps the top byte, 0..255.
            reinterpret_cast<int16_t*>(p)[i] = static_cast<int16_t>((x >> 16) / 2);
        } else {
            p[i] = static_cast<uint8_t>(x >> 24);
        }
    }
    s->unlock();
    // The whole sound is marked and changes stay inside the block.
    s->startMarker = 0;
    s->finishMarker = kFrames - 1;
    s->modifyOutsideBlock = false;
    return s;
}

// Keeps one sound per width, built on first use and shared by every benchmark of that width; only
// the markers and channel mode are reset here, so the samples keep whatever earlier runs left in
// them.
Sound& benchSound(SampleWidth width)
{
    static std::unique_ptr<Sound> s16;
    static std::unique_ptr<Sound> s8;
    auto& s = width == SampleWidth::Bits16 ? s16 : s8;
    if (!s) s = makeBenchSound(width);
    s->startMarker = 0;
    s->finishMarker = s->frameCount - 1;
    s->setChannelMode(0);
    return *s;
}

// Times the effect over the shared sound with the given channel mode, counting each frame of the
// sound as one item.
template <class F>
void runEffect(benchmark::State& state, F effect, int mode = 0,
               SampleWidth width = SampleWidth::Bits16)
{
    Sound& s = benchSound(width);
    s.setChannelMode(mode);
    for (auto _ : state) {
        // DoNotOptimize on the result and ClobberMemory keep the compiler from dropping the call
        // or its writes.
        benchmark::DoNotOptimize(effect(s));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * int64_t{s.frameCount});
    // Mode 0 is restored so the next benchmark on this cached sound does not inherit this one's
    // mode.
    s.setChannelMode(0);
}

// One envelope of four points shared by the shape and pan benchmarks.
const Envelope kEnvelope{{{0, 10}, {250, 90}, {600, 40}, {1000, 70}}};

void BM_ChangeVolume(benchmark::State& st) { runEffect(st, [](Sound& s) { return changeVolume(s, 99); }); }
void BM_ChangeVolumeLeft(benchmark::State& st) { runEffect(st, [](Sound& s) { return changeVolume(s, 99); }, 1); }
void BM_ChangeVolume8(benchmark::State& st)
{
    runEffect(st, [](Sound& s) { return changeVolume(s, 99); }, 0, SampleWidth::Bits8);
}
void BM_Maximize(benchmark::State& st) { runEffect(st, [](Sound& s) { return maximize(s); }); }
void BM_FadeOut(benchmark::State& st) { runEffect(st, [](Sound& s) { return fadeOut(s, 50); }); }
void BM_FadeIn(benchmark::State& st) { runEffect(st, [](Sound& s) { return fadeIn(s, 50); }); }
void BM_Invert(benchmark::State& st) { runEffect(st, [](Sound& s) { return invert(s); }); }
void BM_Silence(benchmark::State& st) { runEffect(st, [](Sound& s) { return silenceBlock(s); }); }
void BM_MeasureOffset(benchmark::State& st) { runEffect(st, [](Sound& s) { return measureOffset(s); }); }
void BM_ApplyOffset(benchmark::State& st)
{
    bool up = true;
    // The flag flips before each call, so the offsets go -0.01, +0.01, -0.01 and so on, and their
    // sign alternates instead of piling up in one direction.
    runEffect(st, [&up](Sound& s) {
        up = !up;
        return applyOffset(s, up ? 0.01 : -0.01);
    });
}
void BM_Shape(benchmark::State& st) { runEffect(st, [](Sound& s) { return shapeVolume(s, kEnvelope); }); }
void BM_Pan(benchmark::State& st) { runEffect(st, [](Sound& s) { return pan(s, kEnvelope); }); }
void BM_Reverse(benchmark::State& st) { runEffect(st, [](Sound& s) { return reverse(s); }); }
void BM_Exchange(benchmark::State& st) { runEffect(st, [](Sound& s) { return exchangeChannels(s); }); }
void BM_Echo(benchmark::State& st) { runEffect(st, [](Sound& s) { return echo(s, 0.1, 40, false); }); }
void BM_Reverb(benchmark::State& st) { runEffect(st, [](Sound& s) { return echo(s, 0.1, 40, true); }); }
void BM_Mechanize(benchmark::State& st) { runEffect(st, [](Sound& s) { return mechanize(s, 30); }); }
void BM_Interpolate(benchmark::State& st) { runEffect(st, [](Sound& s) { return interpolate(s); }); }

void BM_Filter(benchmark::State& st)
{
    // The benchmark's argument, 0 to 3 as registered below, picks the filter table.
    const auto kind = static_cast<FilterKind>(st.range(0));
    runEffect(st, [kind](Sound& s) {
        const FilterTable& t = filterTable(kind);
        return filter(s, t.taps, t.feedback, t.feedForward, t.shift);
    });
}

// Resample changes the length, so each run starts from a fresh copy of the sound.
void BM_Resample(benchmark::State& st)
{
    const auto newRate = static_cast<int32_t>(st.range(0));
    const bool interp = st.range(1) != 0;
    Sound& original = benchSound(SampleWidth::Bits16);
    // Four bytes per frame, two 16-bit channels, so the copy holds kFrames × 4 = 105,840,000
    // bytes; the block gets four bytes more, one spare frame.
    const std::size_t bytes = static_cast<std::size_t>(kFrames) * 4;
    for (auto _ : st) {
        // Making and filling the copy is left out of the timing; only resample is measured.
        st.PauseTiming();
        auto copy = makeSound(SampleWidth::Bits16);
        copy->channels = 2;
        copy->sampleRate = kRate;
        copy->setBlockBytes(bytes + 4);
        copy->frameCount = kFrames;
        // Both sounds are locked for the copy and both are unlocked after it.
        std::memcpy(copy->lock(), original.lock(), bytes);
        copy->unlock();
        original.unlock();
        st.ResumeTiming();
        benchmark::DoNotOptimize(resample(*copy, newRate, interp));
    }
    // Items count the input frames, kFrames, whatever the new rate is.
    st.SetItemsProcessed(st.iterations() * int64_t{kFrames});
}

}  // namespace

// Every benchmark reports in milliseconds per iteration.
BENCHMARK(BM_ChangeVolume)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChangeVolumeLeft)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChangeVolume8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Maximize)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FadeOut)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FadeIn)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Invert)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Silence)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MeasureOffset)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ApplyOffset)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Shape)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Pan)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Reverse)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Exchange)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Echo)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Reverb)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Mechanize)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Interpolate)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Filter)->Arg(0)->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMillisecond);
// Down to 22050 Hz with the flag off and on, and up to 48000 Hz with it on.
BENCHMARK(BM_Resample)->Args({22050, 0})->Args({22050, 1})->Args({48000, 1})->Unit(benchmark::kMillisecond);
