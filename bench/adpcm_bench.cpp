// Micro-benchmarks of the Microsoft ADPCM codec on 10 minutes of 44.1 kHz stereo 16-bit,
// through memory, at block sizes 2048 and 1024.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <numbers>
#include <vector>

#include "core/adpcm.h"
#include "core/byte_io.h"

using namespace sonorell;

namespace {

constexpr int kRate = 44100;
// 44100 × 600 = 26,460,000 frames, so the interleaved stereo vector below holds 52,920,000
// samples, about 106 MB.
constexpr int64_t kFrames = int64_t{kRate} * 600;
constexpr int kChannels = 2;

// Two tones with a little noise, as music-like material for the predictor search.
const std::vector<int16_t>& benchSamples()
{
    // The static is built on the first call only, outside any timed loop, and both benchmarks then
    // read the same samples.
    static const std::vector<int16_t> samples = [] {
        std::vector<int16_t> v(static_cast<std::size_t>(kFrames * kChannels));
        uint32_t noise = 12345;
        for (int64_t f = 0; f < kFrames; ++f) {
            const double t = static_cast<double>(f) / kRate;
            // A linear congruential step; its top byte minus 128 gives noise from −128 to 127.
            noise = noise * 1664525u + 1013904223u;
            const int n = static_cast<int>(noise >> 24) - 128;
            // The noise is scaled by 8, so a sample peaks at 12000 + 127 × 8 = 13016 and stays
            // inside int16. The left channel adds the noise and the right subtracts it.
            v[static_cast<std::size_t>(2 * f)] =
                static_cast<int16_t>(12000.0 * std::sin(2 * std::numbers::pi * 440 * t) + n * 8);
            v[static_cast<std::size_t>(2 * f + 1)] =
                static_cast<int16_t>(12000.0 * std::sin(2 * std::numbers::pi * 660 * t) - n * 8);
        }
        return v;
    }();
    return samples;
}

// A sink into a buffer allocated once, as a file's write buffer would be.
class BufferSink final : public ByteSink {
public:
    explicit BufferSink(std::size_t capacity) : buffer_(capacity) {}
    std::size_t write(const void* data, std::size_t size) override
    {
        // Writes past the capacity are cut short and the shorter count is returned. The capacity
        // comes from adpcmEncodedBytes, so a whole encode fits.
        const std::size_t n = std::min(size, buffer_.size() - used_);
        std::memcpy(buffer_.data() + used_, data, n);
        used_ += n;
        return n;
    }
    void rewind() { used_ = 0; }
    const uint8_t* data() const { return buffer_.data(); }
    std::size_t size() const { return used_; }

private:
    std::vector<uint8_t> buffer_;
    std::size_t used_ = 0;
};

void BM_AdpcmEncode(benchmark::State& state)
{
    // state.range(0) is the block size, 2048 or 1024.
    const AdpcmFormat format = standardAdpcmFormat(kChannels, static_cast<int>(state.range(0)));
    const auto& samples = benchSamples();
    BufferSink sink(static_cast<std::size_t>(adpcmEncodedBytes(format, kFrames)));
    for (auto _ : state) {
        // The allocation is reused, so each pass writes from offset 0 and no allocation is timed.
        sink.rewind();
        benchmark::DoNotOptimize(encodeAdpcmData(format, kFrames, sink, 16, samples.data()));
    }
    // Items are frames, so the reported rate is frames per second.
    state.SetItemsProcessed(state.iterations() * kFrames);
}

void BM_AdpcmDecode(benchmark::State& state)
{
    const AdpcmFormat format = standardAdpcmFormat(kChannels, static_cast<int>(state.range(0)));
    const auto& samples = benchSamples();
    BufferSink sink(static_cast<std::size_t>(adpcmEncodedBytes(format, kFrames)));
    // The input is encoded once, untimed, and every decode pass reads those same bytes.
    encodeAdpcmData(format, kFrames, sink, 16, samples.data());
    std::vector<int16_t> out(samples.size());
    for (auto _ : state) {
        // A fresh source each pass, so every decode starts at the first encoded byte.
        MemorySource source(sink.data(), sink.size());
        benchmark::DoNotOptimize(decodeAdpcmData(format, kFrames, static_cast<int64_t>(sink.size()),
                                                 source, 16, out.data()));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kFrames);
}

}  // namespace

BENCHMARK(BM_AdpcmEncode)->Arg(2048)->Arg(1024)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_AdpcmDecode)->Arg(2048)->Arg(1024)->Unit(benchmark::kMillisecond)->UseRealTime();
