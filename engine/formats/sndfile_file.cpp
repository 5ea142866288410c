#include "formats/sndfile_file.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <system_error>
#include <thread>
#include <type_traits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/encodings.h"
#include "formats/reader_support.h"
#include "program/services.h"

namespace sonorell {

using namespace formats_detail;

namespace {

// ---------------------------------------------------------------- the tables

// How a file's samples relate to the working widths. Read at a classic width (the
// first behaviour), Wide, Float, Double and Lossy samples take either width and are always
// lower; read at the width that holds them, each has a width of its own.
enum class Precision : uint8_t {
    Exact8,   // 8-bit samples: held at 8 bits, exactly
    Exact16,  // 9 to 16-bit samples: held at 16 bits, exactly
    Coded,    // a 16-bit-quality code (A-law, ADPCM): either width, lower at 8 bits; 16 bits
    Wide,     // PCM of more than 16 bits: held at 32 bits, left-justified, exactly
    Float,    // 32-bit float: held as float, exactly
    Double,   // 64-bit float: held as float, lower
    Lossy,    // a lossy codec, whose decoder gives floats: held as float
};

struct Subtype {
    int sf;
    uint16_t encoding;
    Precision precision;
    std::string_view kind;  // what the file held, in the question before saving
    uint8_t bits;           // the file's bits per sample (32 for the lossy codecs' floats)
};

// The first entry of an encoding is the libsndfile encoding written for it.
constexpr Subtype kSubtypes[] = {
    {SF_FORMAT_PCM_U8, SoundFormat::Unsigned8, Precision::Exact8, "8-bit", 8},
    {SF_FORMAT_PCM_S8, SoundFormat::Signed8, Precision::Exact8, "8-bit", 8},
    {SF_FORMAT_PCM_16, SoundFormat::Signed16, Precision::Exact16, "16-bit", 16},
    {SF_FORMAT_PCM_24, SoundFormat::Pcm24, Precision::Wide, "24-bit", 24},
    {SF_FORMAT_PCM_32, SoundFormat::Pcm32, Precision::Wide, "32-bit", 32},
    {SF_FORMAT_FLOAT, SoundFormat::Float, Precision::Float, "32-bit float", 32},
    {SF_FORMAT_DOUBLE, SoundFormat::Double, Precision::Double, "64-bit float", 64},
    {SF_FORMAT_ULAW, SoundFormat::MuLaw, Precision::Coded, "\xC2\xB5Law", 16},
    {SF_FORMAT_ALAW, SoundFormat::ALaw, Precision::Coded, "A-law", 16},
    {SF_FORMAT_IMA_ADPCM, SoundFormat::ImaAdpcm, Precision::Coded, "IMA ADPCM", 16},
    {SF_FORMAT_MS_ADPCM, SoundFormat::Adpcm, Precision::Coded, "ADPCM", 16},
    {SF_FORMAT_GSM610, SoundFormat::Gsm610, Precision::Coded, "GSM 6.10", 16},
    {SF_FORMAT_VOX_ADPCM, SoundFormat::OkiAdpcm, Precision::Coded, "OKI ADPCM", 16},
    {SF_FORMAT_NMS_ADPCM_32, SoundFormat::NmsAdpcm, Precision::Coded, "NMS ADPCM", 16},
    {SF_FORMAT_NMS_ADPCM_24, SoundFormat::NmsAdpcm, Precision::Coded, "NMS ADPCM", 16},
    {SF_FORMAT_NMS_ADPCM_16, SoundFormat::NmsAdpcm, Precision::Coded, "NMS ADPCM", 16},
    {SF_FORMAT_G721_32, SoundFormat::G721, Precision::Coded, "G.721 ADPCM", 16},
    {SF_FORMAT_G723_24, SoundFormat::G723, Precision::Coded, "G.723 ADPCM", 16},
    {SF_FORMAT_G723_40, SoundFormat::G723, Precision::Coded, "G.723 ADPCM", 16},
    {SF_FORMAT_DWVW_16, SoundFormat::Dwvw, Precision::Exact16, "16-bit DWVW", 16},
    {SF_FORMAT_DWVW_12, SoundFormat::Dwvw, Precision::Exact16, "12-bit DWVW", 12},
    {SF_FORMAT_DWVW_24, SoundFormat::Dwvw, Precision::Wide, "24-bit DWVW", 24},
    {SF_FORMAT_DWVW_N, SoundFormat::Dwvw, Precision::Wide, "DWVW", 32},
    {SF_FORMAT_DPCM_16, SoundFormat::Dpcm, Precision::Exact16, "16-bit DPCM", 16},
    {SF_FORMAT_DPCM_8, SoundFormat::Dpcm, Precision::Exact8, "8-bit DPCM", 8},
    {SF_FORMAT_VORBIS, SoundFormat::Vorbis, Precision::Lossy, "Vorbis", 32},
    {SF_FORMAT_OPUS, SoundFormat::Opus, Precision::Lossy, "Opus", 32},
    {SF_FORMAT_ALAC_16, SoundFormat::Alac, Precision::Exact16, "16-bit ALAC", 16},
    {SF_FORMAT_ALAC_20, SoundFormat::Alac, Precision::Wide, "20-bit ALAC", 20},
    {SF_FORMAT_ALAC_24, SoundFormat::Alac, Precision::Wide, "24-bit ALAC", 24},
    {SF_FORMAT_ALAC_32, SoundFormat::Alac, Precision::Wide, "32-bit ALAC", 32},
    {SF_FORMAT_MPEG_LAYER_III, SoundFormat::Mp3, Precision::Lossy, "MP3", 32},
    {SF_FORMAT_MPEG_LAYER_I, SoundFormat::MpegLayer1, Precision::Lossy, "MPEG Layer I", 32},
    {SF_FORMAT_MPEG_LAYER_II, SoundFormat::MpegLayer2, Precision::Lossy, "MPEG Layer II", 32},
};

struct Container {
    int sf;
    uint16_t fileType;
    std::string_view what;  // what the file is, in a refusal
};

// The first entry of a format code is the container written for it.
constexpr Container kContainers[] = {
    {SF_FORMAT_WAV, SoundFileType::Wave, "RIFF WAVE"},
    {SF_FORMAT_WAVEX, SoundFileType::Wave, "RIFF WAVE"},
    {SF_FORMAT_AU, SoundFileType::Sun, "Sun/NeXT"},
    {SF_FORMAT_VOC, SoundFileType::Voc, "Creative Voice"},
    {SF_FORMAT_SVX, SoundFileType::Amiga8svx, "Amiga 8SVX"},
    {SF_FORMAT_MAT4, SoundFileType::Matlab, "Matlab"},
    {SF_FORMAT_AIFF, SoundFileType::Aiff, "AIFF"},
    {SF_FORMAT_FLAC, SoundFileType::Flac, "FLAC"},
    {SF_FORMAT_OGG, SoundFileType::Ogg, "Ogg"},
    {SF_FORMAT_OGG, SoundFileType::Opus, "Ogg"},
    {SF_FORMAT_MPEG, SoundFileType::Mp3, "MPEG audio"},
    {SF_FORMAT_CAF, SoundFileType::Caf, "CAF"},
    {SF_FORMAT_W64, SoundFileType::Wave64, "Wave64"},
    {SF_FORMAT_RF64, SoundFileType::Rf64, "RF64"},
    {SF_FORMAT_PAF, SoundFileType::Paf, "PARIS"},
    {SF_FORMAT_NIST, SoundFileType::Nist, "NIST SPHERE"},
    {SF_FORMAT_IRCAM, SoundFileType::Ircam, "IRCAM"},
    {SF_FORMAT_MAT5, SoundFileType::Matlab5, "Matlab 5"},
    {SF_FORMAT_PVF, SoundFileType::Pvf, "PVF"},
    {SF_FORMAT_XI, SoundFileType::Xi, "XI"},
    {SF_FORMAT_HTK, SoundFileType::Htk, "HTK"},
    {SF_FORMAT_SDS, SoundFileType::Sds, "MIDI SDS"},
    {SF_FORMAT_AVR, SoundFileType::Avr, "AVR"},
    {SF_FORMAT_WVE, SoundFileType::Wve, "Psion WVE"},
    {SF_FORMAT_MPC2K, SoundFileType::Mpc2k, "MPC 2000"},
};

const Subtype* subtypeOf(int sfFormat)
{
    const int sub = sfFormat & SF_FORMAT_SUBMASK;
    for (const Subtype& s : kSubtypes)
        if (s.sf == sub) return &s;
    return nullptr;
}

const Subtype* subtypeFor(int encoding)
{
    for (const Subtype& s : kSubtypes)
        if (s.encoding == encoding) return &s;
    return nullptr;
}

const Container* containerOf(int sfFormat)
{
    const int major = sfFormat & SF_FORMAT_TYPEMASK;
    for (const Container& c : kContainers)
        if (c.sf == major) return &c;
    return nullptr;
}

const Container* containerFor(int fileType)
{
    for (const Container& c : kContainers)
        if (c.fileType == fileType) return &c;
    return nullptr;
}

// The format code of a file: an Ogg file holding Opus is an Opus file.
uint16_t fileTypeOf(const Container& container, const Subtype& subtype)
{
    if (container.fileType == SoundFileType::Ogg && subtype.encoding == SoundFormat::Opus)
        return SoundFileType::Opus;
    return container.fileType;
}

struct Sniffed {
    enum Kind : uint8_t {
        Unknown,      // the first bytes say nothing we know
        Container,    // a container libsndfile opens
        Unread,       // a container, or a codec inside one, that libsndfile does not read
    };
    std::string_view what;
    Kind kind = Unknown;
};

// What the first bytes say the file is, for a refusal when libsndfile would not open it.
Sniffed sniffContainer(RandomAccessInput& input)
{
    uint8_t h[40] = {};
    const std::size_t n = static_cast<std::size_t>(std::min<uint64_t>(input.size(), sizeof h));
    if (!input.readAt(0, h, n)) return {};
    auto is = [&](std::size_t at, std::string_view id) {
        return at + id.size() <= n && std::equal(id.begin(), id.end(), h + at, [](char a, uint8_t b) {
                   return static_cast<uint8_t>(a) == b;
               });
    };
    constexpr auto Reads = Sniffed::Container;
    constexpr auto Unread = Sniffed::Unread;
    if ((is(0, "RIFF") || is(0, "RIFX")) && is(8, "WAVE")) return {"RIFF WAVE", Reads};
    if (is(0, "FORM") && (is(8, "AIFF") || is(8, "AIFC"))) return {"AIFF", Reads};
    if (is(0, "FORM") && (is(8, "8SVX") || is(8, "16SV"))) return {"Amiga 8SVX", Reads};
    if (is(0, ".snd") || is(0, "dns.")) return {"Sun/NeXT", Reads};
    if (is(0, "Creative Voice File")) return {"Creative Voice", Reads};
    if (is(0, "fLaC")) return {"FLAC", Reads};
    // An Ogg stream names its codec at the start of its first packet.
    if (is(0, "OggS") && is(28, "\x7F" "FLAC")) return {"Ogg, FLAC", Unread};
    if (is(0, "OggS") && is(28, "Speex")) return {"Ogg, Speex", Unread};
    if (is(0, "OggS")) return {"Ogg", Reads};
    if (is(0, "caff")) return {"CAF", Reads};
    if (is(0, "riff")) return {"Wave64", Reads};
    if (is(0, "RF64")) return {"RF64", Reads};
    if (is(0, "ID3") || (n >= 2 && h[0] == 0xFF && (h[1] & 0xE0) == 0xE0)) return {"MPEG audio", Reads};
    if (is(4, "ftyp")) return {"MPEG-4", Unread};
    if (is(0, "\x30\x26\xB2\x75")) return {"Windows Media", Unread};
    if (is(0, "\x1A\x45\xDF\xA3")) return {"Matroska", Unread};
    return {};
}

// ---------------------------------------------------------------- virtual I/O

// libsndfile reads the file through our own file access.
struct InputCursor {
    RandomAccessInput& input;
    uint64_t position = 0;
    // Refuse seeks from the end: the MPEG decoder then cannot estimate the length from the
    // file's size (wrong for variable-rate files without a length header, and libsndfile
    // stops reading at that estimate) and decodes to the end of the data instead.
    bool hideEnd = false;
};

sf_count_t inputLength(void* user)
{
    return static_cast<sf_count_t>(static_cast<InputCursor*>(user)->input.size());
}

sf_count_t inputSeek(sf_count_t offset, int whence, void* user)
{
    auto* c = static_cast<InputCursor*>(user);
    const auto size = static_cast<sf_count_t>(c->input.size());
    sf_count_t base = 0;
    if (whence == SEEK_CUR) base = static_cast<sf_count_t>(c->position);
    else if (whence == SEEK_END) base = size;
    if (whence == SEEK_END && c->hideEnd) return -1;
    if ((offset > 0 && base > std::numeric_limits<sf_count_t>::max() - offset) || base + offset < 0) return -1;
    c->position = static_cast<uint64_t>(base + offset);
    return static_cast<sf_count_t>(c->position);
}

sf_count_t inputRead(void* data, sf_count_t count, void* user)
{
    auto* c = static_cast<InputCursor*>(user);
    const uint64_t size = c->input.size();
    if (count <= 0 || c->position >= size) return 0;
    const auto n = static_cast<std::size_t>(std::min<uint64_t>(static_cast<uint64_t>(count), size - c->position));
    if (!c->input.readAt(c->position, data, n)) return 0;
    c->position += n;
    return static_cast<sf_count_t>(n);
}

sf_count_t inputWrite(const void*, sf_count_t, void*) { return 0; }

sf_count_t inputTell(void* user) { return static_cast<sf_count_t>(static_cast<InputCursor*>(user)->position); }

// libsndfile writes through a sink whose written bytes can be rewritten (it goes back to
// fix the header's sizes when it closes the file).
struct OutputCursor {
    SeekableSink& sink;
    uint64_t position = 0;
    bool sinkFailed = false;  // a write to the sink failed (the sink knows why)
};

sf_count_t outputLength(void* user) { return static_cast<sf_count_t>(static_cast<OutputCursor*>(user)->sink.position()); }

sf_count_t outputSeek(sf_count_t offset, int whence, void* user)
{
    auto* c = static_cast<OutputCursor*>(user);
    sf_count_t base = 0;
    if (whence == SEEK_CUR) base = static_cast<sf_count_t>(c->position);
    else if (whence == SEEK_END) base = static_cast<sf_count_t>(c->sink.position());
    if ((offset > 0 && base > std::numeric_limits<sf_count_t>::max() - offset) || base + offset < 0) return -1;
    c->position = static_cast<uint64_t>(base + offset);
    return static_cast<sf_count_t>(c->position);
}

sf_count_t outputWrite(const void* data, sf_count_t count, void* user)
{
    auto* c = static_cast<OutputCursor*>(user);
    if (count <= 0) return 0;
    auto failed = [c] {
        c->sinkFailed = true;
        return sf_count_t{0};
    };
    const auto* p = static_cast<const uint8_t*>(data);
    auto n = static_cast<uint64_t>(count);
    const uint64_t end = c->sink.position();
    // A seek beyond the end leaves a gap of zeros, as a file would.
    static constexpr uint8_t kZeros[512] = {};
    for (uint64_t gap = c->position > end ? c->position - end : 0; gap > 0;) {
        const std::size_t piece = static_cast<std::size_t>(std::min<uint64_t>(gap, sizeof kZeros));
        if (!put(c->sink, kZeros, piece)) return failed();
        gap -= piece;
    }
    if (c->position < end) {
        const std::size_t over = static_cast<std::size_t>(std::min(n, end - c->position));
        if (!c->sink.patch(c->position, p, over)) return failed();
        p += over;
        n -= over;
        c->position += over;
    }
    if (n > 0) {
        if (!put(c->sink, p, static_cast<std::size_t>(n))) return failed();
        c->position += n;
    }
    return count;
}

sf_count_t outputRead(void*, sf_count_t, void*) { return 0; }

sf_count_t outputTell(void* user) { return static_cast<sf_count_t>(static_cast<OutputCursor*>(user)->position); }

struct CloseFile {
    void operator()(SNDFILE* file) const { sf_close(file); }
};
using FileHandle = std::unique_ptr<SNDFILE, CloseFile>;

// ---------------------------------------------------------------- reading

constexpr sf_count_t kFramesPerRead = 16384;

// A float sample (full scale 1.0) as a 16-bit value: rounded to the nearest step (ties to
// even) and clipped, as the peers convert; NaN is silence. Written without branches or
// library calls so that the loops over whole buffers vectorise: adding and taking away
// 1.5 × 2^23 (1.5 × 2^52 for doubles) rounds a value of this size to a whole number.
template <class T>
inline int32_t floatTo16(T x)
{
    constexpr T kRound = sizeof(T) == sizeof(float) ? T(12582912.0) : T(6755399441055744.0);
    T y = x * T(32768.0);
    y = y != y ? T(0) : y;
    y = y < T(-32768.0) ? T(-32768.0) : y;
    y = y > T(32767.0) ? T(32767.0) : y;
    y = (y + kRound) - kRound;
    return static_cast<int32_t>(y);
}

// Shorts, Floats and Doubles are converted to a classic width; Ints (PCM of more than 16
// bits, as left-justified 32-bit values) and FloatsAsIs (floats, NaN made silence) go
// straight into a block of the new widths.
enum class ReadAs : uint8_t { Shorts, Floats, Doubles, Ints, FloatsAsIs };

// NaN is silence in a float block; every other value, infinities included, is kept.
void silenceNaN(float* p, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i) p[i] = p[i] == p[i] ? p[i] : 0.0f;
}

// Converts decoded values to working samples.
template <class T>
void toWorking(const T* from, std::size_t count, bool to8, uint8_t* out)
{
    std::size_t i = 0;
#if defined(__SSE2__)
    if constexpr (std::is_same_v<T, float>) {
        // Eight at a time, exactly as floatTo16: NaN to 0, scaled, clipped, rounded to even
        // (the processor's rounding mode), then narrowed.
        const __m128 scale = _mm_set1_ps(32768.0f);
        const __m128 low = _mm_set1_ps(-32768.0f);
        const __m128 high = _mm_set1_ps(32767.0f);
        auto four = [&](const float* p) {
            __m128 x = _mm_loadu_ps(p);
            x = _mm_and_ps(x, _mm_cmpord_ps(x, x));
            x = _mm_min_ps(_mm_max_ps(_mm_mul_ps(x, scale), low), high);
            return _mm_cvtps_epi32(x);
        };
        for (; i + 8 <= count; i += 8) {
            const __m128i v = _mm_packs_epi32(four(from + i), four(from + i + 4));
            if (to8) {
                const __m128i b = _mm_add_epi16(_mm_srai_epi16(v, 8), _mm_set1_epi16(128));
                _mm_storel_epi64(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(b, b));
            } else {
                _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * i), v);
            }
        }
    }
