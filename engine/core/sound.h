#pragma once
// One sound held in memory: its format, its block of interleaved frames at a working
// width of 8 bits (unsigned, 128 silence), 16 bits (signed), 32 bits (signed, PCM of more
// than 16 bits left-justified) or 32-bit float (full scale 1.0), the marked block, the
// channel editing mode, the view range, the file name and the cue points.
//
// The width is fixed by the variant (Sound8, Sound16, Sound32 or SoundF) when the sound is
// made; it is never inferred from bitsPerSample, which a PCM WAVE file may set to 12 (and
// a 24-bit file held at 32 bits sets to 24).

#include <cstdint>
#include <climits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/cue_list.h"
#include "core/memory.h"
#include "core/sample_width.h"
#include "core/sound_types.h"

namespace sonorell {

class Sound;

// The most frames a sound holds: positions and counts are signed 32-bit numbers.
inline constexpr int32_t kMaxSoundFrames = INT32_MAX;

// How an operation that may lengthen a sound ended: done (or nothing to do), failed
// (memory ran short, an argument was unusable), or refused because the sound would
// become longer than kMaxSoundFrames.
enum class Growth : uint8_t { Done, Failed, TooLong };

// What such an operation says when it is refused for the length.
inline constexpr std::string_view kSoundTooLongText =
    "The sound would be too long.  A sound holds at most 2147483647 frames.";

// Header data a file format keeps from the file it read so that saving back in the same
// format writes them unchanged. Each format derives its own record.
struct PreservedInfo {
    virtual ~PreservedInfo() = default;
};

// A file as it stood when a sound was read from it or saved to it (identity, size and
// times), so that a save of the unchanged sound to the unchanged file can leave it alone.
struct FileStamp {
    std::string path;
    uint64_t device = 0;
    uint64_t inode = 0;
    uint64_t size = 0;
    int64_t modifiedSeconds = 0;
    int64_t modifiedNanoseconds = 0;
    int64_t changedSeconds = 0;
    int64_t changedNanoseconds = 0;
    bool operator==(const FileStamp&) const = default;
};

// Told when the modified flag or the play cursor changes (the sound's window listens).
class SoundObserver {
public:
    virtual ~SoundObserver() = default;
    virtual void modifiedChanged(Sound& sound, bool modified) = 0;
    virtual void playCursorMoved(Sound& sound, int32_t oldPosition, int32_t newPosition) = 0;
};

// The record the wave devices are opened with.
struct PcmWaveFormat {
    uint16_t formatTag = 1;
    uint16_t channels = 0;
    uint32_t samplesPerSec = 0;
    uint32_t avgBytesPerSec = 0;
    uint16_t blockAlign = 0;
    uint16_t bitsPerSample = 0;
};

class Sound {
public:
    virtual ~Sound();
    Sound(const Sound&) = delete;
    Sound& operator=(const Sound&) = delete;

    // ------------------------------------------------------------ fields
    uint16_t fileType = SoundFileType::None;
    uint16_t format = SoundFormat::None;
    uint16_t error = LoadError::Success;
    int32_t frameCount = 0;
    int32_t sampleRate = 0;
    uint16_t channels = 0;
    uint16_t bitsPerSample = 0;
    uint16_t blockAlign = 0;
    uint16_t channelMode = 0;
    uint16_t channelOffset = 0;
    bool lowerQuality = false;
    bool modifyOutsideBlock = true;
    int32_t playCursor = -1;
    bool modified = false;
    int32_t startMarker = 0;
    int32_t finishMarker = 0;
    int32_t viewStart = 0;
    int32_t viewEnd = 0;
    std::optional<std::string> fileName;
    CueList cues;
    std::unique_ptr<PreservedInfo> preserved;
    SoundObserver* observer = nullptr;
    // The file held less than its header claimed; the frames that were there were read.
    bool truncatedFile = false;
    // The file this sound's samples match, when they match one (see FileStamp).
    std::optional<FileStamp> fileStamp;
    // When a reader recognised the file but refuses it, the message that says what the
    // file is and what is not supported ("RIFF WAVE, TrueSpeech: this encoding is not
    // supported."), shown instead of the error code's text. Empty otherwise.
    std::string refusal;

    // A number that names this sound for the whole run: taken from a counter when the sound
    // is made and never given to another sound, even one made later at the same address.
    uint64_t id() const { return id_; }

    // ------------------------------------------------------------ width
    SampleWidth width() const { return width_; }
    // Exactly the 16-bit width (not "wider than 8 bits": see workingBits()).
    bool is16() const { return width_ == SampleWidth::Bits16; }
    // The 32-bit float width.
    bool isFloat() const { return width_ == SampleWidth::Float32; }
    // 8, 16, 32 (integer) or 32 (float).
    int workingBits() const { return width_ == SampleWidth::Bits8 ? 8 : width_ == SampleWidth::Bits16 ? 16 : 32; }
    // 1, 2, 4 or 4.
    int workingBytes() const { return workingBits() / 8; }
    // Bytes per frame of the working block: channels × working bytes.
    int frameBytes() const { return channels * workingBytes(); }

