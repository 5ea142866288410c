/*
 * Reads and writes MAT Level 4 matrices and headerless raw sample files. MatlabFile::read filters
 * by extension and hands the open file to readMatlab. readMatlab decodes a header with readHeader,
 * skips an optional leading samplerate matrix through readRateMatrix and a second readHeader, then
 * checks the type digits and the matrix shape. It then fills the sound's block either straight
 * from the file (16-bit) or through a small buffer of doubles converted piece by piece. The MAT
 * writer builds the same five header fields in the encoding's byte order and leaves the samples to
 * SampleWriter, while raw reads load the whole file and convert it in place by encoding number.
 */
#include "formats/matlab_file.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "program/services.h"
#include "core/encodings.h"
#include "formats/reader_support.h"

namespace sonorell {

using namespace formats_detail;

namespace {

// Five 32-bit header fields, in the order readHeader decodes and the writer emits them: type,
// rows, columns, imaginary flag, name length.
constexpr std::size_t kHeaderBytes = 20;
// Doubles converted per pass, so the staging buffer stays at 2000 × 8 = 16000 bytes whatever the
// sound's length.
constexpr std::size_t kDoublesPerPiece = 2000;

// One matrix header as decoded; swapped records that its fields were stored big-endian and were
// read that way.
struct MatHeader {
    int32_t type = 0;
    int32_t rows = 0;
    int32_t columns = 0;
    int32_t imaginary = 0;
    int32_t nameLength = 0;
    bool swapped = false;
    // For type 1030, digit(2) computes (1030 % 100) / 10 = 3 and digit(4) gives (1030 % 10000) /
    // 1000 = 1.
    int digit(int k) const  // k counted from 1 for the units
    {
        int32_t p = 1;
        for (int i = 1; i < k; ++i) p *= 10;
        return (type % (p * 10)) / p;
    }
};

// Reads the next 20 bytes at the cursor and picks the byte order from the type field alone: read
// little-endian it must fall in 0 to 8999, otherwise every field is decoded big-endian. A type of
// 1000 stored big-endian reads little-endian as a negative number, so it is taken as swapped and
// decodes back to 1000. False only when the 20 bytes cannot be read.
bool readHeader(InputFile& file, MatHeader& h)
{
    uint8_t b[kHeaderBytes];
    if (!file.read(b, kHeaderBytes)) return false;
    auto field = [&](int i, bool swapped) {
        return static_cast<int32_t>(swapped ? readBE32(b + 4 * i) : readLE32(b + 4 * i));
    };
    h.type = field(0, false);
    h.swapped = h.type < 0 || h.type > 8999;
    h.type = field(0, h.swapped);
    h.rows = field(1, h.swapped);
    h.columns = field(2, h.swapped);
    h.imaginary = field(3, h.swapped);
    h.nameLength = field(4, h.swapped);
    return true;
}

// True when the text after the last dot is exactly .mat in any letter case; a path with no dot, or
// an extension such as .mat2, fails.
bool hasMatExtension(const std::string& path)
{
    const auto dot = path.find_last_of('.');
    if (dot == std::string::npos) return false;
    const std::string ext = path.substr(dot);
    return ext.size() == 4 && std::equal(ext.begin(), ext.end(), ".MAT", [](char a, char b) {
               return std::toupper(static_cast<unsigned char>(a)) == b;
           });
}

// A leading 1 × 1 double matrix named "samplerate" (written by libsndfile and Octave):
// gives its value as the rate when it is a whole number from 1000 to 200000, else 0.
// False when the matrix is not there; the cursor is then back at the start.
bool readRateMatrix(InputFile& file, const MatHeader& h, int32_t& rate)
{
    // sizeof counts the terminating NUL, so the stored name must be 11 bytes long and the memcmp
    // below matches its NUL as well.
    static constexpr char kName[] = "samplerate";
    // Type 0 little-endian doubles, or 1000 (machine digit 1) when written big-endian.
    if ((h.type != 0 && h.type != 1000) || h.rows != 1 || h.columns != 1 || h.imaginary != 0 ||
        h.nameLength != static_cast<int32_t>(sizeof kName))
        return false;
    char name[sizeof kName];
    uint8_t value[8];
    if (!file.readAt(kHeaderBytes, name, sizeof name) || std::memcmp(name, kName, sizeof kName) != 0 ||
        !file.readAt(kHeaderBytes + sizeof name, value, 8))
        return false;
    // The value is reversed so it has the layout the unswapped case copies directly.
    if (h.swapped) std::reverse(value, value + 8);
    double x;
    std::memcpy(&x, value, 8);
    // The range test runs first, so the int32 cast only sees values that fit: 44100.0 gives 44100,
    // 44100.5 fails the whole-number test and 500.0 fails the range, both giving 0.
    rate = (x >= 1000.0 && x <= 200000.0 && x == static_cast<double>(static_cast<int32_t>(x)))
               ? static_cast<int32_t>(x) : 0;
    // Leaves the cursor just past this matrix, at 20 + 11 + 8 = 39 bytes, where readMatlab reads
    // the next header.
    file.seek(kHeaderBytes + sizeof name + 8);
    return true;
}

// Parses one MAT matrix into sound and returns a LoadError code; the caller reports failures. A
// 16-bit matrix asked for at 8 working bits returns WrongType, which lets attemptEitherWidth retry
// at 16, while doubles are converted to either width.
uint16_t readMatlab(Sound& sound, InputFile& file)
{
    MatHeader h;
    if (!readHeader(file, h)) return LoadError::ReadFailed;
    int32_t rate = MatlabFile::kDefaultRate;
    int32_t givenRate = 0;
    // A samplerate matrix whose value was rejected (0) keeps the default 11025 but is still
    // skipped; the sound matrix must follow it.
    if (readRateMatrix(file, h, givenRate)) {
        if (givenRate > 0) rate = givenRate;
        if (!readHeader(file, h)) return LoadError::ReadFailed;
    }

    // Accepted types have thousands digit 0 or 1, hundreds and units digits 0, and a tens digit
    // handled by the switch below; the name must fit the 20-byte preserved array and the matrix
    // must be real.
    if (h.type < 0 || h.type > 9999) return LoadError::Unsupported;
    if (h.nameLength < 0 || h.nameLength > 20 || h.digit(4) > 1 || h.digit(3) != 0 ||
        h.digit(1) != 0 || h.imaginary != 0)
        return LoadError::Unsupported;
    const int wanted = sound.workingBits();
    int bytesPer;
    switch (h.digit(2)) {
    case 0:
        sound.format = h.swapped ? SoundFormat::DoubleSwapped : SoundFormat::Double;
        sound.lowerQuality = true;
        bytesPer = 8;
        break;
    case 3:
        if (wanted < 9) return LoadError::WrongType;
        sound.format = h.swapped ? SoundFormat::Signed16Swapped : SoundFormat::Signed16;
        bytesPer = 2;
        break;
    case 4:
        if (wanted < 9) return LoadError::WrongType;
        sound.format = h.swapped ? SoundFormat::Unsigned16Swapped : SoundFormat::Unsigned16;
        bytesPer = 2;
        break;
    case 1:
        return refuseEncoding(sound, "Matlab, single-precision matrix");
    case 2:
        return refuseEncoding(sound, "Matlab, 32-bit integer matrix");
    case 5:
        return refuseEncoding(sound, "Matlab, 8-bit integer matrix");
    default:
        return LoadError::Unsupported;
    }
    // Shapes with 3 or more rows and 2 or more columns are refused: 2 × 1000 reads as stereo, 1 ×
    // 1000 and 1000 × 1 as mono, but 1000 × 2 is not taken.
    if (!(h.rows < 3 || h.columns < 2)) return LoadError::Unsupported;
    // A matrix with no columns (or no rows) of one or two channels is an empty sound.
    const bool empty = (h.columns == 0 && h.rows >= 1 && h.rows <= 2) || (h.rows == 0 && h.columns >= 1 && h.columns <= 2);
    // Any other zero dimension, such as 0 × 0 or 3 × 0, is refused.
    if (!empty && (h.rows < 1 || h.columns < 1)) return LoadError::Unsupported;

    // Holds the variable name so a later Matlab save writes it back; it is attached to the sound
    // only once the whole read succeeds.
    auto kept = makeNothrow<MatlabPreserved>();
    if (!kept) return LoadError::NoMemory;
    if (!file.read(kept->name.data(), static_cast<std::size_t>(h.nameLength))) return LoadError::ReadFailed;
    // Forcing the last of the 20 bytes to NUL keeps view() bounded; a 20-byte name keeps only its
    // first 19 characters.
    kept->name.back() = '\0';

    int32_t frames;
    int32_t channels;
    if (empty) {
        frames = 0;
        channels = h.columns == 0 ? h.rows : h.columns;
    } else if (h.columns > 2) {
        frames = h.columns;
        channels = h.rows;
    } else {
        frames = h.rows;
        channels = h.columns;
    }
    if (channels < 1 || channels > 2) return LoadError::Unsupported;
    sound.channels = static_cast<uint16_t>(channels);
    sound.bitsPerSample = static_cast<uint16_t>(wanted);
    // Bytes per frame in the working width, not the file's: doubles end up as 8- or 16-bit
    // samples.
    sound.blockAlign = static_cast<uint16_t>(channels * (wanted < 9 ? 1 : 2));
    if (frames > 0 && frames <= MatlabFile::kFewestFrames - 1) return LoadError::NoData;
    // A file cut short keeps the whole frames it holds.
    const uint64_t present = file.remaining() / (static_cast<uint64_t>(bytesPer) * static_cast<uint64_t>(channels));
    if (static_cast<uint64_t>(frames) > present) {
        frames = static_cast<int32_t>(present);
        sound.truncatedFile = true;
    }
    sound.frameCount = frames;

    const std::size_t values = static_cast<std::size_t>(frames) * static_cast<std::size_t>(channels);
    // An empty result from checkedBytes and a failed block allocation are both reported as
    // NoMemory.
    const auto bytes = checkedBytes(frames, sound.blockAlign);
    if (!bytes || !sound.setBlockBytes(*bytes)) return LoadError::NoMemory;
    BlockLock block(sound);
    if (!block) return LoadError::NoMemory;

    if (bytesPer == 8) {
        ByteBlock buffer;
        if (!buffer.resize(kDoublesPerPiece * sizeof(double))) return LoadError::NoMemory;
        auto* pieceData = reinterpret_cast<double*>(buffer.data());
        const int workingBytes = wanted < 9 ? 1 : 2;
        // The meter counts samples, capped at INT32_MAX for its int32 range.
        beginProgress("Converting to PCM", static_cast<int32_t>(std::min<std::size_t>(values, INT32_MAX)));
        uint16_t code = LoadError::Success;
        for (std::size_t done = 0; done < values;) {
            const std::size_t n = std::min(kDoublesPerPiece, values - done);
            if (!file.read(pieceData, n * sizeof(double))) {
                code = LoadError::ReadFailed;
                break;
            }
            if (h.swapped) reverseDoubles(pieceData, n);
            // Each pass writes n samples at offset done × workingBytes, so the block is filled in
            // file order, interleaved as stored.
            doublesToWorking(pieceData, block.data() + done * static_cast<std::size_t>(workingBytes), n, wanted);
            done += n;
            updateProgress(static_cast<int32_t>(std::min<std::size_t>(done, INT32_MAX)));
        }
        endProgress();
        if (code != LoadError::Success) return code;
    } else if (values > 0) {
        if (!file.read(block.data(), *bytes)) return LoadError::ReadFailed;
        if (sound.format == SoundFormat::Signed16Swapped || sound.format == SoundFormat::Unsigned16Swapped)
            swapBytes16(block.data(), values);
    }
    // Runs after any byte swap, on words already in the order the conversion expects.
    if (sound.format == SoundFormat::Unsigned16 || sound.format == SoundFormat::Unsigned16Swapped)
        unsigned16ToWorking(sound);
    // The rate and the preserved name are set only after every read has succeeded.
    file.close();
    sound.sampleRate = rate;
    sound.preserved = std::move(kept);
    finishLoad(sound, SoundFileType::Matlab);
    return LoadError::Success;
}

// Loads a headerless file whole: the block gets exactly the file's size and is then swapped,
// widened or converted in place by encoding number. Encodings 2 to 9 are 16-bit words, with 4, 5,
// 8 and 9 byte-swapped, 2 to 5 widened from 12 bits and the odd ones converted as unsigned.
uint16_t readRaw(Sound& sound, InputFile& file, int32_t rate, bool stereo, int encoding)
{
    const uint64_t size = file.size();
    // An empty file is an empty sound; a few bytes are no sound at all.
    if (size > 0 && size < RawFile::kFewestBytes) return LoadError::NoData;
    if (encoding < 0 || encoding > SoundFormat::MuLaw) return LoadError::UnsupportedEncoding;
    if (rate < 1) return LoadError::Corrupt;
    // 8-bit encodings are held at 8 bits, 12 and 16-bit ones at 16; µLaw at either.
    if ((encoding <= 1 && sound.is16()) || (encoding >= 2 && encoding <= 9 && !sound.is16()))
        return LoadError::WrongType;
    // Up to 2^31 - 1 frames, however many bytes that takes.
    const uint64_t channels = stereo ? 2 : 1;
    const uint64_t sampleBytes = (encoding >= 2 && encoding <= 9) ? 2 : 1;
    // Example: a 5 GB mono 16-bit file would hold about 2.5 billion frames, above 2^31 − 1, and is
    // refused before any memory is taken.
    if (size / (channels * sampleBytes) > static_cast<uint64_t>(INT32_MAX)) return LoadError::NoMemory;
    if (!sound.setBlockBytes(static_cast<std::size_t>(size))) return LoadError::NoMemory;
    if (size > 0) {
        BlockLock block(sound);
        if (!block) return LoadError::NoMemory;
        if (!file.read(block.data(), static_cast<std::size_t>(size))) return LoadError::ReadFailed;
        if (encoding == 4 || encoding == 5 || encoding == 8 || encoding == 9)
            swapBytes16(block.data(), static_cast<std::size_t>(size / 2));
        // Widening sees the words after any swap above.
        if (encoding >= 2 && encoding <= 5) widen12(block.data(), static_cast<std::size_t>(size / 2));
    }
    sound.channels = static_cast<uint16_t>(channels);
    sound.sampleRate = rate;
    sound.bitsPerSample = static_cast<uint16_t>(sound.workingBits());
    sound.blockAlign = sound.channels;
    // Integer division drops bytes that do not fill a whole frame: 10 bytes of stereo 16-bit give
    // 10 / 4 = 2 frames.
    sound.frameCount = static_cast<int32_t>(size / (channels * sampleBytes));
    sound.format = static_cast<uint16_t>(encoding);
    switch (encoding) {
    case 1:
        signed8ToWorking(sound);
        break;
    case 2: case 4: case 6: case 8:
    case 3: case 5: case 7: case 9:
        // 16-bit encodings take two bytes per channel.
        sound.blockAlign = static_cast<uint16_t>(sound.blockAlign * 2);
        if (encoding % 2 == 1) unsigned16ToWorking(sound);
        break;
    case 10:
        if (!muLawToWorking(sound)) return LoadError::NoMemory;
        // µLaw decoded into 8-bit samples loses precision, so the sound is marked as lower
        // quality.
        sound.lowerQuality = sound.workingBits() == 8;
        break;
    default:
        break;
    }
    file.close();
    // A raw file has nothing to preserve, so any earlier preserved data is dropped.
    sound.preserved.reset();
    finishLoad(sound, SoundFileType::Raw);
    return LoadError::Success;
}

}  // namespace

// A path without a .mat extension is reported as WrongType without the file being opened, which
// sends the opener on to its next reader.
void MatlabFile::read(Sound& sound, const std::string& path)
{
    if (!sound.setFileName(path)) return;
    if (!hasMatExtension(path)) {
        failLoad(sound, LoadError::WrongType);
        return;
    }
    InputFile file;
    if (!file.open(path)) {
        failLoad(sound, LoadError::CannotOpen);
        return;
    }
    file.setReadAhead(true);
    const uint16_t code = readMatlab(sound, file);
    if (code != LoadError::Success) failLoad(sound, code);
}

bool MatlabFile::write(Sound& sound, int encoding, int channels, ByteSink& sink)
{
    int32_t type;
    switch (encoding) {
    case SoundFormat::Signed16: case SoundFormat::Signed16Swapped: type = 30; break;
    case SoundFormat::Unsigned16: case SoundFormat::Unsigned16Swapped: type = 40; break;
    case SoundFormat::Double: case SoundFormat::DoubleSwapped: type = 0; break;
    default: return false;
    }
    // Swapped encodings add 1000, the thousands digit readMatlab accepts, and write every field
    // big-endian, which readHeader recognises from the type: Signed16Swapped gives 1030.
    const bool swapped = isByteSwapped(encoding);
    if (swapped) type += 1000;
    std::string_view name = kDefaultName;
    // A name read from a Matlab file is written back; any other sound gets the default name.
    if (const auto* kept = keptFrom<MatlabPreserved>(sound, SoundFileType::Matlab)) name = kept->view();

    SampleWriter writer(sound);
    // Configured before the header is written, so a refused encoding or channel count leaves the
    // sink untouched.
    if (!writer.configure(sound.sampleRate, encoding, channels)) return false;
    uint8_t header[kHeaderBytes];
    // Rows are channels and columns frames, so a 1000-frame stereo sound becomes 2 × 1000, the
    // shape readMatlab reads back as stereo; the name length counts the NUL written after the
    // name.
    const int32_t fields[5] = {type, channels, sound.frameCount, 0, static_cast<int32_t>(name.size() + 1)};
    for (int i = 0; i < 5; ++i) {
        if (swapped) writeBE32(header + 4 * i, static_cast<uint32_t>(fields[i]));
        else writeLE32(header + 4 * i, static_cast<uint32_t>(fields[i]));
    }
    const char nul = '\0';
    if (!put(sink, header, kHeaderBytes) || !put(sink, name.data(), name.size()) || !put(sink, &nul, 1))
        return false;
    writer.setOutput(&sink, true);
    return writer.write(writer.totalBytes());
}

SaveStatus MatlabFile::write(Sound& sound, int encoding, int channels, const std::string& path)
{
    // Such a file would read back as NoData; 0 frames are allowed and give a 1 × 0 or 2 × 0
    // matrix, which reads back as an empty sound.
    if (sound.frameCount > 0 && sound.frameCount < kFewestFrames)
        return refuseSave(path, "a Matlab file holds no sound of 1 to 4 frames");
    return writeFileSafely(path, [&](SeekableSink& sink) { return write(sound, encoding, channels, sink); });
}

void RawFile::read(Sound& sound, const std::string& path, int32_t rate, bool stereo, int encoding)
{
    readFile(sound, path, [&](InputFile& file) { return readRaw(sound, file, rate, stereo, encoding); });
}

bool RawFile::write(Sound& sound, int encoding, int channels, ByteSink& sink)
{
    // Encodings with no sample size are refused before anything is written.
    if (bytesPerSample(encoding) == 0) return false;
    SampleWriter writer(sound);
    if (!writer.configure(sound.sampleRate, encoding, channels)) return false;
    writer.setOutput(&sink, true);
    return writer.write(writer.totalBytes());
}

SaveStatus RawFile::write(Sound& sound, int encoding, int channels, const std::string& path)
{
    {
        // This writer lives only in this block to measure the output, and is gone before the file
        // is written. One stereo 16-bit frame is 4 bytes and is refused; a failed configure is
        // left to the write below.
        SampleWriter writer(sound);
        if (writer.configure(sound.sampleRate, encoding, channels) && writer.totalBytes() > 0 &&
            static_cast<uint64_t>(writer.totalBytes()) < kFewestBytes)
            return refuseSave(path, "a raw file of fewer than 8 bytes could not be read back");
    }
    return writeFileSafely(path, [&](SeekableSink& sink) { return write(sound, encoding, channels, sink); });
}

}  // namespace sonorell
