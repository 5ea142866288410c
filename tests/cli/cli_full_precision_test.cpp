// sonorell-cli with a settings file of its own making (the modern defaults: "Full
// Precision" on, "Decode 8-Bits" off): info names the true width, the new encodings
// export in every container that holds them and read right in sox, saveas to another
// format's extension writes that format, and --quality reaches the lossy encoders.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "support/fakes.h"

using namespace sonorell::testing;

namespace {

struct CliRun {
    int status = -1;
    std::string out;
    std::string err;
};

class CliFullPrecisionTest : public ::testing::Test {
protected:
    TempDir dir;

    void SetUp() override
    {
        // No settings file: the tool's modern defaults.
        std::filesystem::create_directories(dir / "config");
        std::filesystem::create_directories(dir / "tmp");
    }

    CliRun cli(const std::string& args)
    {
        const std::string out = (dir / "stdout").string();
        const std::string err = (dir / "stderr").string();
        const std::string command = "cd '" + dir.path().string() + "' && XDG_CONFIG_HOME='" +
                                    (dir / "config").string() + "' TMPDIR='" + (dir / "tmp").string() +
                                    "' '" SONORELL_CLI "' " + args + " >'" + out + "' 2>'" + err + "'";
        CliRun run;
        run.status = runCommand(command);
        run.out = readText(out);
        run.err = readText(err);
        return run;
    }

    std::string path(const std::string& name) { return (dir / name).string(); }

    // What sox says of a file (soxi's one-line answers: -t type, -b bits, -e encoding).
    std::string soxi(const std::string& option, const std::string& file)
    {
        const std::string answer = path("soxi.txt");
        if (runCommand("sox --i " + option + " '" + file + "' >'" + answer + "' 2>/dev/null") != 0) return "(failed)";
        std::string text = readText(answer);
        while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
        return text;
    }

    // A peer's decoding as 32-bit little-endian integers.
    std::vector<uint8_t> soxRaw32(const std::string& file)
    {
        const std::string raw = path("decoded.raw");
        std::filesystem::remove(raw);
        EXPECT_EQ(runCommand("sox -D '" + file + "' -t raw -e signed-integer -b 32 -L '" + raw + "'"), 0);
        return readFile(raw);
    }
    std::vector<uint8_t> ffmpegRaw32(const std::string& file)
    {
        const std::string raw = path("decoded.raw");
        std::filesystem::remove(raw);
        EXPECT_EQ(runCommand("ffmpeg -v error -y -i '" + file + "' -f s32le -acodec pcm_s32le '" + raw + "'"), 0);
        return readFile(raw);
    }
};

TEST_F(CliFullPrecisionTest, InfoNamesTheWidthTheFileIsHeldAt)
{
    ASSERT_TRUE(peerInstalled("sox"));
    const struct {
        const char* file;
        const char* soxOptions;
        const char* format;
        const char* bits;
    } cases[] = {
        {"s24.wav", "-b 24", "format: Wave 24-bit\n", "bits: 24\n"},
        {"s32.wav", "-b 32", "format: Wave 32-bit\n", "bits: 32\n"},
        {"f32.wav", "-e floating-point -b 32", "format: Wave 32-bit float\n", "bits: 32f\n"},
        {"s24.flac", "-b 24", "format: FLAC 24-bit\n", "bits: 24\n"},
        {"s24.aiff", "-b 24", "format: AIFF 24-bit\n", "bits: 24\n"},
        {"s16.wav", "-b 16", "format: Wave signed 16-bit\n", "bits: 16\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        ASSERT_EQ(runCommand("sox -n -r 48000 -c 2 " + std::string(c.soxOptions) + " '" + path(c.file) +
                             "' synth 0.1 sine 440 2>/dev/null"),
                  0);
        const CliRun r = cli(std::string(c.file) + " info");
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.out.find(c.format), std::string::npos) << r.out;
        EXPECT_NE(r.out.find(c.bits), std::string::npos) << r.out;
        // The keys of old are all still there.
        for (const char* key : {"file: ", "type: ", "encoding: ", "rate: 48000\n", "channels: 2\n", "frames: 4800\n"})
            EXPECT_NE(r.out.find(key), std::string::npos) << key;
    }
}

TEST_F(CliFullPrecisionTest, TheNewEncodingsExportInEveryContainerThatHoldsThem)
{
    ASSERT_TRUE(peerInstalled("sox"));
    ASSERT_TRUE(peerInstalled("ffmpeg"));
    const struct {
        const char* file;
        const char* format;
        const char* encoding;
        const char* soxType;
        const char* soxBits;
        const char* soxEncoding;
        bool ffmpeg;  // decoded by ffmpeg: sox scales a float CAF by the peak its header states
    } cases[] = {
        {"a.wav", "wav", "s24", "wav", "24", "Signed Integer PCM", false},
        {"b.wav", "wav", "s32", "wav", "32", "Signed Integer PCM", false},
        {"c.wav", "wav", "float", "wav", "32", "Floating Point PCM", false},
        {"d.flac", "flac", "s24", "flac", "24", "FLAC", false},
        {"e.aiff", "aiff", "s24", "aiff", "24", "Signed Integer PCM", false},
        {"f.caf", "caf", "float", "caf", "32", "Floating Point PCM", true},
        {"g.w64", "w64", "s32", "w64", "32", "Signed Integer PCM", false},
    };
    // A 24-bit tone made here, exported in each; every export decodes in sox to the same
    // 24-bit samples (the 32-bit and float ones hold them exactly too).
    ASSERT_EQ(cli("new:48000,1,24,2 eval \"0.8*sin(2*pi*440*t)\" saveas ref.wav").status, 0);
    const std::string source = "ref.wav";
    const auto reference = soxRaw32(path("ref.wav"));
    ASSERT_FALSE(reference.empty());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const CliRun r = cli(source + " export " + c.file + " " + c.format + " " + c.encoding + " same");
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(soxi("-t", path(c.file)), c.soxType);
        EXPECT_EQ(soxi("-b", path(c.file)), c.soxBits);
        EXPECT_EQ(soxi("-e", path(c.file)), c.soxEncoding);
        EXPECT_EQ(c.ffmpeg ? ffmpegRaw32(path(c.file)) : soxRaw32(path(c.file)), reference);
    }
    // Combinations no list offers are still refused.
    const CliRun refused = cli("new:8000,1,16,1 export x.flac flac float same");
    EXPECT_EQ(refused.status, 2);
    EXPECT_NE(refused.err.find("does not offer"), std::string::npos) << refused.err;
}

