/*
 * Reads and writes Sun/NeXT sound files. readSun learns the byte order from the magic word and
 * takes the five header fields. It refuses encodings or widths it cannot hold, keeps the
 * annotation between header and data in a SunPreserved, then loads whole frames and converts them
 * to the working width. The writers emit a big-endian header stating kWrittenRate, then the kept
 * annotation, then samples through a SampleWriter. The path writer refuses an over-long sound
 * first and then hands the sink writer to writeFileSafely.
 */
#include "formats/sun_file.h"

#include <algorithm>

#include "core/encodings.h"
#include "formats/reader_support.h"

namespace sonorell {

using namespace formats_detail;

namespace {

// The fixed header is four magic bytes and five 32-bit fields: data offset, data size, encoding,
// rate and channels.
constexpr uint32_t kHeaderBytes = 24;
// A data size of all ones means the data run to the end of the file.
constexpr uint32_t kUnknownSize = 0xFFFFFFFFu;
// The largest size a written header states: one below kUnknownSize, so it is never read back as
// unknown.
constexpr int64_t kLargestData = 0xFFFFFFFEll;

// What a header's encoding field names, for a refusal.
std::string encodingText(uint32_t encoding)
{
    switch (encoding) {
    case 4: return "24-bit PCM";
    case 5: return "32-bit PCM";
    case 6: return "IEEE float";
    case 7: return "IEEE double";
    case 23: return "G.721 ADPCM";
    case 24: return "G.722 ADPCM";
    case 25: case 26: return "G.723 ADPCM";
    case 27: return "A-law";
    default: return "encoding " + std::to_string(encoding);
    }
}

// Returns a LoadError code that the caller reports unless it is Success. WrongType also means the
// file is not taken at the sound's current working width.
uint16_t readSun(Sound& sound, InputFile& file)
{
    uint8_t magic[4];
    // Fewer than four bytes cannot be a Sun file at all.
    if (!file.read(magic, 4)) return file.size() < 4 ? LoadError::WrongType : LoadError::ReadFailed;
    // ".snd" marks a big-endian file and its byte-reversed form "dns." a little-endian one. The
    // flag then decides how every field and every 16-bit sample is read.
    bool bigEndian;
    if (std::equal(magic, magic + 4, ".snd")) bigEndian = true;
    else if (std::equal(magic, magic + 4, "dns.")) bigEndian = false;
    else return LoadError::WrongType;

    uint8_t fields[20];
    if (!file.read(fields, 20)) return LoadError::ReadFailed;
    auto field = [&](int i) { return bigEndian ? readBE32(fields + 4 * i) : readLE32(fields + 4 * i); };
    const uint32_t dataOffset = field(0);
    uint32_t dataSize = field(1);
    const uint32_t encoding = field(2);
    // Held signed, so a rate field of 0x80000000 or more reads as negative and fails the rate
    // check below.
    const auto rate = static_cast<int32_t>(field(3));
    const auto channels = static_cast<uint16_t>(field(4));
    sound.sampleRate = rate;
    sound.channels = channels;

    // Encoding 2 is taken only at 8 bits and encoding 3 only at 16; µLaw (1) is taken at either
    // width.
    const int wanted = sound.workingBits();
    if (wanted > 16) return LoadError::WrongType;  // these encodings are held at 8 or 16 bits
    switch (encoding) {
    case 1: sound.format = SoundFormat::MuLaw; break;
    case 2:
        sound.format = SoundFormat::Signed8;
        if (wanted > 8) return LoadError::WrongType;
        break;
    case 3:
        sound.format = SoundFormat::Signed16;
        if (wanted <= 8) return LoadError::WrongType;
        break;
    default:
        sound.format = SoundFormat::None;
        return refuseEncoding(sound, "Sun/NeXT, " + encodingText(encoding));
    }
    if (channels > 2) return refuseChannels(sound, field(4));
    if (channels < 1) return LoadError::Unsupported;
    if (rate < 1) return LoadError::Corrupt;
    // The data can neither start inside the fixed header nor start past the end of the file.
    if (dataOffset < kHeaderBytes || dataOffset > file.size()) return LoadError::Corrupt;

    auto kept = makeNothrow<SunPreserved>();
    if (!kept) return LoadError::NoMemory;
    // Everything between the 24-byte header and the data is annotation: a data offset of 32 keeps
    // 8 bytes.
    kept->annotationSize = static_cast<int32_t>(dataOffset - kHeaderBytes);
    if (kept->annotationSize > 0) {
        if (!kept->annotation.resize(static_cast<std::size_t>(kept->annotationSize))) return LoadError::NoMemory;
        if (!file.readAt(kHeaderBytes, kept->annotation.data(), static_cast<std::size_t>(kept->annotationSize)))
            return LoadError::ReadFailed;
    }
    // The data run to the end of the file when their size is unknown (0xFFFFFFFF); a
    // file that ends before its stated size keeps the whole frames it holds.
    file.seek(dataOffset);
    const uint64_t present = file.remaining();
    uint64_t bytes = present;
    if (dataSize != kUnknownSize) {
        bytes = std::min<uint64_t>(dataSize, present);
        sound.truncatedFile = dataSize > present;
    }
    // Only whole frames are kept. Stereo 16-bit frames are 4 bytes, so 1003 bytes of data give 250
    // frames and 1000 bytes are read.
    const uint64_t frameBytes = uint64_t{channels} * (sound.format == SoundFormat::Signed16 ? 2u : 1u);
    const uint64_t frames = bytes / frameBytes;
    if (frames > static_cast<uint64_t>(INT32_MAX)) return LoadError::NoMemory;
    bytes = frames * frameBytes;
    if (!sound.setBlockBytes(static_cast<std::size_t>(bytes))) return LoadError::NoMemory;
    if (bytes > 0) {
        BlockLock block(sound);
        if (!block) return LoadError::NoMemory;
        if (!file.read(block.data(), static_cast<std::size_t>(bytes))) return LoadError::ReadFailed;
    }
    sound.frameCount = static_cast<int32_t>(frames);
    sound.blockAlign = channels;
    sound.bitsPerSample = static_cast<uint16_t>(wanted);
    switch (sound.format) {
    case SoundFormat::Signed8:
        signed8ToWorking(sound);
        break;
    case SoundFormat::Signed16:
        sound.blockAlign = static_cast<uint16_t>(sound.blockAlign * 2);
        // The data need swapping only in a ".snd" file. The count to swap is frames times channels
        // 16-bit samples.
        if (bigEndian && bytes > 0) {
            BlockLock block(sound);
            if (!block) return LoadError::NoMemory;
            swapBytes16(block.data(), static_cast<std::size_t>(sound.frameCount) * channels);
        }
        break;
    default:  // µLaw
        // µLaw held at 8 bits loses precision, which lowerQuality records.
        sound.lowerQuality = wanted == 8;
        if (!muLawToWorking(sound)) return LoadError::NoMemory;
        break;
    }
    sound.preserved = std::move(kept);
    finishLoad(sound, SoundFileType::Sun);
    return LoadError::Success;
}

}  // namespace

void SunFile::read(Sound& sound, const std::string& path)
{
    readFile(sound, path, [&](InputFile& file) { return readSun(sound, file); });
}

// Maps the requested encoding to the header's encoding number and to the writer's target. Both
// 16-bit forms go out as Signed16Swapped to match the big-endian header; any other encoding is
// refused.
bool SunFile::write(Sound& sound, int encoding, int channels, ByteSink& sink)
{
    uint32_t fileEncoding;
    int target;
    switch (encoding) {
    case SoundFormat::Signed8: fileEncoding = 2; target = encoding; break;
    case SoundFormat::Signed16:
    case SoundFormat::Signed16Swapped: fileEncoding = 3; target = SoundFormat::Signed16Swapped; break;
    case SoundFormat::MuLaw: fileEncoding = 1; target = encoding; break;
    default: return false;
    }
    if (sound.sampleRate < 1) return false;
    SampleWriter writer(sound);
    // The header always states kWrittenRate, so the writer is configured for that rate whatever
    // the sound's own rate.
    if (!writer.configure(kWrittenRate, target, channels)) return false;
    const int64_t total = writer.totalBytes();
    if (total > kLargestData) return false;

    const auto* kept = keptFrom<SunPreserved>(sound, SoundFileType::Sun);
    // The annotation is written back only when the sound still carries Sun preserved data holding
    // bytes; the data offset then grows by its size.
    const bool withAnnotation = kept != nullptr && kept->annotationSize > 0 && !kept->annotation.empty();
    const uint32_t annotationBytes = withAnnotation ? static_cast<uint32_t>(kept->annotationSize) : 0;
    uint8_t header[kHeaderBytes];
    std::copy_n(".snd", 4, header);
    writeBE32(header + 4, kHeaderBytes + annotationBytes);
    writeBE32(header + 8, static_cast<uint32_t>(total));
    writeBE32(header + 12, fileEncoding);
    writeBE32(header + 16, kWrittenRate);
    writeBE32(header + 20, static_cast<uint32_t>(channels));
    if (!put(sink, header, kHeaderBytes)) return false;
    if (withAnnotation && !put(sink, kept->annotation.data(), annotationBytes)) return false;
    writer.setOutput(&sink, true);
    return writer.write(total);
}

// Repeats the sink writer's size computation so an over-long sound gets a message instead of a
// bare failure; every other refusal comes from the sink writer.
SaveStatus SunFile::write(Sound& sound, int encoding, int channels, const std::string& path)
{
    // The header states the data's size in 32 bits (0xFFFFFFFF meaning "unknown").
    if (sound.sampleRate >= 1) {
        SampleWriter writer(sound);
        const int target = encoding == SoundFormat::Signed16 ? SoundFormat::Signed16Swapped : encoding;
        if (writer.configure(kWrittenRate, target, channels) && writer.totalBytes() > kLargestData)
            return refuseSave(path, "the sound is too long for a Sun file, which holds at most 4 GiB of sound data");
    }
    return writeFileSafely(path, [&](SeekableSink& sink) { return write(sound, encoding, channels, sink); });
}

}  // namespace sonorell
