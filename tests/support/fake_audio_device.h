#pragma once
// An audio device whose behaviour the test scripts: its device lists and capabilities,
// the errors it answers with, the rates it refuses, the position it reports. It records
// what the engine asked of it and queues every completion until the test delivers it,
// as the GUI thread's event loop would.

#include <cstdint>
#include <deque>
#include <set>
#include <vector>

#include "device/audio_device.h"
#include "device/device_engine.h"

namespace sonorell::testing {

class FakeAudioDevice final : public device::AudioDevice {
public:
    FakeAudioDevice();

    // ---- the script
    std::vector<device::DeviceCaps> outputs;
    std::vector<device::DeviceCaps> inputs;
    bool capsFail = false;
    uint16_t openOutputError = 0;
    uint16_t writeError = 0;
    uint16_t openInputError = 0;
    uint16_t startInputError = 0;
    std::set<uint32_t> refusedRates;   // queryOutput refuses these rates
    bool inputQueryRefused = false;
    bool positionFails = false;
    uint16_t reportedUnit = 0;         // 0: the unit asked for
    uint32_t positionFrames = 0;       // reported in the unit, from frames
    bool volumeReadFails = false;

    // ---- what happened
    bool outputOpen = false;
    bool inputOpen = false;
    bool paused = false;
    bool outputCompleted = false;
    bool inputCompleted = false;
    PcmWaveFormat openedFormat;
    std::vector<uint32_t> queriedRates;
    const uint8_t* playData = nullptr;
    uint8_t* recordData = nullptr;
    std::size_t bufferBytes = 0;
    bool looping = false;
    uint32_t volume = 0xFFFFFFFF;
    int locks = 0;       // held now
    int lockCalls = 0;
    int opens = 0;
    std::deque<device::Direction> posted;

    // The buffer ran to its end (no completion when it loops or has completed).
    void finishOutput();
    void finishInput();
    // Hands every queued completion to the engine, in order, as the event loop would.
    int deliver(device::DeviceEngine& engine);

    // ---- AudioDevice
    int outputCount() override { return static_cast<int>(outputs.size()); }
    int inputCount() override { return static_cast<int>(inputs.size()); }
    std::optional<device::DeviceCaps> outputCaps(int device) override;
    std::optional<device::DeviceCaps> inputCaps(int device) override;
    uint16_t queryOutput(int device, const PcmWaveFormat& format) override;
    uint16_t openOutput(int device, const PcmWaveFormat& format) override;
    uint16_t writeOutput(const uint8_t* data, std::size_t bytes, bool loop) override;
    void pauseOutput() override { paused = true; }
    void restartOutput() override { paused = false; }
    void closeOutput() override;
    bool outputPosition(device::TimeUnit asked, device::DevicePosition& position) override;
    bool setOutputVolume(int device, uint32_t v) override;
    bool getOutputVolume(int device, uint32_t& v) override;
    uint16_t queryInput(int device, const PcmWaveFormat& format) override;
    uint16_t openInput(int device, const PcmWaveFormat& format) override;
    uint16_t startInput(uint8_t* data, std::size_t bytes) override;
    void closeInput() override;
    bool inputPosition(device::TimeUnit asked, device::DevicePosition& position) override;
    void lockAudio() override;
    void unlockAudio() override;

private:
    bool position(device::TimeUnit asked, device::DevicePosition& out) const;
};

// One output and one input device with volume and left/right volume.
device::DeviceCaps fakeOutputCaps(const char* name = "Speakers");
device::DeviceCaps fakeInputCaps(const char* name = "Microphone");

}  // namespace sonorell::testing