TEST_F(CliFullPrecisionTest, SaveAsAnotherFormatsExtensionWritesThatFormat)
{
    ASSERT_TRUE(peerInstalled("sox"));
    ASSERT_EQ(runCommand("sox -n -r 8000 -c 1 -b 16 '" + path("in16.wav") + "' synth 0.2 sine 440 2>/dev/null"), 0);
    ASSERT_EQ(runCommand("sox -n -r 8000 -c 1 -b 24 '" + path("in24.wav") + "' synth 0.2 sine 440 2>/dev/null"), 0);
    ASSERT_EQ(runCommand("sox -n -r 44100 -c 1 -b 24 '" + path("cd.wav") + "' synth 0.2 sine 440 2>/dev/null"), 0);
    const struct {
        const char* input;
        const char* output;
        const char* soxType;  // what the file really is
        const char* info;     // what the tool then says the sound is
    } cases[] = {
        {"in16.wav", "x.flac", "flac", "format: FLAC signed 16-bit\n"},
        {"in24.wav", "y.flac", "flac", "format: FLAC 24-bit\n"},
        {"in24.wav", "z.aiff", "aiff", "format: AIFF 24-bit\n"},
        {"in16.wav", "w.au", "au", "format: Sun signed 16-bit\n"},
        {"in24.wav", "v.mp3", "mp3", "format: MP3\n"},
        // Its own extension, or one that names no single format: the sound's own format.
        {"in24.wav", "u.wav", "wav", "format: Wave 24-bit\n"},
        {"in16.wav", "t.snd", "wav", "format: Wave signed 16-bit\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.output);
        const CliRun r = cli(std::string(c.input) + " saveas " + c.output + " info");
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.out.find(c.info), std::string::npos) << r.out;
        if (std::string(c.output).ends_with(".snd")) {
            // sox would go by the name: the bytes say what the file is.
            const auto bytes = readFile(path(c.output));
            ASSERT_GE(bytes.size(), 12u);
            EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "RIFF");
        } else {
            EXPECT_EQ(soxi("-t", path(c.output)), c.soxType);
        }
    }
    // A format that cannot hold the sound says why, and nothing is written.
    const CliRun opus = cli("cd.wav saveas x.opus");
    EXPECT_EQ(opus.status, 1);
    EXPECT_NE(opus.err.find("Save Error: Opus needs a sampling rate"), std::string::npos) << opus.err;
    EXPECT_FALSE(std::filesystem::exists(path("x.opus")));
}

TEST_F(CliFullPrecisionTest, WidthEightStillDecodesMuLawAndNothingElse)
{
    ASSERT_TRUE(peerInstalled("sox"));
    ASSERT_EQ(runCommand("sox -n -r 8000 -c 1 -e u-law '" + path("ulaw.wav") + "' synth 0.1 sine 440 2>/dev/null"), 0);
    ASSERT_EQ(runCommand("sox -n -r 8000 -c 1 -b 16 '" + path("s16.flac") + "' synth 0.1 sine 440 2>/dev/null"), 0);
    ASSERT_EQ(runCommand("sox -n -r 8000 -c 1 '" + path("tone.ogg") + "' synth 0.1 sine 440 2>/dev/null"), 0);
    const struct {
        const char* file;
        const char* format;
    } cases[] = {
        {"ulaw.wav", "format: Wave \xC2\xB5Law using 8-bits (lower quality)\n"},
        {"s16.flac", "format: FLAC signed 16-bit\n"},
        {"tone.ogg", "format: Ogg Vorbis\n"},
    };
    for (const auto& c : cases) {
        const CliRun r = cli(std::string("--width 8 ") + c.file + " info");
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.out.find(c.format), std::string::npos) << c.file << "\n" << r.out;
    }
}

TEST_F(CliFullPrecisionTest, QualityReachesTheLossyEncoders)
{
    for (const char* format : {"ogg vorbis", "mp3 mp3", "opus opus"}) {
        SCOPED_TRACE(format);
        std::vector<uintmax_t> sizes;
        for (const char* quality : {"1", "9"}) {
            const std::string file = std::string("q") + quality + "." + std::string(format).substr(0, 3);
            const CliRun r = cli(std::string("--quality ") + quality +
                                 " new:48000,2,16,2 eval \"0.5*sin(2*pi*440*t)+0.3*rand(1)\" export " + file + " " +
                                 format + " same");
            ASSERT_EQ(r.status, 0) << r.err;
            sizes.push_back(std::filesystem::file_size(path(file)));
        }
        EXPECT_LT(sizes[0], sizes[1]);
    }
    EXPECT_EQ(cli("--quality 11 new:8000,1,16,1").status, 2);
}

}  // namespace
