// Formats read and written through libsndfile, against the peers: files that sox and
// ffmpeg make in each format and encoding read within one step of each peer's own 16-bit
// decoding, and what we write decodes in the peers to our samples (exactly for FLAC, at a
// measured signal-to-noise ratio for the lossy codecs).

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <optional>

#include "core/encodings.h"
#include "formats/matlab_file.h"
#include "formats/open_sound.h"
#include "formats/sndfile_file.h"
#include "support/fakes.h"
#include "support/format_fixtures.h"

namespace sonorell {
namespace {

using namespace testing;

std::string q(const std::filesystem::path& p) { return "'" + p.string() + "'"; }

std::vector<int32_t> rawS16(const std::filesystem::path& path)
{
    const auto bytes = readFile(path);
    std::vector<int32_t> v;
    v.reserve(bytes.size() / 2);
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2)
        v.push_back(static_cast<int16_t>(bytes[i] | (bytes[i + 1] << 8)));
    return v;
}

// A peer's 16-bit decoding of a file, interleaved; nullopt when the peer failed.
std::optional<std::vector<int32_t>> ffmpegDecode(const std::filesystem::path& file, int channels)
{
    const auto out = file.parent_path() / "ffmpeg-decoded.raw";
    std::filesystem::remove(out);
    if (runCommand("ffmpeg -v error -y -i " + q(file) + " -f s16le -acodec pcm_s16le -ac " +
                   std::to_string(channels) + " " + q(out)) != 0)
        return std::nullopt;
    return rawS16(out);
}

std::optional<std::vector<int32_t>> soxDecode(const std::filesystem::path& file)
{
    const auto out = file.parent_path() / "sox-decoded.raw";
    std::filesystem::remove(out);
    // No dither: the plain 16-bit values, as ffmpeg gives them.
    if (runCommand("sox -D " + q(file) + " -t raw -e signed-integer -b 16 -L " + q(out) + " 2>/dev/null") != 0)
        return std::nullopt;
    return rawS16(out);
}

// Every sample within `allowed` of the peer's, over the same length; the peer's first
// `skipFrames` frames are its own delay, and with `overlapOnly` only the frames both hold
// are compared.
void expectClose(const std::vector<int32_t>& ours, std::vector<int32_t> peer, int channels, int allowed,
                 std::size_t skipFrames = 0, bool overlapOnly = false)
{
    const std::size_t skip = std::min(peer.size(), skipFrames * channels);
    peer.erase(peer.begin(), peer.begin() + static_cast<std::ptrdiff_t>(skip));
    std::size_t n = ours.size();
    if (overlapOnly) {
        n = std::min(n, peer.size());
    } else {
        ASSERT_EQ(ours.size(), peer.size());
    }
    ASSERT_GT(n, 1000u);
    int bad = 0;
    for (std::size_t i = 0; i < n && bad < 5; ++i) {
        if (std::abs(ours[i] - peer[i]) > allowed) {
            ADD_FAILURE() << "sample " << i << ": ours " << ours[i] << ", peer " << peer[i];
            ++bad;
        }
    }
}

// Signal-to-noise ratio in dB of `decoded` against `reference` over their common length.
double snr(const std::vector<int32_t>& reference, const std::vector<int32_t>& decoded)
{
    double signal = 0;
    double noise = 0;
    const std::size_t n = std::min(reference.size(), decoded.size());
    for (std::size_t i = 0; i < n; ++i) {
        signal += double(reference[i]) * reference[i];
        const double d = double(reference[i]) - decoded[i];
        noise += d * d;
    }
    return noise == 0 ? 200.0 : 10 * std::log10(signal / noise);
}

// The samples the sound holds with one channel: the floor of the mean of both.
std::vector<int32_t> monoMix(const std::vector<int32_t>& stereo)
{
    std::vector<int32_t> mono;
    for (std::size_t i = 0; i + 1 < stereo.size(); i += 2) mono.push_back((stereo[i] + stereo[i + 1]) >> 1);
    return mono;
}

// A WAVE_FORMAT_EXTENSIBLE file of 16-bit PCM or µLaw samples (the sub-format's tag).
std::vector<uint8_t> extensibleWave(uint16_t subTag, uint16_t channels, uint32_t rate, uint16_t containerBits,
                                    uint16_t validBits, const std::vector<uint8_t>& data)
{
    const auto blockAlign = static_cast<uint16_t>(channels * containerBits / 8);
    Bytes extra;
    extra.le16(22).le16(validBits).le32(channels == 1 ? 0x4 : 0x3).le16(subTag).le16(0);
    extra.le16(0).le16(0x10).bytes({0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71});
    return waveForm({riffChunk("fmt ", fmtBody(0xFFFE, channels, rate, blockAlign, containerBits, extra.data)),
                     riffChunk("data", data)});
}

class SndfilePeerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A missing peer fails the test: ./test installs them.
        ASSERT_TRUE(peerInstalled("ffmpeg"));
        ASSERT_TRUE(peerInstalled("sox"));
        // The sources: one second of two tones, in 16 and 24 bits at 44.1 kHz and 16 bits
        // at 48 kHz (Opus), the 24-bit one with low bits of its own.
        ASSERT_EQ(runCommand("sox -n -r 44100 -c 2 -b 16 " + q(dir / "src16.wav") +
                             " synth 1 sine 300 sine 500 vol 0.7 2>/dev/null"), 0);
        ASSERT_EQ(runCommand("sox -n -r 44100 -c 2 -b 24 " + q(dir / "src24.wav") +
                             " synth 1 sine 310 sine 470 vol 0.7 2>/dev/null"), 0);
        ASSERT_EQ(runCommand("sox -n -r 48000 -c 2 -b 16 " + q(dir / "src48.wav") +
                             " synth 1 sine 300 sine 500 vol 0.7 2>/dev/null"), 0);
    }
    TempDir dir;
};

