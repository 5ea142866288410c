/*
 * Runs the engine against SDL's disk driver and gives tests the helpers to check what it did. The
 * constructor points SDL at two files in the temporary directory, then creates the device and the
 * engine. Each device completion is only queued under a mutex. Tests either wait and deliver a
 * completion in one step, or wait, change the sound, and deliver it later. `played` and
 * `waitForOutput` read the output file directly, while `patternSound` and `frameBytes` supply the
 * bytes a test compares it with.
 */
#include "disk_audio.h"

#include <cstdlib>
#include <thread>

namespace sonorell::testing {

DiskAudioTest::DiskAudioTest() : outFile(dir / "out.raw"), inFile(dir / "in.raw")
{
    // These variables are set before the device exists. Later tests change the delay just before
    // pressing play or record, so they rely on it being read again at the next device open.
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", outFile.c_str(), 1);
    setenv("SDL_DISKAUDIOFILEIN", inFile.c_str(), 1);
    setenv("SDL_DISKAUDIODELAY", "1", 1);
    device = std::make_unique<audio::SdlAudioDevice>();
    // Completions are only recorded here, under `mutex_`, and waiters are woken. The engine hears
    // of them later, on the test's thread, through `deliverQueued`.
    device->setCompletion([this](device::Direction d) {
        std::lock_guard lock(mutex_);
        completions_.push_back(d);
        arrived_.notify_all();
    });
    engine = std::make_unique<device::DeviceEngine>(*device);
    services().player = engine.get();
    engine->applySettings(DeviceSettings{});
}

DiskAudioTest::~DiskAudioTest()
{
    // Order matters: the service pointer is cleared first, then the engine is destroyed, and the
    // device goes last because the engine was built from `*device`.
    services().player = nullptr;
    engine.reset();
    device.reset();
}

bool DiskAudioTest::waitCompletion(double seconds)
{
    std::unique_lock lock(mutex_);
    // The predicate absorbs spurious wakeups and returns true at once if a completion is already
    // queued. It never removes one.
    return arrived_.wait_for(lock, std::chrono::duration<double>(seconds), [this] { return !completions_.empty(); });
}

std::size_t DiskAudioTest::queued()
{
    std::lock_guard lock(mutex_);
    return completions_.size();
}

void DiskAudioTest::deliverQueued()
{
    device::Direction d;
    {
        // Pops under the lock but calls the engine after releasing it, so a completion arriving
        // meanwhile need not wait on the engine. An empty queue does nothing.
        std::lock_guard lock(mutex_);
        if (completions_.empty()) return;
        d = completions_.front();
        completions_.pop_front();
    }
    if (d == device::Direction::Input) {
        // An input completion for which `inputDone` returns false is passed on as `outputDone`.
        if (!engine->inputDone()) engine->outputDone();
    } else {
        engine->outputDone();
    }
}

bool DiskAudioTest::deliverNext(double seconds)
{
    if (!waitCompletion(seconds)) return false;
    deliverQueued();
    return true;
}

std::vector<uint8_t> DiskAudioTest::played(int frameBytes, uint8_t silence)
{
    // Strips only whole leading frames made entirely of `silence`. For example, with `frameBytes`
    // 4 and 8192 zero bytes before the sound, `first` stops at 8192. Silence after the sound is
    // kept for the caller to check.
    std::vector<uint8_t> bytes = readFile(outFile);
    std::size_t first = 0;
    auto silent = [&](std::size_t at) {
        for (int i = 0; i < frameBytes; ++i)
            if (bytes[at + static_cast<std::size_t>(i)] != silence) return false;
        return true;
    };
    while (first + static_cast<std::size_t>(frameBytes) <= bytes.size() && silent(first)) first += static_cast<std::size_t>(frameBytes);
    return std::vector<uint8_t>(bytes.begin() + static_cast<std::ptrdiff_t>(first), bytes.end());
}

bool DiskAudioTest::waitForOutput(std::size_t bytes, double seconds)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
        std::error_code error;
        // The `error_code` overload does not throw while the file is still missing. On error it
        // returns `uintmax_t(-1)`, which is why `error` is tested as well.
        if (std::filesystem::file_size(outFile, error) >= bytes && !error) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
}

std::unique_ptr<Sound> patternSound(SampleWidth width, int channels, int32_t rate, int32_t frames)
{
    std::vector<int32_t> values(static_cast<std::size_t>(frames * channels));
    for (std::size_t i = 0; i < values.size(); ++i) {
        // 8-bit sounds keep (v >> 8) + 128: stay away from 128 there, and from 0 in 16 bits.
        const int32_t magnitude = static_cast<int32_t>((i * 7919) % 28000) + 512;
        values[i] = (i % 3 == 0) ? -magnitude : magnitude;
    }
    return makeTestSound(width, channels, rate, values);
}

std::vector<uint8_t> frameBytes(Sound& sound, int32_t first, int32_t last)
{
    const uint8_t* base = sound.lock();
    const std::size_t fb = static_cast<std::size_t>(sound.frameBytes());
    // Frames `first` to `last` are inclusive, hence `last + 1`. Both must lie within the sound.
    std::vector<uint8_t> bytes(base + static_cast<std::size_t>(first) * fb, base + static_cast<std::size_t>(last + 1) * fb);
    sound.unlock();
    return bytes;
}

}  // namespace sonorell::testing
