/*
 * Maps numeric file-type and encoding codes to names, extensions and sample sizes through two
 * constant tables, and converts sample data between file encodings and the working 8- or 16-bit
 * form. The in-place converters rewrite a locked sound block in runs of 4096 samples and drive a
 * progress meter whose update can stop the work. SampleWriter locks the sound in its constructor
 * and unlocks it in its destructor; callers configure the target rate, encoding and channels, set
 * a sink, then call write with a byte count such as totalBytes(). write copies the block unchanged
 * when nothing differs; otherwise it dispatches on the sound's width to a same-rate run encoder or
 * to a frame-by-frame resampler, both of which fill a buffer and flush it to the sink.
 */
#include "core/encodings.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

#include "program/services.h"
#include "core/sound.h"

namespace sonorell {

namespace {

// One progress step per run of this many samples; inRuns and muLawToWorking both cut their work at
// this size.
constexpr int32_t kProgressStep = 4096;
constexpr const char* kConvertingCaption = "Converting to PCM";

struct EncodingInfo {
    std::string_view name;
    bool swapped;
    int bytes;
};

// Indexed by the encoding code: codes 0 to 13 match the cases of storeSample below, and 0 bytes
// marks an encoding the SampleWriter cannot produce, which write and encodeFrame reject.
constexpr EncodingInfo kEncodings[] = {
    {"unsigned 8-bit", false, 1}, {"signed 8-bit", false, 1},   {"signed 12-bit", false, 2},
    {"unsigned 12-bit", false, 2}, {"signed 12-bit", true, 2},  {"unsigned 12-bit", true, 2},
    {"signed 16-bit", false, 2},  {"unsigned 16-bit", false, 2}, {"signed 16-bit", true, 2},
    {"unsigned 16-bit", true, 2}, {"\xC2\xB5Law", false, 1},    {"IEEE double", false, 8},
    {"IEEE double", true, 8},     {"ADPCM", false, 0},
    {"", false, 0},  // 14: none
    // Read and written through libsndfile only, so no bytes for the SampleWriter.
    {"24-bit", false, 0},         {"32-bit", false, 0},         {"IEEE float", false, 0},
    {"A-law", false, 0},          {"IMA ADPCM", false, 0},      {"GSM 6.10", false, 0},
    {"OKI ADPCM", false, 0},      {"NMS ADPCM", false, 0},      {"G.721 ADPCM", false, 0},
    {"G.723 ADPCM", false, 0},    {"DWVW", false, 0},           {"DPCM", false, 0},
    {"Vorbis", false, 0},         {"Opus", false, 0},           {"ALAC", false, 0},
    {"MP3", false, 0},            {"MPEG Layer I", false, 0},   {"MPEG Layer II", false, 0},
};
// Keeps the table in step with the enum, so an added libsndfile encoding without a row fails to
// compile.
static_assert(std::size(kEncodings) == SoundFormat::LastSndfile + 1);

struct FormatInfo {
    std::string_view name;
    std::string_view extension;
};

// Format codes 10 and up: the containers libsndfile reads and writes.
constexpr FormatInfo kSndfileFormats[] = {
    {"AIFF", "aiff"},   {"FLAC", "flac"},        {"Ogg", "ogg"},         {"Opus", "opus"},
    {"MP3", "mp3"},     {"CAF", "caf"},          {"Wave64", "w64"},      {"RF64", "rf64"},
    {"PARIS", "paf"},   {"NIST SPHERE", "nist"}, {"IRCAM", "sf"},        {"Matlab 5", "mat"},
    {"PVF", "pvf"},     {"XI", "xi"},            {"HTK", "htk"},         {"MIDI SDS", "sds"},
    {"AVR", "avr"},     {"Psion WVE", "wve"},    {"MPC 2000", "mpc"},
};
// The same check for the container table: one row per file type from Aiff to LastSndfile.
static_assert(std::size(kSndfileFormats) == SoundFileType::LastSndfile - SoundFileType::Aiff + 1);

// Null for the built-in types below Aiff, which formatName and formatExtension then name through
// their switches.
const FormatInfo* sndfileFormatInfo(int fileType)
{
    if (fileType < SoundFileType::Aiff || fileType > SoundFileType::LastSndfile) return nullptr;
    return &kSndfileFormats[fileType - SoundFileType::Aiff];
}

// Null for negative or past-the-table codes, so the registry getters fall back to an empty name,
// not swapped, and 0 bytes.
const EncodingInfo* encodingInfo(int encoding)
{
    if (encoding < 0 || encoding >= static_cast<int>(std::size(kEncodings))) return nullptr;
    return &kEncodings[encoding];
}

// Runs `body(first, count)` over `total` items in runs of 4096, moving the
// "Converting to PCM" meter after each run; a stopped work ends it early.
template <class Body>
void inRuns(std::size_t total, Body&& body)
{
    // The meter counts in 32 bits, so both the total and each update are clamped to INT32_MAX and
    // stay comparable.
    const auto shownTotal = static_cast<int32_t>(std::min<std::size_t>(total, INT32_MAX));
    beginProgress(kConvertingCaption, shownTotal);
    for (std::size_t first = 0; first < total; first += kProgressStep) {
        const std::size_t count = std::min<std::size_t>(kProgressStep, total - first);
        body(first, count);
        // A false return skips the later runs, leaving those samples unconverted.
        if (!updateProgress(static_cast<int32_t>(std::min<std::size_t>(first + count, INT32_MAX)))) break;
    }
    endProgress();
}

std::size_t sampleCount(const Sound& sound)
{
    // A negative frame count counts as no samples; samples are interleaved, so 100 stereo frames
    // give 200.
    return static_cast<std::size_t>(std::max(sound.frameCount, 0)) * sound.channels;
}

inline void store16(uint8_t* out, int32_t v, bool bigEndian)
{
    // The cast keeps the low 16 bits, so signed and offset values alike are stored as their bit
    // pattern.
    const auto u = static_cast<uint16_t>(v);
    if (bigEndian) writeBE16(out, u);
    else writeLE16(out, u);
}

// Stores one working 16-bit value by the container rule of the encoding.
inline int storeSample(int32_t v, int encoding, uint8_t* out)
{
    switch (encoding) {
    // Offset 8-bit: the top byte plus 128, e.g. -32768 gives 0, 0 gives 128 and 32767 gives 255.
    case 0: *out = static_cast<uint8_t>((v >> 8) + 128); return 1;
    // Signed 8-bit keeps only the top byte; 0x1234 stores 0x12.
    case 1: *out = static_cast<uint8_t>(v >> 8); return 1;
    // Signed 12-bit keeps the top 12 bits, sign extended by the arithmetic shift: -32768 stores
    // 0xF800.
    case 2: store16(out, v >> 4, false); return 2;
    // Unsigned 12-bit: the offset value shifted as unsigned, so the top four bits of the
    // container stay clear (0x0ABC, never 0xFABC).
    case 3: store16(out, static_cast<uint16_t>(v + 32768) >> 4, false); return 2;
    // Cases 4, 5, 8, 9 and 12 are the byte-swapped forms: the same values written big-endian.
    case 4: store16(out, v >> 4, true); return 2;
    case 5: store16(out, static_cast<uint16_t>(v + 32768) >> 4, true); return 2;
    case 6: store16(out, v, false); return 2;
    // Unsigned 16-bit adds the offset: -32768 stores 0x0000 and 0 stores 0x8000.
    case 7: store16(out, v + 32768, false); return 2;
    case 8: store16(out, v, true); return 2;
    case 9: store16(out, v + 32768, true); return 2;
    case 10: *out = encodeMuLaw(static_cast<int16_t>(v)); return 1;
    case 11:
    case 12: {
        // Full scale is 32768 here, so -32768 stores exactly -1.0 and 32767 a little under 1.0.
        const double d = v / 32768.0;
        uint64_t bits = std::bit_cast<uint64_t>(d);
        for (int i = 0; i < 8; ++i) {
            // Code 11 writes the low byte first (little-endian), code 12 the high byte first.
            const int shift = encoding == 11 ? 8 * i : 8 * (7 - i);
            out[i] = static_cast<uint8_t>(bits >> shift);
        }
        return 8;
    }
    // ADPCM, none and the libsndfile codes store nothing and report 0 bytes.
    default: return 0;
    }
}

// The same container rules with the encoding fixed at compile time, for the tight loops.
const uint8_t* muLawEncodeTable();

template <int Enc>
inline int storeFixed(int32_t v, uint8_t* out)
{
    if constexpr (Enc == 10) {
        // Fetched once on first use; the value's bit pattern indexes the 65536 precomputed codes,
        // so negative inputs land in the upper half.
        static const uint8_t* const table = muLawEncodeTable();
        *out = table[static_cast<uint16_t>(v)];
        return 1;
    } else if constexpr (Enc == 11 && std::endian::native == std::endian::little) {
        const double d = v / 32768.0;
        std::memcpy(out, &d, 8);
        return 8;
    } else {
        return storeSample(v, Enc, out);
    }
}

}  // namespace

// ---------------------------------------------------------------- registry

std::string_view formatName(int fileType)
{
    // File types from Aiff up come from the table; the rest, and any unknown code, from the
    // switch.
    if (const FormatInfo* info = sndfileFormatInfo(fileType)) return info->name;
    // Types 3 and 7 share a name and an extension; type 4 and any other unlisted code fall to Raw.
    switch (fileType) {
    case 0: return "Wave";
    case 1: return "VOC";
    case 2: return "Sun";
    case 3: return "Amiga 8SVX";
    case 5: return "Matlab";
    case 6: return "Sample";
    case 7: return "Amiga 8SVX";
    default: return "Raw";
    }
}

std::string_view formatExtension(int fileType)
{
    if (const FormatInfo* info = sndfileFormatInfo(fileType)) return info->extension;
    switch (fileType) {
    case 0: return "wav";
    case 1: return "voc";
    case 2: return "au";
    case 3: return "iff";
    case 5: return "mat";
    case 6: return "sam";
    case 7: return "iff";
    default: return "snd";
    }
}

std::string_view encodingName(int encoding)
{
    const EncodingInfo* info = encodingInfo(encoding);
    // Unknown codes give an empty name.
    return info != nullptr ? info->name : std::string_view{};
}

bool isByteSwapped(int encoding)
{
    const EncodingInfo* info = encodingInfo(encoding);
    return info != nullptr && info->swapped;
}

int bytesPerSample(int encoding)
{
    const EncodingInfo* info = encodingInfo(encoding);
    return info != nullptr ? info->bytes : 0;
}

std::string describeFormat(int fileType, int encoding, int workingBits)
{
    const std::string_view format = formatName(fileType);
    const std::string_view name = encodingName(encoding);
    std::string text(format);
    text += ' ';
    // Example: file type 0, encoding 8 and 16 working bits give "Wave byte swapped signed 16-bit
    // ".
    if (isByteSwapped(encoding)) text += "byte swapped ";
    // "Opus", not "Opus Opus": a codec named like its container is said once.
    if (name.empty() || name != format) {
        text += name;
        text += ' ';
    }
    // Only these codes name the working width; e.g. encoding 4 with 16 bits gives "Wave byte
    // swapped signed 12-bit using 16-bits ".
    if ((encoding >= 2 && encoding <= 5) || (encoding >= 10 && encoding <= 13) ||
        (encoding >= SoundFormat::Pcm24 && encoding <= SoundFormat::LastSndfile))
        text += workingBits > 8 ? "using 16-bits " : "using 8-bits ";
    return text;
}

std::string describeFormat(int fileType, int encoding, SampleWidth width)
{
    // The classic widths keep the older wording with their bit count.
    if (width == SampleWidth::Bits8) return describeFormat(fileType, encoding, 8);
    if (width == SampleWidth::Bits16) return describeFormat(fileType, encoding, 16);
    const std::string_view format = formatName(fileType);
    std::string_view name = encodingName(encoding);
    const bool isFloat = width == SampleWidth::Float32;
    // A float sound names its file's float width, replacing the encoding's table name.
    if (isFloat && encoding == SoundFormat::Float) name = "32-bit float";
    if (isFloat && (encoding == SoundFormat::Double || encoding == SoundFormat::DoubleSwapped)) name = "64-bit float";
    std::string text(format);
    text += ' ';
    if (isByteSwapped(encoding)) text += "byte swapped ";
    if (name.empty() || name != format) {
        text += name;
        text += ' ';
    }
    // Only doubles held in a 32-bit float sound add a using clause.
    if (isFloat && (encoding == SoundFormat::Double || encoding == SoundFormat::DoubleSwapped))
        text += "using 32-bit float ";
    return text;
}

// ---------------------------------------------------------------- µLaw

uint8_t encodeMuLaw(int16_t sample)
{
    // Works on 14 bits: the low two bits are dropped, so the segments below start at magnitudes
    // 32, 96, 224 and so on, each twice as wide as the one before.
    int32_t m = sample >> 2;
    uint8_t sign = 0x80;
    if (m < 0) {
        m = -m;
        sign = 0x00;
    }
    int32_t code;
    // Each segment takes a nibble counted down from 15; e.g. sample 400 gives m 100, segment 0x50,
    // step (100 - 96) / 8 = 0, code 0x5F, and with the sign bit 0xDF. Magnitudes from 8160 up clip
    // to code 0.
    if (m < 32) code = 0x70 | (15 - m / 2);
    else if (m < 96) code = 0x60 | (15 - (m - 32) / 4);
    else if (m < 224) code = 0x50 | (15 - (m - 96) / 8);
    else if (m < 480) code = 0x40 | (15 - (m - 224) / 16);
    else if (m < 992) code = 0x30 | (15 - (m - 480) / 32);
    else if (m < 2016) code = 0x20 | (15 - (m - 992) / 64);
    else if (m < 4064) code = 0x10 | (15 - (m - 2016) / 128);
    else if (m < 8160) code = 15 - (m - 4064) / 256;
    else code = 0;
    // Positive samples set bit 7 and negatives leave it clear, the opposite of a plain sign bit.
    return static_cast<uint8_t>(code | sign);
}

namespace {
// Magnitude m of a µLaw code and whether it is negative.
inline int32_t muLawMagnitude(uint8_t code, bool& negative)
{
    // Inverting the code undoes the encoder's countdown: the exponent sits in bits 4 to 6, the
    // mantissa in bits 0 to 3 and the negative flag in bit 7.
    const auto w = static_cast<uint8_t>(~code);
    const int32_t mantissa = w & 15;
    const int32_t e = (w >> 4) & 7;
    negative = (w & 0x80) != 0;
    // Gives the lower edge of the segment: 0xDF inverts to 0x20, e 2, mantissa 0, so (4 - 1) * 32
    // = 96, and sample 400 decodes to 4 * 96 = 384.
    return ((1 << e) - 1) * 32 + mantissa * (1 << (e + 1));
}

struct MuLawTables {
    int16_t to16[256];
    uint8_t to8[256];
    MuLawTables()
    {
        for (int u = 0; u < 256; ++u) {
            bool negative = false;
            const int32_t m = muLawMagnitude(static_cast<uint8_t>(u), negative);
            // Times 4 puts back the two bits the encoder dropped.
            to16[u] = static_cast<int16_t>(negative ? -4 * m : 4 * m);
            // Offset 8-bit around 127: magnitude 0 gives 8160 >> 6 = 127, the largest positive
            // magnitude 7904 gives 251 and the largest negative gives 4.
            to8[u] = static_cast<uint8_t>(negative ? (8160 - m) >> 6 : (8160 + m) >> 6);
        }
    }
};
const MuLawTables& muLawTables()
{
    // Built once, on first use, by the constructor loop above.
    static const MuLawTables tables;
    return tables;
}
}  // namespace

namespace {
// encodeMuLaw for every 16-bit value, indexed by the value's bit pattern.
const uint8_t* muLawEncodeTable()
{
    static const auto table = [] {
        std::vector<uint8_t> t(65536);
        // Each lookup in storeFixed<10> then replaces the segment search of encodeMuLaw.
        for (int v = -32768; v < 32768; ++v) t[static_cast<uint16_t>(v)] = encodeMuLaw(static_cast<int16_t>(v));
        return t;
    }();
    return table.data();
}
}  // namespace

int16_t muLawTo16(uint8_t code) { return muLawTables().to16[code]; }
uint8_t muLawTo8(uint8_t code) { return muLawTables().to8[code]; }

int encodeFrame(int32_t a, int32_t b, int encoding, uint8_t* out, int targetChannels)
{
    // Codes without bytes, such as ADPCM or none, store nothing and return 0.
    if (encodingInfo(encoding) == nullptr || bytesPerSample(encoding) == 0) return 0;
    // One target channel stores the mix; e.g. a 3 and b -4 give -1 >> 1 = -1, the floor of -0.5.
    if (targetChannels < 2) {
        // floor((a + b) / 2) in 32 bits: an arithmetic shift floors.
        return storeSample((a + b) >> 1, encoding, out);
    }
    // Two channels store a then b back to back; encoding 6 gives 4 bytes and encoding 11 gives 16.
    const int n = storeSample(a, encoding, out);
    return n + storeSample(b, encoding, out + n);
}

// ---------------------------------------------------------------- in-place conversions

bool muLawToWorking(Sound& sound)
{
    // µLaw decodes to the classic widths only.
    if (sound.width() != SampleWidth::Bits8 && sound.width() != SampleWidth::Bits16) return false;
    const std::size_t total = sampleCount(sound);
    if (sound.is16()) {
        // Each sample grows from one byte to two, so the frame size doubles before the block size
        // is checked.
        sound.blockAlign = static_cast<uint16_t>(sound.blockAlign * 2);
        // The block must hold total plus one sample per channel at 2 bytes each and is grown only
        // when smaller; when checkedBytes gives no size or setBlockBytes fails, blockAlign is
        // restored and false returned before any byte changes.
        const auto bytes = checkedBytes(static_cast<int64_t>(total) + sound.channels, 2);
        if (!bytes || sound.blockBytes() < *bytes) {
            if (!bytes || !sound.setBlockBytes(*bytes)) {
                sound.blockAlign = static_cast<uint16_t>(sound.blockAlign / 2);
                return false;
            }
        }
    }
    BlockLock block(sound);
    if (!block) return false;
    uint8_t* p = block.data();
    const MuLawTables& t = muLawTables();
    // From the last sample to the first, so the wider results never overwrite unread bytes.
    const auto shownTotal = static_cast<int32_t>(std::min<std::size_t>(total, INT32_MAX));
    beginProgress(kConvertingCaption, shownTotal);
    std::size_t done = 0;
    for (std::size_t end = total; end > 0;) {
        const std::size_t first = end > static_cast<std::size_t>(kProgressStep) ? end - kProgressStep : 0;
        if (sound.is16()) {
            auto* out = reinterpret_cast<int16_t*>(p);
            // Descending within each run too: out[i] fills bytes 2i and 2i+1, which for i of 1 or
            // more lie above i and were already read, and at i 0 the read comes before the write.
            for (std::size_t i = end; i-- > first;) out[i] = t.to16[p[i]];
        } else {
            // The 8-bit form replaces each byte by itself, so any order works.
            for (std::size_t i = first; i < end; ++i) p[i] = t.to8[p[i]];
        }
        done += end - first;
        end = first;
        // Progress counts converted samples upward while the runs move down; a stop leaves the
        // lower samples in µLaw and still returns true.
        if (!updateProgress(static_cast<int32_t>(std::min<std::size_t>(done, INT32_MAX)))) break;
    }
    endProgress();
    return true;
}

void signed8ToWorking(Sound& sound)
{
    BlockLock block(sound);
    if (!block) return;
    uint8_t* p = block.data();
    inRuns(sampleCount(sound), [p](std::size_t first, std::size_t count) {
        // Flipping bit 7 maps signed to offset form: 0x80 (-128) becomes 0 and 0 becomes 0x80.
        for (std::size_t i = first; i < first + count; ++i) p[i] ^= 0x80;
    });
}

void unsigned16ToWorking(Sound& sound)
{
    BlockLock block(sound);
    if (!block) return;
    auto* p = reinterpret_cast<uint16_t*>(block.data());
    inRuns(sampleCount(sound), [p](std::size_t first, std::size_t count) {
        // The same flip on 16 bits, offset to signed: 0x0000 becomes 0x8000 (-32768) and 0x8000
        // becomes 0.
        for (std::size_t i = first; i < first + count; ++i) p[i] ^= 0x8000;
    });
}

void widen12(void* data, std::size_t count)
{
    auto* p = static_cast<uint16_t*>(data);
    inRuns(count, [p](std::size_t first, std::size_t n) {
        // Moves the 12 bits to the top of the 16-bit value: 0x07FF becomes 0x7FF0 and the 12-bit
        // sign bit lands in bit 15, so signed 12-bit becomes signed 16-bit.
        for (std::size_t i = first; i < first + n; ++i) p[i] = static_cast<uint16_t>(p[i] << 4);
    });
}

void doublesToWorking(const double* source, void* destination, std::size_t count, int workingBits)
{
    inRuns(count, [&](std::size_t first, std::size_t n) {
        for (std::size_t i = first; i < first + n; ++i) {
            double x = source[i];
            // Clip before converting; NaN is silence.
            double t = std::isnan(x) ? 0.0 : std::trunc(std::clamp(x * 32767.0, -32768.0, 32767.0));
            const auto v = static_cast<int32_t>(t);
            // The 8-bit working form is offset: 16383 gives 63 + 128 = 191, and NaN gives 128.
            if (workingBits > 8) static_cast<int16_t*>(destination)[i] = static_cast<int16_t>(v);
            else static_cast<uint8_t*>(destination)[i] = static_cast<uint8_t>((v >> 8) + 128);
        }
    });
}

void swapBytes16(void* data, std::size_t count)
{
    auto* p = static_cast<uint16_t*>(data);
    // Swaps the two bytes of each 16-bit value in place; count is in values, not bytes.
    for (std::size_t i = 0; i < count; ++i) p[i] = static_cast<uint16_t>((p[i] >> 8) | (p[i] << 8));
}

void swapBytes32(void* data, std::size_t count)
{
    auto* p = static_cast<uint32_t*>(data);
    for (std::size_t i = 0; i < count; ++i) {
        const uint32_t v = p[i];
        // Reverses the four bytes: 0x11223344 becomes 0x44332211.
        p[i] = (v >> 24) | ((v >> 8) & 0xFF00u) | ((v << 8) & 0xFF0000u) | (v << 24);
    }
}

void reverseDoubles(void* data, std::size_t count)
{
    auto* p = static_cast<uint8_t*>(data);
    // Reverses each 8-byte group in place, switching a double between byte orders; count is in
    // doubles.
    for (std::size_t i = 0; i < count; ++i) std::reverse(p + 8 * i, p + 8 * i + 8);
}

// ---------------------------------------------------------------- SampleWriter

SampleWriter::SampleWriter(Sound& sound) : sound_(sound)
{
    sourceRate_ = sound.sampleRate;
    sourceChannels_ = sound.channels;
    // The encoding the block already is, for the plain copy; the wider widths are never
    // one the writer writes, so they always go through the 16-bit values.
    switch (sound.width()) {
    case SampleWidth::Bits8: sourceEncoding_ = SoundFormat::Unsigned8; break;
    case SampleWidth::Bits16: sourceEncoding_ = SoundFormat::Signed16; break;
    case SampleWidth::Bits32: sourceEncoding_ = SoundFormat::Pcm32; break;
    case SampleWidth::Float32: sourceEncoding_ = SoundFormat::Float; break;
    }
    targetRate_ = sourceRate_;
    targetChannels_ = sourceChannels_;
    buffer_.resize(kBufferBytes);  // no buffer when that fails: only the fast path works
    // Pairs with the unlock in the destructor; write reads source_ through this lock.
    source_ = sound.lock();
}

SampleWriter::~SampleWriter()
{
    sound_.unlock();
}

bool SampleWriter::configure(int32_t targetRate, int targetEncoding, int targetChannels)
{
    // The encoding is not checked here; write rejects one with no bytes per sample.
    if (targetRate < 1 || targetChannels < 1 || targetChannels > 2) return false;
    targetRate_ = targetRate;
    targetEncoding_ = targetEncoding;
    targetChannels_ = targetChannels;
    return true;
}

void SampleWriter::setOutput(ByteSink* sink, bool showProgress)
{
    sink_ = sink;
    showProgress_ = showProgress;
}

int64_t SampleWriter::totalBytes() const
{
    if (sourceRate_ < 1) return 0;
    // Frames scale by the rate ratio and drop the fraction: 44100 frames from 44100 to 22050 Hz
    // give 22050, which at encoding 6 in stereo is 88200 bytes.
    const double frames = std::trunc(static_cast<double>(sound_.frameCount) * targetRate_ / sourceRate_);
    return static_cast<int64_t>(frames) * bytesPerSample(targetEncoding_) * targetChannels_;
}

namespace {

// Encodes `frames` frames at the same rate; the encoding and channel counts are fixed.
template <class W, int Enc, int SrcCh, int DstCh>
std::size_t encodeRun(const typename W::Sample* src, std::size_t frames, uint8_t* out)
{
    uint8_t* p = out;
    if constexpr (W::computesInDouble && (Enc == 11 || Enc == 12)) {
        // Doubles hold the wider widths whole: the sample at full scale 1.0, not its 16 bits.
        auto put = [&](double d) {
            const uint64_t bits = std::bit_cast<uint64_t>(d);
            for (int k = 0; k < 8; ++k) p[k] = static_cast<uint8_t>(bits >> (Enc == 11 ? 8 * k : 8 * (7 - k)));
            p += 8;
        };
        for (std::size_t i = 0; i < frames; ++i) {
            const double l = W::normalized(src[i * SrcCh]);
            // A mono source uses its one value for both channels, so mono to stereo duplicates it.
            const double r = SrcCh > 1 ? W::normalized(src[i * SrcCh + 1]) : l;
            if constexpr (DstCh == 1) {
                // Stereo to mono averages in double, without the floor of the integer path.
                put((l + r) / 2);
            } else {
                put(l);
                put(r);
            }
        }
        return static_cast<std::size_t>(p - out);
    }
    for (std::size_t i = 0; i < frames; ++i) {
        const int32_t l = W::to16(src[i * SrcCh]);
        const int32_t r = SrcCh > 1 ? W::to16(src[i * SrcCh + 1]) : l;
        if constexpr (DstCh == 1) {
            // The integer mix floors, as encodeFrame does.
            p += storeFixed<Enc>((l + r) >> 1, p);
        } else {
            p += storeFixed<Enc>(l, p);
            p += storeFixed<Enc>(r, p);
        }
    }
    return static_cast<std::size_t>(p - out);
}

template <class W, int Enc>
using RunEncoder = std::size_t (*)(const typename W::Sample*, std::size_t, uint8_t*);

template <class W, int Enc>
RunEncoder<W, Enc> pickRun(int srcCh, int dstCh)
{
    // Picks one of four channel layouts, with source and target each mono or stereo.
    if (srcCh > 1) return dstCh > 1 ? &encodeRun<W, Enc, 2, 2> : &encodeRun<W, Enc, 2, 1>;
    return dstCh > 1 ? &encodeRun<W, Enc, 1, 2> : &encodeRun<W, Enc, 1, 1>;
}

template <class W, std::size_t... E>
std::size_t (*pickEncoder(int encoding, int srcCh, int dstCh, std::index_sequence<E...>))(
    const typename W::Sample*, std::size_t, uint8_t*)
{
    // The fold below compares the encoding with each of 0 to 12 and keeps the run encoder of the
    // match; any other code leaves it null.
    std::size_t (*chosen)(const typename W::Sample*, std::size_t, uint8_t*) = nullptr;
    ((encoding == static_cast<int>(E) ? (chosen = pickRun<W, static_cast<int>(E)>(srcCh, dstCh), 0) : 0), ...);
    return chosen;
}

// Same-rate conversion: whole runs of frames per buffer, no per-frame rate bookkeeping.
template <class W>
bool convertSameRate(const typename W::Sample* src, int64_t frameCount, int sourceChannels,
                     int targetEncoding, int targetChannels, uint8_t* buffer, ByteSink& sink,
                     bool showProgress, int64_t total)
{
    // A sequence length of 13 covers encodings 0 to 12, the ones with bytes per sample.
    auto encode = pickEncoder<W>(targetEncoding, sourceChannels, targetChannels,
                                 std::make_index_sequence<13>{});
    if (encode == nullptr) return false;
    const int64_t frameOut = int64_t{bytesPerSample(targetEncoding)} * targetChannels;
    // Whole frames per flush: encoding 11 in stereo has 16-byte frames, so 1024 frames fill
    // exactly 16384 bytes.
    const int64_t framesPerRun = static_cast<int64_t>(SampleWriter::kFlushBytes) / frameOut;
    int64_t left = total;
    int64_t frame = 0;
    if (showProgress) beginProgress("Converting & Saving", static_cast<int32_t>(std::min<int64_t>(total, INT32_MAX)));
    bool ok = true;
    while (left > 0) {
        // The smallest of a full run, the frames needed for the remaining bytes rounded up, and
        // the frames left in the sound; e.g. 10 bytes left at 4 bytes per frame asks for 3 frames.
        const int64_t frames = std::min({framesPerRun, (left + frameOut - 1) / frameOut, frameCount - frame});
        if (frames <= 0) {
            ok = false;  // the sound ran out before the promised bytes
            break;
        }
        const std::size_t filled = encode(src + frame * sourceChannels, static_cast<std::size_t>(frames), buffer);
        // The last run may encode more than is owed; only the bytes still owed are written, 10 of
        // the 12 in that example.
        const auto n = static_cast<std::size_t>(std::min<int64_t>(static_cast<int64_t>(filled), left));
        if (sink.write(buffer, n) != n) {
            ok = false;
            break;
        }
        left -= static_cast<int64_t>(n);
        frame += frames;
        // Progress is reported as the negated count of bytes still to write.
        if (showProgress && !updateProgress(static_cast<int32_t>(-std::min<int64_t>(left, INT32_MAX)))) {
            ok = false;  // stopped: the file is not finished
            break;
        }
    }
    if (showProgress) endProgress();
    return ok;
}

// The conversion loop for one working width.
template <class W>
bool convertFrames(const typename W::Sample* src, int64_t frameCount, int sourceChannels,
                   int32_t sourceRate, int32_t targetRate, int targetEncoding, int targetChannels,
                   uint8_t* buffer, ByteSink& sink, bool showProgress, int64_t total)
{
    // The rate ratio is split into whole source frames per output frame plus a remainder carried
    // in accumulator, counted in units of 1/targetRate of a frame.
    const int64_t stepFrames = sourceRate / targetRate;
    // Example, 44100 to 32000 Hz: step 1, fraction 12100; outputs sit at frame 0, 1 + 12100/32000
    // and 2 + 24200/32000, then the sum passes 32000 and drops to 4300 with an extra frame, giving
    // 4 + 4300/32000.
    const int32_t fraction = sourceRate % targetRate;
    int32_t accumulator = 0;
    int64_t frame = 0;  // current source frame
    int64_t left = total;
    std::size_t filled = 0;
    if (showProgress) beginProgress("Converting & Saving", static_cast<int32_t>(std::min<int64_t>(total, INT32_MAX)));
    bool ok = true;
    while (left > 0) {
        if (frame >= frameCount) {
            ok = false;  // the sound ran out before the promised bytes
            break;
        }
        const typename W::Sample* cur = src + frame * sourceChannels;
        int32_t l = W::to16(cur[0]);
        int32_t r = sourceChannels > 1 ? W::to16(cur[1]) : l;
        // Between frames the output is interpolated toward the next frame; the last frame has no
        // neighbour and is used as it is.
        if (accumulator != 0 && frame + 1 < frameCount) {
            const typename W::Sample* next = cur + sourceChannels;
            auto blend = [&](int ch) {
                if constexpr (W::computesInDouble) {
                    // The same step between neighbours in double precision.
                    const double c = cur[ch];
                    const double n = next[ch];
                    // W::fromValue turns the blended double back into the width's sample type
                    // before to16.
                    return W::to16(W::fromValue(c + (n - c) * accumulator / targetRate));
                } else {
                    const int64_t c = cur[ch];
                    const int64_t n = next[ch];
                    // Integer division truncates toward zero: c 0, n 100 and accumulator 12100 of
                    // 32000 give 37.
                    const int64_t x = c + (n - c) * accumulator / targetRate;
                    return W::to16(static_cast<typename W::Sample>(x));
                }
            };
            l = blend(0);
            r = sourceChannels > 1 ? blend(1) : l;
        }
        filled += static_cast<std::size_t>(encodeFrame(l, r, targetEncoding, buffer + filled, targetChannels));
        // Example, 44100 to 22050 Hz: step 2 with no remainder, so every second frame is taken.
        frame += stepFrames;
        accumulator += fraction;
        if (accumulator > targetRate) {
            accumulator -= targetRate;
            ++frame;
        }
        // Flushing after the frame is stored lets filled pass 16384 by up to 15 bytes; the 64
        // spare bytes of kBufferBytes hold that overrun.
        if (filled >= SampleWriter::kFlushBytes || static_cast<int64_t>(filled) >= left) {
            // The last flush may hold more than is owed; only left bytes go out.
            const auto n = static_cast<std::size_t>(std::min<int64_t>(static_cast<int64_t>(filled), left));
            if (sink.write(buffer, n) != n) {
                ok = false;
                break;
            }
            left -= static_cast<int64_t>(n);
            filled = 0;
            if (showProgress && !updateProgress(static_cast<int32_t>(-std::min<int64_t>(left, INT32_MAX)))) {
                ok = false;  // stopped: the file is not finished
                break;
            }
        }
    }
    if (showProgress) endProgress();
    return ok;
}

}  // namespace

bool SampleWriter::write(int64_t total)
{
    if (sink_ == nullptr || total < 0) return false;
    if (total == 0) return true;
    // With nothing to convert, the block's own bytes are copied, capped by the frames it holds.
    if (sourceRate_ == targetRate_ && sourceChannels_ == targetChannels_ &&
        sourceEncoding_ == targetEncoding_) {
        const int64_t available = static_cast<int64_t>(std::max(sound_.frameCount, 0)) * sound_.frameBytes();
        if (source_ == nullptr || total > available) return false;
        return sink_->write(source_, static_cast<std::size_t>(total)) == static_cast<std::size_t>(total);
    }
    // The conversion paths need the buffer, the locked data and positive rates.
    if (buffer_.empty() || source_ == nullptr || sourceRate_ < 1 || targetRate_ < 1) return false;
    if (bytesPerSample(targetEncoding_) == 0) return false;
    // withWidth calls the lambda with a value whose type W supplies the Sample type and the
    // helpers used above for the sound's width.
    return withWidth(sound_, [&](auto w) {
        using W = decltype(w);
        // Equal rates take the run encoder, which needs no per-frame interpolation.
        if (sourceRate_ == targetRate_) {
            return convertSameRate<W>(reinterpret_cast<const typename W::Sample*>(source_),
                                      sound_.frameCount, sourceChannels_, targetEncoding_,
                                      targetChannels_, buffer_.data(), *sink_, showProgress_, total);
        }
        return convertFrames<W>(reinterpret_cast<const typename W::Sample*>(source_), sound_.frameCount,
                                sourceChannels_, sourceRate_, targetRate_, targetEncoding_,
                                targetChannels_, buffer_.data(), *sink_, showProgress_, total);
    });
}

}  // namespace sonorell