TEST_F(SndfilePeerTest, FilesThePeersMakeReadAsTheyDecodeThem)
{
    enum Peer { Sox = 1, Ffmpeg = 2 };
    struct Case {
        const char* name;
        const char* source;   // src16, src24 or src48
        const char* command;  // makes OUT from IN
        const char* ext;
        uint16_t fileType;
        uint16_t encoding;
        int peers;
        bool lower;           // read "(lower quality)" at 16 bits
        std::size_t soxDelay; // frames sox's decoding runs ahead of ours
    };
    // sox decodes MP3 with libmad, which does not read the LAME header of gapless files:
    // it plays the header frame as 1152 frames of silence and keeps the encoder's 576 and
    // the decoder's 529 frames of delay, 2257 frames that ffmpeg and libsndfile (mpg123)
    // both remove. Files without that header (sox's own) all three decode alike.
    const Case cases[] = {
        {"FLAC 16-bit by sox", "src16", "sox IN OUT", "flac", SoundFileType::Flac, SoundFormat::Signed16, Sox | Ffmpeg, false, 0},
        {"FLAC 16-bit by ffmpeg", "src16", "ffmpeg -v error -i IN -c:a flac OUT", "flac", SoundFileType::Flac, SoundFormat::Signed16, Sox | Ffmpeg, false, 0},
        {"FLAC 24-bit by sox", "src24", "sox IN -b 24 OUT", "flac", SoundFileType::Flac, SoundFormat::Pcm24, Sox | Ffmpeg, true, 0},
        {"FLAC 24-bit by ffmpeg", "src24", "ffmpeg -v error -i IN -c:a flac OUT", "flac", SoundFileType::Flac, SoundFormat::Pcm24, Sox | Ffmpeg, true, 0},
        {"Ogg Vorbis by sox", "src16", "sox IN OUT", "ogg", SoundFileType::Ogg, SoundFormat::Vorbis, Sox | Ffmpeg, true, 0},
        {"Ogg Vorbis by ffmpeg", "src16", "ffmpeg -v error -i IN -c:a libvorbis OUT", "ogg", SoundFileType::Ogg, SoundFormat::Vorbis, Sox | Ffmpeg, true, 0},
        {"Opus by ffmpeg", "src48", "ffmpeg -v error -i IN -c:a libopus OUT", "opus", SoundFileType::Opus, SoundFormat::Opus, Ffmpeg, true, 0},
        {"MP3 by sox", "src16", "sox IN OUT", "mp3", SoundFileType::Mp3, SoundFormat::Mp3, Sox | Ffmpeg, true, 0},
        {"MP3 by ffmpeg", "src16", "ffmpeg -v error -i IN OUT", "mp3", SoundFileType::Mp3, SoundFormat::Mp3, Sox | Ffmpeg, true, 2257},
        {"WAVE 24-bit by sox", "src24", "sox IN -b 24 OUT", "wav", SoundFileType::Wave, SoundFormat::Pcm24, Sox | Ffmpeg, true, 0},
        {"WAVE 24-bit by ffmpeg", "src24", "ffmpeg -v error -i IN -c:a pcm_s24le OUT", "wav", SoundFileType::Wave, SoundFormat::Pcm24, Sox | Ffmpeg, true, 0},
        {"WAVE 32-bit by sox", "src24", "sox IN -b 32 OUT", "wav", SoundFileType::Wave, SoundFormat::Pcm32, Sox | Ffmpeg, true, 0},
        {"WAVE 32-bit by ffmpeg", "src24", "ffmpeg -v error -i IN -c:a pcm_s32le OUT", "wav", SoundFileType::Wave, SoundFormat::Pcm32, Sox | Ffmpeg, true, 0},
        {"WAVE float by sox", "src24", "sox IN -e floating-point -b 32 OUT", "wav", SoundFileType::Wave, SoundFormat::Float, Sox | Ffmpeg, true, 0},
        {"WAVE float by ffmpeg", "src24", "ffmpeg -v error -i IN -c:a pcm_f32le OUT", "wav", SoundFileType::Wave, SoundFormat::Float, Sox | Ffmpeg, true, 0},
        {"WAVE double by ffmpeg", "src24", "ffmpeg -v error -i IN -c:a pcm_f64le OUT", "wav", SoundFileType::Wave, SoundFormat::Double, Sox | Ffmpeg, true, 0},
        {"WAVE A-law by sox", "src16", "sox IN -e a-law OUT", "wav", SoundFileType::Wave, SoundFormat::ALaw, Sox | Ffmpeg, false, 0},
        {"WAVE A-law by ffmpeg", "src16", "ffmpeg -v error -i IN -c:a pcm_alaw OUT", "wav", SoundFileType::Wave, SoundFormat::ALaw, Sox | Ffmpeg, false, 0},
        {"WAVE IMA ADPCM by sox", "src16", "sox IN -e ima-adpcm OUT", "wav", SoundFileType::Wave, SoundFormat::ImaAdpcm, Sox | Ffmpeg, false, 0},
        {"WAVE IMA ADPCM by ffmpeg", "src16", "ffmpeg -v error -i IN -c:a adpcm_ima_wav OUT", "wav", SoundFileType::Wave, SoundFormat::ImaAdpcm, Sox | Ffmpeg, false, 0},
        {"AIFF 16-bit by sox", "src16", "sox IN OUT", "aiff", SoundFileType::Aiff, SoundFormat::Signed16, Sox | Ffmpeg, false, 0},
        {"AIFF 16-bit by ffmpeg", "src16", "ffmpeg -v error -i IN OUT", "aiff", SoundFileType::Aiff, SoundFormat::Signed16, Sox | Ffmpeg, false, 0},
        {"AIFF 24-bit by sox", "src24", "sox IN -b 24 OUT", "aiff", SoundFileType::Aiff, SoundFormat::Pcm24, Sox | Ffmpeg, true, 0},
        {"RF64 by ffmpeg", "src16", "ffmpeg -v error -i IN -rf64 always OUT", "wav", SoundFileType::Rf64, SoundFormat::Signed16, Sox | Ffmpeg, false, 0},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto file = dir / ("made" + std::to_string(n++) + "." + c.ext);
        std::string command = c.command;
        command.replace(command.find("IN"), 2, q(dir / (std::string(c.source) + ".wav")));
        command.replace(command.find("OUT"), 3, q(file));
        ASSERT_EQ(runCommand(command + " 2>/dev/null"), 0) << command;

        auto result = openSoundFile(file.string(), SampleWidth::Bits16);
        ASSERT_NE(result.sound, nullptr);
        ASSERT_EQ(result.error(), 0);
        Sound& sound = *result.sound;
        EXPECT_EQ(sound.fileType, c.fileType);
        EXPECT_EQ(sound.format, c.encoding);
        EXPECT_EQ(sound.channels, 2);
        EXPECT_EQ(sound.sampleRate, std::string(c.source) == "src48" ? 48000 : 44100);
        EXPECT_EQ(sound.lowerQuality, c.lower);
        EXPECT_FALSE(sound.truncatedFile);
        EXPECT_FALSE(sound.modified);
        const auto ours = samplesOf(sound);
        std::optional<std::vector<int32_t>> bySox;
        if (c.peers & Sox) {
            SCOPED_TRACE("sox");
            bySox = soxDecode(file);
            ASSERT_TRUE(bySox.has_value());
            // sox ends an MP3 at its last whole frame, where the others decode the rest.
            const bool mp3 = c.encoding == SoundFormat::Mp3;
            expectClose(ours, *bySox, 2, 1, c.soxDelay, mp3);
        }
        if (c.peers & Ffmpeg) {
            SCOPED_TRACE("ffmpeg");
            const auto byFfmpeg = ffmpegDecode(file, 2);
            ASSERT_TRUE(byFfmpeg.has_value());
            int allowed = 1;
            if (c.encoding == SoundFormat::ImaAdpcm) {
                // ffmpeg's IMA decoder scales each step by multiplying where the reference
                // decoder (sox's, libsndfile's) adds shifted steps, and drifts from it by
                // a few steps: we are held to that disagreement of the peers themselves.
                ASSERT_EQ(bySox->size(), byFfmpeg->size());
                int peersApart = 0;
                for (std::size_t i = 0; i < bySox->size(); ++i)
                    peersApart = std::max(peersApart, std::abs((*bySox)[i] - (*byFfmpeg)[i]));
                allowed = peersApart + 1;
                EXPECT_LT(peersApart, 64);
            }
            // ffmpeg's own Vorbis decoder stops up to a block short of the stream's end
            // (128 frames here); the frames it gives are compared.
            const bool vorbis = c.encoding == SoundFormat::Vorbis;
            if (vorbis) {
                EXPECT_LE(ours.size() - byFfmpeg->size(), 2u * 2048u);
            }
            expectClose(ours, *byFfmpeg, 2, allowed, 0, vorbis);
        }
    }
}

