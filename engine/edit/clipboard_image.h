#pragma once
// The clipboard image of a sound: a complete RIFF WAVE file held in memory, the form in
// which sounds travel between windows and programs (MIME type audio/wav). This file makes
// the image of a marked block, checks and describes an image found on the clipboard, and
// holds the per-sample rules by which Paste and Mix convert a clipboard sample of any
// width, channel count and rate into a sound of another.
//
// A sound of 8 or 16 bits goes as PCM of that width; one held at 32 bits as 32-bit PCM (a
// 24-bit file's samples in its top 24 bits, nothing lost); a float sound as 32-bit IEEE
// float (format tag 3), values above full scale included.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "core/byte_io.h"
#include "core/memory.h"
#include "core/sample_width.h"

namespace sonorell {

class Sound;

// Bytes of the RIFF, "fmt " and "data" headers that precede the samples of an image.
inline constexpr std::size_t kClipboardHeaderBytes = 44;

// The image of the marked block: all channels in channel mode 0, else the edited channel
// only, at the sound's working width (32-bit PCM or 32-bit float for the new widths). nullopt when the sound has no frames, the marked
// block does not lie inside the sound, the sound does not have one or two channels, the
// block cannot be locked, or memory for the image cannot be had. The block's size is the
// image's size exactly; an odd data length is followed by one zero pad byte.
std::optional<ByteBlock> makeClipboardImage(Sound& sound);

// What reading an image yields.
struct ClipSource {
    uint32_t frames = 0;          // whole frames present in the data chunk
    uint32_t rate = 0;            // frames per second
    uint16_t channels = 0;        // 1 or 2
    uint16_t bits = 0;            // bits per sample, 8 .. 32
    uint16_t frameSize = 0;       // block align: channels × bytes per sample
    uint16_t bytesPerSample = 0;  // (bits + 7) / 8
    // Byte inside a sample where the value that is read starts: 0 for samples of up to
    // 16 bits, bytesPerSample − 2 above (their top two bytes).
    uint16_t valueOffset = 0;
    uint64_t dataOffset = 0;      // first sample byte, from the start of the image
    bool isFloat = false;         // 32-bit IEEE float samples
};

// True when `image` is a RIFF WAVE image this program can use: a "WAVE" form with a
// "fmt " chunk of at least 16 bytes, format tag 1 (PCM) or 3 (IEEE float, 32 bits), or
// WAVE_FORMAT_EXTENSIBLE with a chunk of at least 40 bytes naming either, one or two
// channels, 8 to 32 bits per sample, a rate of at least 1000 Hz, a block align equal to
// channels × bytes per sample, and a "data" chunk. A data chunk that claims more bytes than the image holds is counted
// only up to the image's end; frames are whole frames of the bytes present. Nothing is
// ever read outside `image`. On false `source` is unspecified.
bool parseClipboardImage(std::span<const uint8_t> image, ClipSource& source);

// ---------------------------------------------------------------- conversion rules

// Number of frames a clipboard run of `clipFrames` at `clipRate` becomes at `soundRate`:
// trunc(clipFrames × soundRate ÷ clipRate + 0.5), exact, in 64 bits. nullopt when either
// rate is below 1.
std::optional<uint64_t> convertedFrameCount(uint32_t clipFrames, uint32_t clipRate, int32_t soundRate);

// Walks the clipboard frames taken by successive output frames: output frame k takes
// clipboard frame ⌊k × clipRate ÷ soundRate⌋ (the nearest earlier one, no interpolation),
// found incrementally. Both rates must be at least 1.
class ClipStepper {
public:
    ClipStepper(uint32_t clipRate, int32_t soundRate)
        : soundRate_(soundRate), whole_(clipRate / static_cast<uint32_t>(soundRate)),
          rest_(clipRate % static_cast<uint32_t>(soundRate)), accumulator_(soundRate)
    {
    }
    uint64_t position() const { return position_; }
    void advance()
    {
        position_ += whole_;
        accumulator_ -= rest_;
        if (accumulator_ <= 0) {
            accumulator_ += soundRate_;
            ++position_;
        }
    }

private:
    int64_t soundRate_;
    uint64_t whole_;
    int64_t rest_;
    int64_t accumulator_;
    uint64_t position_ = 0;
};

// How one clipboard sample is read, and the width whose samples it gives: an unsigned byte
// for images of up to 8 bits, else a signed little-endian 16-bit value (at the sample's
// value offset, see ClipSource: the top two bytes of a wider sample). Sounds of the new
// widths read wider samples whole: 24 bits left-justified in 32, 32 bits, or a float.
struct ClipBytes8 {
    using Width = Width8;
    using Raw = int32_t;
    static constexpr bool wide = false;
    static int32_t read(const uint8_t* p) { return p[0]; }
};
struct ClipWords16 {
    using Width = Width16;
    using Raw = int32_t;
    static constexpr bool wide = true;
    static int32_t read(const uint8_t* p) { return static_cast<int16_t>(readLE16(p)); }
};
struct ClipInt24 {
    using Width = Width32;
    using Raw = int32_t;
    static int32_t read(const uint8_t* p)
    {
        return static_cast<int32_t>((uint32_t{p[0]} << 8) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 24));
    }
};
struct ClipInt32 {
    using Width = Width32;
    using Raw = int32_t;
    static int32_t read(const uint8_t* p) { return static_cast<int32_t>(readLE32(p)); }
};
struct ClipFloat32 {
    using Width = WidthF;
    using Raw = float;
    static float read(const uint8_t* p) { return std::bit_cast<float>(readLE32(p)); }
};

// The value Paste stores in a sound of width W for the raw clipboard sample:
// byte b -> b (8-bit) or (b − 128) × 256 (16-bit); word w -> (w >> 8) + 128 or w; a float
// -> the classic width's sample by its 16-bit value, rounded. At the new widths the
// value in W's own units (2^31 or 1.0 full scale), exact, stored through W::fromValue.
template <class W, class C>
constexpr auto pasteValue(typename C::Raw raw)
{
    if constexpr (W::computesInDouble) {
        return C::Width::normalized(raw) * W::fullScale;
    } else if constexpr (C::Width::isFloat) {
        return int32_t{convertSample<WidthF, W>(raw)};
    } else if constexpr (!C::wide) {
        if constexpr (W::bits == 8) return raw;
        else return (raw - 128) * 256;
    } else {
        if constexpr (W::bits == 8) return (raw >> 8) + 128;
        else return raw;
    }
}

// The signed value Mix adds in a sound of width W for the raw clipboard sample:
// byte b -> b − 128 (8-bit) or b × 256 − 32768 (16-bit); word w -> w >> 8 or w; at the
// new widths the same value as Paste's.
template <class W, class C>
constexpr auto mixValue(typename C::Raw raw)
{
    if constexpr (W::computesInDouble) {
        return C::Width::normalized(raw) * W::fullScale;
    } else if constexpr (C::Width::isFloat) {
        return int32_t{convertSample<WidthF, W>(raw)} - int32_t{W::silence};
    } else if constexpr (!C::wide) {
        if constexpr (W::bits == 8) return raw - 128;
        else return raw * 256 - 32768;
    } else {
        if constexpr (W::bits == 8) return raw >> 8;
        else return raw;
    }
}

}  // namespace sonorell
