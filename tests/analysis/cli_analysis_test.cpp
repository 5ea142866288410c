// sonorell-cli's stats and normalize against ffmpeg's ebur128 filter: files made by sox,
// measured by both (within 0.1 LU); normalized by us and measured by ffmpeg; the
// arguments refused as the tool refuses any.

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <sstream>

#include "support/fakes.h"

namespace sonorell::testing {
namespace {

struct CliRun {
    int status = -1;
    std::string out;
    std::string err;
};

using Lines = std::map<std::string, std::string>;

class AnalysisCli : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::filesystem::create_directories(dir / "config");
        std::filesystem::create_directories(dir / "tmp");
        writeClassicSettings(dir / "config");
    }

    CliRun cli(const std::string& args)
    {
        const std::string out = (dir / "stdout").string();
        const std::string err = (dir / "stderr").string();
        CliRun run;
        run.status = runCommand("cd '" + dir.path().string() + "' && XDG_CONFIG_HOME='" + (dir / "config").string() +
                                "' TMPDIR='" + (dir / "tmp").string() + "' '" SONORELL_CLI "' " + args + " >'" + out +
                                "' 2>'" + err + "'");
        run.out = readText(out);
        run.err = readText(err);
        return run;
    }

    std::string path(const std::string& name) const { return (dir / name).string(); }

    // The key: value lines of a run.
    static Lines lines(const std::string& text)
    {
        Lines out;
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);) {
            const auto colon = line.find(": ");
            if (colon != std::string::npos) out[line.substr(0, colon)] = line.substr(colon + 2);
        }
        return out;
    }

    // The number at the start of a value ("-16.42 LUFS").
    static double number(const std::string& value) { return value.starts_with("-inf") ? -HUGE_VAL : std::stod(value); }

    // ffmpeg's ebur128 filter on a file: its last integrated loudness, range and true peak.
    struct Peer {
        double integrated = 0, range = 0, truePeak = 0;
    };
    Peer ffmpeg(const std::string& file)
    {
        const std::string meta = path("ffmpeg.txt");
        EXPECT_EQ(runCommand("ffmpeg -nostdin -nostats -hide_banner -v error -i '" + file +
                             "' -af 'ebur128=peak=true:metadata=1,ametadata=mode=print:file=" + meta + "' -f null -"),
                  0);
        Peer peer;
        std::istringstream in(readText(meta));
        for (std::string line; std::getline(in, line);) {
            const auto eq = line.find('=');
            if (eq == std::string::npos) continue;
            const std::string key = line.substr(0, eq);
            const double value = std::stod(line.substr(eq + 1));
            if (key == "lavfi.r128.I") peer.integrated = value;
            if (key == "lavfi.r128.LRA") peer.range = value;
            if (key == "lavfi.r128.true_peak") peer.truePeak = 20 * std::log10(value);
        }
        return peer;
    }

    TempDir dir;
};

// Programme-like files of sox: swelling noise, a rumble, a chord of 8-bit square and sine,
// plucked strings dying away; stereo and mono, 16 and 8 bits, three rates, WAVE and FLAC.
struct PeerFile {
    const char* name;
    const char* sox;
};
constexpr PeerFile kPeerFiles[] = {
    {"swell.wav", "-r 44100 -c 2 -b 16 {} synth 60 pinknoise tremolo 0.2 70 vol 0.5"},
    {"rumble.flac", "-r 48000 -c 1 -b 16 {} synth 45 brownnoise tremolo 0.3 60 vol 0.8"},
    {"chord.wav", "-r 22050 -c 2 -b 8 {} synth 40 square 110 sine 660 tremolo 0.25 60 vol 0.5"},
    {"plucks.wav", "-r 44100 -c 2 -b 16 {} synth 30 pluck C3 pluck G3 repeat 2"},
};

std::string soxCommand(const PeerFile& f, const std::string& path)
{
    std::string args = f.sox;
    args.replace(args.find("{}"), 2, "'" + path + "'");
    return "sox -R -n " + args + " 2>/dev/null";
}

TEST_F(AnalysisCli, StatsAgreeWithFfmpeg)
{
    ASSERT_TRUE(peerInstalled("sox"));
    ASSERT_TRUE(peerInstalled("ffmpeg"));
    for (const PeerFile& f : kPeerFiles) {
        SCOPED_TRACE(f.name);
        const std::string file = path(f.name);
        ASSERT_EQ(runCommand(soxCommand(f, file)), 0);
        const CliRun r = cli("'" + file + "' stats");
        ASSERT_EQ(r.status, 0) << r.err;
        Lines ours = lines(r.out);
        const Peer peer = ffmpeg(file);
        EXPECT_NEAR(number(ours["integrated loudness"]), peer.integrated, 0.1);
        EXPECT_NEAR(number(ours["loudness range"]), peer.range, 0.1);
        // Two 4× oversamplers of their own: the tolerance of EBU Tech 3341 for a true peak.
        EXPECT_NEAR(number(ours["true peak"]), peer.truePeak, 0.4);
    }
}