TEST_F(SndfilePeerTest, ExtensibleWaveReadsAsThePlainTagAndAsThePeersDecodeIt)
{
    struct Case {
        const char* name;
        uint16_t subTag;
        int channels;
        uint16_t bits;
        uint16_t encoding;
    };
    const Case cases[] = {
        {"PCM 16-bit mono", 1, 1, 16, SoundFormat::Signed16},
        {"PCM 16-bit stereo", 1, 2, 16, SoundFormat::Signed16},
        {"PCM 8-bit stereo", 1, 2, 8, SoundFormat::Unsigned8},
        {"\xC2\xB5Law mono", 7, 1, 8, SoundFormat::MuLaw},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto values = testSignal(3000, c.channels);
        Bytes data;
        for (int32_t v : values) {
            if (c.subTag == 7) data.u8(encodeMuLaw(static_cast<int16_t>(v)));
            else if (c.bits == 8) data.u8(static_cast<uint8_t>((v >> 8) + 128));
            else data.le16(static_cast<uint16_t>(v));
        }
        const uint16_t bits = c.bits;
        const auto file = dir / "ext.wav";
        writeFile(file, extensibleWave(c.subTag, static_cast<uint16_t>(c.channels), 22050, bits, bits, data.data));
        const auto plain = dir / "plain.wav";
        writeFile(plain, waveForm({riffChunk("fmt ", fmtBody(c.subTag, static_cast<uint16_t>(c.channels), 22050,
                                                             static_cast<uint16_t>(c.channels * bits / 8), bits,
                                                             c.subTag == 7 ? Bytes().le16(0).data : std::vector<uint8_t>{})),
                                   riffChunk("data", data.data)}));
        // At the width the samples call for (8-bit PCM is held at 8 bits).
        auto ext = openSoundFile(file.string(), SampleWidth::Bits16);
        auto ref = openSoundFile(plain.string(), SampleWidth::Bits16);
        ASSERT_EQ(ext.error(), 0);
        ASSERT_EQ(ref.error(), 0);
        // Our own WAVE reader takes it, exactly as the plain file.
        EXPECT_EQ(ext.sound->preservedInfo(), nullptr);
        EXPECT_EQ(ext.sound->fileType, SoundFileType::Wave);
        EXPECT_EQ(ext.sound->format, c.encoding);
        EXPECT_EQ(ext.sound->channels, c.channels);
        EXPECT_EQ(samplesOf(*ext.sound), samplesOf(*ref.sound));
        const auto ours = samplesOf(*ext.sound);
        const auto byFfmpeg = ffmpegDecode(file, c.channels);
        const auto bySox = soxDecode(file);
        ASSERT_TRUE(byFfmpeg && bySox);
        for (const auto* peer : {&*byFfmpeg, &*bySox}) {
            ASSERT_EQ(peer->size(), ours.size());
            for (std::size_t i = 0; i < ours.size(); ++i) {
                // PCM exactly; µLaw decodes to the lower edge of each step where the peers
                // take its middle, as our plain µLaw files always have.
                const int32_t allowed = c.subTag == 7 ? 8 + std::abs((*peer)[i]) / 8 : 0;
                ASSERT_LE(std::abs(ours[i] - (*peer)[i]), allowed) << "sample " << i;
            }
        }
    }
}

