/*
 * Keeps a sound's sample block, markers and notifications, and implements the per-width sample
 * operations as one template instantiated for each width. All block access goes through lock and
 * unlock, which count nesting; BlockLock pairs them for a scope. resizeBlock always sizes the
 * block for frameCount + 1 frames, and SoundOfWidth::resize grows frameCount only after the block
 * has grown and the new frames hold silence. makeSound picks the variant, and the destructor
 * detaches the sound from undo, playback and the registry.
 */
#include "core/sound.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <new>

#include "program/services.h"

namespace sonorell {

// Codes 3 and 7 share a text; code 6 and any unlisted code get the general message.
std::string_view loadErrorText(int code)
{
    switch (code) {
    case 0: return "";
    case 1: return "Could not open file or file not found.";
    case 2: return "Internal Error - File type was incorrectly determined!";
    case 3: return "File corrupted or unknown format.";
    case 4: return "Insufficient memory.  There is not enough free memory to open or create the file.";
    case 5: return "Could not read from the file.";
    case 7: return "File corrupted or unknown format.";
    case 8: return "The sound data could not be found.";
    case 9: return "The 'fact' chunk is missing.  This file violates the RIFF WAVE specification.";
    case 10: return "The file contains two or more blocks of sound data that have different formats.";
    case 11: return "The file contains sound data that is encoded or stored in an unsupported format.";
    default: return "General file I/O error!";
    }
}

namespace {

// Starts at 1, so no sound gets id 0; relaxed order is enough because only uniqueness matters.
std::atomic<uint64_t> nextSoundId{1};

}  // namespace

Sound::Sound(SampleWidth width)
    : id_(nextSoundId.fetch_add(1, std::memory_order_relaxed)), width_(width)
{
}

Sound::~Sound()
{
    // No snapshot outlives its sound.
    if (services().undo != nullptr) services().undo->discard(*this);
    if (currentSoundIs(*this)) {
        if (isPlayingSound(*this)) stopDevice(false);
        clearCurrentSound();
    }
    SoundRegistry& registry = services().registry;
    registry.unregisterWindow(registry.slotOf(this));
}

uint8_t* Sound::lock()
{
    // Without a block the count is not raised, so a later unlock has nothing to undo.
    if (block_.empty()) return nullptr;
    ++lockCount_;
    return block_.data();
}

void Sound::unlock()
{
    // BlockLock always unlocks, even when its lock returned nullptr; this guard keeps the count
    // from going below zero.
    if (lockCount_ > 0) --lockCount_;
}

bool Sound::setBlockBytes(std::size_t bytes, Backing backing)
{
    return block_.resize(bytes, backing);
}

void Sound::releaseBlock()
{
    block_.release();
    lockCount_ = 0;
}

uint8_t* Sound::frameAddress(int32_t frame)
{
    // frame == frameCount is accepted because the block holds one spare frame. Stereo 16-bit,
    // frame 10, right channel: (10 × 2 + 1) × 2 = 42 bytes. The caller owns the lock taken here.
    if (frame < 0 || frame > frameCount) return nullptr;
    uint8_t* base = lock();
    if (base == nullptr) return nullptr;
    std::size_t offset = static_cast<std::size_t>(frame) * static_cast<std::size_t>(channels);
    if (channelMode == kRightChannel) offset += channelOffset;
    return base + offset * static_cast<std::size_t>(workingBytes());
}

bool Sound::setFileName(std::optional<std::string_view> name)
{
    fileName.reset();
    if (!name) return true;
    try {
        fileName.emplace(*name);
    } catch (const std::bad_alloc&) {
        error = LoadError::NoMemory;
    }
    // The result reads error as a whole, so an error already set before this call also makes it
    // false.
    return error == LoadError::Success;
}

PcmWaveFormat Sound::waveFormat() const
{
    PcmWaveFormat f;
    f.formatTag = 1;
    f.channels = channels;
    f.samplesPerSec = static_cast<uint32_t>(sampleRate);
    // Multiplied in 64 bits before narrowing: 44100 × 4 gives 176400.
    f.avgBytesPerSec = static_cast<uint32_t>(int64_t{sampleRate} * blockAlign);
    f.blockAlign = blockAlign;
    f.bitsPerSample = bitsPerSample;
    return f;
}

bool Sound::blockInside() const
{
    // A sound of 0 frames never qualifies, since finish would have to be at least 0 and below 0.
    return startMarker >= 0 && startMarker <= finishMarker && finishMarker < frameCount;
}

void Sound::clampMarkers()
{
    const int32_t last = frameCount > 0 ? frameCount - 1 : 0;
    startMarker = std::clamp(startMarker, 0, last);
    // The lower bound is the already clamped start, so finish never precedes it; on an empty sound
    // all four become 0.
    finishMarker = std::clamp(finishMarker, startMarker, last);
    viewStart = std::clamp(viewStart, 0, last);
    viewEnd = std::clamp(viewEnd, viewStart, last);
}

bool Sound::resizeBlock(int32_t n)
{
    const int64_t frames = int64_t{frameCount} + n;
    if (frames < 0 || frames > std::numeric_limits<int32_t>::max()) return false;
    // The extra frame is the spare one. 1000 frames + 500, stereo 16-bit: 1501 × 4 = 6004 bytes.
    const auto bytes = checkedBytes(frames + 1, frameBytes());
    if (!bytes) return false;
    // Playback is stopped before realloc, which may move the block.
    stopIfPlaying(*this);
    return block_.resize(*bytes);
}

bool Sound::setChannelMode(int mode)
{
    if (mode < 0 || mode > 2) return false;
    if (channels == 1 && mode != 0) return false;
    // Stereo gives an offset of 1 sample, four channels 2; frameAddress adds it only in the
    // right-channel mode.
    channelOffset = mode != 0 ? static_cast<uint16_t>(channels / 2) : 0;
    channelMode = static_cast<uint16_t>(mode);
    return true;
}

void Sound::setModified(bool flag)
{
    const bool changed = modified != flag;
    modified = flag;
    if (changed && observer != nullptr) observer->modifiedChanged(*this, flag);
}

void Sound::setPlayCursor(int32_t position)
{
    const int32_t old = playCursor;
    playCursor = position;
    if (observer != nullptr && old != position) observer->playCursorMoved(*this, old, position);
}

void Sound::setRate(int32_t rate)
{
    sampleRate = rate;
    setModified(true);
}

// ---------------------------------------------------------------- width variants

template <class W>
bool SoundOfWidth<W>::resize(int32_t n)
{
    if (n == 0) return true;
    if (!resizeBlock(n)) return false;
    if (n > 0) {
        BlockLock block(*this);
        if (!block) return false;
        // frameCount still holds the old length here, so this points just past the old frames.
        Sample* first = block.template samples<W>() +
                        static_cast<std::size_t>(frameCount) * channels;
        std::fill_n(first, static_cast<std::size_t>(n) * channels, W::silence);
    }
    frameCount += n;
    clampMarkers();
    return true;
}

template <class W>
double SoundOfWidth<W>::getSample(int32_t rel, int selector)
{
    const int64_t pos = int64_t{startMarker} + rel;
    // The position is formed in 64 bits, so a large rel cannot wrap past the bounds check.
    if (pos < startMarker || pos > finishMarker || pos < 0 || pos >= frameCount) return 0.0;
    BlockLock block(*this);
    if (!block) return 0.0;
    const Sample* p = block.template samples<W>() + static_cast<std::size_t>(pos) * channels;
    double value = 0.0;
    if (selector != kRightChannel) value = W::normalized(p[0]);
    // In 16 bits, both channels at 16384 sum to 0.5 + 0.5 = 1.0.
    if ((selector == kBothChannels || selector == kRightChannel) && channels > 1)
        value += W::normalized(p[1]);
    return value;
}

template <class W>
bool SoundOfWidth<W>::setSample(int32_t position, int selector, double x)
{
    if (position < 0 || position >= frameCount) return false;
    // Converted once, before locking; the same sample goes to each selected channel.
    const Sample s = sampleFromReal<W>(x);
    SampleChangeGuard hold(*this);
    BlockLock block(*this);
    if (!block) return false;
    Sample* p = block.template samples<W>() + static_cast<std::size_t>(position) * channels;
    if (selector != kRightChannel) p[0] = s;
    if (channels > 1 && (selector == kBothChannels || selector == kRightChannel)) p[1] = s;
    setModified(true);
    return true;
}

// These match the extern declarations in the header, so other files link against these copies.
template class SoundOfWidth<Width8>;
template class SoundOfWidth<Width16>;
template class SoundOfWidth<Width32>;
template class SoundOfWidth<WidthF>;

std::unique_ptr<Sound> makeSound(SampleWidth width)
{
    switch (width) {
    case SampleWidth::Bits16: return std::unique_ptr<Sound>(new (std::nothrow) Sound16());
    case SampleWidth::Bits32: return std::unique_ptr<Sound>(new (std::nothrow) Sound32());
    case SampleWidth::Float32: return std::unique_ptr<Sound>(new (std::nothrow) SoundF());
    case SampleWidth::Bits8: break;
    }
    // Bits8 and any value outside the enum both give Sound8; nothrow new yields nullptr when
    // memory is short.
    return std::unique_ptr<Sound>(new (std::nothrow) Sound8());
}

}  // namespace sonorell