#endif
    if (to8) {
        for (; i < count; ++i) out[i] = Width8::from16(floatTo16(from[i]));
    } else {
        auto* o = reinterpret_cast<int16_t*>(out);
        for (; i < count; ++i) o[i] = static_cast<int16_t>(floatTo16(from[i]));
    }
}

void shortsToWorking(const short* from, std::size_t count, uint8_t* out)
{
    for (std::size_t i = 0; i < count; ++i) out[i] = Width8::from16(from[i]);
}

// Reads up to `frames` frames into `out` (working samples of the sound's width) through
// the scratch buffer where a conversion is needed. Returns the frames read.
sf_count_t readFrames(SNDFILE* file, ReadAs as, bool to8, int channels, uint8_t* out, sf_count_t frames,
                      ByteBlock& scratch)
{
    if (as == ReadAs::Shorts && !to8) return sf_readf_short(file, reinterpret_cast<short*>(out), frames);
    if (as == ReadAs::Ints) return sf_readf_int(file, reinterpret_cast<int*>(out), frames);
    sf_count_t got = 0;
    switch (as) {
    case ReadAs::Ints: break;
    case ReadAs::FloatsAsIs:
        got = sf_readf_float(file, reinterpret_cast<float*>(out), frames);
        if (got > 0) silenceNaN(reinterpret_cast<float*>(out), static_cast<std::size_t>(got) * channels);
        break;
    case ReadAs::Shorts:
        got = sf_readf_short(file, reinterpret_cast<short*>(scratch.data()), frames);
        if (got > 0) shortsToWorking(reinterpret_cast<short*>(scratch.data()), static_cast<std::size_t>(got) * channels, out);
        break;
    case ReadAs::Floats:
        got = sf_readf_float(file, reinterpret_cast<float*>(scratch.data()), frames);
        if (got > 0) toWorking(reinterpret_cast<float*>(scratch.data()), static_cast<std::size_t>(got) * channels, to8, out);
        break;
    case ReadAs::Doubles:
        got = sf_readf_double(file, reinterpret_cast<double*>(scratch.data()), frames);
        if (got > 0) toWorking(reinterpret_cast<double*>(scratch.data()), static_cast<std::size_t>(got) * channels, to8, out);
        break;
    }
    return got;
}