TEST_F(SndfilePeerTest, WhatWeWriteDecodesInThePeersToOurSamples)
{
    // Two seconds of two tones swelling from half to full level, at 48 kHz (a rate every
    // codec takes).
    auto sound = makeTestSound(SampleWidth::Bits16, 2, 48000, testSignal(96000, 2, 20000));
    const auto ours = samplesOf(*sound);
    ASSERT_TRUE(peerInstalled("flac"));
    int n = 0;
    for (const int format : {SoundFileType::Flac, SoundFileType::Ogg, SoundFileType::Opus, SoundFileType::Mp3}) {
        for (const ExportAttribute& a : exportAttributes(format)) {
            const std::string name = exportFormatText(format) + " " + exportAttributeText(a);
            SCOPED_TRACE(name);
            const auto file = dir / ("ours" + std::to_string(n++) + "." + std::string(formatExtension(format)));
            ASSERT_TRUE(writeProblem(*sound, format, a.encoding).empty());
            ASSERT_TRUE(exportSound(*sound, format, a.encoding, a.channels, file.string()));
            // What the file should hold: the mono mix for one channel, the high bytes for 8 bits.
            std::vector<int32_t> want = a.channels == 1 ? monoMix(ours) : ours;
            if (a.encoding == SoundFormat::Signed8)
                for (int32_t& v : want) v = (v >> 8) * 256;

            std::vector<std::pair<std::string, std::vector<int32_t>>> decoded;
            const auto byFfmpeg = ffmpegDecode(file, a.channels);
            ASSERT_TRUE(byFfmpeg.has_value());
            decoded.emplace_back("ffmpeg", *byFfmpeg);
            if (format != SoundFileType::Opus) {  // sox has no Opus reader
                const auto bySox = soxDecode(file);
                ASSERT_TRUE(bySox.has_value());
                decoded.emplace_back("sox", *bySox);
            }
            if (format == SoundFileType::Flac) {
                const auto out = dir / "flac-decoded.raw";
                std::filesystem::remove(out);
                ASSERT_EQ(runCommand("flac -s -d --force-raw-format --endian=little --sign=signed -o " + q(out) + " " +
                                     q(file)), 0);
                auto byFlac = rawS16(out);
                if (a.encoding == SoundFormat::Signed8) {  // flac gives the 8-bit values as they are
                    const auto bytes = readFile(out);
                    byFlac.assign(bytes.begin(), bytes.end());
                    for (int32_t& v : byFlac) v = static_cast<int8_t>(v) * 256;
                }
                decoded.emplace_back("flac", byFlac);
            }
            for (const auto& [peer, samples] : decoded) {
                SCOPED_TRACE(peer);
                if (format == SoundFileType::Flac) {
                    EXPECT_EQ(samples, want);
                    continue;
                }
                // Lossy: the same length (the encoder's delay is removed by every peer
                // that reads the codec's header; sox's MP3 reader does not), and the
                // measured signal-to-noise ratio.
                std::vector<int32_t> got = samples;
                if (format == SoundFileType::Mp3 && peer == "sox") {
                    const std::size_t skip = std::min<std::size_t>(got.size(), 2257u * a.channels);
                    got.erase(got.begin(), got.begin() + static_cast<std::ptrdiff_t>(skip));
                } else {
                    EXPECT_EQ(got.size(), want.size());
                }
                const double ratio = snr(want, got);
                std::printf("[ SNR      ] %s, decoded by %s: %.1f dB\n", name.c_str(), peer.c_str(), ratio);
                RecordProperty(name + " by " + peer, std::to_string(ratio));
                EXPECT_GT(ratio, format == SoundFileType::Opus ? 20.0 : 30.0);
            }
        }
    }
}

