// Undo with a history of levels on a 1-hour 44.1 kHz stereo 16-bit sound (635 MB): a
// volume change on a 1-second block, its undo and its redo, each timed alone, beside the
// same change with undo off. The levels go to an undo file in $TMPDIR (or /tmp). Each run
// also reports the system time and the page faults per operation (getrusage).

#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <unistd.h>

#include <filesystem>
#include <memory>

#include "core/sound.h"
#include "edit/undo_store.h"
#include "effects/effects.h"
#include "program/settings.h"

namespace {

using namespace sonorell;

constexpr int32_t kRate = 44100;
constexpr int32_t kFrames = 60 * 60 * kRate;

std::unique_ptr<Sound> makeHourSound()
{
    auto s = makeSound(SampleWidth::Bits16);
    s->channels = 2;
    s->sampleRate = kRate;
    s->bitsPerSample = 16;
    s->blockAlign = 4;
    if (!s->setBlockBytes(static_cast<std::size_t>(kFrames + 1) * 4)) return nullptr;
    s->frameCount = kFrames;
    auto* p = reinterpret_cast<int16_t*>(s->lock());
    uint32_t x = 1;
    for (std::size_t i = 0; i < static_cast<std::size_t>(kFrames) * 2; ++i) {
        x = x * 1664525u + 1013904223u;
        p[i] = static_cast<int16_t>((x >> 16) / 2);
    }
    s->unlock();
    return s;
}

Sound& hourSound()
{
    static std::unique_ptr<Sound> sound = makeHourSound();
    return *sound;
}

// The program's undo store with a history of 100 levels, for the benchmark's life; its
// settings file goes with it.
struct HistoryStore {
    std::filesystem::path ini =
        std::filesystem::temp_directory_path() / ("sonorell-undo-bench-" + std::to_string(::getpid()) + ".ini");
    SettingsStore settings{ini, SettingsStore::Defaults::Classic};
    std::unique_ptr<UndoStore> store = UndoStore::create(
        settings, nullptr, UndoStore::Options{UndoStore::defaultTempDirectory(), nullptr, {UndoStore::kMaxLevels}});
    ~HistoryStore()
    {
        store.reset();
        std::filesystem::remove(ini);
    }
};

UndoStore& historyStore()
{
    static HistoryStore history;
    return *history.store;
}

// System time and page faults spent between start() and stop(), per iteration.
class Usage {
public:
    void start() { ::getrusage(RUSAGE_SELF, &from_); }
    void stop()
    {
        rusage to{};
        ::getrusage(RUSAGE_SELF, &to);
        system_ += (to.ru_stime.tv_sec - from_.ru_stime.tv_sec) + (to.ru_stime.tv_usec - from_.ru_stime.tv_usec) / 1e6;
        minor_ += static_cast<double>(to.ru_minflt - from_.ru_minflt);
        major_ += static_cast<double>(to.ru_majflt - from_.ru_majflt);
    }
    void report(benchmark::State& state) const
    {
        const auto n = static_cast<double>(state.iterations());
        state.counters["sys_ms"] = system_ * 1000.0 / n;
        state.counters["minflt"] = minor_ / n;
        state.counters["majflt"] = major_ / n;
    }

private:
    rusage from_{};
    double system_ = 0, minor_ = 0, major_ = 0;
};

// One second in the middle of the hour.
void markOneSecond(Sound& s)
{
    s.setChannelMode(0);
    s.startMarker = kFrames / 2;
    s.finishMarker = kFrames / 2 + kRate - 1;
}

enum class Timed { Volume, Undo, Redo };

void volumeOnOneSecond(benchmark::State& state, Timed timed, bool undo)
{
    ServicesOverride override_;
    Sound& s = hourSound();
    services().undo = undo ? &historyStore() : nullptr;
    services().allowUndo = undo;
    Usage usage;
    for (auto _ : state) {
        markOneSecond(s);
        if (timed != Timed::Volume) state.PauseTiming();
        if (timed == Timed::Volume) usage.start();
        changeVolume(s, 99);
        if (timed == Timed::Volume) usage.stop();
        if (timed == Timed::Undo) {
            state.ResumeTiming();
            usage.start();
            undoCommand(&s);
            usage.stop();
        } else if (timed == Timed::Redo) {
            undoCommand(&s);
            state.ResumeTiming();
            usage.start();
            redoCommand(&s);
            usage.stop();
        }
    }
    usage.report(state);
    state.SetBytesProcessed(state.iterations() * int64_t{kRate} * 4);
    if (undo) historyStore().discard(s);
}

void BM_VolumeOneSecondUndoOff(benchmark::State& st) { volumeOnOneSecond(st, Timed::Volume, false); }
void BM_VolumeOneSecondWithLevel(benchmark::State& st) { volumeOnOneSecond(st, Timed::Volume, true); }
void BM_UndoVolumeOneSecond(benchmark::State& st) { volumeOnOneSecond(st, Timed::Undo, true); }
void BM_RedoVolumeOneSecond(benchmark::State& st) { volumeOnOneSecond(st, Timed::Redo, true); }

BENCHMARK(BM_VolumeOneSecondUndoOff)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VolumeOneSecondWithLevel)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UndoVolumeOneSecond)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RedoVolumeOneSecond)->Unit(benchmark::kMillisecond);

}  // namespace
