/*
 * Reads and writes Creative Voice files. readVoc checks the 26-byte header and its check word,
 * then sizes the sound's block to the whole file. readBlocks walks the typed blocks, taking rate,
 * channels, encoding and width from the first blocks that state them, and appends each block's
 * samples into one run. That run is then shrunk, split into frames and, for µLaw, widened.
 * VocState carries what the walk learns from block to block. Writing emits the header, one type 1
 * or type 9 block stating the format, type 2 continuation blocks made by VocBlockSink, and the
 * closing 0.
 */
#include "formats/voc_file.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "core/encodings.h"
#include "formats/reader_support.h"

namespace sonorell {

using namespace formats_detail;

namespace {

// Only the first 20 bytes are compared, the last of them being 0x1A; the array's own terminator is
// never compared.
constexpr char kSignature[] = "Creative Voice File\x1A";
constexpr std::size_t kSignatureBytes = 20;
// The signature is followed by three little-endian 16-bit words: the offset of the first block,
// the version and the check word.
constexpr uint16_t kHeaderBytes = 26;
constexpr uint16_t kSimpleVersion = 0x010A;
constexpr uint16_t kNewVersion = 0x0114;

// The rate is set by the first block that states one. extendedSeen is set once a type 8 block has
// fixed the channel count for later type 1 blocks. sampleBytes counts what has been appended, and
// truncated records a sample block cut short by the end of the file.
struct VocState {
    std::optional<int64_t> rate;
    bool extendedSeen = false;
    int64_t sampleBytes = 0;
    bool truncated = false;
};

// What a codec value names, for a refusal.
std::string codecText(uint32_t codec)
{
    switch (codec) {
    case 1: return "4-bit Creative ADPCM";
    case 2: return "2.6-bit Creative ADPCM";
    case 3: return "2-bit Creative ADPCM";
    case 6: return "A-law";
    case 512: return "16-bit Creative ADPCM";
    default: return "codec " + std::to_string(codec);
    }
}

// The codec rule for a type 8 pack byte or a type 9 codec value.
uint16_t applyCodec(Sound& sound, uint32_t codec, int wanted)
{
    // Each block must agree with the format set by earlier blocks, or the read fails with
    // MixedBlocks. Codec 0 (unsigned 8-bit) is taken only at 8 bits and codec 4 (signed 16-bit)
    // only at 16; µLaw (7) is taken at any working width and widened later.
    switch (codec) {
    case 0:
        if (sound.format != SoundFormat::None && sound.format != SoundFormat::Unsigned8)
            return LoadError::MixedBlocks;
        sound.format = SoundFormat::Unsigned8;
        if (wanted != 8) return LoadError::WrongType;
        return LoadError::Success;
    case 4:
        if (sound.format != SoundFormat::None && sound.format != SoundFormat::Signed16)
            return LoadError::MixedBlocks;
        sound.format = SoundFormat::Signed16;
        if (wanted != 16) return LoadError::WrongType;
        return LoadError::Success;
    case 7:
        if (sound.format != SoundFormat::None && sound.format != SoundFormat::MuLaw)
            return LoadError::MixedBlocks;
        sound.format = SoundFormat::MuLaw;
        return LoadError::Success;
    case 1: case 2: case 3: case 512:
        refuseEncoding(sound, "Creative Voice, " + codecText(codec));
        return LoadError::UnsupportedEncoding;
    default:
        return refuseEncoding(sound, "Creative Voice, " + codecText(codec));
    }
}

// bitsPerSample for a block of 8-bit samples (types 1 and 8).
uint16_t takeEightBits(Sound& sound, int wanted)
{
    // A bitsPerSample of 0 means no block has set the width yet; the first 8-bit block fixes it at
    // 8, but only when the working width is 8.
    if (sound.bitsPerSample == 0) {
        if (wanted != 8) return LoadError::WrongType;
        sound.bitsPerSample = 8;
        return LoadError::Success;
    }
    return sound.bitsPerSample == 8 ? LoadError::Success : LoadError::MixedBlocks;
}

uint16_t readBlocks(Sound& sound, InputFile& file, uint64_t headerBytes, uint8_t* block,
                    uint64_t capacity, VocState& state)
{
    const int wanted = sound.workingBits();
    if (wanted > 16) return LoadError::WrongType;  // these encodings are held at 8 or 16 bits
    // Counts down the bytes not yet accounted for, so that a block claiming more than the file
    // holds is caught.
    int64_t remaining = static_cast<int64_t>(file.size()) - static_cast<int64_t>(headerBytes);
    file.seek(headerBytes);
    auto append = [&](uint64_t bytes) -> uint16_t {
        // Samples collect from the front of the block. Capacity is the file's size, so the run
        // cannot overflow it.
        if (bytes > capacity - static_cast<uint64_t>(state.sampleBytes)) return LoadError::Corrupt;
        if (!file.read(block + state.sampleBytes, static_cast<std::size_t>(bytes))) return LoadError::ReadFailed;
        state.sampleBytes += static_cast<int64_t>(bytes);
        return LoadError::Success;
    };
    uint8_t type = 0;
    while (file.read(&type, 1) && type != 0) {
        uint8_t lengthBytes[3];
        if (!file.read(lengthBytes, 3)) return LoadError::ReadFailed;
        // The length is 24 bits little-endian and excludes the 4-byte block header.
        uint32_t length = lengthBytes[0] | (lengthBytes[1] << 8) | (uint32_t{lengthBytes[2]} << 16);
        remaining -= 4;
        if (remaining < static_cast<int64_t>(length)) {
            // A file cut short inside a block of samples keeps the samples it holds.
            if ((type != 1 && type != 2 && type != 8 && type != 9) || remaining < 0) return LoadError::Corrupt;
            // The block keeps only the bytes left in the file. remaining then reaches 0, and the
            // next type read ends the walk.
            length = static_cast<uint32_t>(remaining);
            state.truncated = true;
        }
        remaining -= length;
        const uint64_t next = file.position() + length;
        uint16_t code = LoadError::Success;
        switch (type) {
        case 1: {
            if (length < 2) return LoadError::Corrupt;
            uint8_t head[2];
            if (!file.read(head, 2)) return LoadError::ReadFailed;
            // Rate is 1000000 / (256 − time constant): a constant of 156 gives 10000 Hz.
            if (!state.rate) state.rate = 1000000 / (256 - int64_t{head[0]});
            // Plain 8-bit blocks never mix with blocks of another encoding.
            if (sound.format != SoundFormat::None && sound.format != SoundFormat::Unsigned8)
                return LoadError::MixedBlocks;
            sound.format = SoundFormat::Unsigned8;
            if (sound.channels == 0) sound.channels = 1;
            else if (!state.extendedSeen && sound.channels != 1) return LoadError::MixedBlocks;
            if ((code = takeEightBits(sound, wanted)) != 0) return code;
            code = append(length - 2);
            break;
        }
        // A type 2 block is raw samples in the format that earlier blocks set.
        case 2:
            code = append(length);
            break;
        // Types 3 to 7 add no samples and are skipped.
        case 3: case 4: case 5: case 6: case 7:
            break;
        case 8: {
            if (length < 4) return LoadError::Corrupt;
            uint8_t head[4];
            if (!file.read(head, 4)) return LoadError::ReadFailed;
            bool rateSetHere = false;
            if (!state.rate) {
                // Rate is 256000000 / (65536 − constant): a constant of 39936 gives 10000 Hz. When
                // this block is stereo and set the rate, the rate is halved below, giving 5000 Hz.
                state.rate = 256000000 / (65536 - int64_t{readLE16(head)});
                rateSetHere = true;
            }
            if ((code = applyCodec(sound, head[2], wanted)) != 0) return code;
            // The mode byte holds the channel count minus one.
            const int channels = head[3] + 1;
            if (sound.channels == 0) {
                if (channels > 2) return LoadError::Corrupt;
                sound.channels = static_cast<uint16_t>(channels);
                if (channels == 2 && rateSetHere) *state.rate /= 2;
            } else if (channels != sound.channels) {
                return LoadError::MixedBlocks;
            }
            if ((code = takeEightBits(sound, wanted)) != 0) return code;
            code = append(length - 4);
            state.extendedSeen = true;
            break;
        }
        case 9: {
            if (length < 12) return LoadError::Corrupt;
            uint8_t head[12];
            if (!file.read(head, 12)) return LoadError::ReadFailed;
            // Type 9 states its rate directly as a 32-bit value. Its codec is the 16-bit word at
            // offset 6 and its channel count the byte at offset 5.
            if (!state.rate) state.rate = readLE32(head);
            if ((code = applyCodec(sound, readLE16(head + 6), wanted)) != 0) return code;
            if (sound.channels == 0) {
                if (head[5] > 2) return LoadError::Corrupt;
                sound.channels = head[5];
            } else if (head[5] != sound.channels) {
                return LoadError::MixedBlocks;
            }
            // A type 9 block's width is the working width, and later blocks must match it.
            if (sound.bitsPerSample == 0) sound.bitsPerSample = static_cast<uint16_t>(wanted);
            else if (sound.bitsPerSample != wanted) return LoadError::MixedBlocks;
            uint64_t samples = length - 12;
            // Some writers state a final type 9 block 8 bytes short. When the bytes left
            // before the closing 0 cannot be a block of their own, they belong to this one.
            const uint64_t tail = file.size() - next;
            // tail counts the bytes after the stated end. They belong to this block when they end
            // in 0, start nonzero, and either number under 5 or hold a length that does not end
            // exactly at that 0. With a tail of 9, a stated length of 4 stays a block of its own;
            // any other length adds 8 sample bytes.
            if (tail >= 2 && tail <= 13) {
                uint8_t rest[13];
                if (file.readAt(next, rest, static_cast<std::size_t>(tail)) && rest[tail - 1] == 0 && rest[0] != 0) {
                    const uint64_t own = tail >= 5 ? (rest[1] | (rest[2] << 8) | (uint32_t{rest[3]} << 16)) : 0;
                    if (tail < 5 || own + 4 != tail - 1) {
                        samples += tail - 1;
                        remaining -= static_cast<int64_t>(tail - 1);
                    }
                }
            }
            code = append(samples);
            if (code != LoadError::Success) return code;
            // Skips the seek to next, which would land before any extra bytes taken; without extra
            // bytes the cursor already stands at next.
            continue;  // the cursor stands after the samples
            break;
        }
        default:
            // Types 20 to 127 end the read as damage.
            if (type >= 20 && type <= 127) return LoadError::Corrupt;
            break;  // 10 to 19 and 128 to 255 are skipped
        }
        if (code != LoadError::Success) return code;
        // Moves past whatever part of the block was not read.
        file.seek(next);
    }
    return LoadError::Success;
}

uint16_t readVoc(Sound& sound, InputFile& file)
{
    uint8_t header[kHeaderBytes];
    if (!file.read(header, kHeaderBytes)) return LoadError::WrongType;
    if (std::memcmp(header, kSignature, kSignatureBytes) != 0) return LoadError::WrongType;
    const uint16_t headerBytes = readLE16(header + 20);
    const uint16_t version = readLE16(header + 22);
    const uint16_t check = readLE16(header + 24);
    // The check word is 0x1233 minus the version, so version 0x010A needs 0x1129.
    if (check != static_cast<uint16_t>(0x1233 - version)) return LoadError::Corrupt;

    // The samples cannot exceed the file's bytes, so the block is sized to the file and shrunk
    // once the count is known.
    const auto capacity = static_cast<std::size_t>(file.size());
    if (!sound.setBlockBytes(capacity)) return LoadError::NoMemory;
    // Zero channels and zero width mark these values as not yet set by any block.
    sound.channels = 0;
    sound.bitsPerSample = 0;
    VocState state;
    {
        BlockLock block(sound);
        if (!block) return LoadError::NoMemory;
        const uint16_t code = readBlocks(sound, file, headerBytes, block.data(), capacity, state);
        if (code != LoadError::Success) return code;
    }
    file.close();
    // Without any block of samples nothing says what the sound is; a block of no
    // samples makes an empty sound.
    if (state.sampleBytes == 0 && (sound.channels == 0 || sound.format == SoundFormat::None))
        return LoadError::NoData;
    // Samples came only from type 2 blocks, and no block stated a channel count.
    if (sound.channels == 0) return LoadError::Corrupt;
    // A missing, zero or over-large rate counts as damage.
    if (!state.rate || *state.rate < 1 || *state.rate > INT32_MAX) return LoadError::Corrupt;
    sound.setBlockBytes(static_cast<std::size_t>(state.sampleBytes));  // a failure keeps the larger block
    sound.sampleRate = static_cast<int32_t>(*state.rate);
    // Each sample takes one byte at 8 bits or in µLaw and two otherwise: stereo 16-bit frames are
    // 4 bytes, stereo µLaw frames 2.
    sound.blockAlign = static_cast<uint16_t>(
        sound.channels * ((sound.bitsPerSample <= 8 || sound.format == SoundFormat::MuLaw) ? 1 : 2));
    // A partial frame at the end is dropped.
    const int64_t frames = state.sampleBytes / sound.blockAlign;
    if (frames > INT32_MAX) return LoadError::NoMemory;
    sound.frameCount = static_cast<int32_t>(frames);
    sound.truncatedFile = state.truncated;
    if (sound.format == SoundFormat::MuLaw) {
        if (!muLawToWorking(sound)) return LoadError::NoMemory;
        sound.lowerQuality = sound.workingBits() == 8;
    }
    // Nothing from a Voc file is carried into a later save.
    sound.preserved.reset();
    finishLoad(sound, SoundFileType::Voc);
    return LoadError::Success;
}

// Passes the samples on, putting a type 2 block header before every further block.
class VocBlockSink final : public ByteSink {
public:
    // total is the sample byte count this sink will be given. left_ counts what remains of it, and
    // inBlock_ what remains of the current block.
    VocBlockSink(ByteSink& out, int64_t total) : out_(out), left_(total) {}
    // Header of the next block, with the prefix's length added to the first.
    bool startBlock(const uint8_t* prefix, std::size_t prefixBytes, uint8_t type)
    {
        // Each block carries at most VocFile::kLargestBlock sample bytes, and its stated length
        // adds the prefix; only the low 24 bits of that length are written.
        inBlock_ = static_cast<int64_t>(std::min<int64_t>(left_, VocFile::kLargestBlock));
        const auto length = static_cast<uint32_t>(inBlock_ + static_cast<int64_t>(prefixBytes));
        const uint8_t header[4] = {type, static_cast<uint8_t>(length), static_cast<uint8_t>(length >> 8),
                                   static_cast<uint8_t>(length >> 16)};
        return put(out_, header, 4) && put(out_, prefix, prefixBytes);
    }
    std::size_t write(const void* data, std::size_t size) override
    {
        const auto* p = static_cast<const uint8_t*>(data);
        std::size_t done = 0;
        while (done < size) {
            // When the current block is full, a type 2 block starts. Once all of total has passed,
            // the write stops short and returns the bytes taken.
            if (inBlock_ == 0) {
                if (left_ <= 0 || !startBlock(nullptr, 0, 2)) return done;
            }
            const auto n = static_cast<std::size_t>(std::min<int64_t>(inBlock_, static_cast<int64_t>(size - done)));
            // On a failed write, the bytes already passed on are reported.
            if (!put(out_, p + done, n)) return done;
            done += n;
            inBlock_ -= static_cast<int64_t>(n);
            left_ -= static_cast<int64_t>(n);
        }
        return done;
    }

private:
    ByteSink& out_;
    int64_t left_;
    int64_t inBlock_ = 0;
};

}  // namespace

void VocFile::read(Sound& sound, const std::string& path)
{
    readFile(sound, path, [&](InputFile& file) { return readVoc(sound, file); });
}

bool VocFile::write(Sound& sound, int encoding, int channels, ByteSink& sink)
{
    if (encoding != SoundFormat::Unsigned8 && encoding != SoundFormat::Signed16 &&
        encoding != SoundFormat::MuLaw)
        return false;
    if (channels < 1 || channels > 2 || sound.sampleRate < 1) return false;
    // A type 1 block's time constant only reaches down to 3922 Hz.
    const bool simple = encoding == SoundFormat::Unsigned8 && channels == 1 &&
                        sound.sampleRate <= 23000 && 1000000 / sound.sampleRate <= 255;
    // The version goes with the block type: kSimpleVersion for a type 1 block, kNewVersion for a
    // type 9 block.
    const uint16_t version = simple ? kSimpleVersion : kNewVersion;
    uint8_t header[kHeaderBytes];
    std::memcpy(header, kSignature, kSignatureBytes);
    writeLE16(header + 20, kHeaderBytes);
    writeLE16(header + 22, version);
    writeLE16(header + 24, static_cast<uint16_t>(0x1233 - version));
    if (!put(sink, header, kHeaderBytes)) return false;

    SampleWriter writer(sound);
    // total counts every sample byte in the chosen encoding and channel count, and VocBlockSink
    // splits it into blocks.
    if (!writer.configure(sound.sampleRate, encoding, channels)) return false;
    const int64_t total = writer.totalBytes();

    uint8_t prefix[12] = {};
    std::size_t prefixBytes;
    uint8_t type;
    if (simple) {
        type = 1;
        // This is the time constant that readBlocks inverts. 11025 Hz gives 1000000 / 11025 = 90
        // and is stored as 166, which reads back as 11111 Hz.
        prefix[0] = static_cast<uint8_t>((256 - 1000000 / sound.sampleRate) % 256);
        prefix[1] = 0;
        prefixBytes = 2;
    } else {
        type = 9;
        writeLE32(prefix, static_cast<uint32_t>(sound.sampleRate));
        // The type 9 prefix holds the rate, bits per sample, channels and a codec number that
        // applyCodec accepts: 4 for signed 16-bit, 7 for µLaw, 0 for unsigned 8-bit.
        prefix[4] = encoding == SoundFormat::Signed16 ? 16 : 8;
        prefix[5] = static_cast<uint8_t>(channels);
        writeLE16(prefix + 6, encoding == SoundFormat::Signed16 ? 4 : encoding == SoundFormat::MuLaw ? 7 : 0);
        prefixBytes = 12;
    }
    VocBlockSink blocks(sink, total);
    // Even a sound of no frames gets its block, which tells its rate and encoding.
    if (!blocks.startBlock(prefix, prefixBytes, type)) return false;
    if (total > 0) {
        // Samples pass through the block sink, which starts a type 2 block each time the current
        // block fills.
        writer.setOutput(&blocks, true);
        if (!writer.write(total)) return false;
    }
    // A type 0 byte closes the file, and readBlocks stops on it.
    const uint8_t end = 0;
    return put(sink, &end, 1);
}

// Saves through writeFileSafely with no size refusal first; the samples are split over as many
// blocks as they need.
SaveStatus VocFile::write(Sound& sound, int encoding, int channels, const std::string& path)
{
    return writeFileSafely(path, [&](SeekableSink& sink) { return write(sound, encoding, channels, sink); });
}

}  // namespace sonorell
