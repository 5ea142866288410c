#pragma once
// The wave devices over SDL 2 (SDL_Init(SDL_INIT_AUDIO) only, no display needed). SDL
// picks PipeWire, PulseAudio or ALSA by itself; SDL_AUDIODRIVER chooses one (disk writes
// to a file, which the tests use).
//
// Devices: number 0 is the system's default device, 1 … n are SDL's devices by name. A
// device opens in callback mode with the sound's own format (U8 or S16LSB, its rate and
// channels) and allowed_changes 0, so SDL converts for the hardware and the callback
// reads the sound's bytes in place. Volume and balance are applied in the callback (at
// full volume the bytes pass unchanged). A looped buffer wraps inside the callback.
//
// Completion comes from the audio thread once the last data has been handed on and the
// device has asked for one more buffer (so the end has gone to the hardware), or from
// closeOutput/closeInput when the buffer had not completed.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "device/audio_device.h"

namespace sonorell::audio {

// The device error number an SDL error text stands for.
uint16_t deviceErrorFor(std::string_view sdlError);

inline constexpr const char* kDefaultOutputName = "System default output";
inline constexpr const char* kDefaultInputName = "System default input";

class SdlAudioDevice final : public device::AudioDevice {
public:
    SdlAudioDevice();
    ~SdlAudioDevice() override;
    SdlAudioDevice(const SdlAudioDevice&) = delete;
    SdlAudioDevice& operator=(const SdlAudioDevice&) = delete;

    // False when SDL's audio could not be started (no device then exists). Waits for
    // SDL's start when it is still under way.
    bool available() { return ready(); }
    // What the open output device was given (for checks): its rate and buffer frames.
    int openedRate() const { return openedRate_; }
    // The SDL sample format the output or input was last opened with (SDL_AudioFormat).
    uint16_t openedOutputFormat() const { return openedOutputFormat_; }
    uint16_t openedInputFormat() const { return openedInputFormat_; }
    int bufferFrames() const { return bufferFrames_; }
    // Callbacks of the open output device so far (for the start-up benchmark).
    uint64_t outputCallbacks() const { return outCallbacks_.load(std::memory_order_acquire); }

    int outputCount() override;
    int inputCount() override;
    std::optional<device::DeviceCaps> outputCaps(int device) override;
    std::optional<device::DeviceCaps> inputCaps(int device) override;
    uint16_t queryOutput(int device, const PcmWaveFormat& format) override;
    uint16_t openOutput(int device, const PcmWaveFormat& format) override;
    uint16_t writeOutput(const uint8_t* data, std::size_t bytes, bool loop) override;
    void pauseOutput() override;
    void restartOutput() override;
    void closeOutput() override;
    bool outputPosition(device::TimeUnit asked, device::DevicePosition& position) override;
    bool setOutputVolume(int device, uint32_t volume) override;
    bool getOutputVolume(int device, uint32_t& volume) override;
    uint16_t queryInput(int device, const PcmWaveFormat& format) override;
    uint16_t openInput(int device, const PcmWaveFormat& format) override;
    uint16_t startInput(uint8_t* data, std::size_t bytes) override;
    void closeInput() override;
    bool inputPosition(device::TimeUnit asked, device::DevicePosition& position) override;
    void lockAudio() override;
    void unlockAudio() override;

    // The audio thread's entries (SDL callbacks).
    void fillOutput(uint8_t* out, int length);
    void takeInput(const uint8_t* in, int length);

private:
    struct Stream {
        uint32_t id = 0;  // SDL_AudioDeviceID, 0 while closed
        uint8_t* data = nullptr;
        std::size_t bytes = 0;
        std::size_t at = 0;
        std::size_t frameBytes = 1;
        uint32_t rate = 0;
        // The samples' kind: 8-bit unsigned, 16 or 32-bit signed, or 32-bit float.
        enum class Kind : uint8_t { U8, S16, S32, F32 } kind = Kind::U8;
        int channels = 1;
        bool loop = false;
        bool written = false;
        bool ended = false;           // the data has all been handed on
        std::atomic<bool> completed{false};
        std::atomic<uint64_t> frames{0};       // frames handed on (or taken in)
        std::atomic<int64_t> lastCallback{0};  // steady clock, ns, at the last callback
        std::atomic<uint64_t> framesBefore{0}; // frames handed on before the last callback
        bool paused = false;
        int64_t pausedAt = 0;
        uint64_t pausedFrames = 0;
    };
    uint16_t open(Stream& stream, bool capture, int device, const PcmWaveFormat& format);
    void close(Stream& stream, device::Direction direction);
    uint64_t playedFrames(const Stream& stream) const;
    bool position(const Stream& stream, uint64_t frames, device::TimeUnit asked, device::DevicePosition& out) const;

    // SDL's audio is started by the first question put to it, not with the object:
    // probing the drivers takes tens of milliseconds (ALSA's, on a machine without a
    // sound server, about 80 ms), which the editor spends after its first paint.
    bool ready();
    bool started_ = false;
    bool initialised_ = false;
    Stream out_;
    Stream in_;
    std::atomic<uint32_t> volume_{0xFFFFFFFFu};
    int openedRate_ = 0;
    uint16_t openedOutputFormat_ = 0;
    uint16_t openedInputFormat_ = 0;
    int bufferFrames_ = 0;
    std::atomic<uint64_t> outCallbacks_{0};
    int lockDepth_ = 0;
    uint32_t lockedId_ = 0;
};

}  // namespace sonorell::audio