// How the samples are taken from libsndfile. At the classic widths integer and coded
// samples come as 16-bit values by its own conversion. Float files and the lossy codecs
// (whose decoders give floats) come as floats that we round to 16 bits at full scale
// 32768, as the peers do: libsndfile would scale floats by 32767, or not at all for float
// files. At the new widths wide PCM comes as left-justified 32-bit values and floats as
// they are (libsndfile scales neither).
ReadAs readAs(const Subtype& subtype, SampleWidth width)
{
    if (width == SampleWidth::Bits32) return ReadAs::Ints;
    if (width == SampleWidth::Float32) return ReadAs::FloatsAsIs;
    switch (subtype.encoding) {
    case SoundFormat::Double: return ReadAs::Doubles;
    case SoundFormat::Float:
    case SoundFormat::Vorbis:
    case SoundFormat::Opus:
    case SoundFormat::Mp3:
    case SoundFormat::MpegLayer1:
    case SoundFormat::MpegLayer2: return ReadAs::Floats;
    default: return ReadAs::Shorts;
    }
}

// Why libsndfile would not open the file, as our error code: a refusal that says what the
// file is when libsndfile said the encoding is not supported or the first bytes show
// something it does not read (MPEG-4, Ogg FLAC), 2 for what nothing recognises, 3 for the
// rest (libsndfile found the file damaged).
uint16_t openFailure(Sound& sound, RandomAccessInput& input)
{
    const int error = sf_error(nullptr);
    if (error == SF_ERR_SYSTEM) return LoadError::ReadFailed;
    const Sniffed sniffed = sniffContainer(input);
    if (sniffed.kind == Sniffed::Unread) return refuseEncoding(sound, sniffed.what);
    if (error == SF_ERR_UNRECOGNISED_FORMAT) return LoadError::WrongType;
    if (error == SF_ERR_UNSUPPORTED_ENCODING && sniffed.kind == Sniffed::Container)
        return refuseEncoding(sound, sniffed.what);
    return LoadError::Corrupt;
}

