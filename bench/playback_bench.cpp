// Playback through SDL: how long from the play command to the first callback that reads
// the sound, and how much of one core playback takes with the spectral scopes running.
// Without a sound card these run on SDL's disk driver writing to /dev/null (one buffer
// per millisecond for the first, real time for the second); set SDL_AUDIODRIVER to
// measure a real device.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <thread>

#include "core/sound.h"
#include "device/device_engine.h"
#include "device/scopes.h"
#include "device/spectrum.h"
#include "sdl_audio_device.h"

namespace {

using namespace sonorell;
using namespace sonorell::device;

std::unique_ptr<Sound> stereoSound(int32_t frames)
{
    auto sound = makeSound(SampleWidth::Bits16);
    sound->channels = 2;
    sound->sampleRate = 44100;
    sound->bitsPerSample = 16;
    sound->blockAlign = 4;
    sound->setBlockBytes(static_cast<std::size_t>(frames + 1) * 4);
    auto* s = reinterpret_cast<int16_t*>(sound->lock());
    for (int32_t i = 0; i < 2 * frames; ++i) s[i] = static_cast<int16_t>((i * 7919) % 30000 - 15000);
    sound->unlock();
    sound->frameCount = frames;
    sound->finishMarker = frames - 1;
    sound->viewEnd = frames - 1;
    return sound;
}

void useDiskDriver(const char* delay)
{
    if (std::getenv("SDL_AUDIODRIVER") != nullptr && std::getenv("SONORELL_BENCH_DISK") == nullptr) return;
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", "/dev/null", 1);
    if (delay != nullptr) setenv("SDL_DISKAUDIODELAY", delay, 1);
    else unsetenv("SDL_DISKAUDIODELAY");
}

double cpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

void BM_PlayToFirstCallback(benchmark::State& state)
{
    useDiskDriver("1");
    audio::SdlAudioDevice device;
    int completions = 0;
    device.setCompletion([&](Direction) { ++completions; });
    DeviceEngine engine(device);
    engine.applySettings(DeviceSettings{});
    engine.playRegion = play_region::All;
    auto sound = stereoSound(44100);
    engine.setCurrentSound(sound.get());
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        if (engine.play(0) != play_error::None) {
            state.SkipWithError("the device did not open");
            break;
        }
        while (device.outputCallbacks() == 0) std::this_thread::yield();
        const auto first = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(first - start).count());
        engine.stopDevice(false);
        engine.stopDevice(true);  // its completion
    }
    state.counters["buffer_frames"] = device.bufferFrames();
}
BENCHMARK(BM_PlayToFirstCallback)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(50);

// Two seconds of playing 44.1 kHz stereo with both long spectral scopes updated every
// 54 ms, as the Device Controls window's timer does (the two 256 × 64 pictures are drawn
// here; putting them on the screen is left out).
void BM_PlayingWithSpectrumScopes(benchmark::State& state)
{
    useDiskDriver(nullptr);  // real time
    audio::SdlAudioDevice device;
    device.setCompletion([](Direction) {});
    DeviceEngine engine(device);
    engine.applySettings(DeviceSettings{});
    engine.playRegion = play_region::All;
    engine.loopPlay = true;
    engine.positioning = positioning::Samples;
    auto sound = stereoSound(44100 * 4);
    engine.setCurrentSound(sound.get());
    SpectrumState spectrum(9, true);
    ScopeCanvas scopes[2];
    for (ScopeCanvas& c : scopes) c.setWidth(256);
    for (auto _ : state) {
        if (engine.play(0) != play_error::None) {
            state.SkipWithError("the device did not open");
            break;
        }
        const double cpu0 = cpuSeconds();
        const auto wall0 = std::chrono::steady_clock::now();
        auto next = wall0;
        while (std::chrono::steady_clock::now() - wall0 < std::chrono::seconds(2)) {
            next += std::chrono::milliseconds(54);
            std::this_thread::sleep_until(next);
            if (const auto p = engine.tick()) {
                for (int ch = 0; ch < 2; ++ch) {
                    fillSpectrumScope(*sound, scopes[ch].toFill(), *p, spectrum, 2, ch + 1);
                    scopes[ch].draw();
                }
            }
        }
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
        state.counters["cpu_percent"] = 100.0 * (cpuSeconds() - cpu0) / wall;
        engine.stopDevice(false);
        engine.stopDevice(true);
    }
}
BENCHMARK(BM_PlayingWithSpectrumScopes)->Iterations(1)->Unit(benchmark::kSecond);

// One tick's scope work alone: two 512-point transforms and two pictures.
void BM_SpectrumScopeTick(benchmark::State& state)
{
    auto sound = stereoSound(44100);
    SpectrumState spectrum(9, true);
    ScopeCanvas scopes[2];
    for (ScopeCanvas& c : scopes) c.setWidth(256);
    int32_t p = 1000;
    for (auto _ : state) {
        for (int ch = 0; ch < 2; ++ch) {
            fillSpectrumScope(*sound, scopes[ch].toFill(), p, spectrum, 2, ch + 1);
            scopes[ch].draw();
        }
        p = p % 40000 + 2381;
    }
}
BENCHMARK(BM_SpectrumScopeTick)->Unit(benchmark::kMicrosecond);

}  // namespace