// What we normalize, ffmpeg measures at the target (or at the ceiling).
TEST_F(AnalysisCli, FfmpegMeasuresWhatWeNormalized)
{
    ASSERT_TRUE(peerInstalled("ffmpeg"));
    const std::string in = path("in.wav");
    ASSERT_EQ(runCommand(soxCommand(kPeerFiles[0], in)), 0);
    struct Row {
        std::string command;
        double integrated;
    };
    for (const Row& row : {Row{"normalize lufs -23", -23.0}, Row{"normalize lufs -16 -1", -16.0}}) {
        SCOPED_TRACE(row.command);
        const std::string out = path("out.wav");
        const CliRun r = cli("'" + in + "' " + row.command + " saveas '" + out + "'");
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        EXPECT_NEAR(ffmpeg(out).integrated, row.integrated, 0.1);
    }
    // The peak target is a sample peak.
    const CliRun r = cli("'" + in + "' normalize peak -1 stats");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(lines(r.out)["sample peak"], "-1.00 dBFS");
}

// A ceiling that decides says so on stderr and leaves the true peak there.
TEST_F(AnalysisCli, TheCeilingDecidesAndSaysSo)
{
    const std::string in = path("in.wav");
    ASSERT_EQ(runCommand(soxCommand(kPeerFiles[3], in)), 0);
    const CliRun r = cli("'" + in + "' normalize lufs -9 -1 stats");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("Normalize: At -9.00 LUFS the true peak would reach"), std::string::npos) << r.err;
    Lines out = lines(r.out);
    EXPECT_NEAR(number(out["true peak"]), -1.0, 0.2);
    EXPECT_LT(number(out["integrated loudness"]), -9.5);
}

TEST_F(AnalysisCli, UndoTakesBackANormalize)
{
    const std::string in = path("in.wav");
    ASSERT_EQ(runCommand(soxCommand(kPeerFiles[1], in)), 0);
    const CliRun before = cli("'" + in + "' stats");
    const CliRun after = cli("'" + in + "' normalize lufs -30 undo stats");
    ASSERT_EQ(after.status, 0) << after.err;
    EXPECT_EQ(after.out, before.out);
}

// One frame marked: the whole sound; a block: that block.
TEST_F(AnalysisCli, StatsOfTheBlockOrTheWholeSound)
{
    const CliRun whole = cli("new:8000,2,16,1 eval 'sin(2*pi*440*t)' select 100 100 stats");
    ASSERT_EQ(whole.status, 0) << whole.err;
    Lines w = lines(whole.out);
    EXPECT_EQ(w["start"], "0");
    EXPECT_EQ(w["finish"], "15999");
    EXPECT_EQ(w["seconds"], "2.000");
    EXPECT_EQ(w["channels"], "mono");
    const CliRun block = cli("new:8000,2,16,2 select 8000 11999 channel right stats");
    ASSERT_EQ(block.status, 0) << block.err;
    Lines b = lines(block.out);
    EXPECT_EQ(b["start"], "8000");
    EXPECT_EQ(b["seconds"], "0.500");
    EXPECT_EQ(b["channels"], "right");
    EXPECT_EQ(b["rms right"], "-inf dBFS");
    EXPECT_EQ(b.count("rms left"), 0u);
}

TEST_F(AnalysisCli, ArgumentsAreChecked)
{
    struct Row {
        std::string args;
        int status;
        std::string message;
    };
    const Row rows[] = {
        {"normalize loud -3", 2, "normalize takes lufs or peak: loud"},
        {"normalize lufs 5", 2, "Range Error: Loudness is out of range."},
        {"normalize lufs -20 -30", 2, "Range Error: Ceiling is out of range."},
        {"normalize peak 3", 2, "Range Error: Peak is out of range."},
        {"normalize lufs", 2, "missing Loudness"},
        {"normalize", 2, "missing lufs|peak"},
        {"select all delete normalize peak -1", 1, "the sound is empty"},
        {"select all delete stats", 1, "the sound is empty"},
    };
    for (const Row& row : rows) {
        const CliRun r = cli("new:8000,1,16,1 " + row.args);
        EXPECT_EQ(r.status, row.status) << row.args;
        EXPECT_NE(r.err.find(row.message), std::string::npos) << row.args << "\n" << r.err;
    }
}

}  // namespace
}  // namespace sonorell::testing
