// The formats read through libsndfile and the WAVE, 8SVX and Matlab files our own readers
// now take: detection order, working widths and the lower-quality mark, the names in the
// registry and the Open dialog's filters, refusals that say what a file is, the question
// before saving a sound of reduced precision, and the rates Opus and MP3 refuse.

#include <gtest/gtest.h>

#include <sndfile.h>

#include <limits>

#include "core/encodings.h"
#include "formats/open_sound.h"
#include "formats/sndfile_file.h"
#include "formats/wave_file.h"
#include "support/fakes.h"
#include "support/format_fixtures.h"

namespace sonorell {
namespace {

using namespace testing;

// Writes interleaved 16-bit values with libsndfile itself in the given format.
void writeWithLibsndfile(const std::filesystem::path& path, int format, int channels, int rate,
                         const std::vector<int32_t>& values)
{
    SF_INFO info{};
    info.format = format;
    info.channels = channels;
    info.samplerate = rate;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
    sf_command(file, SFC_SET_SCALE_INT_FLOAT_WRITE, nullptr, SF_TRUE);  // full scale 1.0 in float files
    std::vector<short> shorts(values.begin(), values.end());
    EXPECT_EQ(sf_writef_short(file, shorts.data(), static_cast<sf_count_t>(shorts.size() / channels)),
              static_cast<sf_count_t>(shorts.size() / channels));
    sf_close(file);
}

TEST(SndfileRegistryTest, NewFormatsAndEncodingsHaveNamesAndTheStatusLineSaysWhatTheFileIs)
{
    const struct {
        int fileType;
        int encoding;
        int bits;
        const char* text;
    } cases[] = {
        {SoundFileType::Flac, SoundFormat::Pcm24, 16, "FLAC 24-bit using 16-bits "},
        {SoundFileType::Flac, SoundFormat::Signed16, 16, "FLAC signed 16-bit "},
        {SoundFileType::Ogg, SoundFormat::Vorbis, 16, "Ogg Vorbis using 16-bits "},
        {SoundFileType::Opus, SoundFormat::Opus, 16, "Opus using 16-bits "},
        {SoundFileType::Mp3, SoundFormat::Mp3, 8, "MP3 using 8-bits "},
        {SoundFileType::Wave, SoundFormat::Float, 16, "Wave IEEE float using 16-bits "},
        {SoundFileType::Wave, SoundFormat::ALaw, 8, "Wave A-law using 8-bits "},
        {SoundFileType::Aiff, SoundFormat::Signed8, 8, "AIFF signed 8-bit "},
        {SoundFileType::Rf64, SoundFormat::Pcm32, 16, "RF64 32-bit using 16-bits "},
        // Unchanged for the formats of old.
        {SoundFileType::Wave, SoundFormat::Adpcm, 16, "Wave ADPCM using 16-bits "},
        {9, 14, 8, "Raw  "},
    };
    for (const auto& c : cases) EXPECT_EQ(describeFormat(c.fileType, c.encoding, c.bits), c.text);
    EXPECT_EQ(formatExtension(SoundFileType::Flac), "flac");
    EXPECT_EQ(formatExtension(SoundFileType::Ogg), "ogg");
    EXPECT_EQ(formatExtension(SoundFileType::Opus), "opus");
    EXPECT_EQ(formatExtension(SoundFileType::Mp3), "mp3");
    EXPECT_EQ(formatName(SoundFileType::Aiff), "AIFF");
    EXPECT_EQ(formatName(SoundFileType::LastSndfile + 1), "Raw");
    // None of the new encodings goes through the SampleWriter.
    for (int e = SoundFormat::Pcm24; e <= SoundFormat::LastSndfile; ++e) EXPECT_EQ(bytesPerSample(e), 0) << e;
}

TEST(SndfileRegistryTest, OpenFiltersKeepTheOldSevenAndAddTheNewBeforeAll)
{
    std::vector<std::string> descriptions;
    std::vector<std::string> patterns;
    for (const FileFilter& f : openFileFilters()) {
        descriptions.emplace_back(f.description);
        std::string joined;
        for (std::string_view p : f.patterns) joined += std::string(joined.empty() ? "" : ";") + std::string(p);
        patterns.push_back(joined);
    }
    EXPECT_EQ(descriptions, (std::vector<std::string>{
                                "RIFF Wave (.wav)", "Sound Blaster (.voc)", "Sun/NeXT (.au)", "Amiga 8SVX(.iff)",
                                "Raw/NeXT (.snd)", "Matlab (.mat)", "FLAC (.flac)", "Ogg (.ogg, .oga, .opus)",
                                "MP3 (.mp3)", "AIFF (.aif, .aiff)", "All sound files", "All (*.*)"}));
    EXPECT_EQ(patterns[0], "*.wav");
    EXPECT_EQ(patterns[7], "*.ogg;*.oga;*.opus");
    EXPECT_EQ(patterns[9], "*.aif;*.aiff");
    EXPECT_EQ(patterns[11], "*.*");
    // "All sound files" covers every pattern of the filters before it.
    for (std::size_t i = 0; i + 2 < patterns.size(); ++i) {
        for (std::string_view p : openFileFilters()[i].patterns)
            EXPECT_NE(patterns[10].find(std::string(p)), std::string::npos) << p;
    }
}

TEST(SndfileFileTest, OurReadersComeFirstAndLibsndfileTakesWhatTheyRefuse)
{
    TempDir dir;
    const auto values = testSignal(2000, 2);
    writeFile(dir / "pcm16.wav", pcmWave(2, 22050, 16, [&] {
                  Bytes b;
                  for (int32_t v : values) b.le16(static_cast<uint16_t>(v));
                  return b.data;
              }()));
    writeWithLibsndfile(dir / "pcm24.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_24, 2, 22050, values);
    writeWithLibsndfile(dir / "alaw.wav", SF_FORMAT_WAV | SF_FORMAT_ALAW, 2, 22050, values);

    auto ours = openSoundFile((dir / "pcm16.wav").string(), SampleWidth::Bits16);
    ASSERT_EQ(ours.error(), 0);
    EXPECT_EQ(dynamic_cast<const SndfilePreserved*>(ours.sound->preservedInfo()), nullptr);
    auto deep = openSoundFile((dir / "pcm24.wav").string(), SampleWidth::Bits16);
    ASSERT_EQ(deep.error(), 0);
    EXPECT_NE(dynamic_cast<const SndfilePreserved*>(deep.sound->preservedInfo()), nullptr);
    EXPECT_EQ(deep.sound->fileType, SoundFileType::Wave);
    EXPECT_EQ(deep.sound->format, SoundFormat::Pcm24);
    EXPECT_EQ(samplesOf(*deep.sound), values);  // 16-bit values in 24 bits come back exactly
    auto alaw = openSoundFile((dir / "alaw.wav").string(), SampleWidth::Bits16);
    ASSERT_EQ(alaw.error(), 0);
    EXPECT_EQ(alaw.sound->format, SoundFormat::ALaw);
    // The same bytes from memory, as from the file.
    const auto bytes = readFile(dir / "pcm24.wav");
    MemoryInput memory(bytes.data(), bytes.size());
    auto fromMemory = makeSound(SampleWidth::Bits16);
    SndfileFile::read(*fromMemory, memory);
    ASSERT_EQ(fromMemory->error, 0);
    EXPECT_EQ(samplesOf(*fromMemory), values);
}

TEST(SndfileFileTest, WidthFollowsTheSamplesAndLowerQualityMarksWhatWasLost)
{
    TempDir dir;
    const auto values = testSignal(1000, 1);
    std::vector<int32_t> high(values);
    for (int32_t& v : high) v = (v >> 8) * 256;  // representable in 8 bits
    struct Case {
        const char* name;
        int format;
        SampleWidth preferred;
        SampleWidth width;
        bool lower;
    };
    const Case cases[] = {
        // 8 and 16-bit samples are held exactly, whatever the preference.
        {"FLAC 8-bit", SF_FORMAT_FLAC | SF_FORMAT_PCM_S8, SampleWidth::Bits16, SampleWidth::Bits8, false},
        {"FLAC 16-bit", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, SampleWidth::Bits8, SampleWidth::Bits16, false},
        {"AIFF 16-bit", SF_FORMAT_AIFF | SF_FORMAT_PCM_16, SampleWidth::Bits8, SampleWidth::Bits16, false},
        // More than 16 bits: the preferred width, always lower.
        {"FLAC 24-bit at 16", SF_FORMAT_FLAC | SF_FORMAT_PCM_24, SampleWidth::Bits16, SampleWidth::Bits16, true},
        {"FLAC 24-bit at 8", SF_FORMAT_FLAC | SF_FORMAT_PCM_24, SampleWidth::Bits8, SampleWidth::Bits8, true},
        {"float WAVE", SF_FORMAT_WAV | SF_FORMAT_FLOAT, SampleWidth::Bits16, SampleWidth::Bits16, true},
        {"Vorbis", SF_FORMAT_OGG | SF_FORMAT_VORBIS, SampleWidth::Bits16, SampleWidth::Bits16, true},
        // Codes of 16-bit quality: lower at 8 bits only, as µLaw.
        {"A-law at 16", SF_FORMAT_WAV | SF_FORMAT_ALAW, SampleWidth::Bits16, SampleWidth::Bits16, false},
        {"A-law at 8", SF_FORMAT_WAV | SF_FORMAT_ALAW, SampleWidth::Bits8, SampleWidth::Bits8, true},
        {"IMA ADPCM at 8", SF_FORMAT_WAV | SF_FORMAT_IMA_ADPCM, SampleWidth::Bits8, SampleWidth::Bits8, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto path = dir / "f.snd";
        std::filesystem::remove(path);
        writeWithLibsndfile(path, c.format, 1, 16000, high);
        auto result = openSoundFile(path.string(), c.preferred);
        ASSERT_EQ(result.error(), 0);
        Sound& sound = *result.sound;
        EXPECT_EQ(sound.width(), c.width);
        EXPECT_EQ(sound.lowerQuality, c.lower);
        EXPECT_EQ(sound.bitsPerSample, sound.workingBits());
        EXPECT_EQ(sound.blockAlign, sound.frameBytes());
        EXPECT_EQ(sound.sampleRate, 16000);
        const int sub = c.format & SF_FORMAT_SUBMASK;
        const bool exact = sub != SF_FORMAT_VORBIS && sub != SF_FORMAT_ALAW && sub != SF_FORMAT_IMA_ADPCM;
        if (exact) {
            EXPECT_EQ(samplesOf(sound), high);
        }
    }
}

TEST(SndfileFileTest, FloatSamplesRoundToTheNearestStepAndClip)
{
    TempDir dir;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Ties to even (0.5 and 2.5 steps), the full-scale ends, beyond them, NaN and infinities;
    // 19 values, so that both the eight-at-a-time loop and the rest are taken.
    const std::vector<float> values = {0.0f, 0.5f / 32768, 1.5f / 32768, 2.5f / 32768, -0.5f / 32768,
                                       -1.5f / 32768, 1.0f, -1.0f, 32767.4f / 32768, 32767.6f / 32768,
                                       1.5f, -7.0f, nan, inf, -inf, 0.25f, -0.25f, 1e-9f, 100.0f / 32768};
    const std::vector<int32_t> want16 = {0, 0, 2, 2, 0, -2, 32767, -32768, 32767, 32767,
                                         32767, -32768, 0, 32767, -32768, 8192, -8192, 0, 100};
    for (int sub : {SF_FORMAT_FLOAT, SF_FORMAT_DOUBLE}) {
        SCOPED_TRACE(sub == SF_FORMAT_FLOAT ? "float" : "double");
        const auto path = dir / "f.wav";
        std::filesystem::remove(path);
        SF_INFO info{};
        info.format = SF_FORMAT_WAV | sub;
        info.channels = 1;
        info.samplerate = 8000;
        SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
        ASSERT_NE(file, nullptr);
        EXPECT_EQ(sf_writef_float(file, values.data(), static_cast<sf_count_t>(values.size())),
                  static_cast<sf_count_t>(values.size()));
        sf_close(file);
        auto at16 = openSoundFile(path.string(), SampleWidth::Bits16);
        ASSERT_EQ(at16.error(), 0);
        EXPECT_EQ(samplesOf(*at16.sound), want16);
        auto at8 = openSoundFile(path.string(), SampleWidth::Bits8);
        ASSERT_EQ(at8.error(), 0);
        std::vector<int32_t> want8 = want16;
        for (int32_t& v : want8) v = (v >> 8) * 256;
        EXPECT_EQ(samplesOf(*at8.sound), want8);
    }
}

TEST(SndfileFileTest, RefusalsSayWhatTheFileIs)
{
    TempDir dir;
    // Six channels read by our own reader, and by libsndfile.
    writeFile(dir / "six.wav", waveForm({riffChunk("fmt ", fmtBody(1, 6, 8000, 12, 16)),
                                          riffChunk("data", std::vector<uint8_t>(1200, 0))}));
    writeWithLibsndfile(dir / "six.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 6, 8000, std::vector<int32_t>(600, 5));
    // Encodings nothing here reads.
    writeFile(dir / "truespeech.wav", waveForm({riffChunk("fmt ", fmtBody(0x22, 1, 8000, 32, 1, Bytes().le16(0).data)),
                                                 riffChunk("fact", Bytes().le32(240).data),
                                                 riffChunk("data", std::vector<uint8_t>(320, 1))}));
    writeFile(dir / "g722.au", Bytes().str(".snd").be32(24).be32(100).be32(24).be32(8000).be32(1).zeros(100).data);
    writeFile(dir / "fib.iff", Bytes().str("FORM").be32(4 + 28 + 8 + 100).str("8SVX").str("VHDR").be32(20)
                                   .be32(100).be32(0).be32(0).be16(8000).u8(1).u8(1).be32(0x10000)
                                   .str("BODY").be32(100).zeros(100).data);
    // Containers libsndfile does not read, and a codec in one it does.
    writeFile(dir / "song.m4a", Bytes().be32(24).str("ftypM4A ").be32(0).str("M4A isom").zeros(200).data);
    writeFile(dir / "flac.oga", Bytes().str("OggS").u8(0).u8(2).zeros(8).le32(7).le32(0).le32(0).u8(1).u8(51)
                                    .u8(0x7F).str("FLAC").u8(1).u8(0).be16(1).str("fLaC").zeros(42).data);
    const struct {
        const char* file;
        const char* message;
    } refused[] = {
        {"song.m4a", "MPEG-4: this encoding is not supported."},
        {"flac.oga", "Ogg, FLAC: this encoding is not supported."},
        {"six.wav", "This file has 6 channels; Sonorell edits mono and stereo sounds."},
        {"six.flac", "This file has 6 channels; Sonorell edits mono and stereo sounds."},
        {"truespeech.wav", "RIFF WAVE, TrueSpeech: this encoding is not supported."},
        {"g722.au", "Sun/NeXT, G.722 ADPCM: this encoding is not supported."},
        {"fib.iff", "Amiga 8SVX, Fibonacci-delta: this encoding is not supported."},
    };
    for (const auto& r : refused) {
        SCOPED_TRACE(r.file);
        for (SampleWidth width : {SampleWidth::Bits8, SampleWidth::Bits16}) {
            auto result = openSoundFile((dir / r.file).string(), width);
            EXPECT_FALSE(result.needsRawParameters);
            ASSERT_NE(result.sound, nullptr);
            EXPECT_EQ(result.error(), LoadError::Unsupported);
            EXPECT_EQ(fileErrorMessage(*result.sound), r.message);
        }
    }

    // Damaged files that a reader recognised go to the raw path without the raw hint;
    // only what nothing recognises gets it.
    writeFile(dir / "damaged.wav", waveForm({riffChunk("fmt ", std::vector<uint8_t>(12, 0))}));
    writeFile(dir / "damaged.flac", Bytes().str("fLaC").zeros(3).u8(0x22).zeros(40).data);
    writeText(dir / "text.txt", "just some words, nothing more");
    const struct {
        const char* file;
        bool recognised;
    } raw[] = {{"damaged.wav", true}, {"damaged.flac", true}, {"text.txt", false}};
    for (const auto& r : raw) {
        SCOPED_TRACE(r.file);
        auto result = openSoundFile((dir / r.file).string(), SampleWidth::Bits16);
        EXPECT_TRUE(result.needsRawParameters);
        EXPECT_EQ(result.sound, nullptr);
        EXPECT_EQ(result.recognised, r.recognised);
    }
    // Without a refusal the code's own text is the message.
    auto missing = openSoundFile((dir / "missing.flac").string(), SampleWidth::Bits16);
    ASSERT_NE(missing.sound, nullptr);
    EXPECT_EQ(fileErrorMessage(*missing.sound), "Could not open file or file not found.");
}

TEST(SndfileFileTest, WaveExtensibleAndLongerFormatChunksReadAsThePlainFile)
{
    TempDir dir;
    Bytes pcm;
    for (int32_t v : testSignal(100, 1)) pcm.le16(static_cast<uint16_t>(v & ~0xF));
    // 12 valid bits in 16-bit containers: as a plain 12-bit file.
    Bytes extra;
    extra.le16(22).le16(12).le32(4).le16(1).le16(0).le16(0).le16(0x10).bytes({0x80, 0, 0, 0xAA, 0, 0x38, 0x9B, 0x71});
    writeFile(dir / "ext12.wav", waveForm({riffChunk("fmt ", fmtBody(0xFFFE, 1, 8000, 2, 16, extra.data)),
                                           riffChunk("data", pcm.data)}));
    writeFile(dir / "plain12.wav", waveForm({riffChunk("fmt ", fmtBody(1, 1, 8000, 2, 12)), riffChunk("data", pcm.data)}));
    auto ext = openSoundFile((dir / "ext12.wav").string(), SampleWidth::Bits8);
    auto plain = openSoundFile((dir / "plain12.wav").string(), SampleWidth::Bits8);
    ASSERT_EQ(ext.error(), 0);
    ASSERT_EQ(plain.error(), 0);
    EXPECT_EQ(ext.sound->bitsPerSample, 12);
    EXPECT_EQ(ext.sound->format, SoundFormat::Signed16);
    EXPECT_EQ(samplesOf(*ext.sound), samplesOf(*plain.sound));

    // µLaw with a "fmt " of 16, 18, 20 and 22 bytes.
    const std::vector<uint8_t> mu = {0xFF, 0x80, 0x00, 0x7F, 0x10, 0x90};
    std::optional<std::vector<int32_t>> first;
    for (int extraBytes : {0, 2, 4, 6}) {
        SCOPED_TRACE(extraBytes);
        Bytes tail;
        if (extraBytes > 0) tail.le16(static_cast<uint16_t>(extraBytes - 2)).zeros(static_cast<std::size_t>(extraBytes - 2));
        writeFile(dir / "mu.wav", waveForm({riffChunk("fmt ", fmtBody(7, 1, 8000, 1, 8, tail.data)),
                                            riffChunk("data", mu)}));
        auto result = openSoundFile((dir / "mu.wav").string(), SampleWidth::Bits16);
        ASSERT_EQ(result.error(), 0);
        EXPECT_EQ(result.sound->format, SoundFormat::MuLaw);
        if (!first) first = samplesOf(*result.sound);
        EXPECT_EQ(samplesOf(*result.sound), *first);
    }
    // An extensible record cut short is damaged; one of another sub-format (float) is
    // left to libsndfile, which reads it.
    writeFile(dir / "short.wav", waveForm({riffChunk("fmt ", fmtBody(0xFFFE, 1, 8000, 2, 16, Bytes().le16(0).data)),
                                           riffChunk("data", pcm.data)}));
    EXPECT_TRUE(openSoundFile((dir / "short.wav").string(), SampleWidth::Bits16).needsRawParameters);
    writeWithLibsndfile(dir / "float.wav", SF_FORMAT_WAVEX | SF_FORMAT_FLOAT, 1, 8000, testSignal(100, 1));
    auto floats = openSoundFile((dir / "float.wav").string(), SampleWidth::Bits16);
    ASSERT_EQ(floats.error(), 0);
    EXPECT_EQ(floats.sound->format, SoundFormat::Float);
    EXPECT_EQ(samplesOf(*floats.sound), testSignal(100, 1));
}

TEST(SndfileFileTest, BigEndianMatlabFilesFromLibsndfileRead)
{
    TempDir dir;
    for (int channels : {1, 2}) {
        for (int sub : {SF_FORMAT_PCM_16, SF_FORMAT_DOUBLE}) {
            SCOPED_TRACE(std::to_string(channels) + (sub == SF_FORMAT_DOUBLE ? " double" : " int16"));
            const auto values = testSignal(500, channels);
            const auto path = dir / "be.mat";
            std::filesystem::remove(path);
            writeWithLibsndfile(path, SF_FORMAT_MAT4 | sub | SF_ENDIAN_BIG, channels, 22050, values);
            auto result = openSoundFile(path.string(), SampleWidth::Bits16);
            ASSERT_EQ(result.error(), 0);
            EXPECT_EQ(result.sound->fileType, SoundFileType::Matlab);
            EXPECT_EQ(result.sound->format, sub == SF_FORMAT_DOUBLE ? SoundFormat::DoubleSwapped : SoundFormat::Signed16Swapped);
            EXPECT_EQ(result.sound->channels, channels);
            EXPECT_EQ(result.sound->sampleRate, 22050);
            const auto got = samplesOf(*result.sound);
            ASSERT_EQ(got.size(), values.size());
            // Doubles are scaled by 32767 on reading: within one step.
            for (std::size_t i = 0; i < got.size(); ++i) EXPECT_LE(std::abs(got[i] - values[i]), 1) << i;
        }
    }
}

TEST(SndfileFileTest, ReducedPrecisionIsAskedAboutOnceBeforeSaving)
{
    TempDir dir;
    const auto path = dir / "deep.wav";
    writeWithLibsndfile(path, SF_FORMAT_WAV | SF_FORMAT_PCM_24, 1, 8000, testSignal(500, 1));
    const auto original = readFile(path);
    for (SampleWidth width : {SampleWidth::Bits16, SampleWidth::Bits8}) {
        const std::string bits = width == SampleWidth::Bits16 ? "16" : "8";
        SCOPED_TRACE(bits);
        auto opened = openSoundFile(path.string(), width);
        ASSERT_EQ(opened.error(), 0);
        Sound& sound = *opened.sound;
        // Unchanged, Save leaves the file as it is: nothing to ask.
        EXPECT_TRUE(confirmSave(sound));
        sound.setModified(true);
        RecordingMessages messages;
        messages.answers = {Answer::No, Answer::Yes};
        ServicesOverride services;
        services->messages = &messages;
        EXPECT_FALSE(confirmSave(sound));
        ASSERT_EQ(messages.messages.size(), 1u);
        const auto& m = messages.messages[0];
        EXPECT_EQ(m.text, "This file had 24-bit samples. Sonorell edits them at " + bits +
                              " bits, so saving keeps " + bits + " bits of precision. Save anyway?");
        EXPECT_EQ(m.buttons, MessageButtons::YesNo);
        EXPECT_EQ(readFile(path), original);
        EXPECT_TRUE(confirmSave(sound));
        EXPECT_TRUE(confirmSave(sound));  // asked once only
        EXPECT_EQ(messages.messages.size(), 2u);
    }
    // Nobody to ask: the safe answer, No.
    auto opened = openSoundFile(path.string(), SampleWidth::Bits16);
    opened.sound->setModified(true);
    EXPECT_FALSE(confirmSave(*opened.sound));
    // Nothing lost, nothing asked: a 16-bit FLAC, and our own formats.
    const auto flac = dir / "plain.flac";
    writeWithLibsndfile(flac, SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 1, 8000, testSignal(500, 1));
    auto exact = openSoundFile(flac.string(), SampleWidth::Bits16);
    exact.sound->setModified(true);
    EXPECT_TRUE(confirmSave(*exact.sound));
    auto own = newSound(8000, 1, 8, false);
    EXPECT_TRUE(confirmSave(*own));
}

TEST(SndfileFileTest, OpusAndMp3RefuseRatesTheyCannotHold)
{
    TempDir dir;
    auto sound = makeTestSound(SampleWidth::Bits16, 1, 44100, testSignal(4410, 1));
    EXPECT_EQ(writeProblem(*sound, SoundFileType::Opus, SoundFormat::Opus),
              "Opus needs a sampling rate of 8000, 12000, 16000, 24000 or 48000 Hz, and this sound's rate is "
              "44100 Hz. Use Resample to change the rate first.");
    EXPECT_FALSE(exportSound(*sound, SoundFileType::Opus, SoundFormat::Opus, 1, (dir / "x.opus").string()));
    EXPECT_FALSE(std::filesystem::exists(dir / "x.opus"));
    EXPECT_TRUE(writeProblem(*sound, SoundFileType::Mp3, SoundFormat::Mp3).empty());
    EXPECT_TRUE(writeProblem(*sound, SoundFileType::Wave, SoundFormat::Signed16).empty());
    sound->setRate(7333);
    EXPECT_NE(writeProblem(*sound, SoundFileType::Mp3, SoundFormat::Mp3).find("MP3 needs a sampling rate of 8000"),
              std::string::npos);
    sound->setRate(48000);
    EXPECT_TRUE(writeProblem(*sound, SoundFileType::Opus, SoundFormat::Opus).empty());
    ASSERT_TRUE(exportSound(*sound, SoundFileType::Opus, SoundFormat::Opus, 1, (dir / "x.opus").string()));
    auto back = openSoundFile((dir / "x.opus").string(), SampleWidth::Bits16);
    ASSERT_EQ(back.error(), 0);
    EXPECT_EQ(back.sound->sampleRate, 48000);
    EXPECT_EQ(back.sound->frameCount, 4410);
}

TEST(SndfileFileTest, OnlyWaveWrittenByOurWriterKeepsCuePoints)
{
    EXPECT_TRUE(keepsCuePoints(SoundFileType::Wave, SoundFormat::Signed16));
    EXPECT_TRUE(keepsCuePoints(SoundFileType::Wave, SoundFormat::Adpcm));
    EXPECT_FALSE(keepsCuePoints(SoundFileType::Wave, SoundFormat::Pcm24));
    EXPECT_FALSE(keepsCuePoints(SoundFileType::Flac, SoundFormat::Signed16));
    EXPECT_FALSE(keepsCuePoints(SoundFileType::Voc, SoundFormat::Signed16));
}

}  // namespace
}  // namespace sonorell
