// Files made by sox and sndfile-convert are read to the samples those programs decode,
// and what we write is decoded by them to the samples we hold.

#include <gtest/gtest.h>

#include <cstdlib>

#include "core/encodings.h"
#include "formats/matlab_file.h"
#include "formats/open_sound.h"
#include "formats/wave_file.h"
#include "support/fakes.h"
#include "support/format_fixtures.h"

namespace sonorell {
namespace {

using namespace testing;

// The peers every case here needs; a missing one fails the test (./test installs them).
::testing::AssertionResult havePeers()
{
    for (const char* peer : {"sox", "sndfile-convert", "sndfile-info"})
        if (auto installed = peerInstalled(peer); !installed) return installed;
    return ::testing::AssertionSuccess();
}

// Decodes a headerless file of little-endian signed 16-bit samples into ints: bytes 0x34, 0x12
// give 0x1234 = 4660, and 0x00, 0x80 give 0x8000, which the int16_t cast turns into -32768.
std::vector<int32_t> rawS16(const std::filesystem::path& path)
{
    const auto bytes = readFile(path);
    std::vector<int32_t> v;
    // The i + 1 guard drops a lone trailing byte, so an odd-length file yields one sample fewer
    // instead of reading past the end.
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2)
        v.push_back(static_cast<int16_t>(bytes[i] | (bytes[i + 1] << 8)));
    return v;
}

// How closely our samples must follow the peer's. Exact and Prefix allow no difference, OneStep
// allows 1, and MuLaw allows a margin that grows with the peer's magnitude. Prefix also lets the
// peer have extra trailing samples.
enum class Match { Exact, MuLaw, OneStep, Prefix };

void expectSamples(const std::vector<int32_t>& ours, std::vector<int32_t> peer, Match match)
{
    // Peers decode ADPCM in whole blocks; the frames beyond the "fact" count are padding.
    if (match == Match::Prefix && peer.size() > ours.size()) peer.resize(ours.size());
    // ASSERT_EQ inside a void helper returns only from this function, so a length mismatch fails
    // the test without stopping the caller's loop over cases.
    ASSERT_EQ(ours.size(), peer.size());
    int bad = 0;
    // Reporting stops after five bad samples so one broken case cannot flood the output.
    for (std::size_t i = 0; i < ours.size() && bad < 5; ++i) {
        const int32_t d = std::abs(ours[i] - peer[i]);
        // For MuLaw the allowance is 8 plus an eighth of the peer's magnitude: a peer sample of
        // 1000 allows 8 + 125 = 133, and one of -16000 allows 8 + 2000 = 2008.
        const int32_t allowed = match == Match::Exact || match == Match::Prefix ? 0 : match == Match::OneStep ? 1 : 8 + std::abs(peer[i]) / 8;
        if (d > allowed) {
            ADD_FAILURE() << "sample " << i << ": ours " << ours[i] << ", peer " << peer[i];
            ++bad;
        }
    }
}

// Single quotes keep a temporary path with spaces as one shell word in the commands below.
std::string q(const std::filesystem::path& p) { return "'" + p.string() + "'"; }

// Each case makes a file with a peer from a known raw signal and has sndfile-convert decode it to
// raw 16-bit as the reference. It then reads the same file with openSoundFile and compares
// channels, rate and samples.
TEST(PeerTest, FilesWrittenByPeersReadAsThePeerDecodesThem)
{
    ASSERT_TRUE(havePeers());
    TempDir dir;
    struct Case {
        const char* name;
        int channels;
        const char* options;  // sox output options, or "sf:" and sndfile-convert options
        const char* ext;
        Match match;
    };
    const Case cases[] = {
        {"WAVE 8-bit", 1, "-e unsigned -b 8", "wav", Match::Exact},
        {"WAVE 16-bit stereo", 2, "-e signed -b 16", "wav", Match::Exact},
        {"WAVE µLaw", 1, "-e u-law", "wav", Match::MuLaw},
        {"WAVE MS ADPCM", 1, "-e ms-adpcm", "wav", Match::Prefix},
        {"WAVE MS ADPCM stereo", 2, "-e ms-adpcm", "wav", Match::Prefix},
        {"WAVE MS ADPCM by libsndfile", 2, "sf:-ms-adpcm", "wav", Match::Prefix},
        {"VOC 8-bit", 1, "-e unsigned -b 8", "voc", Match::Exact},
        {"VOC 16-bit", 1, "-e signed -b 16", "voc", Match::Exact},
        {"VOC 16-bit by libsndfile", 2, "sf:-pcm16", "voc", Match::Exact},
        {"AU 8-bit", 1, "-e signed -b 8", "au", Match::Exact},
        {"AU 16-bit stereo", 2, "-e signed -b 16", "au", Match::Exact},
        {"AU µLaw", 1, "-e u-law", "au", Match::MuLaw},
        // libsndfile counts the pad byte after an odd "BODY" as one more sample.
        {"8SVX", 1, "-e signed -b 8", "8svx", Match::Prefix},
        {"MAT4 16-bit", 2, "sf:-pcm16", "mat", Match::Exact},
        {"MAT4 double", 1, "sf:-float64", "mat", Match::OneStep},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // With 3001 frames, a mono 8-bit body has an odd byte count, which is what gives the 8SVX
        // case its pad byte.
        auto source = makeTestSound(SampleWidth::Bits16, c.channels, 11025, testSignal(3001, c.channels));
        const auto raw = dir / "in.raw";
        ASSERT_TRUE(RawFile::write(*source, SoundFormat::Signed16, c.channels, raw.string()));
        const auto file = dir / (std::string("peer.") + c.ext);
        // Several cases share the file name peer.wav or peer.voc; removing it first keeps an
        // earlier case's file from passing for this one if the peer writes nothing.
        std::filesystem::remove(file);
        const std::string soxIn = "sox -t raw -r 11025 -e signed -b 16 -c " + std::to_string(c.channels) + " " + q(raw);
        const std::string options = c.options;
        // rfind with position 0 is a prefix test. "sf:" cases first have sox write a WAVE, then
        // sndfile-convert turns it into the target with the options after the prefix.
        if (options.rfind("sf:", 0) == 0) {
            const auto wav = dir / "via.wav";
            ASSERT_EQ(runCommand(soxIn + " " + q(wav)), 0);
            ASSERT_EQ(runCommand("sndfile-convert " + options.substr(3) + " " + q(wav) + " " + q(file) + " >/dev/null"), 0);
        } else {
            ASSERT_EQ(runCommand(soxIn + " " + options + " " + q(file)), 0);
        }
        const auto decoded = dir / "decoded.raw";
        std::filesystem::remove(decoded);
        // The reference always comes from sndfile-convert, even for files sox made, so both tests
        // compare against one decoder.
        ASSERT_EQ(runCommand("sndfile-convert -pcm16 " + q(file) + " " + q(decoded) + " >/dev/null"), 0);

        auto result = openSoundFile(file.string(), SampleWidth::Bits16);
        ASSERT_NE(result.sound, nullptr);
        ASSERT_EQ(result.error(), 0);
        EXPECT_EQ(result.sound->channels, c.channels);
        // A type 1 VOC block states the rate as a time constant: 10989 Hz is the nearest.
        EXPECT_EQ(result.sound->sampleRate, std::string(c.name) == "VOC 8-bit" ? 10989 : 11025);
        expectSamples(samplesOf(*result.sound), rawS16(decoded), c.match);
    }
}

// For every export format handled here and every encoding and channel choice it offers, we write a
// file, a peer decodes it to raw 16-bit, and that must match our own reading of the file back.
TEST(PeerTest, EveryExportChoiceDecodesToTheSamplesWeHold)
{
    ASSERT_TRUE(havePeers());
    TempDir dir;
    auto sound = makeTestSound(SampleWidth::Bits16, 2, 8000, testSignal(2500, 2));
    int n = 0;
    for (int format : exportFormats()) {
        // The formats written through libsndfile have peers and rates of their own:
        // sndfile_peer_test.cpp.
        if (format >= SoundFileType::Aiff) continue;
        for (const ExportAttribute& a : exportAttributes(format)) {
            SCOPED_TRACE(exportFormatText(format) + " " + exportAttributeText(a));
            // 8SVX is always written mono; otherwise the attribute's channel choice picks mono or
            // stereo.
            const int channels = format == SoundFileType::Amiga8svx ? 1 : (a.channels == 1 ? 1 : 2);
            const std::string ext = format == SoundFileType::Amiga8svx ? "8svx" : std::string(formatExtension(format));
            // n++ keeps each output name unique. The decoded name below uses the incremented n, so
            // ours0 pairs with decoded1.
            const auto file = dir / ("ours" + std::to_string(n++) + "." + ext);
            ASSERT_TRUE(exportSound(*sound, format, a.encoding, a.channels, file.string()));
            const auto decoded = dir / ("decoded" + std::to_string(n) + ".raw");

            if (format == SoundFileType::Raw) {
                // Indexed by the encoding value: each string tells sox how to read our raw file.
                // The command reads it at 8000 Hz with the channel count and writes little-endian
                // signed 16-bit.
                static const char* kSox[] = {"-e unsigned -b 8", "-e signed -b 8", "", "", "", "",
                                             "-e signed -b 16 -L", "-e unsigned -b 16 -L", "-e signed -b 16 -B",
                                             "-e unsigned -b 16 -B", "-e u-law", "-e floating-point -b 64 -L",
                                             "-e floating-point -b 64 -B"};
                ASSERT_EQ(runCommand("sox -t raw -r 8000 -c " + std::to_string(channels) + " " + kSox[a.encoding] + " " +
                                     q(file) + " -t raw -e signed -b 16 -L " + q(decoded)), 0);
            } else if (format == SoundFileType::Matlab &&
                       (a.encoding == SoundFormat::Unsigned16 || a.encoding == SoundFormat::Unsigned16Swapped)) {
                continue;  // libsndfile has no unsigned 16-bit MAT matrices; read back by our tests only
            } else if (format == SoundFileType::Matlab) {
                // libsndfile reads only MAT files that start with a "samplerate" matrix;
                // our data matrix is given to it behind one.
                const bool swapped = isByteSwapped(a.encoding);
                Bytes rate;
                // MAT v4 header of the rate matrix: type 1000 (big-endian double) or 0
                // (little-endian double), 1 row, 1 column, no imaginary part, and a name length of
                // 11, which is "samplerate" plus its terminating zero.
                for (uint32_t v : {swapped ? 1000u : 0u, 1u, 1u, 0u, 11u}) swapped ? rate.be32(v) : rate.le32(v);
                rate.str("samplerate").u8(0);
                swapped ? rate.beDouble(8000.0) : rate.leDouble(8000.0);
                // Our file follows the 8000.0 value unchanged, so it becomes the second matrix.
                rate.bytes(readFile(file));
                const auto withRate = dir / "withrate.mat";
                writeFile(withRate, rate.data);
                ASSERT_EQ(runCommand("sndfile-convert -pcm16 " + q(withRate) + " " + q(decoded) + " >/dev/null"), 0);
            } else {
                ASSERT_EQ(runCommand("sndfile-convert -pcm16 " + q(file) + " " + q(decoded) + " >/dev/null"), 0);
            }
            // What we hold after writing in this encoding: our own reading of the file.
            std::unique_ptr<Sound> back;
            if (format == SoundFileType::Raw) {
                if (a.encoding >= SoundFormat::Double) {
                    back = makeTestSound(SampleWidth::Bits16, channels, 8000, {});
                    ASSERT_TRUE(back != nullptr);
                    // Doubles are not read as raw data: compare with the sound itself.
                    auto want = samplesOf(*sound);
                    if (channels == 1) {
                        std::vector<int32_t> mono;
                        // Mono is the average of each stereo pair, shifted right once: 101 and 200
                        // give 301 >> 1 = 150.
                        for (std::size_t i = 0; i < want.size(); i += 2) mono.push_back((want[i] + want[i + 1]) >> 1);
                        want = mono;
                    }
                    // Doubles are rounded to 16 bits by each side, so a difference of one is
                    // allowed.
                    expectSamples(want, rawS16(decoded), Match::OneStep);
                    // This encoding is fully checked here, so the reading-back steps below are
                    // skipped.
                    continue;
                }
                // Raw data has no header, so the rate, channels and encoding used to write it are
                // given again.
                back = openRawSound(file.string(), 8000, channels, a.encoding, SampleWidth::Bits16);
            } else {
                back = std::move(openSoundFile(file.string(), SampleWidth::Bits16).sound);
            }
            ASSERT_NE(back, nullptr);
            ASSERT_EQ(back->error, 0);
            EXPECT_EQ(back->channels, channels);
            // ADPCM is padded to whole blocks by the peer, µLaw is lossy, and doubles may round
            // differently; all other encodings must match exactly.
            const Match match = a.encoding == SoundFormat::Adpcm ? Match::Prefix
                                : a.encoding == SoundFormat::MuLaw ? Match::MuLaw
                                : a.encoding >= SoundFormat::Double && a.encoding <= SoundFormat::DoubleSwapped
                                    ? Match::OneStep
                                    : Match::Exact;
            expectSamples(samplesOf(*back), rawS16(decoded), match);
        }
    }
}

TEST(PeerTest, CuesWrittenByUsShowInSndfileInfo)
{
    ASSERT_TRUE(havePeers());
    TempDir dir;
    auto sound = makeTestSound(SampleWidth::Bits16, 1, 8000, testSignal(1000, 1));
    // Two cues at frames 10 and 900, inside the 1000-frame signal; the second has an empty text.
    sound->cues.add("start", "the beginning", 10, 1);
    sound->cues.add("end", "", 900, 2);
    const auto file = dir / "cues.wav";
    ASSERT_TRUE(WaveFile::write(*sound, SoundFormat::Signed16, 1, file.string()));
    const auto info = dir / "info.txt";
    // stderr goes into the same file, so whatever sndfile-info says is part of the text searched
    // below.
    ASSERT_EQ(runCommand("sndfile-info " + q(file) + " > " + q(info) + " 2>&1"), 0);
    const auto text = readFile(info);
    const std::string s(text.begin(), text.end());
    // Each search prints the whole sndfile-info output on failure, so the report shows what the
    // tool saw.
    EXPECT_NE(s.find("cue "), std::string::npos) << s;
    EXPECT_NE(s.find("Count : 2"), std::string::npos) << s;
    EXPECT_NE(s.find("labl"), std::string::npos) << s;
    EXPECT_NE(s.find("start"), std::string::npos) << s;
}

}  // namespace
}  // namespace sonorell
