#pragma once
// A fixture that runs the engine over SDL's disk driver: what is played lands in a file,
// what is recorded comes from another, one millisecond per buffer. Completions wait in a
// queue until the test hands them to the engine, as the editor's event loop would.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

#include "device/device_engine.h"
#include "sdl_audio_device.h"
#include "support/fakes.h"

namespace sonorell::testing {

class DiskAudioTest : public ::testing::Test {
protected:
    DiskAudioTest();
    ~DiskAudioTest() override;

    // Waits for the next completion and hands it to the engine; false after `seconds`.
    bool deliverNext(double seconds = 10.0);
    // Waits for a completion without handing it on.
    bool waitCompletion(double seconds = 10.0);
    std::size_t queued();
    // Hands one queued completion to the engine.
    void deliverQueued();
    // The bytes played: the output file less the silent frames before the first sound.
    std::vector<uint8_t> played(int frameBytes, uint8_t silence);
    // Waits until the output file holds at least `bytes` bytes.
    bool waitForOutput(std::size_t bytes, double seconds = 10.0);

    ServicesOverride override_;
    TempDir dir;
    std::filesystem::path outFile;
    std::filesystem::path inFile;
    std::unique_ptr<audio::SdlAudioDevice> device;
    std::unique_ptr<device::DeviceEngine> engine;

private:
    std::mutex mutex_;
    std::condition_variable arrived_;
    std::deque<device::Direction> completions_;
};

// Sample values that are never silence, so that the silence the device adds is told apart.
std::unique_ptr<Sound> patternSound(SampleWidth width, int channels, int32_t rate, int32_t frames);
// The bytes of frames first … last.
std::vector<uint8_t> frameBytes(Sound& sound, int32_t first, int32_t last);

}  // namespace sonorell::testing