// Frames to make room for at first. A header may state any length, so it is believed only
// as far as the file could hold (at a generous ratio for compressed data); a longer sound
// makes the block grow as it is read.
int64_t initialFrames(sf_count_t stated, uint64_t fileBytes, int frameBytes)
{
    constexpr uint64_t kRatio = 64;  // working bytes per file byte believed at once
    const uint64_t believable = std::max<uint64_t>(fileBytes, 4096) * kRatio / static_cast<uint64_t>(frameBytes);
    if (stated <= 0) return static_cast<int64_t>(std::min<uint64_t>(believable, 1 << 20));
    return static_cast<int64_t>(std::min<uint64_t>(static_cast<uint64_t>(stated), believable));
}

// Opens the file through the cursor; null when libsndfile will not.
SNDFILE* openThrough(InputCursor& cursor, SF_INFO& info)
{
    static SF_VIRTUAL_IO io{inputLength, inputSeek, inputRead, inputWrite, inputTell};
    info = SF_INFO{};
    return sf_open_virtual(&io, SFM_READ, &info, &cursor);
}

// Long FLAC files are decoded in two halves at once, each through a handle of its own
// (FLAC seeks land on the exact frame, so the halves join seamlessly).
constexpr sf_count_t kSplitFrames = sf_count_t{1} << 20;

