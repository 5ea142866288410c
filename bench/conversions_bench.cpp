// Micro-benchmarks of the sample conversions on 10 minutes of 44.1 kHz stereo.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "core/encodings.h"
#include "core/sound.h"

using namespace sonorell;

namespace {

constexpr int32_t kRate = 44100;
constexpr int32_t kFrames = kRate * 600;

std::unique_ptr<Sound> makeBenchSound(SampleWidth width, int channels)
{
    auto s = makeSound(width);
    s->channels = static_cast<uint16_t>(channels);
    s->sampleRate = kRate;
    s->bitsPerSample = static_cast<uint16_t>(s->workingBits());
    s->blockAlign = static_cast<uint16_t>(s->frameBytes());
    // Room for one frame more than frameCount; the return value is not checked here.
    s->setBlockBytes(static_cast<std::size_t>(kFrames + 1) * s->frameBytes());
    s->frameCount = kFrames;
    uint8_t* p = s->lock();
    const std::size_t bytes = static_cast<std::size_t>(kFrames) * s->frameBytes();
    // A deterministic non-silent byte pattern. For example, at i = 1, 7919 >> 3 = 989, which is
    // stored as 989 − 768 = 221.
    for (std::size_t i = 0; i < bytes; ++i) p[i] = static_cast<uint8_t>(i * 7919u >> 3);
    s->unlock();
    return s;
}

class NullSink final : public ByteSink {
public:
    // Every byte is claimed as written and nothing is kept, so only the conversion and writing
    // path is timed.
    std::size_t write(const void*, std::size_t size) override { return size; }
};

void writeAs(benchmark::State& state, int encoding, int channels, int32_t rate)
{
    // The source is always 16-bit stereo at kRate; encoding, channels and rate pick the target.
    auto s = makeBenchSound(SampleWidth::Bits16, 2);
    NullSink sink;
    for (auto _ : state) {
        // A new writer on each pass puts configure and setOutput inside the timing.
        SampleWriter writer(*s);
        writer.configure(rate, encoding, channels);
        writer.setOutput(&sink, false);
        // Asks for totalBytes in one call, which is the whole converted output.
        benchmark::DoNotOptimize(writer.write(writer.totalBytes()));
    }
    state.SetItemsProcessed(state.iterations() * kFrames);
}

void BM_WriteSame(benchmark::State& state) { writeAs(state, SoundFormat::Signed16, 2, kRate); }
void BM_WriteMuLaw(benchmark::State& state) { writeAs(state, SoundFormat::MuLaw, 2, kRate); }
void BM_WriteMonoUnsigned8(benchmark::State& state) { writeAs(state, SoundFormat::Unsigned8, 1, kRate); }
void BM_WriteSwapped16(benchmark::State& state) { writeAs(state, SoundFormat::Signed16Swapped, 2, kRate); }
void BM_WriteDouble(benchmark::State& state) { writeAs(state, SoundFormat::Double, 2, kRate); }
// The target rate of 22050 is half the source rate, so this times rate conversion as well.
void BM_WriteHalfRate(benchmark::State& state) { writeAs(state, SoundFormat::Signed16, 2, 22050); }

void BM_MuLawToWorking16(benchmark::State& state)
{
    auto s = makeBenchSound(SampleWidth::Bits16, 2);
    std::vector<uint8_t> codes(static_cast<std::size_t>(kFrames) * 2);
    // The codes cycle through every byte value 0 … 255.
    for (std::size_t i = 0; i < codes.size(); ++i) codes[i] = static_cast<uint8_t>(i);
    for (auto _ : state) {
        // Each timed call starts from the same input: the codes and blockAlign 2 (one byte for
        // each of the two channels) are restored with the timer paused.
        state.PauseTiming();
        s->blockAlign = 2;
        std::memcpy(s->lock(), codes.data(), codes.size());
        s->unlock();
        state.ResumeTiming();
        benchmark::DoNotOptimize(muLawToWorking(*s));
    }
    state.SetItemsProcessed(state.iterations() * kFrames);
}

void BM_Unsigned16ToWorking(benchmark::State& state)
{
    auto s = makeBenchSound(SampleWidth::Bits16, 2);
    for (auto _ : state) unsigned16ToWorking(*s);
    state.SetItemsProcessed(state.iterations() * kFrames);
}

void BM_DoublesToWorking(benchmark::State& state)
{
    std::vector<double> in(static_cast<std::size_t>(kFrames) * 2);
    // Values run from −1.0 to 0.999 in steps of 0.001 and repeat every 2000 samples; for example,
    // i = 2500 gives 500 / 1000 − 1 = −0.5.
    for (std::size_t i = 0; i < in.size(); ++i) in[i] = static_cast<double>(i % 2000) / 1000.0 - 1.0;
    std::vector<int16_t> out(in.size());
    for (auto _ : state) doublesToWorking(in.data(), out.data(), in.size(), 16);
    state.SetItemsProcessed(state.iterations() * kFrames);
}

}  // namespace

// Each result is reported in milliseconds per pass.
BENCHMARK(BM_WriteSame)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteMuLaw)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteMonoUnsigned8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteSwapped16)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteDouble)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteHalfRate)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MuLawToWorking16)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Unsigned16ToWorking)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DoublesToWorking)->Unit(benchmark::kMillisecond);
