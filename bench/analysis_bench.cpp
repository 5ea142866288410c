// Statistics on an hour of 44.1 kHz stereo 16-bit sound in memory, as a multiple of real
// time (target: at least 200 × on two cores; ffmpeg's ebur128 filter measured about 88 ×
// on this machine), with the system time and the minor page faults of each run beside it;
// and Normalize's gain over the same hour.

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <chrono>
#include <cmath>
#include <memory>

#include "analysis/normalize.h"
#include "analysis/statistics.h"
#include "core/sound.h"

namespace {

using namespace sonorell;

constexpr int32_t kRate = 44100;
constexpr int64_t kSeconds = 3600;
constexpr auto kFrames = static_cast<int32_t>(kSeconds * kRate);

// Programme-like: two tones swelling against each other and a little noise.
Sound& hour()
{
    static std::unique_ptr<Sound> sound = [] {
        auto s = makeSound(SampleWidth::Bits16);
        s->channels = 2;
        s->sampleRate = kRate;
        s->bitsPerSample = 16;
        s->blockAlign = 4;
        if (!s->setBlockBytes((static_cast<std::size_t>(kFrames) + 1) * 4)) std::abort();
        s->frameCount = kFrames;
        BlockLock lock(*s);
        auto* q = lock.samples<Width16>();
        uint32_t x = 1;
        for (int32_t i = 0; i < kFrames; ++i) {
            x = x * 1664525u + 1013904223u;
            const double t = static_cast<double>(i) / kRate;
            const double swell = 0.5 + 0.4 * std::sin(0.7 * t);
            const double v = swell * (0.4 * std::sin(2 * M_PI * 220 * t) + 0.2 * std::sin(2 * M_PI * 1330 * t)) +
                             0.02 * ((x >> 16) / 32768.0 - 1.0);
            q[2 * i] = static_cast<int16_t>(v * 32000);
            q[2 * i + 1] = static_cast<int16_t>(v * 26000);
        }
        s->startMarker = 0;
        s->finishMarker = kFrames - 1;
        return s;
    }();
    return *sound;
}

struct Usage {
    double system = 0;
    long minorFaults = 0;
    static Usage now()
    {
        rusage r{};
        getrusage(RUSAGE_SELF, &r);
        return {static_cast<double>(r.ru_stime.tv_sec) + r.ru_stime.tv_usec / 1e6, r.ru_minflt};
    }
};

// The counters every run reports: how many times real time, and per run the system time
// and the minor faults.
template <class Body>
void timed(benchmark::State& state, Body body)
{
    const Usage before = Usage::now();
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) body();
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const Usage after = Usage::now();
    const double runs = static_cast<double>(state.iterations());
    state.counters["x_realtime"] = static_cast<double>(kSeconds) * runs / wall;
    state.counters["sys_s"] = (after.system - before.system) / runs;
    state.counters["minflt"] = static_cast<double>(after.minorFaults - before.minorFaults) / runs;
}

void BM_StatisticsOneHour(benchmark::State& state)
{
    Sound& sound = hour();
    timed(state, [&] {
        const analysis::Measurement m = analysis::measureBlock(sound);
        if (!m.ok()) state.SkipWithError("the measurement failed");
        benchmark::DoNotOptimize(m.stats.integrated);
    });
}
BENCHMARK(BM_StatisticsOneHour)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(3);

// The gain alone (the measurement it follows is the one above); up and down again, so
// that every run starts from the same samples.
void BM_NormalizeGainOneHour(benchmark::State& state)
{
    Sound& sound = hour();
    bool up = true;
    timed(state, [&] {
        analysis::applyGain(sound, up ? 1.5 : -1.5);
        up = !up;
    });
}
BENCHMARK(BM_NormalizeGainOneHour)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(2);

}  // namespace
