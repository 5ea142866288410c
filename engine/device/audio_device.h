#pragma once
// The audio device as the playback engine sees it: wave output and input devices opened
// for a sound's own PCM format, one buffer of frames played or recorded in place (looped
// on request), pause and restart, a position query in the unit asked for, a volume, and a
// completion notice for every buffer. The editor implements it over SDL (audio/); the
// tests implement it with a scripted fake.
//
// Error numbers are the classic wave-device numbers, because the messages the user sees
// are chosen by them (DeviceEngine::errorText).

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "core/sound.h"

namespace sonorell::device {

namespace device_error {
inline constexpr uint16_t Ok = 0;
inline constexpr uint16_t Error = 1;        // unspecified
inline constexpr uint16_t BadDeviceId = 2;  // no such device
inline constexpr uint16_t Allocated = 4;    // in use by another program
inline constexpr uint16_t NoDriver = 6;
inline constexpr uint16_t NoMemory = 7;
inline constexpr uint16_t BadFormat = 32;   // the format is refused
}  // namespace device_error

// Support flags of an output device.
namespace device_caps {
inline constexpr uint32_t Volume = 0x4;
inline constexpr uint32_t LeftRightVolume = 0x8;
inline constexpr uint32_t Synchronous = 0x10;
}  // namespace device_caps

// The twelve standard formats (bit 0: 11.025 kHz 8-bit mono … bit 11: 44.1 kHz 16-bit
// stereo), rate major, then size, then channels.
inline constexpr uint16_t kAllStandardFormats = 0x0FFF;

struct DeviceCaps {
    std::string name;       // the product name, whole
    uint16_t formats = 0;   // standard format bits
    uint32_t support = 0;   // device_caps bits (output devices)
};

// Units of a position query (the "Positioning" setting less its estimate mode).
enum class TimeUnit : uint16_t { Milliseconds = 1, Samples = 2, Bytes = 4 };

struct DevicePosition {
    uint16_t unit = 0;  // a TimeUnit value, or anything else the device chose to report
    uint32_t value = 0;
};

enum class Direction { Output, Input };

class AudioDevice {
public:
    // Called once per buffer, on whichever thread the device runs: when the buffer has
    // been played (or filled) to its end, or when it is given back by a close. A looped
    // buffer completes only when it is closed. The receiver must hand it on to the GUI
    // thread as a queued call.
    using Completion = std::function<void(Direction)>;

    virtual ~AudioDevice() = default;
    void setCompletion(Completion completion) { completion_ = std::move(completion); }

    // ---- device lists; device numbers run from 0
    virtual int outputCount() = 0;
    virtual int inputCount() = 0;
    // nullopt: the capabilities cannot be read (the device is gone).
    virtual std::optional<DeviceCaps> outputCaps(int device) = 0;
    virtual std::optional<DeviceCaps> inputCaps(int device) = 0;

    // ---- output; one device open at a time
    // Whether the device would open with this format (an error number; 0 accepted).
    virtual uint16_t queryOutput(int device, const PcmWaveFormat& format) = 0;
    virtual uint16_t openOutput(int device, const PcmWaveFormat& format) = 0;
    // Hands the one buffer to the open device and starts playing it; `loop` repeats it
    // until the device is closed. The bytes are read in place and must stay put.
    virtual uint16_t writeOutput(const uint8_t* data, std::size_t bytes, bool loop) = 0;
    virtual void pauseOutput() = 0;
    virtual void restartOutput() = 0;
    // Stops, gives the buffer back (one completion when it had not completed) and closes.
    virtual void closeOutput() = 0;
    virtual bool outputPosition(TimeUnit asked, DevicePosition& position) = 0;
    // Left in the low 16 bits, right in the high 16 bits; 0xFFFF is full volume.
    virtual bool setOutputVolume(int device, uint32_t volume) = 0;
    virtual bool getOutputVolume(int device, uint32_t& volume) = 0;

    // ---- input
    virtual uint16_t queryInput(int device, const PcmWaveFormat& format) = 0;
    virtual uint16_t openInput(int device, const PcmWaveFormat& format) = 0;
    // Hands the one buffer to the open device and starts recording into it.
    virtual uint16_t startInput(uint8_t* data, std::size_t bytes) = 0;
    virtual void closeInput() = 0;
    virtual bool inputPosition(TimeUnit asked, DevicePosition& position) = 0;

    // ---- sample writes
    // Holds off the device's thread while the caller changes or reads samples that the
    // device may be reading or writing. Nests. Closing the device releases the hold, and
    // the matching unlocks then do nothing.
    virtual void lockAudio() = 0;
    virtual void unlockAudio() = 0;

    // Sends a completion as the device would (the engine ends a seek this way, with no
    // device open).
    void complete(Direction direction)
    {
        if (completion_) completion_(direction);
    }

private:
    Completion completion_;
};

}  // namespace sonorell::device