TEST_F(SndfilePeerTest, SavedWaveOf24BitsAndFlacKeepTheirContainerAndEncoding)
{
    struct Case {
        const char* name;
        const char* source;
        const char* command;
        const char* ext;
        uint16_t fileType;
        uint16_t encoding;
        const char* soxEncoding;  // what `sox --i -e` says of the saved file
        int soxBits;
    };
    const Case cases[] = {
        {"WAVE 24-bit", "src24", "sox IN -b 24 OUT", "wav", SoundFileType::Wave, SoundFormat::Pcm24, "Signed Integer PCM", 24},
        {"FLAC 16-bit", "src16", "sox IN OUT", "flac", SoundFileType::Flac, SoundFormat::Signed16, "FLAC", 16},
        {"FLAC 24-bit", "src24", "sox IN OUT", "flac", SoundFileType::Flac, SoundFormat::Pcm24, "FLAC", 24},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto file = dir / (std::string("round.") + c.ext);
        std::string command = c.command;
        command.replace(command.find("IN"), 2, q(dir / (std::string(c.source) + ".wav")));
        command.replace(command.find("OUT"), 3, q(file));
        ASSERT_EQ(runCommand(command), 0);

        auto opened = openSoundFile(file.string(), SampleWidth::Bits16);
        ASSERT_EQ(opened.error(), 0);
        Sound& sound = *opened.sound;
        // Volume 50 %: every sample halved, truncated toward zero.
        std::vector<int32_t> halved = samplesOf(sound);
        for (int32_t& v : halved) v /= 2;
        {
            BlockLock block(sound);
            auto* samples = block.samples<Width16>();
            for (std::size_t i = 0; i < halved.size(); ++i) samples[i] = static_cast<int16_t>(halved[i]);
        }
        sound.setModified(true);
        RecordingMessages messages;
        messages.answers = {Answer::Yes};
        ServicesOverride services;
        services->messages = &messages;
        ASSERT_TRUE(confirmSave(sound));
        ASSERT_TRUE(saveSound(sound));
        EXPECT_EQ(messages.messages.size(), c.encoding == SoundFormat::Signed16 ? 0u : 1u);

        auto again = openSoundFile(file.string(), SampleWidth::Bits16);
        ASSERT_EQ(again.error(), 0);
        EXPECT_EQ(again.sound->fileType, c.fileType);
        EXPECT_EQ(again.sound->format, c.encoding);
        EXPECT_EQ(samplesOf(*again.sound), halved);
        // The peers see the same container and sample size.
        const auto info = dir / "info.txt";
        ASSERT_EQ(runCommand("sox --i -e " + q(file) + " > " + q(info) + " && sox --i -b " + q(file) + " >> " + q(info)), 0);
        EXPECT_EQ(readText(info), std::string(c.soxEncoding) + "\n" + std::to_string(c.soxBits) + "\n");
        const auto byFfmpeg = ffmpegDecode(file, 2);
        ASSERT_TRUE(byFfmpeg.has_value());
        EXPECT_EQ(*byFfmpeg, halved);
    }
}

