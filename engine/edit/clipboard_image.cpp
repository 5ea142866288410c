/*
 * Builds and reads clipboard images of sounds. makeClipboardImage computes the image's final size
 * first and allocates one block. It then writes the RIFF headers through FixedImageSink, copies
 * the samples straight into a claimed span of that block, and closes both chunks with two ascend
 * calls. parseClipboardImage walks an image's chunks with RiffReader to fill a ClipSource.
 * convertedFrameCount gives the rounded frame count at another rate.
 */
#include "edit/clipboard_image.h"

#include <cstring>
#include <limits>

#include "core/sound.h"
#include "formats/file_io.h"
#include "formats/riff.h"

namespace sonorell {

namespace {

// A sink over a block allocated at the image's final size: the image is built in place,
// with no growth and no second copy. `claim` hands out the next bytes for the samples to
// be written straight into.
class FixedImageSink final : public SeekableSink {
public:
    explicit FixedImageSink(ByteBlock& block) : block_(block) {}

    std::size_t write(const void* data, std::size_t size) override
    {
        // A write that does not fit writes nothing and returns 0, leaving used_ unchanged.
        if (size > block_.size() - used_) return 0;
        if (size > 0) std::memcpy(block_.data() + used_, data, size);
        used_ += size;
        return size;
    }
    uint64_t position() const override { return used_; }
    bool patch(uint64_t offset, const void* data, std::size_t size) override
    {
        // Only bytes already written can be patched. The bounds are checked by subtraction, so
        // offset + size cannot overflow.
        if (offset > used_ || size > used_ - offset) return false;
        if (size > 0) std::memcpy(block_.data() + offset, data, size);
        return true;
    }
    uint8_t* claim(std::size_t size)
    {
        if (size > block_.size() - used_) return nullptr;
        uint8_t* p = block_.data() + used_;
        used_ += size;
        return p;
    }
    std::size_t used() const { return used_; }

private:
    ByteBlock& block_;
    std::size_t used_ = 0;
};

// Copies `count` samples of the edited channel (every sample, or every second one).
template <class W>
void copySamples(const uint8_t* from, uint8_t* to, std::size_t count, std::size_t stride)
{
    using Sample = typename W::Sample;
    // With stride 1 the samples are contiguous. With stride 2, every second sample of interleaved
    // stereo is read, starting at from.
    if (stride == 1) {
        std::memcpy(to, from, count * sizeof(Sample));
        return;
    }
    const auto* src = reinterpret_cast<const Sample*>(from);
    // The image is little-endian like the block, but need not be aligned for Sample.
    for (std::size_t i = 0; i < count; ++i) {
        const Sample s = src[i * 2];
        std::memcpy(to + i * sizeof(Sample), &s, sizeof(Sample));
    }
}

}  // namespace

std::optional<ByteBlock> makeClipboardImage(Sound& sound)
{
    if (sound.frameCount <= 0 || !sound.blockInside()) return std::nullopt;
    if (sound.channels != 1 && sound.channels != 2) return std::nullopt;
    // Only a stereo sound with a non-zero channel mode is copied as a single channel.
    const bool single = sound.channels == 2 && sound.channelMode != 0;
    const int imageChannels = single ? 1 : sound.channels;
    const int frameSize = imageChannels * sound.workingBytes();
    // Both markers are inclusive: start 10 and finish 19 give 10 frames. For mono 16-bit that is
    // 20 data bytes and an image of 64. For 11 frames of mono 8-bit it is 11 bytes plus one pad
    // byte, 56.
    const int64_t frames = int64_t{sound.finishMarker} - sound.startMarker + 1;
    const int64_t dataLength = frames * frameSize;
    const int64_t imageBytes = static_cast<int64_t>(kClipboardHeaderBytes) + dataLength + (dataLength & 1);
    // Every RIFF size must fit its 32-bit field.
    if (imageBytes - 8 > int64_t{std::numeric_limits<uint32_t>::max()}) return std::nullopt;
    const auto bytes = checkedBytes(imageBytes, 1);
    if (!bytes) return std::nullopt;
    // Checks that the frames from startMarker, counted in whole frames, lie within the sound's
    // block before any byte is read.
    if (static_cast<uint64_t>(frames) * static_cast<uint64_t>(sound.frameBytes()) +
            static_cast<uint64_t>(sound.startMarker) * static_cast<uint64_t>(sound.frameBytes()) >
        sound.blockBytes())
        return std::nullopt;

    ByteBlock image;
    if (!image.resize(*bytes)) return std::nullopt;

    BlockLock block(sound);
    if (!block) return std::nullopt;
    // This is a sample index, not a byte offset. For a stereo right-channel copy from frame 5 it
    // is 5 × 2 + channelOffset.
    const std::size_t firstSample = static_cast<std::size_t>(sound.startMarker) * sound.channels +
                                    (single && sound.channelMode == kRightChannel ? sound.channelOffset : 0);
    const uint8_t* first = block.data() + firstSample * static_cast<std::size_t>(sound.workingBytes());

    FixedImageSink sink(image);
    RiffWriter writer(sink);
    uint8_t format[16];
    writeLE16(format, sound.isFloat() ? 3 : 1);  // IEEE float, or PCM
    writeLE16(format + 2, static_cast<uint16_t>(imageChannels));
    writeLE32(format + 4, static_cast<uint32_t>(sound.sampleRate));
    // The average byte rate is frameSize × sampleRate, formed in 64 bits and stored in 32.
    writeLE32(format + 8, static_cast<uint32_t>(int64_t{frameSize} * static_cast<uint32_t>(sound.sampleRate)));
    writeLE16(format + 12, static_cast<uint16_t>(frameSize));
    writeLE16(format + 14, static_cast<uint16_t>(sound.workingBits()));
    if (!writer.createChunk(fourCC("RIFF"), fourCC("WAVE")) ||
        !writer.writeChunk(fourCC("fmt "), format, sizeof format) || !writer.createChunk(fourCC("data")))
        return std::nullopt;
    // The claimed span starts right after the data chunk's header and is exactly dataLength bytes
    // long.
    uint8_t* samples = sink.claim(static_cast<std::size_t>(dataLength));
    if (samples == nullptr) return std::nullopt;
    const auto count = static_cast<std::size_t>(frames) * static_cast<std::size_t>(imageChannels);
    withWidth(sound, [&](auto w) { copySamples<decltype(w)>(first, samples, count, single ? 2 : 1); });
    // The first ascend closes "data" and the second "RIFF". Requiring used() to equal the block
    // size catches any mismatch between kClipboardHeaderBytes and what the writer actually wrote.
    if (!writer.ascend() || !writer.ascend() || sink.used() != image.size()) return std::nullopt;
    return image;
}

bool parseClipboardImage(std::span<const uint8_t> image, ClipSource& source)
{
    if (image.data() == nullptr || image.empty()) return false;
    MemoryInput input(image.data(), image.size());
    RiffReader reader(input);
    const auto form = reader.findForm(fourCC("WAVE"));
    if (!form) return false;
    const auto fmt = reader.findChunk(*form, fourCC("fmt "));
    if (!fmt || fmt->size < 16) return false;
    uint8_t format[40] = {};
    // All 40 bytes are read only when the chunk has them, since the extensible sub-format tag sits
    // at offset 24.
    const std::size_t formatBytes = fmt->size >= 40 ? 40 : 16;
    if (!reader.readData(*fmt, format, formatBytes)) return false;
    uint16_t tag = readLE16(format);
    // WAVE_FORMAT_EXTENSIBLE names the encoding in the first two bytes of its sub-format.
    if (tag == 0xFFFE) tag = formatBytes == 40 ? readLE16(format + 24) : 0;
    if (tag != 1 && tag != 3) return false;
    const uint16_t channels = readLE16(format + 2);
    const uint32_t rate = readLE32(format + 4);
    const uint16_t blockAlign = readLE16(format + 12);
    const uint16_t bits = readLE16(format + 14);
    if (blockAlign == 0 || channels < 1 || channels > 2 || bits < 8 || bits > 32 || rate < 1000)
        return false;
    if (tag == 3 && bits != 32) return false;
    const uint16_t bytesPerSample = static_cast<uint16_t>((bits + 7) / 8);
    if (blockAlign != channels * bytesPerSample) return false;

    // The data chunk; one that runs past the end of the image is cut at that end.
    const uint64_t limit = reader.childrenEnd(*form);
    uint64_t offset = form->childrenOffset();
    std::optional<RiffChunk> data;
    // A data chunk is taken even if it overruns its parent. Reaching End, or another chunk that
    // overruns, ends the search without one.
    while (true) {
        RiffChunk chunk;
        const auto status = reader.chunkAt(offset, limit, chunk);
        if (status == RiffReader::Status::End) break;
        if (chunk.id == fourCC("data")) {
            data = chunk;
            break;
        }
        if (status == RiffReader::Status::Overruns) break;
        offset = chunk.next();
    }
    if (!data) return false;
    // Example: a data chunk that claims 1000 bytes with only 600 present and a block align of 4
    // gives 150 frames.
    const uint64_t present = data->dataOffset <= image.size() ? image.size() - data->dataOffset : 0;
    const uint64_t dataBytes = std::min<uint64_t>(data->size, present);

    source.frames = static_cast<uint32_t>(dataBytes / blockAlign);
    source.rate = rate;
    source.channels = channels;
    source.bits = bits;
    source.frameSize = blockAlign;
    source.bytesPerSample = bytesPerSample;
    // A 16-bit sample gives 0, a 24-bit one 1 and a 32-bit one 2.
    source.valueOffset = static_cast<uint16_t>(bytesPerSample > 2 ? bytesPerSample - 2 : 0);
    source.dataOffset = data->dataOffset;
    source.isFloat = tag == 3;
    return true;
}

std::optional<uint64_t> convertedFrameCount(uint32_t clipFrames, uint32_t clipRate, int32_t soundRate)
{
    if (clipRate < 1 || soundRate < 1) return std::nullopt;
    // 2 × frames × rate + clipRate < 2^64 for any 32-bit frames and rates.
    const uint64_t twice = 2u * uint64_t{clipFrames} * static_cast<uint64_t>(soundRate);
    return (twice + clipRate) / (2u * uint64_t{clipRate});
}

}  // namespace sonorell
