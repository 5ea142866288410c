// Files of more than 16 bits, float and lossy files read at the width that holds them
// (ReadWidth::Exact): 24 and 32-bit PCM at 32 bits, float and the lossy codecs as float,
// 64-bit float as float "(lower quality)". What no edit touched saves back bit for bit,
// with no question about precision; µLaw and ADPCM of our own formats still decode to
// 8 bits when that is preferred, and nothing else does.

#include <gtest/gtest.h>

#include <sndfile.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "core/encodings.h"
#include "effects/effects.h"
#include "formats/open_sound.h"
#include "formats/sndfile_file.h"
#include "support/fakes.h"
#include "support/format_fixtures.h"
#include "support/wide_sounds.h"

namespace sonorell {
namespace {

using namespace testing;

std::string q(const std::filesystem::path& p) { return "'" + p.string() + "'"; }

// Writes interleaved samples with libsndfile itself: 32-bit integers (left-justified, as
// libsndfile takes them) or floats as they are.
void writeInts(const std::filesystem::path& path, int format, int channels, const std::vector<int32_t>& values)
{
    SF_INFO info{};
    info.format = format;
    info.channels = channels;
    info.samplerate = 48000;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
    const auto frames = static_cast<sf_count_t>(values.size() / channels);
    EXPECT_EQ(sf_writef_int(file, values.data(), frames), frames);
    sf_close(file);
}

void writeFloats(const std::filesystem::path& path, int format, int channels, const std::vector<float>& values)
{
    SF_INFO info{};
    info.format = format;
    info.channels = channels;
    info.samplerate = 48000;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
    const auto frames = static_cast<sf_count_t>(values.size() / channels);
    EXPECT_EQ(sf_writef_float(file, values.data(), frames), frames);
    sf_close(file);
}

// What libsndfile reads from a file: its format and its samples as 32-bit integers or as
// floats (neither scaled).
struct Decoded {
    int format = 0;
    std::vector<int32_t> ints;
    std::vector<float> floats;
};

Decoded decode(const std::filesystem::path& path)
{
    Decoded d;
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (file == nullptr) return d;
    d.format = info.format;
    d.ints.resize(static_cast<std::size_t>(info.frames * info.channels));
    sf_readf_int(file, d.ints.data(), info.frames);
    sf_seek(file, 0, SEEK_SET);
    d.floats.resize(d.ints.size());
    sf_readf_float(file, d.floats.data(), info.frames);
    sf_close(file);
    return d;
}

// Floats compared bit for bit (0.0 and −0.0 differ, as a file's bytes do).
bool sameBits(const std::vector<float>& a, const std::vector<float>& b)
{
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

struct WideCase {
    const char* name;
    const char* extension;
    int sfFormat;
    SampleWidth width;
    int bits;             // bitsPerSample held
    const char* status;   // the status field
};

const WideCase kWideCases[] = {
    {"WAVE 24-bit", "wav", SF_FORMAT_WAV | SF_FORMAT_PCM_24, SampleWidth::Bits32, 24, "Wave 24-bit "},
    {"WAVE 32-bit", "wav", SF_FORMAT_WAV | SF_FORMAT_PCM_32, SampleWidth::Bits32, 32, "Wave 32-bit "},
    {"WAVE float", "wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, SampleWidth::Float32, 32, "Wave 32-bit float "},
    {"FLAC 24-bit", "flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_24, SampleWidth::Bits32, 24, "FLAC 24-bit "},
    {"AIFF 24-bit", "aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_24, SampleWidth::Bits32, 24, "AIFF 24-bit "},
    {"CAF float", "caf", SF_FORMAT_CAF | SF_FORMAT_FLOAT, SampleWidth::Float32, 32, "CAF 32-bit float "},
    {"Wave64 32-bit", "w64", SF_FORMAT_W64 | SF_FORMAT_PCM_32, SampleWidth::Bits32, 32, "Wave64 32-bit "},
    {"RF64 24-bit", "rf64", SF_FORMAT_RF64 | SF_FORMAT_PCM_24, SampleWidth::Bits32, 24, "RF64 24-bit "},
};

constexpr int kFrames = 3000;

// The file of a case, holding what its width holds: 24 or 32-bit values, or floats above
// full scale.
void writeCase(const WideCase& c, const std::filesystem::path& path)
{
    if (c.width == SampleWidth::Float32) {
        writeFloats(path, c.sfFormat, 2, signalFloat(kFrames, 2));
    } else {
        writeInts(path, c.sfFormat, 2, c.bits == 24 ? signal24(kFrames, 2) : signal32(kFrames, 2));
    }
}

class FullPrecisionTest : public ::testing::Test {
protected:
    void SetUp() override { services->messages = &messages; }
    TempDir dir;
    RecordingMessages messages;  // any question would be recorded here
    ServicesOverride services;
};

TEST_F(FullPrecisionTest, WideFilesOpenAtTheirWidthAndSaveBackBitForBit)
{
    for (const WideCase& c : kWideCases) {
        SCOPED_TRACE(c.name);
        const auto source = dir / (std::string("source.") + c.extension);
        const auto copy = dir / (std::string("copy.") + c.extension);
        writeCase(c, source);
        const Decoded original = decode(source);
        ASSERT_FALSE(original.ints.empty());

        // The preferred width does not matter: 8 bits are for µLaw and ADPCM only.
        for (SampleWidth preferred : {SampleWidth::Bits16, SampleWidth::Bits8}) {
            auto opened = openSoundFile(source.string(), preferred, ReadWidth::Exact);
            ASSERT_EQ(opened.error(), 0);
            EXPECT_EQ(opened.sound->width(), c.width);
        }
        auto opened = openSoundFile(source.string(), SampleWidth::Bits16, ReadWidth::Exact);
        Sound& sound = *opened.sound;
        EXPECT_FALSE(sound.lowerQuality);
        EXPECT_EQ(sound.bitsPerSample, c.bits);
        EXPECT_EQ(sound.blockAlign, sound.frameBytes());
        EXPECT_EQ(sound.frameCount, kFrames);
        EXPECT_EQ(describeFormat(sound.fileType, sound.format, sound.width()), c.status);
        if (c.width == SampleWidth::Float32) {
            EXPECT_TRUE(sameBits(samplesAs<WidthF>(sound), original.floats));
        } else {
            EXPECT_EQ(samplesAs<Width32>(sound), original.ints);
        }

        // Save as, no edit: no question, and the same samples in the same kind of file.
        EXPECT_TRUE(SndfileFile::reducedPrecision(sound).empty());
        ASSERT_TRUE(sound.setFileName(copy.string()));
        EXPECT_TRUE(confirmSave(sound));
        ASSERT_TRUE(saveSound(sound));
        EXPECT_TRUE(messages.messages.empty());
        const Decoded saved = decode(copy);
        EXPECT_EQ(saved.format, original.format);
        EXPECT_EQ(saved.ints, original.ints);
        EXPECT_TRUE(sameBits(saved.floats, original.floats));
    }
}

TEST_F(FullPrecisionTest, AfterAnEditOfABlockEverySampleOutsideItComesBackBitForBit)
{
    for (const WideCase& c : kWideCases) {
        SCOPED_TRACE(c.name);
        const auto source = dir / (std::string("source.") + c.extension);
        const auto edited = dir / (std::string("edited.") + c.extension);
        std::filesystem::remove(source);
        writeCase(c, source);
        const Decoded original = decode(source);
        auto opened = openSoundFile(source.string(), SampleWidth::Bits16, ReadWidth::Exact);
        ASSERT_EQ(opened.error(), 0);
        Sound& sound = *opened.sound;
        sound.startMarker = 1000;
        sound.finishMarker = 1999;
        ASSERT_TRUE(changeVolume(sound, 50));
        ASSERT_TRUE(sound.setFileName(edited.string()));
        ASSERT_TRUE(saveSound(sound));
        const Decoded saved = decode(edited);
        ASSERT_EQ(saved.ints.size(), original.ints.size());
        for (std::size_t i = 0; i < saved.ints.size(); ++i) {
            const bool inside = i >= 2 * 1000 && i < 2 * 2000;
            if (!inside) {
                ASSERT_EQ(std::bit_cast<uint32_t>(saved.floats[i]), std::bit_cast<uint32_t>(original.floats[i])) << i;
                ASSERT_EQ(saved.ints[i], original.ints[i]) << i;
            } else if (c.width == SampleWidth::Float32) {
                ASSERT_EQ(saved.floats[i], static_cast<float>(double{original.floats[i]} * 50 / 100)) << i;
            } else {
                // Half the value, rounded to the file's own step.
                const double step = std::ldexp(1.0, 32 - c.bits);
                ASSERT_LE(std::abs(saved.ints[i] - original.ints[i] / 2.0), step / 2) << i;
            }
        }
    }
}

TEST_F(FullPrecisionTest, LossyCodecsDecodeToFloatAndDoublesAreTheOneLowerQualityCase)
{
    struct Case {
        const char* name;
        const char* extension;
        int sfFormat;
        int fileType;
        bool lower;
        const char* status;
    };
    const Case cases[] = {
        {"Ogg Vorbis", "ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, SoundFileType::Ogg, false, "Ogg Vorbis "},
        {"Opus", "opus", SF_FORMAT_OGG | SF_FORMAT_OPUS, SoundFileType::Opus, false, "Opus "},
        {"MP3", "mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, SoundFileType::Mp3, false, "MP3 "},
        {"WAVE double", "wav", SF_FORMAT_WAV | SF_FORMAT_DOUBLE, SoundFileType::Wave, true,
         "Wave 64-bit float using 32-bit float "},
    };
    std::vector<float> tone;
    for (int i = 0; i < 9600; ++i) tone.push_back(static_cast<float>(0.5 * std::sin(i * 0.05)));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto path = dir / (std::string("lossy.") + c.extension);
        writeFloats(path, c.sfFormat, 1, tone);
        for (SampleWidth preferred : {SampleWidth::Bits8, SampleWidth::Bits16}) {
            auto opened = openSoundFile(path.string(), preferred, ReadWidth::Exact);
            ASSERT_EQ(opened.error(), 0);
            Sound& sound = *opened.sound;
            EXPECT_EQ(sound.width(), SampleWidth::Float32);
            EXPECT_EQ(sound.fileType, c.fileType);
            EXPECT_EQ(sound.lowerQuality, c.lower);
            EXPECT_EQ(sound.bitsPerSample, 32);
            EXPECT_EQ(describeFormat(sound.fileType, sound.format, sound.width()), c.status);
            // The decoder's floats as they are.
            EXPECT_TRUE(sameBits(samplesAs<WidthF>(sound), decode(path).floats));
            EXPECT_EQ(SndfileFile::reducedPrecision(sound).empty(), !c.lower);
        }
    }
}

TEST_F(FullPrecisionTest, EightBitsAreForMuLawAndAdpcmOnly)
{
    // Our own WAVE reader's µLaw at 8 bits when 8 are preferred; libsndfile's codes and
    // PCM at the width that holds them, never 8 bits unless the samples have 8.
    const auto values = testSignal(2000, 1);
    writeFile(dir / "ulaw.wav", [&] {
        Bytes data;
        for (int32_t v : values) data.u8(encodeMuLaw(static_cast<int16_t>(v)));
        Bytes fact;
        fact.le32(static_cast<uint32_t>(values.size()));
        return waveForm({riffChunk("fmt ", fmtBody(7, 1, 8000, 1, 8, {0, 0})), riffChunk("fact", fact.data),
                         riffChunk("data", data.data)});
    }());
    std::vector<int32_t> ints;
    for (int32_t v : values) ints.push_back(v * 65536);
    writeInts(dir / "alaw.wav", SF_FORMAT_WAV | SF_FORMAT_ALAW, 1, ints);
    writeInts(dir / "s16.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 1, ints);
    writeInts(dir / "s8.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_S8, 1, ints);
    writeInts(dir / "s24.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_24, 1, ints);
    const struct {
        const char* file;
        SampleWidth width;
        bool lower;
    } cases[] = {
        {"ulaw.wav", SampleWidth::Bits8, true},
        {"alaw.wav", SampleWidth::Bits16, false},
        {"s16.flac", SampleWidth::Bits16, false},
        {"s8.flac", SampleWidth::Bits8, false},
        {"s24.flac", SampleWidth::Bits32, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        auto opened = openSoundFile((dir / c.file).string(), SampleWidth::Bits8, ReadWidth::Exact);
        ASSERT_EQ(opened.error(), 0);
        EXPECT_EQ(opened.sound->width(), c.width);
        EXPECT_EQ(opened.sound->lowerQuality, c.lower);
    }
    // Read as before (ReadWidth::Preferred) the FLAC 24-bit file still takes the preferred width.
    EXPECT_EQ(openSoundFile((dir / "s24.flac").string(), SampleWidth::Bits8).sound->width(), SampleWidth::Bits8);
}

TEST_F(FullPrecisionTest, FloatFilesKeepEveryValueButNaNWhichIsSilence)
{
    const float inf = std::numeric_limits<float>::infinity();
    const std::vector<float> values = {0.0f, 1.0f, -1.0f, 1.5f, -7.0f, std::numeric_limits<float>::quiet_NaN(),
                                       inf, -inf, 1e-40f, 1000.0f};
    writeFloats(dir / "f.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 1, values);
    auto opened = openSoundFile((dir / "f.wav").string(), SampleWidth::Bits16, ReadWidth::Exact);
    ASSERT_EQ(opened.error(), 0);
    std::vector<float> want = values;
    want[5] = 0.0f;
    EXPECT_TRUE(sameBits(samplesAs<WidthF>(*opened.sound), want));
}

// What we write at 24 bits, 32 bits and float reads the same in sox (a peer that is not
// libsndfile), and sox's files read the same here. (sox clips floats at full scale, so
// the values above it are left to the libsndfile tests.)
TEST_F(FullPrecisionTest, SoxReadsOurWideFilesAsWeReadItsOwn)
{
    ASSERT_TRUE(peerInstalled("sox"));
    const struct {
        const char* name;
        const char* soxOptions;  // of the raw data sox writes and reads
        int sfFormat;
        SampleWidth width;
    } cases[] = {
        {"24-bit", "-e signed-integer -b 24", SF_FORMAT_WAV | SF_FORMAT_PCM_24, SampleWidth::Bits32},
        {"32-bit", "-e signed-integer -b 32", SF_FORMAT_WAV | SF_FORMAT_PCM_32, SampleWidth::Bits32},
        {"float", "-e floating-point -b 32", SF_FORMAT_WAV | SF_FORMAT_FLOAT, SampleWidth::Float32},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // sox's file, from raw data of its own width.
        const auto raw = dir / "in.raw";
        const auto soxFile = dir / "sox.wav";
        std::vector<uint8_t> bytes;
        if (c.width == SampleWidth::Float32) {
            // sox holds samples as 32-bit integers: floats below full scale, on a 24-bit grid.
            auto v = signalFloat(kFrames, 2);
            for (float& x : v) x = std::round(x / 4 * 8388608.0f) / 8388608.0f + 0.0f;  // no −0
            bytes.resize(v.size() * 4);
            std::memcpy(bytes.data(), v.data(), bytes.size());
        } else {
            const auto v = std::string(c.name) == "24-bit" ? signal24(kFrames, 2) : signal32(kFrames, 2);
            for (int32_t x : v) {
                const int skip = std::string(c.name) == "24-bit" ? 1 : 0;  // the low byte of a left-justified 24-bit value
                for (int b = skip; b < 4; ++b) bytes.push_back(static_cast<uint8_t>(static_cast<uint32_t>(x) >> (8 * b)));
            }
        }
        writeFile(raw, bytes);
        ASSERT_EQ(runCommand("sox -D -t raw -r 48000 -c 2 " + std::string(c.soxOptions) + " -L " + q(raw) + " " +
                             std::string(c.soxOptions) + " " + q(soxFile)),
                  0);
        auto opened = openSoundFile(soxFile.string(), SampleWidth::Bits16, ReadWidth::Exact);
        ASSERT_EQ(opened.error(), 0);
        ASSERT_EQ(opened.sound->width(), c.width);
        // Ours, written from what we read; sox's raw decoding of both is the raw data.
        const auto ours = dir / "ours.wav";
        ASSERT_TRUE(exportSound(*opened.sound, SoundFileType::Wave, opened.sound->format, 3, ours.string()));
        for (const auto& file : {soxFile, ours}) {
            const auto back = dir / "back.raw";
            ASSERT_EQ(runCommand("sox -D " + q(file) + " -t raw " + std::string(c.soxOptions) + " -L " + q(back)), 0);
            EXPECT_EQ(readFile(back), bytes) << file;
        }
    }
}

}  // namespace
}  // namespace sonorell