TEST_F(SndfilePeerTest, LongFlacDecodedInTwoHalvesJoinsExactly)
{
    // 40 seconds: long enough to be decoded in two halves at once.
    const auto file = dir / "long.flac";
    ASSERT_EQ(runCommand("sox -n -r 44100 -c 2 -b 16 " + q(file) +
                         " synth 40 sine 100-5000 whitenoise vol 0.4 2>/dev/null"), 0);
    const auto byFfmpeg = ffmpegDecode(file, 2);
    ASSERT_TRUE(byFfmpeg.has_value());
    auto result = openSoundFile(file.string(), SampleWidth::Bits16);
    ASSERT_EQ(result.error(), 0);
    EXPECT_EQ(result.sound->frameCount, 40 * 44100);
    EXPECT_EQ(samplesOf(*result.sound), *byFfmpeg);

    // 24 bits held at 8: the same halves through the conversion.
    const auto deep = dir / "long24.flac";
    ASSERT_EQ(runCommand("sox " + q(file) + " -b 24 " + q(deep)), 0);
    auto at16 = openSoundFile(deep.string(), SampleWidth::Bits16);
    auto at8 = openSoundFile(deep.string(), SampleWidth::Bits8);
    ASSERT_EQ(at16.error(), 0);
    ASSERT_EQ(at8.error(), 0);
    EXPECT_FALSE(at8.sound->is16());
    auto want = samplesOf(*at16.sound);
    for (int32_t& v : want) v = (v >> 8) * 256;
    EXPECT_EQ(samplesOf(*at8.sound), want);
}

