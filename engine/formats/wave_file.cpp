/*
 * Reads a RIFF WAVE file into a Sound and writes a Sound back out as WAVE in 8-bit or 16-bit PCM,
 * µLaw or Microsoft ADPCM. Reading walks the chunks once into a WaveParse, checks the format
 * record, then reads or decodes the samples. Cue points become Sound cues, and the INFO list and
 * any chunks it does not interpret are stored in a WavePreserved for the next save. Writing emits
 * the format, fact, kept chunks, data, INFO and cue chunks in a fixed order. fileBytes predicts
 * that same layout so an oversized file can be refused before anything is written.
 */
#include "formats/wave_file.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <new>
#include <vector>

#include "core/adpcm.h"
#include "core/encodings.h"
#include "formats/reader_support.h"
#include "formats/riff.h"

namespace sonorell {

using namespace formats_detail;

namespace {

constexpr uint16_t kTagPcm = 1;
constexpr uint16_t kTagAdpcm = 2;
constexpr uint16_t kTagMuLaw = 7;
constexpr uint16_t kTagExtensible = 0xFFFE;
constexpr std::size_t kCueRecordBytes = 24;

// Chunks whose contents speak of sample positions: kept only while the length is.
bool isPositional(uint32_t id)
{
    return id == fourCC("smpl") || id == fourCC("inst") || id == fourCC("plst");
}

// One 24-byte "cue " record, keeping the fields at offsets 0, 4, 16 and 20; the data chunk id and
// chunk start between them are not kept.
struct RawCue {
    uint32_t id;
    uint32_t position;
    uint32_t blockStart;
    uint32_t sampleOffset;
};

// A "labl" or "note" text with the cue id it belongs to.
struct CueText {
    uint32_t id;
    std::string text;
};

// What is gathered while the chunks are walked; everything it owns is freed with it.
struct WaveParse {
    std::vector<uint8_t> format;  // copy of "fmt ", zero-filled to at least kFormatRoom
    // Stays 0 until a "fmt " chunk is read, which is how the walk and readWave tell whether a
    // format was seen.
    uint32_t formatSize = 0;
    // -1 means no "fact" chunk; readWave refuses ADPCM without one.
    int64_t factFrames = -1;
    uint64_t dataOffset = 0;
    // For a cut-short data chunk this holds only the bytes present in the file, not the size the
    // header claims.
    uint32_t dataSize = 0;
    bool haveData = false;
    bool haveInfo = false;
    ByteBlock info;
    uint32_t infoSize = 0;
    std::vector<RawCue> cues;
    std::vector<CueText> labels;
    std::vector<CueText> notes;
    std::vector<WaveKeptChunk> kept;  // chunks not interpreted, in file order
    bool truncated = false;           // the file ends before what its chunks claim
};

// Keeps a chunk the reader does not interpret. Returns 0 or an error code.
uint16_t keepChunk(RandomAccessInput& input, const RiffChunk& chunk, WaveParse& parse)
{
    WaveKeptChunk kept;
    kept.id = chunk.id;
    kept.size = chunk.size;
    // Records which side of the data chunk this chunk stood on, so writeKeptChunks can put it back
    // on the same side.
    kept.beforeData = !parse.haveData;
    // The whole body is held in memory, so a large unknown chunk costs its full size here.
    if (!kept.body.resize(chunk.size)) return LoadError::NoMemory;
    if (!input.readAt(chunk.dataOffset, kept.body.data(), chunk.size)) return LoadError::ReadFailed;
    try {
        parse.kept.push_back(std::move(kept));
    } catch (const std::bad_alloc&) {
        return LoadError::NoMemory;
    }
    return LoadError::Success;
}

// The format copy is padded with zeros to this size so that fixed-offset reads never run past it.
// A 14-byte "fmt " chunk, for example, yields 0 for the bits field at offset 14 rather than a read
// outside the buffer.
constexpr std::size_t kFormatRoom = 64;

// Walks one "LIST" "adtl" chunk. Returns 0 or an error code.
uint16_t readAssociatedData(RiffReader& riff, const RiffChunk& list, WaveParse& parse)
{
    // Sub-chunks are read only between the list's children and its end, so a sub-chunk that runs
    // past its list is reported as Overruns and fails the walk as Corrupt.
    uint64_t offset = list.childrenOffset();
    const uint64_t end = list.end();
    RiffChunk sub;
    while (true) {
        const auto status = riff.chunkAt(offset, end, sub);
        if (status == RiffReader::Status::End) break;
        if (status == RiffReader::Status::Overruns) return LoadError::Corrupt;
        if (sub.id == fourCC("labl") || sub.id == fourCC("note")) {
            // The first 4 bytes are the cue id, so a shorter text chunk cannot be valid.
            if (sub.size < 4) return LoadError::Corrupt;
            std::vector<char> text;
            try {
                text.resize(sub.size - 4);
            } catch (const std::bad_alloc&) {
                return LoadError::NoMemory;
            }
            uint8_t id[4];
            if (!riff.input().readAt(sub.dataOffset, id, 4) ||
                !riff.input().readAt(sub.dataOffset + 4, text.data(), text.size()))
                return LoadError::ReadFailed;
            // Up to the first NUL, never beyond the sub-chunk.
            const auto nul = std::find(text.begin(), text.end(), '\0');
            try {
                // The cue id comes from the sub-chunk's first 4 bytes. Each label or note is
                // appended in file order, and textOf later picks the first entry with a matching
                // id.
                CueText entry{readLE32(id), std::string(text.begin(), nul)};
                (sub.id == fourCC("labl") ? parse.labels : parse.notes).push_back(std::move(entry));
            } catch (const std::bad_alloc&) {
                return LoadError::NoMemory;
            }
        }
        offset = sub.next();
    }
    return LoadError::Success;
}

// Walks the chunks of the form. Returns 0 or an error code.
//
// A file cut short (a recording that crashed, or one whose sizes were never filled in,
// such as 0xFFFFFFFF) keeps the samples it holds: a "data" chunk that runs past the end
// of the file, or past the end of the RIFF chunk, is read up to the end of the file, and
// once the format and the data are known, a later chunk that runs past the end ends the
// walk instead of failing it.
uint16_t walkChunks(RiffReader& riff, const RiffChunk& form, WaveParse& parse)
{
    RandomAccessInput& input = riff.input();
    const uint64_t fileEnd = input.size();
    uint64_t offset = form.childrenOffset();
    RiffChunk chunk;
    while (true) {
        const auto status = riff.chunkAt(offset, form.end(), chunk);
        if (status == RiffReader::Status::End) break;
        // A chunk counts as overrunning if it passes the end of the RIFF form or the end of the
        // file; later branches then refuse to read bodies that are not wholly present.
        const bool overruns = status == RiffReader::Status::Overruns || chunk.end() > fileEnd;
        if (overruns) {
            if (chunk.id == fourCC("data") && !parse.haveData) {
                // Example: data starting at 44 in a 1044-byte file whose size field says
                // 0xFFFFFFFF gives 1000 present bytes, a dataSize of 1000 and truncated set.
                const uint64_t present = fileEnd > chunk.dataOffset ? fileEnd - chunk.dataOffset : 0;
                parse.haveData = true;
                parse.dataOffset = chunk.dataOffset;
                parse.dataSize = static_cast<uint32_t>(std::min<uint64_t>(chunk.size, present));
                parse.truncated = chunk.size > present;
                // Nothing after a cut-short data chunk can be in the file, so the walk stops here.
                break;
            }
            if (parse.haveData && parse.formatSize != 0) {
                // An Overruns status whose chunk still ends inside the file means it passes only
                // the form's end. The walk stops, but the file is not marked truncated.
                parse.truncated = chunk.end() > fileEnd;
                break;
            }
            // Before both the format and the data are known, overrunning the form is fatal. A
            // chunk that only passes the file's end goes on, and the branches below reject it
            // unless they can use it.
            if (status == RiffReader::Status::Overruns) return LoadError::Corrupt;
        }
        // The next offset is taken before the branches, so the continue in the cue branch still
        // advances the walk.
        offset = chunk.next();
        const bool wholeInFile = !overruns;
        if (chunk.id == fourCC("fmt ")) {
            if (chunk.size < 14) return LoadError::Corrupt;
            if (!wholeInFile) return LoadError::ReadFailed;
            try {
                // Allocates at least kFormatRoom bytes, all zero, before reading chunk.size bytes
                // over the front. A later "fmt " chunk replaces an earlier one.
                parse.format.assign(std::max<std::size_t>(chunk.size, kFormatRoom), 0);
            } catch (const std::bad_alloc&) {
                return LoadError::NoMemory;
            }
            if (!input.readAt(chunk.dataOffset, parse.format.data(), chunk.size))
                return LoadError::ReadFailed;
            parse.formatSize = chunk.size;
        } else if (chunk.id == fourCC("data")) {
            // Only the first data chunk counts; later ones are ignored and not kept.
            if (!parse.haveData) {
                parse.haveData = true;
                parse.dataOffset = chunk.dataOffset;
                parse.dataSize = chunk.size;
            }
        } else if (chunk.id == fourCC("fact")) {
            if (chunk.size < 4) return LoadError::Corrupt;
            uint8_t count[4];
            if (!input.readAt(chunk.dataOffset, count, 4)) return LoadError::ReadFailed;
            parse.factFrames = readLE32(count);
        } else if (chunk.id == fourCC("cue ")) {
            // Once a cue chunk has given records, later ones are skipped. A first chunk with a
            // count of 0 leaves the list empty, so a later one would still be read.
            if (!parse.cues.empty()) continue;
            if (chunk.size < 4) return LoadError::Corrupt;
            uint8_t countBytes[4];
            if (!input.readAt(chunk.dataOffset, countBytes, 4)) return LoadError::ReadFailed;
            const uint64_t count = readLE32(countBytes);
            // The count is widened to 64 bits, so this cannot overflow. Example: 2 cues need 4 +
            // 48 = 52 bytes of chunk.
            if (count * kCueRecordBytes + 4 > chunk.size) return LoadError::Corrupt;
            if (!wholeInFile) return LoadError::ReadFailed;
            std::vector<uint8_t> records;
            try {
                records.resize(static_cast<std::size_t>(count) * kCueRecordBytes);
                parse.cues.reserve(static_cast<std::size_t>(count));
            } catch (const std::bad_alloc&) {
                return LoadError::NoMemory;
            }
            if (!input.readAt(chunk.dataOffset + 4, records.data(), records.size()))
                return LoadError::ReadFailed;
            for (std::size_t i = 0; i < count; ++i) {
                const uint8_t* r = records.data() + i * kCueRecordBytes;
                parse.cues.push_back(RawCue{readLE32(r), readLE32(r + 4), readLE32(r + 16), readLE32(r + 20)});
            }
        } else if (chunk.id == fourCC("LIST") && chunk.listType == fourCC("INFO")) {
            if (chunk.size < 4) return LoadError::Corrupt;
            if (!wholeInFile) return LoadError::ReadFailed;
            ByteBlock body;
            const uint32_t bytes = chunk.size - 4;
            if (!body.resize(bytes)) return LoadError::NoMemory;
            if (!input.readAt(chunk.childrenOffset(), body.data(), bytes)) return LoadError::ReadFailed;
            parse.info = std::move(body);  // a later list replaces an earlier one
            parse.infoSize = bytes;
            parse.haveInfo = true;
        } else if (chunk.id == fourCC("LIST") && chunk.listType == fourCC("adtl")) {
            if (!wholeInFile) return LoadError::ReadFailed;
            // The labels and notes of the cue points, which are written anew from them.
            if (parse.labels.empty() && parse.notes.empty()) {
                const uint16_t code = readAssociatedData(riff, chunk, parse);
                if (code != LoadError::Success) return code;
            }
        } else if (chunk.id == fourCC("LIST") && chunk.size < 4) {
            return LoadError::Corrupt;
        } else if (chunk.id != fourCC("RIFF")) {
            // Everything else goes back into the file unchanged when it is saved as WAVE.
            if (!wholeInFile) return LoadError::ReadFailed;
            const uint16_t code = keepChunk(input, chunk, parse);
            if (code != LoadError::Success) return code;
        }
    }
    return parse.formatSize == 0 ? LoadError::Corrupt : LoadError::Success;
}

struct FormatRecord {
    uint16_t tag;
    uint16_t channels;
    uint32_t rate;
    uint16_t blockAlign;
    uint16_t bits;
};

// Reads the tag, channels, rate, block align and bits at offsets 0, 2, 4, 12 and 14. The average
// byte rate at offset 8 is not read.
FormatRecord parseFormat(const std::vector<uint8_t>& f)
{
    return FormatRecord{readLE16(f.data()), readLE16(f.data() + 2), readLE32(f.data() + 4),
                        readLE16(f.data() + 12), readLE16(f.data() + 14)};
}

// WAVE_FORMAT_EXTENSIBLE: the sub-format GUID names the real tag; a PCM file may hold
// fewer valid bits than its containers. A PCM or µLaw sub-format is read exactly as the
// plain tag would be; any other is left with its own tag for the refusal.
uint16_t resolveExtensible(const WaveParse& parse, FormatRecord& f)
{
    // cbSize, valid bits, channel mask and the 16-byte GUID follow the basic record.
    if (parse.formatSize < 40) return LoadError::Corrupt;
    // Offset 18 holds the valid bits, 24 holds the first two GUID bytes (the tag), and 26 starts
    // the 14 compared bytes, all inside the 40 bytes checked above.
    const uint8_t* x = parse.format.data();
    // The GUID of a tag t is t-0000-0010-8000-00AA00389B71.
    static constexpr uint8_t kGuidTail[14] = {0, 0, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00,
                                              0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
    if (!std::equal(std::begin(kGuidTail), std::end(kGuidTail), x + 26)) return LoadError::Unsupported;
    f.tag = readLE16(x + 24);
    const uint16_t valid = readLE16(x + 18);
    // Valid bits narrower than the container, on the same side of 8 bits, are what the
    // plain tag states in its bits field (12 in 16-bit containers).
    if (f.tag == kTagPcm && valid != 0 && valid <= f.bits && (valid > 8) == (f.bits > 8)) f.bits = valid;
    return LoadError::Success;
}

// What a format tag holds, for a refusal.
std::string tagName(uint16_t tag, uint16_t bits)
{
    // Only used to build refusal text; the tag names do not affect what is accepted.
    switch (tag) {
    case kTagPcm: return std::to_string(bits) + "-bit PCM";
    case kTagAdpcm: return std::to_string(bits) + "-bit Microsoft ADPCM";
    case 0x0003: return std::to_string(bits) + "-bit IEEE float";
    case 0x0006: return "A-law";
    case kTagMuLaw: return std::to_string(bits) + "-bit \xC2\xB5Law";
    case 0x0010: return "OKI ADPCM";
    case 0x0011: return "IMA ADPCM";
    case 0x0016: return "ITU G.723 ADPCM";
    case 0x0020: return "Yamaha ADPCM";
    case 0x0022: return "TrueSpeech";
    case 0x0031: return "GSM 6.10";
    case 0x0040: return "G.721 ADPCM";
    case 0x0050: return "MPEG";
    case 0x0055: return "MPEG Layer III";
    case 0x0092: return "Dolby AC-3";
    case 0x00FF: return "AAC";
    case 0x0160: case 0x0161: case 0x0162: case 0x0163: return "Windows Media Audio";
    case 0x2000: return "AC-3";
    case 0xF1AC: return "FLAC";
    case kTagExtensible: return "extensible format";
    default: {
        char text[24];
        std::snprintf(text, sizeof text, "format tag 0x%04X", tag);
        return text;
    }
    }
}

// Frames the data can hold in ADPCM blocks of this layout.
int64_t adpcmCapacity(uint32_t dataSize, int channels, int blockAlign, int samplesPerBlock)
{
    // Whole blocks each give samplesPerBlock frames. A trailing partial block adds frames only if
    // it holds at least the 7-byte header for each channel, and never more than a full block would
    // give.
    const int64_t full = dataSize / static_cast<uint32_t>(blockAlign);
    const int64_t rest = dataSize % static_cast<uint32_t>(blockAlign);
    int64_t frames = full * samplesPerBlock;
    if (rest >= 7 * channels)
        frames += std::min<int64_t>(samplesPerBlock, adpcmFramesPerBlock(channels, rest));
    return frames;
}

std::string_view textOf(const std::vector<CueText>& entries, uint32_t id)
{
    // Returns the first match, or an empty view when the cue has no text. The view points into the
    // parse, which outlives its use in mergeCues.
    for (const CueText& e : entries)
        if (e.id == id) return e.text;
    return {};
}

void mergeCues(Sound& sound, const WaveParse& parse, bool adpcm, const AdpcmFormat& layout)
{
    for (const RawCue& raw : parse.cues) {
        const auto id = static_cast<int32_t>(raw.id);
        // Cues whose id the sound already has are left alone, so a duplicate id within the file
        // also keeps only its first record.
        if (sound.cues.indexOf(id) >= 0) continue;
        uint32_t position = raw.sampleOffset;
        // For ADPCM the record's block start is a byte offset into the data. Example: block start
        // 1024, blockAlign 512, 1012 frames per block and a sample offset of 476 give position
        // 2500.
        if (adpcm && layout.blockAlign > 0)
            position += (raw.blockStart / static_cast<uint32_t>(layout.blockAlign)) *
                        static_cast<uint32_t>(layout.samplesPerBlock);
        sound.cues.add(textOf(parse.labels, raw.id), textOf(parse.notes, raw.id),
                       static_cast<int32_t>(position), id);
    }
}

uint16_t readWave(Sound& sound, RandomAccessInput& input)
{
    RiffReader riff(input);
    const auto form = riff.findForm(fourCC("WAVE"));
    if (!form) return LoadError::WrongType;

    WaveParse parse;
    if (const uint16_t code = walkChunks(riff, *form, parse); code != LoadError::Success) return code;

    // The width the sound works at; PCM must already match it, while µLaw and ADPCM are decoded to
    // it.
    const int wanted = sound.workingBits();
    FormatRecord f = parseFormat(parse.format);
    if (f.tag == kTagExtensible) {
        // Only a record too short for the extension fails here. An unrecognised sub-format leaves
        // the tag as 0xFFFE, which the switch refuses by name.
        if (const uint16_t code = resolveExtensible(parse, f); code == LoadError::Corrupt) return code;
    }
    // The file's own parameters are stored before any refusal below, so a refused sound still
    // carries them.
    sound.channels = f.channels;
    sound.blockAlign = f.blockAlign;
    // Clamped for the cast only; a rate above INT32_MAX is still rejected as corrupt further down.
    sound.sampleRate = static_cast<int32_t>(std::min<uint32_t>(f.rate, INT32_MAX));
    sound.bitsPerSample = f.bits;
    if (f.channels > 2) return refuseChannels(sound, f.channels);

    AdpcmFormat layout;
    switch (f.tag) {
    case kTagPcm: {
        if (f.bits > 16) return refuseEncoding(sound, "RIFF WAVE, " + tagName(f.tag, f.bits));
        if (parse.formatSize < 16) return LoadError::Corrupt;
        // Each sample must take exactly its container: for example, stereo 16-bit needs a block
        // align of 4.
        if (f.blockAlign != f.channels * (f.bits <= 8 ? 1 : 2)) return LoadError::Corrupt;
        sound.format = f.bits > 8 ? SoundFormat::Signed16 : SoundFormat::Unsigned8;
        // PCM is read without conversion, so a file whose width differs from the working width is
        // not loaded here.
        if ((f.bits > 8) != (wanted > 8)) return LoadError::WrongType;
        break;
    }
    case kTagAdpcm: {
        if (f.bits != 4) return refuseEncoding(sound, "RIFF WAVE, " + tagName(f.tag, f.bits));
        if (parse.formatSize < 22) return LoadError::Corrupt;
        const uint16_t coefficientCount = readLE16(parse.format.data() + 20);
        if (coefficientCount < 7) return LoadError::Corrupt;
        // Each coefficient pair takes 4 bytes after a 22-byte fixed part; 7 pairs need 50 bytes.
        if (parse.formatSize < 22u + 4u * coefficientCount) return LoadError::Corrupt;
        layout.channels = f.channels;
        layout.blockAlign = f.blockAlign;
        layout.samplesPerBlock = readLE16(parse.format.data() + 18);
        try {
            layout.coefficients.resize(coefficientCount);
        } catch (const std::bad_alloc&) {
            return LoadError::NoMemory;
        }
        for (std::size_t i = 0; i < coefficientCount; ++i) {
            const uint8_t* p = parse.format.data() + 22 + 4 * i;
            layout.coefficients[i] = AdpcmCoefficient{static_cast<int16_t>(readLE16(p)),
                                                      static_cast<int16_t>(readLE16(p + 2))};
        }
        // A block must hold its headers, and its frames must fit the block.
        if (f.channels >= 1 && f.channels <= 2 && !adpcmFormatValid(layout)) return LoadError::Corrupt;
        sound.format = SoundFormat::Adpcm;
        sound.bitsPerSample = static_cast<uint16_t>(wanted);
        // From here blockAlign describes the decoded working frame, e.g. 4 bytes for stereo at 16
        // bits, not the ADPCM block size kept in layout.
        sound.blockAlign = static_cast<uint16_t>(f.channels * wanted / 8);
        sound.lowerQuality = wanted == 8;
        break;
    }
    case kTagMuLaw: {
        if (f.bits != 8) return refuseEncoding(sound, "RIFF WAVE, " + tagName(f.tag, f.bits));
        if (parse.formatSize < 16) return LoadError::Corrupt;
        if (f.blockAlign != f.channels) return LoadError::Corrupt;
        sound.format = SoundFormat::MuLaw;
        // µLaw keeps blockAlign equal to the channel count, so the frame count below is taken from
        // the encoded bytes before conversion.
        sound.bitsPerSample = static_cast<uint16_t>(wanted);
        sound.lowerQuality = wanted == 8;
        break;
    }
    default:
        return refuseEncoding(sound, "RIFF WAVE, " + tagName(f.tag, f.bits));
    }
    // This runs after the switch so that refusals by encoding take precedence over these checks.
    if (sound.channels < 1 || f.rate < 1 || f.rate > INT32_MAX || sound.blockAlign < 1)
        return LoadError::Corrupt;

    const bool adpcm = f.tag == kTagAdpcm;
    mergeCues(sound, parse, adpcm, layout);

    // The samples. A data chunk of no bytes is an empty sound; so is a file cut short
    // before its first whole frame.
    if (!parse.haveData || parse.dataOffset == 0) return LoadError::NoData;
    // A cut-short data chunk was already clipped to the bytes present, so this fails only when a
    // whole-looking chunk lies outside the file.
    if (parse.dataOffset + parse.dataSize > input.size()) return LoadError::ReadFailed;
    if (adpcm) {
        // ADPCM needs the "fact" frame count, since the padding of the last block would otherwise
        // be decoded as samples.
        if (parse.factFrames < 0) return LoadError::NoFact;
        int64_t frames = 0;
        // An empty, complete data chunk is valid only with a fact count of 0, which yields an
        // empty sound.
        if (parse.dataSize == 0 && !parse.truncated) {
            if (parse.factFrames != 0) return LoadError::NoData;
        } else {
            if (parse.factFrames == 0) return LoadError::NoData;
            // The fact count is capped by what the data can actually hold, which matters when the
            // file was cut short.
            frames = std::min<int64_t>(
                parse.factFrames, adpcmCapacity(parse.dataSize, f.channels, f.blockAlign, layout.samplesPerBlock));
            // A truncated file that has no whole frame left loads as an empty sound instead of
            // failing.
            if (frames <= 0 && !parse.truncated) return LoadError::NoData;
        }
        if (frames > INT32_MAX) return LoadError::NoMemory;
        // The buffer holds decoded frames at the working width (sound.blockAlign), not the encoded
        // size.
        const auto bytes = checkedBytes(frames, sound.blockAlign);
        if (!bytes || !sound.setBlockBytes(*bytes)) return LoadError::NoMemory;
        if (frames > 0) {
            BlockLock block(sound);
            if (!block) return LoadError::NoMemory;
            RangeSource source(input, parse.dataOffset, parse.dataSize);
            const int code = decodeAdpcmData(layout, frames, parse.dataSize, source, wanted, block.data());
            if (code != 0) return static_cast<uint16_t>(code);
        }
        sound.frameCount = static_cast<int32_t>(frames);
    } else {
        // Whole frames only; a WAVE holds up to 4 GiB of data, but a sound no more than
        // 2^31 - 1 frames.
        const uint64_t frames = parse.dataSize / sound.blockAlign;
        if (frames > static_cast<uint64_t>(INT32_MAX)) return LoadError::NoMemory;
        const auto bytes = static_cast<std::size_t>(frames * sound.blockAlign);
        if (!sound.setBlockBytes(bytes)) return LoadError::NoMemory;
        {
            BlockLock block(sound);
            if (!block) return LoadError::NoMemory;
            if (!input.readAt(parse.dataOffset, block.data(), bytes)) return LoadError::ReadFailed;
        }
        sound.frameCount = static_cast<int32_t>(frames);
        // µLaw bytes are read as they are and then converted to the working width in place of the
        // raw buffer.
        if (f.tag == kTagMuLaw && !muLawToWorking(sound)) return LoadError::NoMemory;
    }

    // The frame count at load is stored so that, on save, chunks about sample positions are
    // dropped if the length has changed since.
    if (parse.haveInfo || !parse.kept.empty()) {
        auto kept = makeNothrow<WavePreserved>();
        if (!kept) return LoadError::NoMemory;
        if (parse.haveInfo) {
            kept->info = std::move(parse.info);
            kept->infoSize = static_cast<int32_t>(parse.infoSize);
        }
        kept->chunks = std::move(parse.kept);
        kept->frames = sound.frameCount;
        sound.preserved = std::move(kept);
    } else {
        // A sound reloaded from a file with nothing to keep must not carry chunks from an earlier
        // file.
        sound.preserved.reset();
    }
    sound.truncatedFile = parse.truncated;
    finishLoad(sound, SoundFileType::Wave);
    return LoadError::Success;
}

// ---------------------------------------------------------------- writing

bool writeFormat(RiffWriter& riff, const Sound& sound, int encoding, int channels, AdpcmFormat& layout)
{
    // Zero-initialised, so the µLaw record's 2-byte extension size at offset 16 is written as 0
    // without an explicit store.
    uint8_t f[22 + 4 * kAdpcmCoefficients.size()] = {};
    std::size_t size = 16;
    const auto rate = static_cast<uint32_t>(sound.sampleRate);
    writeLE16(f + 2, static_cast<uint16_t>(channels));
    writeLE32(f + 4, rate);
    if (encoding == SoundFormat::MuLaw) {
        writeLE16(f, kTagMuLaw);
        writeLE32(f + 8, static_cast<uint32_t>(channels) * rate);
        writeLE16(f + 12, static_cast<uint16_t>(channels));
        writeLE16(f + 14, 8);
        size = 18;
    } else if (encoding == SoundFormat::Adpcm) {
        writeLE16(f, kTagAdpcm);
        const int blockAlign = layout.blockAlign;
        // b is the nibble bytes per second. Each block adds 7 header bytes per channel. Example:
        // 22050 Hz mono with 512-byte blocks gives 11025 + 7 + 21 × 7 = 11179.
        const int64_t b = int64_t{sound.sampleRate} * 4 * channels / 8;
        const int64_t average = b + 7 * channels + (b / blockAlign) * 7 * channels;
        writeLE32(f + 8, static_cast<uint32_t>(average));
        writeLE16(f + 12, static_cast<uint16_t>(blockAlign));
        writeLE16(f + 14, 4);
        // 32 is the extension size: samples per block (2), coefficient count (2) and seven 4-byte
        // pairs, filling bytes 18 to 49.
        writeLE16(f + 16, 32);
        writeLE16(f + 18, static_cast<uint16_t>(layout.samplesPerBlock));
        writeLE16(f + 20, static_cast<uint16_t>(kAdpcmCoefficients.size()));
        for (std::size_t i = 0; i < kAdpcmCoefficients.size(); ++i) {
            writeLE16(f + 22 + 4 * i, static_cast<uint16_t>(kAdpcmCoefficients[i].coef1));
            writeLE16(f + 24 + 4 * i, static_cast<uint16_t>(kAdpcmCoefficients[i].coef2));
        }
        size = 50;
    } else {
        // Any accepted encoding other than µLaw, ADPCM and Signed16 is written as 8-bit PCM.
        const int bits = encoding == SoundFormat::Signed16 ? 16 : 8;
        const int blockAlign = channels * bits / 8;
        writeLE16(f, kTagPcm);
        writeLE32(f + 8, static_cast<uint32_t>(blockAlign) * rate);
        writeLE16(f + 12, static_cast<uint16_t>(blockAlign));
        writeLE16(f + 14, static_cast<uint16_t>(bits));
    }
    return riff.writeChunk(fourCC("fmt "), f, size);
}

bool writeInfo(RiffWriter& riff, const Sound& sound)
{
    if (!riff.createChunk(fourCC("LIST"), fourCC("INFO"))) return false;
    const auto* kept = keptFrom<WavePreserved>(sound, SoundFileType::Wave);
    // The stored INFO body is written back as it was read, inside a new list. Otherwise a single
    // "ISFT" entry holds the software text with its NUL.
    if (kept != nullptr && !kept->info.empty() && kept->infoSize > 0) {
        const auto bytes = std::min<std::size_t>(static_cast<std::size_t>(kept->infoSize), kept->info.size());
        if (!riff.write(kept->info.data(), bytes)) return false;
    } else {
        std::string text(WaveFile::kSoftwareText);
        if (!riff.writeChunk(fourCC("ISFT"), text.c_str(), text.size() + 1)) return false;
    }
    return riff.ascend();
}

bool writeCues(RiffWriter& riff, const Sound& sound, bool adpcm, const AdpcmFormat& layout)
{
    const CueList& cues = sound.cues;
    if (cues.empty()) return true;
    if (!riff.createChunk(fourCC("cue "))) return false;
    uint8_t count[4];
    writeLE32(count, static_cast<uint32_t>(cues.count()));
    if (!riff.write(count, 4)) return false;
    // Records are written from the last cue to the first, and the label and note loops below use
    // the same order.
    for (int i = cues.count() - 1; i >= 0; --i) {
        const CuePoint& cue = cues[i];
        uint8_t r[kCueRecordBytes] = {};
        int32_t blockStart = 0;
        int32_t offset = cue.position;
        if (adpcm) {
            // Inverse of the conversion in mergeCues. Example: position 2500 with 1012 frames and
            // 512 bytes per block gives block start 1024 and offset 476.
            blockStart = (cue.position / layout.samplesPerBlock) * layout.blockAlign;
            offset = cue.position % layout.samplesPerBlock;
        }
        writeLE32(r, static_cast<uint32_t>(cue.id));
        writeLE32(r + 4, static_cast<uint32_t>(cue.position));
        writeLE32(r + 8, fourCC("data"));
        writeLE32(r + 12, 0);
        writeLE32(r + 16, static_cast<uint32_t>(blockStart));
        writeLE32(r + 20, static_cast<uint32_t>(offset));
        if (!riff.write(r, sizeof r)) return false;
    }
    if (!riff.ascend()) return false;

    if (!riff.createChunk(fourCC("LIST"), fourCC("adtl"))) return false;
    // All labels are written before all notes. Every cue gets both, even with empty text, so each
    // has at least a NUL after its id.
    for (const uint32_t kind : {fourCC("labl"), fourCC("note")}) {
        for (int i = cues.count() - 1; i >= 0; --i) {
            const CuePoint& cue = cues[i];
            const std::string& text = kind == fourCC("labl") ? cue.name : cue.note;
            uint8_t id[4];
            writeLE32(id, static_cast<uint32_t>(cue.id));
            const uint8_t nul = 0;
            if (!riff.createChunk(kind) || !riff.write(id, 4) || !riff.write(text.data(), text.size()) ||
                !riff.write(&nul, 1) || !riff.ascend())
                return false;
        }
    }
    return riff.ascend();
}

}  // namespace

void WaveFile::read(Sound& sound, const std::string& path)
{
    InputFile file;
    if (!openForReading(sound, path, file)) return;
    // Read-ahead is turned on before reading because the chunk walk reads many small headers at
    // increasing offsets.
    file.setReadAhead(true);  // the chunks are walked a header at a time
    read(sound, file);
}

void WaveFile::read(Sound& sound, RandomAccessInput& input)
{
    const uint16_t code = readWave(sound, input);
    if (code != LoadError::Success) failLoad(sound, code);
}

bool WaveFile::initNew(Sound& sound, int32_t rate, double seconds, int bits, bool stereo)
{
    sound.channels = stereo ? 2 : 1;
    sound.bitsPerSample = static_cast<uint16_t>(bits);
    sound.blockAlign = static_cast<uint16_t>(sound.channels * (bits < 9 ? 1 : 2));
    sound.sampleRate = rate;
    // Example: 8000 Hz for 1.5 seconds gives 12000 frames. The check below also rejects a NaN
    // result, since it fails frames >= 0.
    const double frames = std::trunc(static_cast<double>(rate) * seconds);
    if (rate < 1 || !(frames >= 0.0) || frames >= static_cast<double>(INT32_MAX)) {
        failLoad(sound, LoadError::NoMemory);
        return false;
    }
    sound.frameCount = static_cast<int32_t>(frames);
    sound.setChannelMode(0);
    // With zero frames both markers become -1.
    sound.finishMarker = sound.viewEnd = sound.frameCount - 1;
    const auto bytes = checkedBytes(sound.frameCount, sound.frameBytes());
    if (!bytes || !sound.setBlockBytes(*bytes)) {
        failLoad(sound, LoadError::NoMemory);
        return false;
    }
    sound.format = bits > 8 ? SoundFormat::Signed16 : SoundFormat::Unsigned8;
    sound.fileType = SoundFileType::Wave;
    sound.error = LoadError::Success;
    return true;
}

int WaveFile::adpcmBlockAlign(int32_t rate, int channels)
{
    int64_t blockAlign = 256 * int64_t{channels};
    // Scales by the whole-number ratio to 11025 Hz: 44100 Hz stereo gives 512 × 4 = 2048 bytes,
    // while 16000 Hz mono stays at 256.
    if (rate > 11025) blockAlign *= rate / 11025;
    return static_cast<int>(std::min<int64_t>(blockAlign, INT32_MAX));
}

int WaveFile::adpcmSamplesPerBlock(int blockAlign, int channels)
{
    // Removes the 7-byte header per channel, counts two samples per byte, and adds the 2 samples
    // held in each header. Example: 512 bytes mono gives 505 × 8 / 4 + 2 = 1012.
    return ((blockAlign - 7 * channels) * 8) / (4 * channels) + 2;
}

namespace {

bool acceptedEncoding(int encoding)
{
    return encoding == SoundFormat::Unsigned8 || encoding == SoundFormat::Signed16 ||
           encoding == SoundFormat::MuLaw || encoding == SoundFormat::Adpcm;
}

// The ADPCM block layout the writer uses; false when the record cannot hold it.
bool writtenAdpcmLayout(const Sound& sound, int channels, AdpcmFormat& layout)
{
    const int blockAlign = WaveFile::adpcmBlockAlign(sound.sampleRate, channels);
    // The record holds the block size and the frames per block as 16-bit fields.
    if (blockAlign > 0xFFFF || WaveFile::adpcmSamplesPerBlock(blockAlign, channels) > 0xFFFF) return false;
    try {
        layout = standardAdpcmFormat(channels, blockAlign);
    } catch (const std::bad_alloc&) {
        return false;
    }
    // The layout is accepted only if the encoder's layout agrees with the frames per block that
    // the record will state.
    return layout.samplesPerBlock == WaveFile::adpcmSamplesPerBlock(blockAlign, channels);
}

bool keepsChunk(const WavePreserved& kept, const WaveKeptChunk& chunk, const Sound& sound)
{
    // Chunks about sample positions are written only if the frame count is unchanged since the
    // file was loaded; all other kept chunks are always written.
    return !isPositional(chunk.id) || sound.frameCount == kept.frames;
}

// The kept chunks that stood before (or after) the data, in file order.
bool writeKeptChunks(RiffWriter& riff, const Sound& sound, bool beforeData)
{
    const auto* kept = keptFrom<WavePreserved>(sound, SoundFileType::Wave);
    if (kept == nullptr) return true;
    for (const WaveKeptChunk& chunk : kept->chunks) {
        if (chunk.beforeData != beforeData || !keepsChunk(*kept, chunk, sound)) continue;
        if (!riff.writeChunk(chunk.id, chunk.body.data(), chunk.size)) return false;
    }
    return true;
}

// An 8-byte header plus the body, plus a pad byte for an odd size: 17 bytes of body take 26.
uint64_t chunkBytes(uint64_t size) { return 8 + size + (size & 1); }

}  // namespace

// Predicts the exact size of what write produces. Any change to the chunks write emits must be
// mirrored here, or the 4 GiB check is wrong.
std::optional<uint64_t> WaveFile::fileBytes(const Sound& sound, int encoding, int channels)
{
    if (!acceptedEncoding(encoding)) return std::nullopt;
    // ADPCM is always written with the sound's own channel count, whatever was asked, both here
    // and in write.
    if (encoding == SoundFormat::Adpcm) channels = sound.channels;
    if (channels < 1 || channels > 2 || sound.sampleRate < 1 || sound.frameCount < 0) return std::nullopt;
    const uint64_t frames = static_cast<uint64_t>(sound.frameCount);
    // The RIFF header plus the "WAVE" form type.
    uint64_t total = 12;
    uint64_t data = 0;
    switch (encoding) {
    case SoundFormat::Adpcm: {
        AdpcmFormat layout;
        if (!writtenAdpcmLayout(sound, channels, layout)) return std::nullopt;
        // The 50-byte format record plus the 4-byte "fact" chunk; µLaw below likewise carries a
        // fact chunk.
        total += chunkBytes(50) + chunkBytes(4);
        data = static_cast<uint64_t>(adpcmEncodedBytes(layout, sound.frameCount));
        break;
    }
    case SoundFormat::MuLaw:
        total += chunkBytes(18) + chunkBytes(4);
        data = frames * static_cast<uint64_t>(channels);
        break;
    default:
        total += chunkBytes(16);
        data = frames * static_cast<uint64_t>(channels) * (encoding == SoundFormat::Signed16 ? 2u : 1u);
        break;
    }
    total += chunkBytes(data);
    const auto* kept = keptFrom<WavePreserved>(sound, SoundFileType::Wave);
    if (kept != nullptr) {
        for (const WaveKeptChunk& chunk : kept->chunks)
            if (keepsChunk(*kept, chunk, sound)) total += chunkBytes(chunk.size);
    }
    // The "INFO" list: the kept one, or the "ISFT" text.
    if (kept != nullptr && !kept->info.empty() && kept->infoSize > 0)
        total += chunkBytes(4 + std::min<uint64_t>(static_cast<uint64_t>(kept->infoSize), kept->info.size()));
    else
        total += chunkBytes(4 + chunkBytes(kSoftwareText.size() + 1));
    // The cue points and their labels and notes.
    if (!sound.cues.empty()) {
        total += chunkBytes(4 + kCueRecordBytes * static_cast<uint64_t>(sound.cues.count()));
        uint64_t texts = 4;
        for (const CuePoint& cue : sound.cues)
            texts += chunkBytes(4 + cue.name.size() + 1) + chunkBytes(4 + cue.note.size() + 1);
        total += chunkBytes(texts);
    }
    return total;
}

bool WaveFile::write(Sound& sound, int encoding, int channels, SeekableSink& sink)
{
    if (!acceptedEncoding(encoding)) return false;
    if (encoding == SoundFormat::Adpcm) channels = sound.channels;
    if (channels < 1 || channels > 2 || sound.sampleRate < 1 || sound.frameCount < 0) return false;
    // A non-empty sound needs its sample block, which both encoding paths read from.
    if (sound.frameCount > 0 && !sound.hasBlock()) return false;

    const bool adpcm = encoding == SoundFormat::Adpcm;
    AdpcmFormat layout;
    if (adpcm && !writtenAdpcmLayout(sound, channels, layout)) return false;

    RiffWriter riff(sink);
    if (!riff.createChunk(fourCC("RIFF"), fourCC("WAVE"))) return false;
    if (!writeFormat(riff, sound, encoding, channels, layout)) return false;
    // Both µLaw and ADPCM get a "fact" frame count, which readWave requires for ADPCM.
    if (encoding == SoundFormat::MuLaw || adpcm) {
        uint8_t count[4];
        writeLE32(count, static_cast<uint32_t>(sound.frameCount));
        if (!riff.writeChunk(fourCC("fact"), count, 4)) return false;
    }
    // Kept chunks are written back on the same side of the data chunk they came from.
    if (!writeKeptChunks(riff, sound, true)) return false;
    if (!riff.createChunk(fourCC("data"))) return false;
    if (adpcm) {
        if (sound.frameCount > 0) {
            BlockLock block(sound);
            if (!block) return false;
            // Encoded bytes go straight to the sink inside the open data chunk, not through the
            // RIFF writer.
            if (encodeAdpcmData(layout, sound.frameCount, sink, sound.workingBits(), block.data()) != 0)
                return false;
        }
    } else {
        SampleWriter writer(sound);
        if (!writer.configure(sound.sampleRate, encoding, channels)) return false;
        writer.setOutput(&sink, true);
        if (!writer.write(writer.totalBytes())) return false;
    }
    // Closes the data chunk before the chunks that followed the data in the source file.
    if (!riff.ascend()) return false;
    if (!writeKeptChunks(riff, sound, false)) return false;
    if (!writeInfo(riff, sound)) return false;
    if (!writeCues(riff, sound, adpcm, layout)) return false;
    // Closes the RIFF form opened at the start.
    return riff.ascend();
}

SaveStatus WaveFile::write(Sound& sound, int encoding, int channels, const std::string& path)
{
    // The size is worked out before the file is opened, so an oversized or unwritable sound is
    // refused without writing anything.
    const auto bytes = fileBytes(sound, encoding, channels);
    if (!bytes) return refuseSave(path, "WAVE files cannot hold this encoding or channel count");
    if (*bytes > kLargestFile)
        return refuseSave(path, "the sound is too long for a WAVE file, which holds at most 4 GiB");
    return writeFileSafely(path, [&](SeekableSink& sink) { return write(sound, encoding, channels, sink); });
}


}  // namespace sonorell
