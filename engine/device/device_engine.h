#pragma once
// The playback and recording engine behind the Device Controls window: it plays the
// current sound's region (all, the view or the marked block) or records into its marked
// block through an AudioDevice, handing the device the sound's own sample memory as one
// buffer. It keeps the transport state, the pending-stop counter that tells a completion
// caused by a stop from the end of the sound, the position (from the device or estimated
// from a clock), seeking by timer ticks, the speed, volume and balance, and which of the
// window's controls may be used. Everything here runs on the GUI thread; only the device
// runs elsewhere, and its completions come back as queued calls to outputDone/inputDone.

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "core/sound.h"
#include "device/audio_device.h"
#include "program/services.h"
#include "program/settings.h"

namespace sonorell::device {

enum class TransportState : int16_t {
    Stopped = 0,
    Rewinding = 1,
    Paused = 2,
    FastForwarding = 3,
    Playing = 4,
    Recording = 5,
};

// What `play` plays ("Play Region").
namespace play_region {
inline constexpr int16_t All = 0, Window = 1, Selected = 2;
}
// Where the position comes from ("Positioning").
namespace positioning {
inline constexpr int16_t Milliseconds = 1, Samples = 2, Bytes = 4, Estimate = 8;
}
// The scopes ("Graph Type"). Loudness, a bar of the momentary and of the short-term
// loudness, is kept in the settings as amplitude (0) with "Loudness Graph"=1, so that a
// file read by the first release still names a graph that release has.
namespace graph_type {
inline constexpr int16_t Amplitude = 0, Spectral = 1, None = 2, Loudness = 3;
}

// The Device Controls window's controls, as bits of an enabling mask.
namespace control {
inline constexpr uint16_t Rewind = 0x1, Pause = 0x2, FastForward = 0x4, Play = 0x8, Stop = 0x10,
                          Record = 0x20, VolumeBar = 0x40, BalanceBar = 0x80, SpeedBar = 0x100,
                          All = 0x1FF;
}

// Error codes of `play` and `record`.
namespace play_error {
inline constexpr uint16_t None = 0, Memory = 1, InputDevice = 2, OutputDevice = 3, Prepare = 4,
                          BlockTooSmall = 5;
}

// The question Record asks with "Ask before recording over a block".
inline constexpr std::string_view kRecordCaption = "Device Controls";
inline constexpr std::string_view kRecordQuestion = "Recording replaces the sound in the marked block.  Record over it?";

inline constexpr int32_t kUnitSpeed = 0x10000;  // 1.0 in 16.16
inline constexpr int32_t kRecordingLagMs = 385;  // estimated recording positions lag the clock

// Milliseconds of a steady clock (wraps after 49 days; only differences are used).
uint32_t steadyMilliseconds();

// The message for a failed `play` or `record`; codes 2 and 3 look at the device's error.
std::string_view errorText(uint16_t code, uint16_t lastError);

// The rate a sound of rate r0 asks for at `speed` (16.16, a multiple of 1/16): r0 × speed
// in sixteenths ÷ 16, within 4000 … 48000 (unsigned 32-bit arithmetic).
uint32_t speedAdjustedRate(uint32_t r0, int32_t speed);
// The standard rate nearest to r (11025, 22050 or 44100).
uint32_t nearestStandardRate(uint32_t r);

// The device format for a sound: its channels and rate at its working width (8 or 16
// bits; a file's 12 bits are held as 16), blockAlign the bytes of one working frame.
PcmWaveFormat deviceFormat(const Sound& sound);

class DeviceEngine final : public PlaybackInterlock {
public:
    using Clock = std::function<uint32_t()>;

    explicit DeviceEngine(AudioDevice& device, Clock clock = steadyMilliseconds);
    ~DeviceEngine() override;
    DeviceEngine(const DeviceEngine&) = delete;
    DeviceEngine& operator=(const DeviceEngine&) = delete;

    // ------------------------------------------------------------ fields
    int16_t volume = 100;         // 0 … 100 percent
    int16_t balance = 0;          // −100 (left) … 100 (right)
    int32_t speed = kUnitSpeed;   // 16.16, 1/16 … 4
    int16_t graphType = graph_type::Amplitude;
    bool longGraph = false;
    bool loopPlay = false;
    bool loopRecord = false;
    int16_t fastSpeed = 768;      // seconds of sound per second, in 1/256
    int16_t rewindSpeed = 256;
    int16_t playRegion = play_region::Selected;
    bool windowedFft = true;
    bool grid = true;
    int16_t positioning = positioning::Bytes;
    // The sound window pages along with the play cursor (the engine only keeps the choice).
    bool followPlayback = false;
    uint32_t startTime = 0;       // estimate positioning: clock at frame 0
    uint32_t rate = 0;            // the rate the device runs at
    int32_t regionStart = 0;      // inclusive frames
    int32_t regionEnd = 0;
    int32_t offset = 0;           // relative to regionStart; absolute while seeking
    uint16_t lastError = 0;       // the device's last error number
    int16_t outputDevice = -1;    // −1: none
    int16_t inputDevice = -1;
    bool closing = false;         // the whole program is closing
    int32_t lastPosition = 0;     // the position drawn at the last tick
    // "Ask before recording over a block": Record asks first whether to record over the
    // marked block.
    bool askBeforeRecording = false;
    // Told when the current sound is forgotten (its sound is being destroyed).
    std::function<void()> currentSoundCleared;