    // ------------------------------------------------------------ the sample block
    // Address of the first byte, or nullptr without a block. Locks nest; each lock is
    // matched by one unlock.
    uint8_t* lock();
    void unlock();
    bool hasBlock() const { return !block_.empty(); }
    std::size_t blockBytes() const { return block_.size(); }
    int lockCount() const { return lockCount_; }
    // Replaces the block's size (content kept up to the shorter length). False: unchanged.
    // Backing::OnUse for room reserved ahead of need (see ByteBlock).
    bool setBlockBytes(std::size_t bytes, Backing backing = Backing::Now);
    void releaseBlock();

    // Locked address of sample 0 of `frame` (plus the right channel's offset in mode 2),
    // or nullptr when there is no block or the frame lies outside 0 .. frameCount.
    uint8_t* frameAddress(int32_t frame);
    uint8_t* startAddress() { return frameAddress(startMarker); }
    template <class W>
    typename W::Sample* samplesAt(int32_t frame)
    {
        return reinterpret_cast<typename W::Sample*>(frameAddress(frame));
    }

    // ------------------------------------------------------------ plain operations
    // nullopt clears the name. False (and error 4) when the copy cannot be had.
    bool setFileName(std::optional<std::string_view> name);
    int32_t selectionFrames() const { return finishMarker - startMarker + 1; }
    int32_t selectionSamples() const
    {
        return selectionFrames() * (channelMode != 0 ? 1 : channels);
    }
    PcmWaveFormat waveFormat() const;

    // True when the marked block lies inside the sound: 0 <= start <= finish < frameCount.
    bool blockInside() const;
    // Keeps the markers and the view inside 0 .. frameCount - 1 after a change of length.
    void clampMarkers();

    // ------------------------------------------------------------ operations
    // Grows or shrinks the sound by n frames; new frames are silence. The block is then
    // (frameCount + 1) frames long. False (nothing changed) when memory is short or the
    // length would leave 0 .. INT32_MAX. Stops playback of this sound first.
    virtual bool resize(int32_t n) = 0;
    // Reallocates the block for frameCount + n + 1 frames without touching frameCount.
    bool resizeBlock(int32_t n);
    // 0 both channels, 1 left only, 2 right only. False for 1 or 2 on a mono sound.
    bool setChannelMode(int mode);
    void setModified(bool flag);
    void setPlayCursor(int32_t position);
    void setRate(int32_t rate);
    int32_t getRate() const { return sampleRate; }

    // Normalised value (full scale 1.0) at startMarker + rel; 0.0 outside the marked
    // block or the sound. Selector 0 sums both channels of a stereo frame.
    virtual double getSample(int32_t rel, int selector) = 0;
    // Stores x (clipped, NaN as silence) at an absolute frame. False outside the sound.
    virtual bool setSample(int32_t position, int selector, double x) = 0;

    const PreservedInfo* preservedInfo() const { return preserved.get(); }
    // The byte every byte of a silent block holds (0.0f is all zero bytes too).
    std::byte silenceByte() const { return std::byte{width_ == SampleWidth::Bits8 ? uint8_t{128} : uint8_t{0}}; }

protected:
    explicit Sound(SampleWidth width);

private:
    const uint64_t id_;
    const SampleWidth width_;
    ByteBlock block_;
    int lockCount_ = 0;
};

// The width variants.
template <class W>
class SoundOfWidth final : public Sound {
public:
    using Width = W;
    using Sample = typename W::Sample;
    SoundOfWidth() : Sound(W::width) {}

    bool resize(int32_t n) override;
    double getSample(int32_t rel, int selector) override;
    bool setSample(int32_t position, int selector, double x) override;
};

using Sound8 = SoundOfWidth<Width8>;
using Sound16 = SoundOfWidth<Width16>;
using Sound32 = SoundOfWidth<Width32>;
using SoundF = SoundOfWidth<WidthF>;

extern template class SoundOfWidth<Width8>;
extern template class SoundOfWidth<Width16>;
extern template class SoundOfWidth<Width32>;
extern template class SoundOfWidth<WidthF>;

// A new empty sound of the given width, or nullptr when memory is short.
std::unique_ptr<Sound> makeSound(SampleWidth width);

// Calls f(Width8{}), f(Width16{}), f(Width32{}) or f(WidthF{}) by the sound's variant:
// the one width branch an operation needs, taken outside its loops.
template <class F>
decltype(auto) withWidth(const Sound& sound, F&& f)
{
    switch (sound.width()) {
    case SampleWidth::Bits16: return f(Width16{});
    case SampleWidth::Bits32: return f(Width32{});
    case SampleWidth::Float32: return f(WidthF{});
    case SampleWidth::Bits8: break;
    }
    return f(Width8{});
}

// Locks a sound's block for the lifetime of the guard.
class BlockLock {
public:
    explicit BlockLock(Sound& sound) : sound_(sound), data_(sound.lock()) {}
    ~BlockLock() { sound_.unlock(); }
    BlockLock(const BlockLock&) = delete;
    BlockLock& operator=(const BlockLock&) = delete;
    uint8_t* data() const { return data_; }
    explicit operator bool() const { return data_ != nullptr; }
    template <class W>
    typename W::Sample* samples() const { return reinterpret_cast<typename W::Sample*>(data_); }

private:
    Sound& sound_;
    uint8_t* data_;
};

}  // namespace sonorell