TEST_F(SndfilePeerTest, FlacCutShortKeepsWhatItHoldsAndSaysSo)
{
    const auto whole = dir / "whole.flac";
    ASSERT_EQ(runCommand("sox " + q(dir / "src16.wav") + " " + q(whole)), 0);
    auto bytes = readFile(whole);
    bytes.erase(bytes.begin() + static_cast<std::ptrdiff_t>(bytes.size() / 2), bytes.end());
    const auto cut = dir / "cut.flac";
    writeFile(cut, bytes);
    auto result = openSoundFile(cut.string(), SampleWidth::Bits16);
    ASSERT_EQ(result.error(), 0);
    EXPECT_TRUE(result.sound->truncatedFile);
    EXPECT_TRUE(result.sound->modified);
    EXPECT_GT(result.sound->frameCount, 10000);
    EXPECT_LT(result.sound->frameCount, 44100);
    // What it holds is what the whole file starts with.
    auto full = openSoundFile(whole.string(), SampleWidth::Bits16);
    ASSERT_EQ(full.error(), 0);
    auto start = samplesOf(*full.sound);
    start.resize(samplesOf(*result.sound).size());
    EXPECT_EQ(samplesOf(*result.sound), start);
}

TEST_F(SndfilePeerTest, VariableRateMp3WithoutLengthHeaderReadsToItsEnd)
{
    // Loud noise first, then silence: an estimate of the length from the first frames'
    // size falls far short, and libsndfile would stop reading there.
    const auto source = dir / "noise.wav";
    const auto file = dir / "vbr.mp3";
    ASSERT_EQ(runCommand("sox -n -r 44100 -c 2 -b 16 " + q(source) + " synth 1 whitenoise vol 0.3 pad 0 3 2>/dev/null"), 0);
    ASSERT_EQ(runCommand("ffmpeg -v error -y -i " + q(source) + " -q:a 4 -write_xing 0 " + q(file)), 0);
    auto result = openSoundFile(file.string(), SampleWidth::Bits16);
    ASSERT_EQ(result.error(), 0);
    const auto byFfmpeg = ffmpegDecode(file, 2);
    ASSERT_TRUE(byFfmpeg.has_value());
    EXPECT_GT(result.sound->frameCount, 4 * 44100);
    expectClose(samplesOf(*result.sound), *byFfmpeg, 2, 1);
}

// ---------------------------------------------------------------- our own readers' fixes

TEST_F(SndfilePeerTest, StereoEightSvxReadsAsSoxReadsIt)
{
    const auto file = dir / "stereo.8svx";
    ASSERT_EQ(runCommand("sox " + q(dir / "src16.wav") + " -b 8 " + q(file) + " 2>/dev/null"), 0);
    auto opened = openSoundFile(file.string(), SampleWidth::Bits16);
    ASSERT_EQ(opened.error(), 0);
    EXPECT_EQ(opened.sound->fileType, SoundFileType::Amiga8svx);
    EXPECT_EQ(opened.sound->channels, 2);
    EXPECT_EQ(opened.sound->frameCount, 44100);
    const auto bySox = soxDecode(file);
    ASSERT_TRUE(bySox.has_value());
    expectClose(samplesOf(*opened.sound), *bySox, 2, 0);

    // Saved again it stays stereo, and sox reads our file the same.
    opened.sound->setModified(true);
    ASSERT_TRUE(saveSound(*opened.sound));
    const auto again = soxDecode(file);
    ASSERT_TRUE(again.has_value());
    EXPECT_EQ(*again, *bySox);
}

}  // namespace
}  // namespace sonorell