    TransportState state() const { return state_; }
    int pendingStops() const { return pendingStops_; }
    bool bufferLoops() const { return bufferLoops_; }
    AudioDevice& device() { return device_; }

    // ------------------------------------------------------------ settings
    // Takes the "Device" section: the devices by their exact names (the first of that
    // name; else device 0 when there is any, else none) and the setup values.
    void applySettings(const DeviceSettings& settings);
    // The two halves of applySettings: the setup values alone, and the devices alone.
    void applySetup(const DeviceSettings& settings);
    void pickDevices(const DeviceSettings& settings);
    // The setup values as the "Device" section holds them (device names left empty).
    DeviceSettings setupSettings() const;

    // ------------------------------------------------------------ transport
    // Plays from `start` (0: the region's beginning). 0 or a play_error code; on an error
    // the engine is stopped with everything released.
    uint16_t play(int32_t start);
    uint16_t record();
    // fromDevice: a device's completion; a pending stop swallows it. Otherwise the
    // program asks for a stop (counted, so that its completion is swallowed).
    void stopDevice(bool fromDevice) override;
    void togglePause();
    void startRewind();
    void startFastForward();
    // The absolute frame position; moves the seek position while seeking.
    int32_t currentPosition();
    void applyVolume();
    void readDeviceVolume();
    void selectOutputDevice(int16_t device);
    std::string_view errorText(uint16_t code) const { return device::errorText(code, lastError); }

    // ------------------------------------------------------------ the current sound
    Sound* currentSound() const { return current_; }
    // Only when there is no current sound or the engine is stopped; true when it changed
    // (or was set).
    bool setCurrentSound(Sound* sound);
    bool isPlayingSound(const Sound& sound) const override;
    bool currentSoundIs(const Sound& sound) const override;
    void clearCurrentSound() override;
    // The marked block of `sound` changed: looped playback of the block moves into the
    // new block, at the same place when that lies inside it, else from its start.
    // Returns a play_error code (0 when nothing was restarted or the restart worked).
    uint16_t selectionChanged(const Sound& sound);
    // Removes the play cursor from the current sound's window, when there is a sound.
    void removePlayCursor();

    // ------------------------------------------------------------ sample changes
    void beginSampleChange(const Sound& sound) override;
    void beginSampleRead(const Sound& sound) override;
    void endSampleChange() override;

    // ------------------------------------------------------------ device completions
    // The end of an output buffer (or of a seek): the pending-stop rule, then a looped
    // restart of the whole region when playback from a position reached its end.
    void outputDone();
    // The end of an input buffer. True when loop recording started again; false: the
    // caller redraws the sound and goes on as for outputDone.
    bool inputDone();

    // ------------------------------------------------------------ the window's controls
    // Controls the state and the devices allow (control bits). None without a sound.
    uint16_t allowedControls();
    bool setupAllowed() const { return state_ == TransportState::Stopped; }

    // What a button did: whether it acted, and a play_error code when it failed.
    struct Outcome {
        bool acted = false;
        uint16_t error = play_error::None;
        bool ok() const { return acted && error == play_error::None; }
    };
    // Play: restarts from the region's beginning while playing (on `active`, the frame's
    // active sound, which becomes the current sound; without one nothing plays); from the
    // seek position while seeking; nothing while recording.
    Outcome pressPlay(Sound* active);
    Outcome pressStop();
    Outcome pressPause();
    Outcome pressRewind();
    Outcome pressFastForward();
    // Record: asks first when askBeforeRecording (No: nothing happens), and with an undo
    // history of more than one level saves the marked block as a level of its sound first,
    // so that Undo gives it back; then records into the block.
    Outcome pressRecord();
    // The speed bar was set to `position` (1 … 64 sixteenths); playback restarts at the
    // same place at the new speed. A play_error code.
    uint16_t speedChanged(int position);
    // A timer tick: the position to show, or nullopt when nothing is to be drawn (no
    // sound, stopped, paused, or the position has not moved).
    std::optional<int32_t> tick();

private:
    bool running() const
    {
        return state_ == TransportState::Playing || state_ == TransportState::Paused ||
               state_ == TransportState::Recording;
    }
    bool seeking() const
    {
        return state_ == TransportState::Rewinding || state_ == TransportState::FastForwarding;
    }
    std::optional<DeviceCaps> outputCaps();
    void startSeek(TransportState direction);
    void releaseSound();

    AudioDevice& device_;
    Clock clock_;
    TransportState state_ = TransportState::Stopped;
    Sound* current_ = nullptr;
    Sound* lockedSound_ = nullptr;  // the sound whose samples the device holds
    bool bufferLoops_ = false;      // the buffer was handed to the device to loop
    int pendingStops_ = 0;
    uint32_t blockAlign_ = 1;
    std::vector<bool> changeHolds_;  // one per beginSampleChange: whether it locked
};

}  // namespace sonorell::device
