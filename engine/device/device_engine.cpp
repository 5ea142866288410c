/*
 * The transport engine drives the AudioDevice for one current sound. play and record lock the
 * sound's samples and hand the device one buffer spanning a region of frames. stopDevice closes
 * the device and unlocks the sound. Position comes either from a clock estimate or from device
 * queries, and is kept as `offset` frames into the region. The device's completions come back
 * through outputDone and inputDone. pendingStops_ matches each stop the engine asked for against
 * the completion it causes, so that only real ends of a buffer restart loops. Rewind and fast
 * forward open no device and move `offset` by a step on each position query.
 */
#include "device/device_engine.h"

#include <algorithm>
#include <chrono>

namespace sonorell::device {

// The value wraps every 2^32 ms; currentPosition subtracts in unsigned arithmetic and casts to
// signed, so one wrap during playback still gives the right elapsed time.
uint32_t steadyMilliseconds()
{
    using namespace std::chrono;
    return static_cast<uint32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// Device errors are worded by the device error number kept in lastError; device numbers that have
// no message fall back to "Device error.".
std::string_view errorText(uint16_t code, uint16_t lastError)
{
    constexpr std::string_view memory = "Insufficient memory.  Close one or more application to free some memory.";
    switch (code) {
    case play_error::Memory: return memory;
    case play_error::InputDevice:
    case play_error::OutputDevice:
        switch (lastError) {
        case device_error::BadDeviceId:
        case device_error::NoDriver:
            return "The device is invalid or no longer exists.  Use Options menu to select a device.";
        case device_error::Allocated: return "Device is currently in use by another application.";
        case device_error::NoMemory: return memory;
        case device_error::BadFormat: return "Device does not support the sound's format.";
        default: return "Device error.";
        }
    case play_error::Prepare: return "Could not prepare the sound's data buffer.";
    case play_error::BlockTooSmall:
        return "Recording block is too small.  Use Insert to add more space or move the block markers";
    default: return "Unknow general error!";
    }
}

// speed is held as a multiple of 4096, so speed/4096 counts sixteenths of the sound's rate. For
// example, a 22050 Hz sound at speed 32*4096 gives 22050*32/16 = 44100, and the result is then
// held within 4000 to 48000 Hz.
uint32_t speedAdjustedRate(uint32_t r0, int32_t speed)
{
    const uint32_t sixteenths = static_cast<uint32_t>(speed) / 4096u;
    const uint32_t r = (r0 * sixteenths) / 16u;
    return std::clamp<uint32_t>(r, 4000u, 48000u);
}

uint32_t nearestStandardRate(uint32_t r)
{
    // g is r/11025 rounded to the nearest whole number. For example, 30000 gives (60000/11025 +
    // 1)/2 = (5+1)/2 = 3, and 30000 is below 33076, so the result is 22050; 40000 gives (7+1)/2 =
    // 4, so 44100.
    const uint32_t g = ((2u * r) / 11025u + 1u) / 2u;
    if (g <= 1) return 11025;
    if (g == 2) return 22050;
    if (g == 3) return r >= 33076 ? 44100 : 22050;
    return 44100;
}

PcmWaveFormat deviceFormat(const Sound& sound)
{
    PcmWaveFormat f;
    f.formatTag = 1;
    f.channels = sound.channels;
    // The device is opened at the working width and frame size, not at the file's encoding.
    f.samplesPerSec = static_cast<uint32_t>(sound.sampleRate);
    f.bitsPerSample = static_cast<uint16_t>(sound.workingBits());
    f.blockAlign = static_cast<uint16_t>(sound.frameBytes());
    f.avgBytesPerSec = f.samplesPerSec * f.blockAlign;
    return f;
}

// ---------------------------------------------------------------- construction

DeviceEngine::DeviceEngine(AudioDevice& device, Clock clock) : device_(device), clock_(std::move(clock)) {}

DeviceEngine::~DeviceEngine()
{
    // Closes an open device and unlocks the locked sound, so neither outlives the engine.
    if (state_ != TransportState::Stopped) stopDevice(false);
}

void DeviceEngine::applySettings(const DeviceSettings& s)
{
    applySetup(s);
    pickDevices(s);
}

void DeviceEngine::applySetup(const DeviceSettings& s)
{
    graphType = s.graphType;
    longGraph = s.longGraph;
    fastSpeed = s.fastSpeed;
    rewindSpeed = s.rewindSpeed;
    loopPlay = s.loopPlay;
    loopRecord = s.loopRecord;
    playRegion = s.playRegion;
    windowedFft = s.windowedFft;
    grid = s.grid;
    positioning = s.positioning;
}

void DeviceEngine::pickDevices(const DeviceSettings& s)
{
    // Finds the device by its whole product name. A saved name that is no longer present falls
    // back to device 0, or to -1 when there are no devices. The search stops below 0x7FFF because
    // the result is an int16_t.
    auto pick = [](int count, const std::string& name, auto caps) -> int16_t {
        for (int i = 0; i < count && i < 0x7FFF; ++i) {
            const std::optional<DeviceCaps> c = caps(i);
            if (c && c->name == name) return static_cast<int16_t>(i);
        }
        return count > 0 ? int16_t{0} : int16_t{-1};
    };
    // The output goes through selectOutputDevice, so the engine's volume and balance are read back
    // from the chosen device.
    selectOutputDevice(pick(device_.outputCount(), s.outDevice, [this](int i) { return device_.outputCaps(i); }));
    inputDevice = pick(device_.inputCount(), s.inDevice, [this](int i) { return device_.inputCaps(i); });
}

DeviceSettings DeviceEngine::setupSettings() const
{
    DeviceSettings s;
    s.graphType = graphType;
    s.longGraph = longGraph;
    s.fastSpeed = fastSpeed;
    s.rewindSpeed = rewindSpeed;
    s.loopPlay = loopPlay;
    s.loopRecord = loopRecord;
    s.playRegion = playRegion;
    s.windowedFft = windowedFft;
    s.grid = grid;
    s.positioning = positioning;
    return s;
}

std::optional<DeviceCaps> DeviceEngine::outputCaps()
{
    if (outputDevice < 0) return std::nullopt;
    return device_.outputCaps(outputDevice);
}

// ---------------------------------------------------------------- play and record

uint16_t DeviceEngine::play(int32_t start)
{
    lastError = 0;
    // While paused, play only resumes, and `start` is ignored.
    if (state_ == TransportState::Paused) {
        togglePause();
        return play_error::None;
    }
    if (current_ == nullptr) return play_error::OutputDevice;
    Sound& sound = *current_;
    // A synchronous device turns loop play off in the stored setting itself, not only for this
    // play.
    if (const auto caps = outputCaps(); caps && (caps->support & device_caps::Synchronous)) loopPlay = false;

    PcmWaveFormat format = deviceFormat(sound);
    if (speed != kUnitSpeed) {
        const uint32_t r0 = format.samplesPerSec;
        // Each try leaves its rate in `format`; the order is the adjusted rate, then the nearest
        // standard rate, then the sound's own rate, which is opened without a query.
        auto tryRate = [&](uint32_t r) {
            format.samplesPerSec = r;
            format.avgBytesPerSec = r * format.blockAlign;
            return device_.queryOutput(outputDevice, format) == device_error::Ok;
        };
        const uint32_t r = speedAdjustedRate(r0, speed);
        if (!tryRate(r) && !tryRate(nearestStandardRate(r))) {
            format.samplesPerSec = r0;  // the sound plays at its own rate
            format.avgBytesPerSec = r0 * format.blockAlign;
        }
    }

    // rate and blockAlign_ turn later time and byte positions into frames; blockAlign_ is at least
    // 1 so a byte position never divides by zero.
    rate = format.samplesPerSec;
    blockAlign_ = std::max<uint32_t>(1, format.blockAlign);
    if (const uint16_t e = device_.openOutput(outputDevice, format); e != device_error::Ok) {
        lastError = e;
        return play_error::OutputDevice;
    }
    applyVolume();
    uint8_t* base = sound.lock();
    if (base == nullptr) {
        // lock and unlock come in pairs even when lock yields no data.
        sound.unlock();
        device_.closeOutput();
        return play_error::Memory;
    }

    switch (playRegion) {
    case play_region::Window:
    case play_region::Selected: {
        const bool window = playRegion == play_region::Window;
        const int32_t first = window ? sound.viewStart : sound.startMarker;
        // A start of 0 means the region's own beginning; a start at or past the region end also
        // falls back to it.
        regionStart = start == 0 ? first : start;
        regionEnd = window ? sound.viewEnd : sound.finishMarker;
        if (regionStart >= regionEnd) regionStart = first;
        break;
    }
    default:
        regionStart = start;
        regionEnd = sound.frameCount - 1;
        break;
    }
    // Never beyond the samples the sound has.
    regionEnd = std::min(regionEnd, sound.frameCount - 1);
    regionStart = std::clamp(regionStart, 0, std::max(0, regionEnd));

    // Only a play from the region's beginning loops inside the device. A play that starts midway
    // plays to the end once, and outputDone then restarts it from 0 as a looping buffer.
    bufferLoops_ = loopPlay && start == 0;
    const std::size_t frameBytes = static_cast<std::size_t>(sound.frameBytes());
    const int64_t frames = std::max<int64_t>(0, int64_t{regionEnd} - regionStart + 1);
    offset = 0;
    if (device_.writeOutput(base + static_cast<std::size_t>(regionStart) * frameBytes,
                            static_cast<std::size_t>(frames) * frameBytes, bufferLoops_) != device_error::Ok) {
        device_.closeOutput();
        sound.unlock();
        bufferLoops_ = false;
        return play_error::Prepare;
    }
    // Remembered so releaseSound unlocks this sound even after the current sound has changed.
    lockedSound_ = &sound;
    if (positioning == positioning::Estimate) startTime = clock_();
    state_ = TransportState::Playing;
    return play_error::None;
}

uint16_t DeviceEngine::record()
{
    if (state_ != TransportState::Stopped || current_ == nullptr) return play_error::None;
    lastError = 0;
    Sound& sound = *current_;
    // The block must be at least two frames and lie inside the sound; the same test is made in
    // pressRecord.
    if (sound.finishMarker - sound.startMarker < 1 || !sound.blockInside()) return play_error::BlockTooSmall;

    const PcmWaveFormat format = deviceFormat(sound);
    // A format the input device refuses turns loop recording off in the stored setting; openInput
    // still decides whether recording starts.
    if (device_.queryInput(inputDevice, format) != device_error::Ok) loopRecord = false;
    if (const uint16_t e = device_.openInput(inputDevice, format); e != device_error::Ok) {
        lastError = e;
        return play_error::InputDevice;
    }
    rate = format.samplesPerSec;
    blockAlign_ = std::max<uint32_t>(1, format.blockAlign);
    uint8_t* base = sound.lock();
    if (base == nullptr) {
        sound.unlock();
        device_.closeInput();
        return play_error::Memory;
    }
    const std::size_t frameBytes = static_cast<std::size_t>(sound.frameBytes());
    const std::size_t bytes = static_cast<std::size_t>(sound.finishMarker - sound.startMarker + 1) * frameBytes;
    regionStart = sound.startMarker;
    regionEnd = sound.finishMarker;
    offset = 0;
    bufferLoops_ = false;
    if (device_.startInput(base + static_cast<std::size_t>(sound.startMarker) * frameBytes, bytes) !=
        device_error::Ok) {
        device_.closeInput();
        sound.unlock();
        return play_error::Prepare;
    }
    lockedSound_ = &sound;
    // The estimate starts kRecordingLagMs later, so the estimated position trails the clock by
    // that amount.
    if (positioning == positioning::Estimate) startTime = clock_() + kRecordingLagMs;
    // The sound counts as changed as soon as recording starts, whether or not any frame arrives.
    sound.setModified(true);
    state_ = TransportState::Recording;
    return play_error::None;
}

void DeviceEngine::releaseSound()
{
    if (lockedSound_ != nullptr) lockedSound_->unlock();
    lockedSound_ = nullptr;
    bufferLoops_ = false;
}

void DeviceEngine::stopDevice(bool fromDevice)
{
    // A completion caused by an earlier engine stop is used up here and does nothing else, so a
    // loop is not restarted by its own stop.
    if (fromDevice) {
        if (pendingStops_ > 0) {
            --pendingStops_;
            return;
        }
    } else if (state_ != TransportState::Stopped) {
        // Every stop asked for while the engine runs brings exactly one completion.
        ++pendingStops_;
    }
    switch (state_) {
    case TransportState::Playing:
    case TransportState::Paused:
    case TransportState::Recording: {
        const bool recording = state_ == TransportState::Recording;
        // The state becomes Stopped before the close. The close may send a completion, and that
        // completion must find the engine stopped.
        state_ = TransportState::Stopped;
        if (recording) device_.closeInput();
        else device_.closeOutput();
        releaseSound();
        offset = 0;
        break;
    }
    case TransportState::Rewinding:
    case TransportState::FastForwarding:
        state_ = TransportState::Stopped;
        // No device is open during a seek, so the completion is sent by hand; the pending count
        // raised above will use it up.
        device_.complete(Direction::Output);
        break;
    case TransportState::Stopped:
        break;
    }
}

void DeviceEngine::togglePause()
{
    if (state_ == TransportState::Paused) {
        device_.restartOutput();
        // Sets startTime back by offset*1000/rate ms, so the estimate resumes where it was paused.
        // For example, an offset of 11025 at 22050 Hz gives 500 ms.
        if (positioning == positioning::Estimate && rate > 0)
            startTime = clock_() - static_cast<uint32_t>(int64_t{offset} * 1000 / rate);
        state_ = TransportState::Playing;
    } else if (state_ == TransportState::Playing) {
        // Brings offset up to date first, because a paused estimate cannot be computed later.
        if (positioning == positioning::Estimate) currentPosition();
        device_.pauseOutput();
        state_ = TransportState::Paused;
    }
}

void DeviceEngine::startSeek(TransportState direction)
{
    if (state_ == TransportState::Stopped || state_ == TransportState::Recording) return;
    // Switching between rewind and fast forward only changes direction and keeps the position and
    // region.
    if (!seeking()) {
        // The absolute frame is taken before stopDevice resets offset. During a seek, offset holds
        // an absolute frame, not a frame relative to regionStart.
        const int32_t p = regionStart + offset;
        stopDevice(false);
        if (current_ != nullptr && playRegion == play_region::Selected) {
            regionStart = current_->startMarker;
            regionEnd = current_->finishMarker;
        } else {
            regionStart = 0;
            regionEnd = current_ != nullptr ? current_->frameCount - 1 : 0;
        }
        offset = p;
    }
    state_ = direction;
}

void DeviceEngine::startRewind() { startSeek(TransportState::Rewinding); }
void DeviceEngine::startFastForward() { startSeek(TransportState::FastForwarding); }

int32_t DeviceEngine::currentPosition()
{
    if (running()) {
        int64_t p = offset;
        bool known = false;
        if (positioning == positioning::Estimate) {
            const int32_t elapsed = static_cast<int32_t>(clock_() - startTime);
            // elapsed is signed, so a start time that lies in the future (the recording lag) gives
            // a negative count, which is treated as frame 0.
            const double frames = static_cast<double>(elapsed) * rate / 1000.0;
            p = frames < 0 ? 0 : static_cast<int64_t>(frames);
            known = true;
        } else {
            DevicePosition pos;
            // The positioning setting is passed as the unit to ask for. The device may answer in
            // another unit, and an unknown unit leaves offset as it was.
            const auto unit = static_cast<TimeUnit>(positioning);
            const bool ok = state_ == TransportState::Recording ? device_.inputPosition(unit, pos)
                                                                : device_.outputPosition(unit, pos);
            if (ok) {
                switch (pos.unit) {
                case static_cast<uint16_t>(TimeUnit::Milliseconds):
                    p = static_cast<int64_t>(static_cast<double>(pos.value) * rate / 1000.0);
                    known = true;
                    break;
                case static_cast<uint16_t>(TimeUnit::Samples):
                    p = pos.value;
                    known = true;
                    break;
                case static_cast<uint16_t>(TimeUnit::Bytes):
                    p = pos.value / blockAlign_;
                    known = true;
                    break;
                default: break;
                }
            }
        }
        if (known) {
            // The device keeps counting across the loops of a looped buffer, so the count is
            // folded back into one pass of the region.
            if (loopPlay && bufferLoops_) p %= int64_t{regionEnd} - regionStart + 1;
            // A position past the region end is ignored, and the last good offset is kept.
            if (int64_t{regionStart} + p <= regionEnd) offset = static_cast<int32_t>(p);
        }
        return regionStart + offset;
    }
    if (seeking()) {
        const int64_t soundRate = current_ != nullptr ? current_->sampleRate : 0;
        const int64_t step = state_ == TransportState::FastForwarding ? fastSpeed : -int64_t{rewindSpeed};
        // Each query moves the seek by a step proportional to the sound's rate and the speed
        // setting. For example, 22050 Hz with fastSpeed 256 gives 22050*256*10/182/256 = 1211
        // frames.
        const int64_t d = ((soundRate * step * 10) / 182) / 256;
        // The seek stops at the region's ends rather than wrapping.
        offset = static_cast<int32_t>(std::clamp<int64_t>(int64_t{offset} + d, regionStart, std::max(regionStart, regionEnd)));
        return offset;
    }
    return 0;
}

// ---------------------------------------------------------------- volume

void DeviceEngine::applyVolume()
{
    const std::optional<DeviceCaps> caps = outputCaps();
    if (!caps || !(caps->support & device_caps::Volume)) return;
    // A volume of 100 maps to 0xFFFF and 50 maps to 32767.
    const uint32_t v = static_cast<uint32_t>(volume) * 0xFFFFu / 100u & 0xFFFFu;
    if (caps->support & device_caps::LeftRightVolume) {
        uint32_t left = v;
        uint32_t right = v;
        // A positive balance lowers the left channel and a negative one lowers the right. For
        // example, a balance of 25 sets left to v*75/100.
        if (balance > 0) left = v * static_cast<uint32_t>(100 - balance) / 100u;
        if (balance < 0) right = v * static_cast<uint32_t>(100 + balance) / 100u;
        device_.setOutputVolume(outputDevice, left | (right << 16));
    } else {
        device_.setOutputVolume(outputDevice, v);
    }
}

void DeviceEngine::readDeviceVolume()
{
    const std::optional<DeviceCaps> caps = outputCaps();
    if (!caps || !(caps->support & device_caps::Volume)) return;
    balance = 0;
    uint32_t both = 0;
    if (!device_.getOutputVolume(outputDevice, both)) {
        volume = 100;
        return;
    }
    const int32_t left = static_cast<int32_t>(both & 0xFFFF);
    const int32_t right = static_cast<int32_t>(both >> 16);
    // The louder channel gives the volume, and the balance is the difference relative to it. For
    // example, left 32767 and right 65535 give volume 100 and balance 32768*100/65535 = 50, which
    // applyVolume turns back into left 32767.
    const int32_t m = std::max(left, right);
    volume = static_cast<int16_t>(m * 100 / 65535);
    if (caps->support & device_caps::LeftRightVolume) balance = static_cast<int16_t>(m == 0 ? 0 : (right - left) * 100 / m);
}

void DeviceEngine::selectOutputDevice(int16_t device)
{
    outputDevice = device;
    if (device != -1) readDeviceVolume();
}

// ---------------------------------------------------------------- the current sound

bool DeviceEngine::setCurrentSound(Sound* sound)
{
    // The sound cannot be switched while the engine is running with a current sound.
    if (current_ != nullptr && state_ != TransportState::Stopped) return false;
    current_ = sound;
    return true;
}

bool DeviceEngine::isPlayingSound(const Sound& sound) const
{
    return state_ != TransportState::Stopped && current_ == &sound;
}

bool DeviceEngine::currentSoundIs(const Sound& sound) const { return current_ == &sound; }

void DeviceEngine::clearCurrentSound()
{
    // The device is stopped only if its locked buffer belongs to the sound being cleared.
    if (running() && lockedSound_ == current_) stopDevice(false);
    current_ = nullptr;
    if (currentSoundCleared) currentSoundCleared();
}

uint16_t DeviceEngine::selectionChanged(const Sound& sound)
{
    if (!isPlayingSound(sound) || !loopPlay || playRegion != play_region::Selected ||
        state_ != TransportState::Playing)
        return play_error::None;
    int32_t p = currentPosition();
    stopDevice(false);
    // A place outside the new block starts it from its beginning.
    if (p < sound.startMarker || p > sound.finishMarker) p = 0;
    return play(p);
}

void DeviceEngine::removePlayCursor()
{
    if (current_ != nullptr) current_->setPlayCursor(-1);
}

// ---------------------------------------------------------------- sample changes

void DeviceEngine::beginSampleChange(const Sound& sound)
{
    // During both playback and recording the device touches the samples, so every change to the
    // locked sound is held.
    const bool hold = running() && lockedSound_ == &sound;
    if (hold) device_.lockAudio();
    // Each begin pushes whether it locked, so each endSampleChange undoes exactly its own begin.
    // An end with no begin left does nothing.
    changeHolds_.push_back(hold);
}

void DeviceEngine::beginSampleRead(const Sound& sound)
{
    // Only recording writes samples, so a read needs a hold only then.
    const bool hold = state_ == TransportState::Recording && lockedSound_ == &sound;
    if (hold) device_.lockAudio();
    changeHolds_.push_back(hold);
}

void DeviceEngine::endSampleChange()
{
    if (changeHolds_.empty()) return;
    const bool held = changeHolds_.back();
    changeHolds_.pop_back();
    if (held) device_.unlockAudio();
}

// ---------------------------------------------------------------- completions

void DeviceEngine::outputDone()
{
    // Taken before stopDevice. If the completion is a pending one and the engine has already
    // restarted, the state is not Stopped afterwards and no second play starts.
    const bool loopAgain = loopPlay && state_ == TransportState::Playing;
    stopDevice(true);
    if (current_ != nullptr && loopAgain && state_ == TransportState::Stopped) play(0);
}

bool DeviceEngine::inputDone()
{
    if (state_ == TransportState::Recording && loopRecord && current_ != nullptr) {
        stopDevice(true);
        // A stale completion returns true with nothing restarted. A fresh one starts the same
        // block again and reports whether that worked.
        if (state_ == TransportState::Stopped) return record() == play_error::None;
        return true;
    }
    // Outside looped recording, nothing is stopped here.
    return false;
}

// ---------------------------------------------------------------- controls

uint16_t DeviceEngine::allowedControls()
{
    using namespace control;
    if (current_ == nullptr) return 0;
    uint16_t allowed = 0;
    switch (state_) {
    case TransportState::Stopped: allowed = Play | Record | VolumeBar | BalanceBar | SpeedBar; break;
    case TransportState::Rewinding: allowed = FastForward | Play | Stop | VolumeBar | BalanceBar | SpeedBar; break;
    case TransportState::Paused:
    case TransportState::Playing: allowed = All & ~Record; break;
    case TransportState::FastForwarding: allowed = Rewind | Play | Stop | VolumeBar | BalanceBar | SpeedBar; break;
    case TransportState::Recording: allowed = Stop; break;
    }
    if (outputDevice < 0) {
        // Without an output device only Record can remain, and only if the state allows it.
        allowed &= Record;
    } else {
        const std::optional<DeviceCaps> caps = outputCaps();
        // Caps that cannot be read count as no volume support.
        const uint32_t support = caps ? caps->support : 0;
        if (!(support & device_caps::Volume)) allowed &= ~VolumeBar;
        if (!(support & device_caps::LeftRightVolume)) allowed &= ~BalanceBar;
    }
    if (inputDevice < 0) allowed &= ~Record;
    return allowed;
}

DeviceEngine::Outcome DeviceEngine::pressPlay(Sound* active)
{
    Outcome out;
    if (current_ == nullptr || state_ == TransportState::Recording) return out;
    int32_t a = 0;
    if (seeking()) {
        // Play after a seek starts at the seek position, which is already absolute.
        a = currentPosition();
    } else if (state_ == TransportState::Playing) {
        stopDevice(false);
        removePlayCursor();
        // Pressing Play while playing switches to the active sound and starts it from 0. The
        // engine is stopped at this point, so the switch is allowed.
        setCurrentSound(active);
        if (current_ == nullptr) return out;
    }
    out.acted = true;
    // In the Paused state, play(0) resumes instead of starting over.
    out.error = play(a);
    return out;
}

DeviceEngine::Outcome DeviceEngine::pressStop()
{
    Outcome out;
    if (current_ == nullptr || state_ == TransportState::Stopped) return out;
    stopDevice(false);
    out.acted = true;
    return out;
}

DeviceEngine::Outcome DeviceEngine::pressPause()
{
    Outcome out;
    if (current_ == nullptr || (state_ != TransportState::Playing && state_ != TransportState::Paused)) return out;
    togglePause();
    out.acted = true;
    return out;
}

DeviceEngine::Outcome DeviceEngine::pressRewind()
{
    Outcome out;
    if (current_ == nullptr || state_ == TransportState::Recording || state_ == TransportState::Stopped ||
        state_ == TransportState::Rewinding)
        return out;
    startRewind();
    out.acted = true;
    return out;
}

DeviceEngine::Outcome DeviceEngine::pressFastForward()
{
    Outcome out;
    if (current_ == nullptr || state_ == TransportState::Recording || state_ == TransportState::Stopped ||
        state_ == TransportState::FastForwarding)
        return out;
    startFastForward();
    out.acted = true;
    return out;
}

DeviceEngine::Outcome DeviceEngine::pressRecord()
{
    Outcome out;
    if (current_ == nullptr || state_ != TransportState::Stopped) return out;
    Sound& sound = *current_;
    // A block that record() refuses is refused without a question or a level.
    const bool overBlock = sound.finishMarker - sound.startMarker >= 1 && sound.blockInside();
    bool saved = false;
    if (overBlock) {
        if (askBeforeRecording &&
            showMessage(kRecordCaption, kRecordQuestion, MessageButtons::YesNo, MessageIcon::Question) != Answer::Yes)
            return out;
        // The undo step for the block is prepared only when undo histories are kept; if preparing
        // it fails, the press does nothing.
        const UndoService* undo = services().undo;
        if (undo != nullptr && undo->keepsHistories()) {
            const UndoLabel label("Recording");
            if (!prepareUndo("record", sound, UndoKind::InPlace, sound.startMarker,
                             sound.finishMarker - sound.startMarker + 1))
                return out;
            saved = services().allowUndo;
        }
    }
    out.acted = true;
    out.error = record();
    // Nothing was recorded: the level goes again.
    if (out.error != play_error::None && saved) abandonUndo(sound);
    return out;
}

uint16_t DeviceEngine::speedChanged(int position)
{
    // The bar position 1 to 64 becomes sixteenths of the sound's rate in speedAdjustedRate. Except
    // during playing, the value is only stored until the next fresh play.
    speed = std::clamp(position, 1, 64) * 4096;
    if (state_ != TransportState::Playing) return play_error::None;
    const int32_t p = currentPosition();
    stopDevice(false);
    return play(p);
}

std::optional<int32_t> DeviceEngine::tick()
{
    if (current_ == nullptr || state_ == TransportState::Stopped || state_ == TransportState::Paused)
        return std::nullopt;
    const int32_t p = currentPosition();
    // A position is reported only when it differs from the last one reported.
    if (p == lastPosition) return std::nullopt;
    lastPosition = p;
    return p;
}

}  // namespace sonorell::device