struct Decoding {
    SNDFILE* file;
    ReadAs as;
    bool to8;
    int channels;
    int frameBytes;
};

// Decodes up to `frames` frames into `out`; returns the frames decoded. `progress` is told
// the running count after every piece; when it answers false (the work was stopped), the
// decoding ends there.
template <class Progress>
int64_t decodeInto(const Decoding& d, uint8_t* out, int64_t frames, ByteBlock& scratch, Progress&& progress)
{
    int64_t done = 0;
    while (done < frames) {
        const sf_count_t want = std::min<int64_t>(kFramesPerRead, frames - done);
        const sf_count_t got = readFrames(d.file, d.as, d.to8, d.channels, out + done * d.frameBytes, want, scratch);
        if (got <= 0) break;
        done += got;
        if constexpr (std::is_same_v<decltype(progress(done)), bool>) {
            if (!progress(done)) break;
        } else {
            progress(done);
        }
    }
    return done;
}

// The width that holds a file's samples exactly (float for 64-bit ones, the nearest).
SampleWidth exactWidth(Precision precision)
{
    switch (precision) {
    case Precision::Exact8: return SampleWidth::Bits8;
    case Precision::Exact16:
    case Precision::Coded: return SampleWidth::Bits16;
    case Precision::Wide: return SampleWidth::Bits32;
    case Precision::Float:
    case Precision::Double:
    case Precision::Lossy: break;
    }
    return SampleWidth::Float32;
}

