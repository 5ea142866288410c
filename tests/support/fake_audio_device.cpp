/*
 * Provides a scriptable audio device for tests, with one output and one input device unless a test
 * edits the lists. Completion events are not sent straight to an engine: the constructor routes
 * them into the posted queue. finishOutput, finishInput or a close adds an event, and deliver
 * later hands the queued events to a DeviceEngine, so a test chooses exactly when completions
 * arrive. Public flags and error codes such as capsFail, openOutputError, writeError,
 * positionFails and refusedRates inject failures, while opens, lockCalls and queriedRates record
 * the calls made. Both directions share openedFormat, bufferBytes, positionFrames and the lock
 * count.
 */
#include "fake_audio_device.h"

namespace sonorell::testing {

using namespace device;

// Output devices report volume and separate left and right volume; fakeInputCaps reports neither.
DeviceCaps fakeOutputCaps(const char* name)
{
    return DeviceCaps{name, kAllStandardFormats, device_caps::Volume | device_caps::LeftRightVolume};
}

DeviceCaps fakeInputCaps(const char* name) { return DeviceCaps{name, kAllStandardFormats, 0}; }

FakeAudioDevice::FakeAudioDevice()
{
    outputs.push_back(fakeOutputCaps());
    inputs.push_back(fakeInputCaps());
    setCompletion([this](Direction d) { posted.push_back(d); });
}

// Does nothing when the output is closed, looping or already finished, so each open posts at most
// one output completion.
void FakeAudioDevice::finishOutput()
{
    if (!outputOpen || looping || outputCompleted) return;
    outputCompleted = true;
    complete(Direction::Output);
}

void FakeAudioDevice::finishInput()
{
    if (!inputOpen || inputCompleted) return;
    inputCompleted = true;
    complete(Direction::Input);
}

// Drains the queue in posting order and returns how many events it passed on. An input completion
// goes to inputDone, and goes to outputDone as well when inputDone returns false.
int FakeAudioDevice::deliver(DeviceEngine& engine)
{
    int n = 0;
    while (!posted.empty()) {
        const Direction d = posted.front();
        posted.pop_front();
        ++n;
        if (d == Direction::Input) {
            if (!engine.inputDone()) engine.outputDone();
        } else {
            engine.outputDone();
        }
    }
    return n;
}

std::optional<DeviceCaps> FakeAudioDevice::outputCaps(int device)
{
    // capsFail makes every query fail, and an index outside the list gives no caps.
    if (capsFail || device < 0 || device >= outputCount()) return std::nullopt;
    return outputs[static_cast<std::size_t>(device)];
}

std::optional<DeviceCaps> FakeAudioDevice::inputCaps(int device)
{
    if (capsFail || device < 0 || device >= inputCount()) return std::nullopt;
    return inputs[static_cast<std::size_t>(device)];
}

uint16_t FakeAudioDevice::queryOutput(int, const PcmWaveFormat& format)
{
    // Every queried rate is recorded, whether it is refused or not.
    queriedRates.push_back(format.samplesPerSec);
    return refusedRates.count(format.samplesPerSec) ? device_error::BadFormat : device_error::Ok;
}

uint16_t FakeAudioDevice::openOutput(int device, const PcmWaveFormat& format)
{
    // An injected error is returned before the device index is checked.
    if (openOutputError != 0) return openOutputError;
    if (device < 0 || device >= outputCount()) return device_error::BadDeviceId;
    outputOpen = true;
    paused = false;
    // Reopening clears the earlier completion, so finishOutput can post again.
    outputCompleted = false;
    openedFormat = format;
    ++opens;
    return device_error::Ok;
}

uint16_t FakeAudioDevice::writeOutput(const uint8_t* data, std::size_t bytes, bool loop)
{
    if (writeError != 0) return writeError;
    playData = data;
    bufferBytes = bytes;
    looping = loop;
    return device_error::Ok;
}

void FakeAudioDevice::closeOutput()
{
    if (!outputOpen) return;
    const bool wasWritten = playData != nullptr;
    outputOpen = false;
    playData = nullptr;
    // A buffer that was written but not finished gets its completion posted on close; a device
    // that was never written posts none.
    if (wasWritten && !outputCompleted) {
        outputCompleted = true;
        complete(Direction::Output);
    }
    looping = false;
    // Closing drops any locks still held.
    locks = 0;
}

bool FakeAudioDevice::position(TimeUnit asked, DevicePosition& out) const
{
    if (positionFails) return false;
    // A nonzero reportedUnit overrides the unit asked for.
    out.unit = reportedUnit != 0 ? reportedUnit : static_cast<uint16_t>(asked);
    const uint32_t rate = openedFormat.samplesPerSec;
    switch (out.unit) {
    // The 64-bit product cannot overflow: 44100 frames at 44100 per second give 44100 × 1000 /
    // 44100 = 1000. A rate of 0 gives 0 instead of dividing by zero.
    case 1: out.value = rate ? static_cast<uint32_t>(uint64_t{positionFrames} * 1000 / rate) : 0; break;
    case 4: out.value = positionFrames * openedFormat.blockAlign; break;
    default: out.value = positionFrames; break;
    }
    return true;
}

// Both report nothing while their direction is closed, and both read the one shared positionFrames
// and openedFormat.
bool FakeAudioDevice::outputPosition(TimeUnit asked, DevicePosition& p) { return outputOpen && position(asked, p); }
bool FakeAudioDevice::inputPosition(TimeUnit asked, DevicePosition& p) { return inputOpen && position(asked, p); }

bool FakeAudioDevice::setOutputVolume(int, uint32_t v)
{
    volume = v;
    return true;
}

bool FakeAudioDevice::getOutputVolume(int, uint32_t& v)
{
    if (volumeReadFails) return false;
    v = volume;
    return true;
}

uint16_t FakeAudioDevice::queryInput(int, const PcmWaveFormat&)
{
    return inputQueryRefused ? device_error::BadFormat : device_error::Ok;
}

uint16_t FakeAudioDevice::openInput(int device, const PcmWaveFormat& format)
{
    if (openInputError != 0) return openInputError;
    if (device < 0 || device >= inputCount()) return device_error::BadDeviceId;
    inputOpen = true;
    inputCompleted = false;
    openedFormat = format;
    ++opens;
    return device_error::Ok;
}

uint16_t FakeAudioDevice::startInput(uint8_t* data, std::size_t bytes)
{
    if (startInputError != 0) return startInputError;
    recordData = data;
    bufferBytes = bytes;
    return device_error::Ok;
}

void FakeAudioDevice::closeInput()
{
    if (!inputOpen) return;
    const bool wasStarted = recordData != nullptr;
    inputOpen = false;
    recordData = nullptr;
    if (wasStarted && !inputCompleted) {
        inputCompleted = true;
        complete(Direction::Input);
    }
    locks = 0;
}

void FakeAudioDevice::lockAudio()
{
    ++locks;
    ++lockCalls;
}

void FakeAudioDevice::unlockAudio()
{
    // The count never goes below zero, so an unlock without a lock leaves it at 0; lockCalls still
    // counts every lock.
    if (locks > 0) --locks;
}

}  // namespace sonorell::testing
