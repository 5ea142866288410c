/*
 * Plays and records PCM through SDL audio devices, where index 0 means SDL's default device and
 * index n names SDL's device n − 1. open checks the format, resets a Stream and opens the SDL
 * device, which starts paused. writeOutput or startInput then hands over a caller-owned buffer and
 * unpauses the device. On SDL's audio thread, fillOutput and takeInput copy bytes, count frames in
 * atomics and call complete once per stream when the data runs out; close calls complete if that
 * never happened. The UI thread reads the play position from those atomics, estimating the frames
 * heard between callbacks.
 */
#include "sdl_audio_device.h"

#include <SDL.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <type_traits>

namespace sonorell::audio {

using namespace device;

namespace {

int64_t nowNs()
{
    using namespace std::chrono;
    return duration_cast<nanoseconds>(steady_clock::now().time_since_epoch()).count();
}

// Case-insensitive substring test, used to sort SDL's free-text error messages into device errors.
bool contains(std::string_view text, std::string_view part)
{
    auto lower = [](std::string_view s) {
        std::string r(s);
        for (char& c : r) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return r;
    };
    return lower(text).find(lower(part)) != std::string::npos;
}

// PCM of 8, 16 or 32 bits, or 32-bit IEEE float (format tag 3).
bool validFormat(const PcmWaveFormat& f)
{
    // Any tag other than 3 is treated as integer PCM. blockAlign must match exactly; for example,
    // stereo 16-bit needs 4.
    const bool pcm = f.formatTag != 3 && (f.bitsPerSample == 8 || f.bitsPerSample == 16 || f.bitsPerSample == 32);
    const bool ieee = f.formatTag == 3 && f.bitsPerSample == 32;
    return (pcm || ieee) && (f.channels == 1 || f.channels == 2) && f.samplesPerSec >= 1000 &&
           f.samplesPerSec <= 768000 && f.blockAlign == f.channels * (f.bitsPerSample / 8);
}

// The SDL format a valid format opens as, exactly (allowed_changes 0).
SDL_AudioFormat sdlFormatOf(const PcmWaveFormat& f)
{
    if (f.formatTag == 3) return AUDIO_F32SYS;
    if (f.bitsPerSample == 32) return AUDIO_S32SYS;
    // 8-bit data opens as unsigned.
    return f.bitsPerSample == 16 ? AUDIO_S16LSB : AUDIO_U8;
}

// About 20 ms of frames, a power of two from 256 to 4096.
int bufferFramesFor(uint32_t rate)
{
    // Doubles until the buffer covers at least a fiftieth of a second or reaches 4096. At 44100
    // Hz: 256 * 50 = 12800 and 512 * 50 = 25600 are both below the rate, while 1024 * 50 = 51200
    // is not, so the result is 1024 frames (about 23 ms).
    int frames = 256;
    while (frames < 4096 && static_cast<uint32_t>(frames) * 50u < rate) frames *= 2;
    return frames;
}

void outputCallback(void* self, Uint8* stream, int length)
{
    // Both trampolines reach the device through the userdata pointer set in open, and both run on
    // SDL's audio thread.
    static_cast<SdlAudioDevice*>(self)->fillOutput(stream, length);
}

void inputCallback(void* self, Uint8* stream, int length)
{
    static_cast<SdlAudioDevice*>(self)->takeInput(stream, length);
}

}  // namespace

uint16_t deviceErrorFor(std::string_view e)
{
    // The first matching phrase wins, so a message containing both "busy" and "not found" maps to
    // Allocated.
    if (contains(e, "busy") || contains(e, "in use")) return device_error::Allocated;
    if (contains(e, "memory")) return device_error::NoMemory;
    if (contains(e, "format") || contains(e, "unsupported")) return device_error::BadFormat;
    if (contains(e, "no such") || contains(e, "not found") || contains(e, "couldn't open") ||
        contains(e, "invalid") || contains(e, "no available") || contains(e, "doesn't exist"))
        return device_error::BadDeviceId;
    if (contains(e, "not initialized") || contains(e, "no driver")) return device_error::NoDriver;
    return device_error::Error;
}

SdlAudioDevice::SdlAudioDevice()
{
    // SDL would otherwise take SIGINT and SIGTERM for a quit event nobody reads, and the
    // editor could no longer be ended by them.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
}

bool SdlAudioDevice::ready()
{
    // The audio subsystem is initialised lazily on the first call and attempted only once. A
    // failure makes every later call report no driver.
    if (!started_) {
        started_ = true;
        initialised_ = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
    }
    return initialised_;
}

SdlAudioDevice::~SdlAudioDevice()
{
    // Without a successful init there is nothing to close or quit.
    if (!initialised_) return;
    closeOutput();
    closeInput();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

// ---------------------------------------------------------------- device lists

int SdlAudioDevice::outputCount()
{
    if (!ready()) return 0;
    // One extra slot covers the default device at index 0; a negative SDL count counts as none.
    return 1 + std::max(0, SDL_GetNumAudioDevices(0));
}

int SdlAudioDevice::inputCount()
{
    if (!ready()) return 0;
    return 1 + std::max(0, SDL_GetNumAudioDevices(1));
}

std::optional<DeviceCaps> SdlAudioDevice::outputCaps(int device)
{
    if (!ready() || device < 0) return std::nullopt;
    // The default entry keeps the fixed default name, a named device replaces it, and an index SDL
    // does not know gives no caps. Output claims volume control, which fillOutput applies in
    // software; input claims none.
    DeviceCaps caps{kDefaultOutputName, kAllStandardFormats, device_caps::Volume | device_caps::LeftRightVolume};
    if (device > 0) {
        const char* name = SDL_GetAudioDeviceName(device - 1, 0);
        if (name == nullptr) return std::nullopt;
        caps.name = name;
    }
    return caps;
}

std::optional<DeviceCaps> SdlAudioDevice::inputCaps(int device)
{
    if (!ready() || device < 0) return std::nullopt;
    DeviceCaps caps{kDefaultInputName, kAllStandardFormats, 0};
    if (device > 0) {
        const char* name = SDL_GetAudioDeviceName(device - 1, 1);
        if (name == nullptr) return std::nullopt;
        caps.name = name;
    }
    return caps;
}

// SDL converts any valid format for the hardware, so a device takes every valid format.
uint16_t SdlAudioDevice::queryOutput(int device, const PcmWaveFormat& format)
{
    if (!ready()) return device_error::NoDriver;
    if (device < 0 || device >= outputCount()) return device_error::BadDeviceId;
    return validFormat(format) ? device_error::Ok : device_error::BadFormat;
}

uint16_t SdlAudioDevice::queryInput(int device, const PcmWaveFormat& format)
{
    if (!ready()) return device_error::NoDriver;
    if (device < 0 || device >= inputCount()) return device_error::BadDeviceId;
    return validFormat(format) ? device_error::Ok : device_error::BadFormat;
}

// ---------------------------------------------------------------- opening and closing

uint16_t SdlAudioDevice::open(Stream& s, bool capture, int device, const PcmWaveFormat& format)
{
    if (!ready()) return device_error::NoDriver;
    // A stream that already holds an SDL id is in use.
    if (s.id != 0) return device_error::Allocated;
    if (!validFormat(format)) return device_error::BadFormat;
    const char* name = nullptr;
    std::string chosen;
    // Device 0 leaves name null, which asks SDL for its default device.
    if (device > 0) {
        const char* n = SDL_GetAudioDeviceName(device - 1, capture ? 1 : 0);
        if (n == nullptr) return device_error::BadDeviceId;
        chosen = n;
        name = chosen.c_str();
    } else if (device < 0) {
        return device_error::BadDeviceId;
    }
    SDL_AudioSpec want;
    SDL_zero(want);
    want.freq = static_cast<int>(format.samplesPerSec);
    want.format = sdlFormatOf(format);
    want.channels = static_cast<Uint8>(format.channels);
    want.samples = static_cast<Uint16>(bufferFramesFor(format.samplesPerSec));
    want.callback = capture ? inputCallback : outputCallback;
    want.userdata = this;
    SDL_AudioSpec have;
    SDL_zero(have);
    // Every field is reset before the device opens, so nothing from an earlier use of the same
    // Stream survives.
    s.data = nullptr;
    s.bytes = s.at = 0;
    s.frameBytes = format.blockAlign;
    s.rate = format.samplesPerSec;
    using Kind = Stream::Kind;
    s.kind = format.formatTag == 3 ? Kind::F32
             : format.bitsPerSample == 32 ? Kind::S32
             : format.bitsPerSample == 16 ? Kind::S16 : Kind::U8;
    s.channels = format.channels;
    s.loop = s.written = s.ended = s.paused = false;
    s.completed.store(false);
    s.frames.store(0);
    s.framesBefore.store(0);
    s.lastCallback.store(nowNs());
    // With allowed_changes 0, SDL converts to the hardware itself, so the callbacks always see the
    // requested format.
    const SDL_AudioDeviceID id = SDL_OpenAudioDevice(name, capture ? 1 : 0, &want, &have, 0);
    if (id == 0) return deviceErrorFor(SDL_GetError());
    s.id = id;
    if (capture) openedInputFormat_ = have.format;
    // Only output records the rate and buffer size, which playedFrames relies on; the callback
    // counter restarts at zero.
    if (!capture) {
        openedOutputFormat_ = have.format;
        openedRate_ = have.freq;
        bufferFrames_ = have.samples;
        outCallbacks_.store(0);
    }
    return device_error::Ok;
}

uint16_t SdlAudioDevice::openOutput(int device, const PcmWaveFormat& format) { return open(out_, false, device, format); }
uint16_t SdlAudioDevice::openInput(int device, const PcmWaveFormat& format) { return open(in_, true, device, format); }

uint16_t SdlAudioDevice::writeOutput(const uint8_t* data, std::size_t bytes, bool loop)
{
    if (out_.id == 0) return device_error::Error;
    // The audio lock keeps the callback from seeing a half-updated stream.
    SDL_LockAudioDevice(out_.id);
    out_.data = const_cast<uint8_t*>(data);
    // Trailing bytes of a partial frame are dropped; for example, 1001 bytes of 4-byte frames play
    // as 1000. Only the pointer is kept, so the caller's buffer must outlive playback.
    out_.bytes = bytes - bytes % out_.frameBytes;
    out_.at = 0;
    // An empty buffer never loops, since fillOutput would otherwise wrap forever without copying
    // anything.
    out_.loop = loop && out_.bytes > 0;
    out_.written = true;
    out_.ended = false;
    out_.lastCallback.store(nowNs());
    SDL_UnlockAudioDevice(out_.id);
    SDL_PauseAudioDevice(out_.id, 0);
    return device_error::Ok;
}

uint16_t SdlAudioDevice::startInput(uint8_t* data, std::size_t bytes)
{
    if (in_.id == 0) return device_error::Error;
    SDL_LockAudioDevice(in_.id);
    in_.data = data;
    in_.bytes = bytes - bytes % in_.frameBytes;
    in_.at = 0;
    in_.written = true;
    SDL_UnlockAudioDevice(in_.id);
    SDL_PauseAudioDevice(in_.id, 0);
    return device_error::Ok;
}

void SdlAudioDevice::close(Stream& s, Direction direction)
{
    if (s.id == 0) return;
    // A hold taken by lockAudio on this device is released here, so unlockAudio will not later
    // unlock a closed id.
    if (lockedId_ == s.id) {
        SDL_UnlockAudioDevice(s.id);  // the hold goes with the device
        lockedId_ = 0;
    }
    SDL_CloseAudioDevice(s.id);  // the audio thread has ended when this returns
    s.id = 0;
    const bool written = s.written;
    s.written = false;
    s.data = nullptr;
    // complete runs at most once per stream. The exchange turns it into a no-op when the audio
    // thread already reported the end, and a stream that never received a buffer reports nothing.
    if (written && !s.completed.exchange(true)) complete(direction);
}

void SdlAudioDevice::closeOutput() { close(out_, Direction::Output); }
void SdlAudioDevice::closeInput() { close(in_, Direction::Input); }

void SdlAudioDevice::pauseOutput()
{
    if (out_.id == 0 || out_.paused) return;
    SDL_PauseAudioDevice(out_.id, 1);  // returns with no callback running
    // The position is frozen while paused, and playedFrames returns it unchanged until the
    // restart.
    out_.pausedFrames = playedFrames(out_);
    out_.pausedAt = nowNs();
    out_.paused = true;
}

void SdlAudioDevice::restartOutput()
{
    if (out_.id == 0 || !out_.paused) return;
    // The time spent paused does not count.
    out_.lastCallback.store(out_.lastCallback.load() + (nowNs() - out_.pausedAt));
    out_.paused = false;
    SDL_PauseAudioDevice(out_.id, 0);
}

// ---------------------------------------------------------------- positions

// The frames the listener has heard: what was handed on before the last callback, less
// the buffer the device still holds, plus the time since that callback, never more than
// was handed on before it.
uint64_t SdlAudioDevice::playedFrames(const Stream& s) const
{
    if (s.paused) return s.pausedFrames;
    const uint64_t before = s.framesBefore.load(std::memory_order_acquire);
    const int64_t since = nowNs() - s.lastCallback.load(std::memory_order_acquire);
    const uint64_t held = static_cast<uint64_t>(bufferFrames_);
    const uint64_t elapsed = since <= 0 ? 0 : static_cast<uint64_t>(static_cast<double>(since) * s.rate / 1e9);
    const uint64_t base = before > held ? before - held : 0;
    // Example: framesBefore 10000, held 1024, rate 44100 and 10 ms since the callback give elapsed
    // 441 and base 8976. The result is min(9417, min(10000, frames)) = 9417.
    return std::min(base + std::min(elapsed, held), std::min(before, s.frames.load(std::memory_order_acquire)));
}

bool SdlAudioDevice::position(const Stream& s, uint64_t frames, TimeUnit asked, DevicePosition& out) const
{
    if (s.id == 0) return false;
    out.unit = static_cast<uint16_t>(asked);
    switch (asked) {
    // A rate of 0 gives 0 ms instead of dividing by zero; every unit is truncated to 32 bits.
    case TimeUnit::Milliseconds: out.value = static_cast<uint32_t>(s.rate ? frames * 1000 / s.rate : 0); break;
    case TimeUnit::Samples: out.value = static_cast<uint32_t>(frames); break;
    case TimeUnit::Bytes: out.value = static_cast<uint32_t>(frames * s.frameBytes); break;
    }
    return true;
}

bool SdlAudioDevice::outputPosition(TimeUnit asked, DevicePosition& p) { return position(out_, playedFrames(out_), asked, p); }

bool SdlAudioDevice::inputPosition(TimeUnit asked, DevicePosition& p)
{
    // Input reports the frames copied in so far, with no estimate.
    return position(in_, in_.frames.load(std::memory_order_acquire), asked, p);
}

bool SdlAudioDevice::setOutputVolume(int, uint32_t volume)
{
    // The device index is ignored. The value is read on the next callback, with the low half as
    // left and the high half as right.
    volume_.store(volume, std::memory_order_relaxed);
    return true;
}

bool SdlAudioDevice::getOutputVolume(int, uint32_t& volume)
{
    volume = volume_.load(std::memory_order_relaxed);
    return true;
}

// ---------------------------------------------------------------- holding the audio thread

void SdlAudioDevice::lockAudio()
{
    // Nested calls are counted and only the outermost one locks, preferring the output device. If
    // neither device is open, only the depth changes.
    if (++lockDepth_ != 1) return;
    const uint32_t id = out_.id != 0 ? out_.id : in_.id;
    if (id != 0) {
        SDL_LockAudioDevice(id);
        lockedId_ = id;
    }
}

void SdlAudioDevice::unlockAudio()
{
    // An unbalanced unlock is ignored.
    if (lockDepth_ == 0) return;
    if (--lockDepth_ == 0 && lockedId_ != 0) {
        SDL_UnlockAudioDevice(lockedId_);
        lockedId_ = 0;
    }
}

// ---------------------------------------------------------------- the audio thread

namespace {

template <class T>
void copyScaled(uint8_t* out, const uint8_t* in, std::size_t bytes, uint32_t left, uint32_t right, int channels)
{
    const std::size_t count = bytes / sizeof(T);
    for (std::size_t i = 0; i < count; ++i) {
        // With two interleaved channels, odd samples take the right gain and even samples the
        // left. For example, an int16 sample of 1000 at gain 32767 becomes 1000 * 32767 / 65535 =
        // 499.
        const uint32_t gain = channels == 2 && (i % 2) == 1 ? right : left;
        T v;
        std::memcpy(&v, in + i * sizeof(T), sizeof(T));
        if constexpr (std::is_same_v<T, float>) {
            v = v * static_cast<float>(gain) / 65535.0f;
        } else if constexpr (sizeof(T) == 1) {
            // 8-bit samples are centred on 128 before scaling, so silence stays at 128 at any
            // gain.
            const int32_t centred = int32_t{v} - 128;
            v = static_cast<T>(128 + centred * static_cast<int32_t>(gain) / 65535);
        } else {
            v = static_cast<T>(int64_t{v} * static_cast<int64_t>(gain) / 65535);
        }
        std::memcpy(out + i * sizeof(T), &v, sizeof(T));
    }
}

}  // namespace

void SdlAudioDevice::fillOutput(uint8_t* out, int length)
{
    Stream& s = out_;
    outCallbacks_.fetch_add(1, std::memory_order_acq_rel);
    const uint8_t silence = s.kind == Stream::Kind::U8 ? 128 : 0;
    std::size_t want = static_cast<std::size_t>(std::max(0, length));
    // Snapshot of the frames handed on before this buffer, and of its time, for playedFrames on
    // the other thread.
    s.framesBefore.store(s.frames.load(std::memory_order_relaxed), std::memory_order_release);
    s.lastCallback.store(nowNs(), std::memory_order_release);
    // Before any buffer arrives, or after the end, the callback outputs silence.
    if (!s.written || s.ended) {
        std::memset(out, silence, want);
        // One buffer after the last data: the end has reached the hardware.
        if (s.ended && !s.completed.exchange(true)) complete(Direction::Output);
        return;
    }
    const uint32_t v = volume_.load(std::memory_order_relaxed);
    const uint32_t left = v & 0xFFFF;
    const uint32_t right = v >> 16;
    // At full volume on every used channel, the bytes are copied unchanged.
    const bool unity = left == 0xFFFF && (s.channels == 1 || right == 0xFFFF);
    while (want > 0) {
        // A looping stream wraps to the start. Otherwise the rest of this buffer is silence, and
        // completion is reported on the next callback.
        if (s.at >= s.bytes) {
            if (s.loop) {
                s.at = 0;
            } else {
                s.ended = true;
                std::memset(out, silence, want);
                break;
            }
        }
        const std::size_t n = std::min(want, s.bytes - s.at);
        if (unity) std::memcpy(out, s.data + s.at, n);
        else if (s.kind == Stream::Kind::S16) copyScaled<int16_t>(out, s.data + s.at, n, left, right, s.channels);
        else if (s.kind == Stream::Kind::S32) copyScaled<int32_t>(out, s.data + s.at, n, left, right, s.channels);
        else if (s.kind == Stream::Kind::F32) copyScaled<float>(out, s.data + s.at, n, left, right, s.channels);
        else copyScaled<uint8_t>(out, s.data + s.at, n, left, right, s.channels);
        s.at += n;
        out += n;
        want -= n;
        s.frames.fetch_add(n / s.frameBytes, std::memory_order_acq_rel);
    }
    // Data that ends exactly on a buffer boundary is also marked ended, so the next callback
    // reports completion.
    if (s.at >= s.bytes && !s.loop) s.ended = true;
}

void SdlAudioDevice::takeInput(const uint8_t* in, int length)
{
    Stream& s = in_;
    // Before startInput, or once the buffer is full, captured audio is dropped.
    if (!s.written || s.at >= s.bytes) return;
    const std::size_t n = std::min(static_cast<std::size_t>(std::max(0, length)), s.bytes - s.at);
    std::memcpy(s.data + s.at, in, n);
    s.at += n;
    s.frames.fetch_add(n / s.frameBytes, std::memory_order_acq_rel);
    // Recording completes as soon as the buffer fills, without waiting for a further callback.
    if (s.at >= s.bytes && !s.completed.exchange(true)) complete(Direction::Input);
}

}  // namespace sonorell::audio