uint16_t readSndfile(Sound& sound, RandomAccessInput& input, ReadWidth mode, SampleWidth* wanted)
{
    InputCursor cursor{input};
    SF_INFO info{};
    FileHandle file(openThrough(cursor, info));
    if (!file) return openFailure(sound, input);
    if ((info.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_MPEG) {
        // Again without the file's end, so that the decoder reads all the data.
        file.reset();
        cursor.position = 0;
        cursor.hideEnd = true;
        file.reset(openThrough(cursor, info));
        if (!file) return openFailure(sound, input);
    }

    const Container* container = containerOf(info.format);
    const Subtype* subtype = subtypeOf(info.format);
    if (container == nullptr) {
        SF_FORMAT_INFO name{};
        name.format = info.format & SF_FORMAT_TYPEMASK;
        sf_command(nullptr, SFC_GET_FORMAT_INFO, &name, sizeof name);
        return refuseEncoding(sound, name.name != nullptr ? name.name : "This file");
    }
    if (subtype == nullptr) {
        SF_FORMAT_INFO name{};
        name.format = info.format & SF_FORMAT_SUBMASK;
        std::string what(container->what);
        if (sf_command(nullptr, SFC_GET_FORMAT_INFO, &name, sizeof name) == 0 && name.name != nullptr)
            what += std::string(", ") + name.name;
        return refuseEncoding(sound, what);
    }
    if (info.channels > 2) return refuseChannels(sound, info.channels);
    if (info.channels < 1 || info.samplerate < 1) return LoadError::Corrupt;

    const SampleWidth width = sound.width();
    const bool classic = width == SampleWidth::Bits8 || width == SampleWidth::Bits16;
    if (mode == ReadWidth::Exact) {
        const SampleWidth exact = exactWidth(subtype->precision);
        if (width != exact) {
            if (wanted != nullptr) *wanted = exact;
            return LoadError::WrongType;
        }
    } else if (!classic || (subtype->precision == Precision::Exact8 && width != SampleWidth::Bits8) ||
               (subtype->precision == Precision::Exact16 && width != SampleWidth::Bits16)) {
        return LoadError::WrongType;
    }
    const int workingBits = sound.workingBits();

    auto kept = makeNothrow<SndfilePreserved>();
    if (!kept) return LoadError::NoMemory;
    kept->sfFormat = info.format;

    const int channels = info.channels;
    const int frameBytes = channels * sound.workingBytes();
    sound.channels = static_cast<uint16_t>(channels);
    sound.sampleRate = info.samplerate;
    sound.format = subtype->encoding;
    // A sound of the new widths keeps the file's own bits per sample (24 for a 24-bit file
    // held left-justified in 32).
    sound.bitsPerSample = static_cast<uint16_t>(classic ? workingBits : std::min<int>(subtype->bits, 32));
    sound.blockAlign = static_cast<uint16_t>(frameBytes);
    if (classic) {
        sound.lowerQuality = subtype->precision == Precision::Wide || subtype->precision == Precision::Float ||
                             subtype->precision == Precision::Double || subtype->precision == Precision::Lossy ||
                             (subtype->precision == Precision::Coded && workingBits == 8);
    } else {
        sound.lowerQuality = subtype->precision == Precision::Double;
    }

    const ReadAs as = readAs(*subtype, width);
    const bool needScratch = (as != ReadAs::Shorts && as != ReadAs::Ints && as != ReadAs::FloatsAsIs) || workingBits == 8;
    const std::size_t scratchBytes = static_cast<std::size_t>(kFramesPerRead) * channels * sizeof(double);
    ByteBlock scratch;
    if (needScratch && !scratch.resize(scratchBytes)) return LoadError::NoMemory;

    constexpr int64_t kLargest = INT32_MAX - 1;
    const int64_t believable = initialFrames(info.frames, input.size(), frameBytes);
    int64_t capacity = std::min(believable, kLargest);
    // The room is a guess (a header's length, or a doubling past it): it is backed as the
    // decoder fills it, never all at once.
    auto reserve = [&](int64_t frames) {
        const auto bytes = checkedBytes(frames + 1, frameBytes);
        return bytes && sound.setBlockBytes(*bytes, Backing::OnUse);
    };
    if (!reserve(capacity)) return LoadError::NoMemory;

    const int32_t shownTotal = static_cast<int32_t>(std::clamp<sf_count_t>(info.frames, 1, INT32_MAX));
    beginProgress("Converting to PCM", shownTotal);
    auto shown = [&](int64_t frames) {
        return updateProgress(static_cast<int32_t>(std::min<int64_t>(frames, shownTotal)));
    };

    int64_t frames = 0;
    // The handle the rest of the file is read from, in the loop below.
    SNDFILE* rest = file.get();
    FileHandle second;
    InputCursor secondCursor{input};
    const bool split = (info.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_FLAC && info.frames >= kSplitFrames &&
                       info.frames == capacity && std::thread::hardware_concurrency() >= 2;
    if (split) {
        const int64_t half = info.frames / 2;
        SF_INFO secondInfo{};
        second.reset(openThrough(secondCursor, secondInfo));
        ByteBlock secondScratch;
        const bool secondReady = second && secondInfo.format == info.format && secondInfo.channels == channels &&
                                 (!needScratch || secondScratch.resize(scratchBytes)) &&
                                 sf_seek(second.get(), half, SEEK_SET) == half;
        BlockLock block(sound);
        if (!block) {
            endProgress();
            return LoadError::NoMemory;
        }
        int64_t secondDone = 0;
        std::thread helper;
        if (secondReady) {
            try {
                helper = std::thread([&] {
                    const Decoding d{second.get(), as, workingBits == 8, channels, frameBytes};
                    secondDone = decodeInto(d, block.data() + half * frameBytes, info.frames - half, secondScratch,
                                            [](int64_t) {});
                });
            } catch (const std::system_error&) {
                // No thread to be had: the loop below reads on from the middle.
            }
        }
        const Decoding d{file.get(), as, workingBits == 8, channels, frameBytes};
        // The meter follows the first half, which stands for both.
        frames = decodeInto(d, block.data(), half, scratch, [&](int64_t n) { return shown(2 * n); });
        if (helper.joinable()) {
            helper.join();
            if (frames == half) {
                frames += secondDone;
                // More than the header said: the second handle reads on.
                rest = secondDone == info.frames - half ? second.get() : nullptr;
            }
        }
        if (frames < half) rest = nullptr;  // the data ended before the middle
    }

    uint16_t code = LoadError::Success;
    while (rest != nullptr && !progressStopped()) {
        if (frames == capacity) {
            if (capacity == kLargest) break;  // as long as a sound can be
            const int64_t grown = std::min(capacity + std::max<int64_t>(capacity, kFramesPerRead), kLargest);
            if (!reserve(grown)) {
                code = LoadError::NoMemory;
                break;
            }
            capacity = grown;
        }
        BlockLock block(sound);
        if (!block) {
            code = LoadError::NoMemory;
            break;
        }
        const Decoding d{rest, as, workingBits == 8, channels, frameBytes};
        const int64_t got = decodeInto(d, block.data() + frames * frameBytes,
                                       std::min<int64_t>(kFramesPerRead, capacity - frames), scratch,
                                       [&](int64_t n) { return shown(frames + n); });
        if (got <= 0) break;
        frames += got;
    }
    endProgress();
    if (code != LoadError::Success) return code;
    // A decoding error part of the way keeps what came before it, as the peers do; a file
    // that opens with no frames at all is an empty sound.
    sound.frameCount = static_cast<int32_t>(frames);
    sound.setBlockBytes(static_cast<std::size_t>(frames + 1) * frameBytes);  // a failure keeps the larger block
    sound.preserved = std::move(kept);
    finishLoad(sound, fileTypeOf(*container, *subtype));
    // Fewer frames than the header states: a file cut short (an MPEG stream states no
    // length of its own, only an estimate).
    sound.truncatedFile = (info.format & SF_FORMAT_TYPEMASK) != SF_FORMAT_MPEG && info.frames != SF_COUNT_MAX &&
                          frames < info.frames;
    return LoadError::Success;
}

// ---------------------------------------------------------------- writing

// A sample of the new widths as a float at full scale 1.0 (exact for 24 significant bits).
template <class W>
float asFloat(typename W::Sample s)
{
    if constexpr (W::isFloat) return s;
    else return static_cast<float>(static_cast<double>(s) / W::fullScale);
}

// The mean of a frame's two samples, as every writer mixes a stereo sound down: the floor
// of the mean at 32 bits, the mean itself for float.
template <class W>
typename W::Sample meanOf(typename W::Sample left, typename W::Sample right)
{
    if constexpr (W::isFloat) return (left + right) * 0.5f;
    else return static_cast<int32_t>((int64_t{left} + right) >> 1);
}

// A sample of the new widths rounded to the nearest value of `bits` bits (8 .. 32) and
// clipped there, left-justified in 32 bits as libsndfile takes integers.
template <class W>
int roundedTo(typename W::Sample s, int bits)
{
    const int shift = 32 - bits;
    const int64_t high = (int64_t{1} << (bits - 1)) - 1;
    const int64_t low = -(int64_t{1} << (bits - 1));
    int64_t r = 0;
    if constexpr (W::isFloat) {
        const double x = std::ldexp(static_cast<double>(s), bits - 1);
        r = x != x ? 0 : x >= static_cast<double>(high) ? high : x <= static_cast<double>(low) ? low : std::llrint(x);
    } else {
        if (shift == 0) return s;
        r = std::clamp<int64_t>((int64_t{s} + (int64_t{1} << (shift - 1))) >> shift, low, high);
    }
    return static_cast<int>(static_cast<uint32_t>(r) << shift);
}


// The libsndfile format to write: the file's own when the sound came from a file of this
// format and encoding, else the container and encoding the codes name. 0 when there is
// none.
int sfFormatFor(const Sound& sound, int fileType, int encoding)
{
    if (const auto* kept = keptFrom<SndfilePreserved>(sound, static_cast<uint16_t>(fileType))) {
        // Only a file of this very format: a sound whose format a Save as changed may still
        // keep the header of the file it was read from.
        const Subtype* own = subtypeOf(kept->sfFormat);
        const Container* container = containerOf(kept->sfFormat);
        if (own != nullptr && container != nullptr && own->encoding == encoding &&
            fileTypeOf(*container, *own) == fileType)
            return kept->sfFormat;
    }
    const Container* container = containerFor(fileType);
    const Subtype* subtype = subtypeFor(encoding);
    if (container == nullptr || subtype == nullptr) return 0;
    return container->sf | subtype->sf;
}

bool oneOf(int32_t rate, std::initializer_list<int32_t> rates)
{
    return std::find(rates.begin(), rates.end(), rate) != rates.end();
}

}  // namespace

void SndfileFile::read(Sound& sound, const std::string& path) { read(sound, path, ReadWidth::Preferred); }

void SndfileFile::read(Sound& sound, RandomAccessInput& input) { read(sound, input, ReadWidth::Preferred); }

void SndfileFile::read(Sound& sound, const std::string& path, ReadWidth mode, SampleWidth* wanted)
{
    InputFile file;
    if (!openForReading(sound, path, file)) return;
    read(sound, file, mode, wanted);
}

void SndfileFile::read(Sound& sound, RandomAccessInput& input, ReadWidth mode, SampleWidth* wanted)
{
    const uint16_t code = readSndfile(sound, input, mode, wanted);
    if (code != LoadError::Success) failLoad(sound, code);
}

bool SndfileFile::writes(int fileType, int encoding)
{
    return containerFor(fileType) != nullptr && subtypeFor(encoding) != nullptr;
}

std::string SndfileFile::writeProblem(const Sound& sound, int fileType, int encoding)
{
    const std::string rate = std::to_string(sound.sampleRate);
    if (encoding == SoundFormat::Opus &&
        !oneOf(sound.sampleRate, {8000, 12000, 16000, 24000, 48000}))
        return "Opus needs a sampling rate of 8000, 12000, 16000, 24000 or 48000 Hz, and this sound's rate is " +
               rate + " Hz. Use Resample to change the rate first.";
    if (encoding == SoundFormat::Mp3 &&
        !oneOf(sound.sampleRate, {8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000}))
        return "MP3 needs a sampling rate of 8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100 or 48000 Hz, "
               "and this sound's rate is " + rate + " Hz. Use Resample to change the rate first.";
    // libsndfile writes no FLAC or MP3 stream at all without samples, and an Opus stream
    // without them that it cannot read back.
    if (sound.frameCount == 0 && (fileType == SoundFileType::Flac || encoding == SoundFormat::Opus ||
                                  encoding == SoundFormat::Mp3)) {
        std::string text(formatName(fileType));
        text += " files cannot hold an empty sound.";
        return text;
    }
    const int format = sfFormatFor(sound, fileType, encoding);
    SF_INFO info{};
    info.samplerate = std::max(sound.sampleRate, 1);
    info.channels = std::clamp<int>(sound.channels, 1, 2);
    info.format = format;
    if (format == 0 || sf_format_check(&info) == 0) {
        std::string text(formatName(fileType));
        text += " files cannot be written with ";
        text += encodingName(encoding);
        text += " samples.";
        return text;
    }
    return {};
}

bool SndfileFile::write(Sound& sound, int fileType, int encoding, int channels, SeekableSink& sink, int quality)
{
    return writeTo(sound, fileType, encoding, channels, sink, quality, nullptr);
}

bool SndfileFile::writeTo(Sound& sound, int fileType, int encoding, int channels, SeekableSink& sink,
                          int quality, std::string* why)
{
    if (channels < 1 || channels > 2 || sound.channels < 1 || sound.channels > 2) return false;
    if (sound.sampleRate < 1 || sound.frameCount < 0) return false;
    if (sound.frameCount > 0 && !sound.hasBlock()) return false;
    if (!writeProblem(sound, fileType, encoding).empty()) return false;

    OutputCursor cursor{sink};
    SF_VIRTUAL_IO io{outputLength, outputSeek, outputRead, outputWrite, outputTell};
    SF_INFO info{};
    info.samplerate = sound.sampleRate;
    info.channels = channels;
    info.format = sfFormatFor(sound, fileType, encoding);
    // What libsndfile says when it fails on its own (not for the sink's own failures).
    auto explain = [&](SNDFILE* file) {
        if (why != nullptr && !cursor.sinkFailed && why->empty()) {
            try {
                *why = std::string("libsndfile: ") + sf_strerror(file);
            } catch (const std::bad_alloc&) {
            }
        }
    };
    SNDFILE* opened = sf_open_virtual(&io, SFM_WRITE, &info, &cursor);
    if (opened == nullptr) {
        explain(nullptr);
        return false;
    }
    // Integers written into a float or double file are scaled to full scale 1.0 (by
    // default libsndfile would store them unscaled).
    sf_command(opened, SFC_SET_SCALE_INT_FLOAT_WRITE, nullptr, SF_TRUE);
    // The lossy codecs' quality, 0 .. 10 as libsndfile's 0.0 .. 1.0, before any sample.
    if (quality >= 0 && (encoding == SoundFormat::Vorbis || encoding == SoundFormat::Opus ||
                         encoding == SoundFormat::Mp3)) {
        double level = std::min(quality, 10) / 10.0;
        sf_command(opened, SFC_SET_VBR_ENCODING_QUALITY, &level, sizeof level);
    }

    // Samples go over as 32-bit values (each 16-bit value in the high half), which every
    // encoding takes exactly; libsndfile 1.2.0's MP3 encoder garbles 16-bit input. The new
    // widths go over as floats to float files and the lossy codecs, and otherwise as 32-bit
    // values rounded to the file's own bits here (libsndfile would truncate them).
    ByteBlock ints;
    if (!ints.resize(static_cast<std::size_t>(kFramesPerRead) * 2 * sizeof(int))) {
        sf_close(opened);
        return false;
    }
    const Subtype* target = subtypeOf(info.format);
    const bool floatTarget = target != nullptr && (target->precision == Precision::Float ||
                                                   target->precision == Precision::Double ||
                                                   target->precision == Precision::Lossy);
    const int targetBits = target != nullptr ? std::clamp<int>(target->bits, 8, 32) : 16;
    const int64_t total = sound.frameCount;
    const int32_t shownTotal = static_cast<int32_t>(std::clamp<int64_t>(total, 1, INT32_MAX));
    beginProgress("Converting & Saving", shownTotal);
    bool ok = withWidth(sound, [&](auto w) {
        using W = decltype(w);
        BlockLock block(sound);
        if (!block && total > 0) return false;
        const auto* samples = block.template samples<W>();
        const int from = sound.channels;
        auto* out = reinterpret_cast<int*>(ints.data());
        auto* outFloats = reinterpret_cast<float*>(ints.data());
        for (int64_t first = 0; first < total;) {
            const int64_t n = std::min<int64_t>(kFramesPerRead, total - first);
            const auto* frame = samples + first * from;
            sf_count_t written = 0;
            if constexpr (!W::computesInDouble) {
                for (int64_t i = 0; i < n; ++i) {
                    const int32_t left = W::to16(frame[i * from]);
                    const int32_t right = from == 2 ? W::to16(frame[i * from + 1]) : left;
                    if (channels == 2) {
                        out[2 * i] = static_cast<int>(static_cast<uint32_t>(left) << 16);
                        out[2 * i + 1] = static_cast<int>(static_cast<uint32_t>(right) << 16);
                    } else {
                        // The floor of the mean, as every writer mixes a stereo sound.
                        out[i] = static_cast<int>(static_cast<uint32_t>((left + right) >> 1) << 16);
                    }
                }
                written = sf_writef_int(opened, out, n);
            } else if (floatTarget) {
                for (int64_t i = 0; i < n; ++i) {
                    const float left = asFloat<W>(frame[i * from]);
                    const float right = from == 2 ? asFloat<W>(frame[i * from + 1]) : left;
                    if (channels == 2) {
                        outFloats[2 * i] = left;
                        outFloats[2 * i + 1] = right;
                    } else {
                        outFloats[i] = asFloat<W>(meanOf<W>(frame[i * from], frame[i * from + (from - 1)]));
                    }
                }
                written = sf_writef_float(opened, outFloats, n);
            } else {
                for (int64_t i = 0; i < n; ++i) {
                    if (channels == 2) {
                        const auto left = frame[i * from];
                        const auto right = from == 2 ? frame[i * from + 1] : left;
                        out[2 * i] = roundedTo<W>(left, targetBits);
                        out[2 * i + 1] = roundedTo<W>(right, targetBits);
                    } else {
                        out[i] = roundedTo<W>(meanOf<W>(frame[i * from], frame[i * from + (from - 1)]), targetBits);
                    }
                }
                written = sf_writef_int(opened, out, n);
            }
            if (written != n) {
                explain(opened);
                return false;
            }
            first += n;
            // Stopped: the file is not finished (and is not put in place).
            if (!updateProgress(static_cast<int32_t>(std::min<int64_t>(first, shownTotal)))) return false;
        }
        return true;
    });
    endProgress();
    // Closing finishes the stream (the encoder's last frames, the header's sizes).
    if (const int closed = sf_close(opened); closed != 0) {
        if (why != nullptr && ok && !cursor.sinkFailed && why->empty()) *why = std::string("libsndfile: ") + sf_error_number(closed);
        ok = false;
    }
    return ok;
}

SaveStatus SndfileFile::write(Sound& sound, int fileType, int encoding, int channels, const std::string& path,
                              int quality)
{
    std::string why;
    SaveStatus status = writeFileSafely(
        path, [&](SeekableSink& sink) { return writeTo(sound, fileType, encoding, channels, sink, quality, &why); });
    if (!status && !why.empty()) status.cause = why;
    return status;
}

std::string SndfileFile::reducedPrecision(const Sound& sound)
{
    const auto* kept = dynamic_cast<const SndfilePreserved*>(sound.preservedInfo());
    if (kept == nullptr) return {};
    const Subtype* subtype = subtypeOf(kept->sfFormat);
    if (subtype == nullptr || subtype->encoding != sound.format) return {};
    bool lower = false;
    switch (subtype->precision) {
    case Precision::Exact8: break;
    case Precision::Exact16:
    case Precision::Coded: lower = sound.width() == SampleWidth::Bits8; break;
    case Precision::Wide: lower = sound.width() != SampleWidth::Bits32; break;
    case Precision::Double: lower = true; break;
    case Precision::Float:
    case Precision::Lossy: lower = !sound.isFloat(); break;
    }
    return lower ? std::string(subtype->kind) : std::string();
}

}  // namespace sonorell
