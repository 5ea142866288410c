// End-to-end tests of sonorell-cli: the real binary, real files, sox as the peer.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <fstream>
#include <sstream>

#include "core/encodings.h"
#include "edit/edit_ops.h"
#include "effects/effect_commands.h"
#include "effects/effects.h"
#include "formats/open_sound.h"
#include "support/fakes.h"

using namespace sonorell;
using namespace sonorell::testing;

namespace {

// Exit status and the whole text of standard output and standard error of one run of the tool.
struct CliRun {
    int status = -1;
    std::string out;
    std::string err;
};

class CliTest : public ::testing::Test {
protected:
    TempDir dir;

    // Every test starts from the classic settings file, so the messages checked here are the ones
    // that file gives.
    void SetUp() override
    {
        // Settings and the undo file stay inside the test's own folder.
        std::filesystem::create_directories(dir / "config");
        std::filesystem::create_directories(dir / "tmp");
        writeClassicSettings(dir / "config");
    }

    CliRun cli(const std::string& args)
    {
        const std::string out = (dir / "stdout").string();
        const std::string err = (dir / "stderr").string();
        // The tool runs in the test folder, so bare names such as in.wav and out.wav resolve
        // there. Its streams go to two files that every run overwrites and that are read back
        // afterwards. SONORELL_CLI is a string literal joined by adjacency, and the arguments are
        // pasted in unquoted, so the shell splits them and quoted cue names survive as single
        // arguments.
        const std::string command = "cd '" + dir.path().string() + "' && XDG_CONFIG_HOME='" +
                                    (dir / "config").string() + "' TMPDIR='" + (dir / "tmp").string() +
                                    "' '" SONORELL_CLI "' " + args + " >'" + out + "' 2>'" + err + "'";
        CliRun run;
        run.status = runCommand(command);
        run.out = text(out);
        run.err = text(err);
        return run;
    }

    static std::string text(const std::filesystem::path& path)
    {
        std::ifstream in(path);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    std::string path(const std::string& name) { return (dir / name).string(); }

    // A short stereo 16-bit sound with both channels different, made by sox.
    std::string makeInput(const std::string& name = "in.wav")
    {
        // sox synthesises 0.25 s at 8000 Hz, which is 2000 frames. Each sine goes to its own
        // channel, so left and right differ, and vol 0.7 keeps the peaks below full scale.
        const std::string p = path(name);
        EXPECT_EQ(runCommand("sox -n -r 8000 -c 2 -b 16 '" + p +
                             "' synth 0.25 sine 440 sine 1000 vol 0.7 2>/dev/null"),
                  0);
        return p;
    }

    // What sox decodes from a file, as interleaved 16-bit samples.
    std::vector<int32_t> soxSamples(const std::string& file, const std::string& typeArgs = "")
    {
        const std::string raw = path("sox.raw");
        // -D turns off dither, so the 16-bit values are sox's exact decoding. A failed decode
        // returns an empty vector, which callers treat as "sox could not read it".
        if (runCommand("sox -D " + typeArgs + " '" + file + "' -t raw -e signed -b 16 -L '" + raw + "' 2>/dev/null") != 0)
            return {};
        const auto bytes = readFile(raw);
        std::vector<int32_t> v;
        // The samples are little-endian pairs of bytes: the pair 0x34, 0x12 gives 0x1234, and
        // 0x00, 0x80 gives 0x8000, which becomes -32768 through int16_t. The i + 1 test drops a
        // trailing odd byte.
        for (std::size_t i = 0; i + 1 < bytes.size(); i += 2)
            v.push_back(static_cast<int16_t>(bytes[i] | (bytes[i + 1] << 8)));
        return v;
    }
};

}  // namespace

TEST_F(CliTest, HelpAndUsageErrors)
{
    // Help goes to standard output with status 0, and it must list the export syntax with all four
    // arguments.
    CliRun r = cli("--help");
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("export PATH FORMAT ENCODING CHANNELS"), std::string::npos);

    struct Case {
        const char* args;
        int status;
        const char* message;
    } cases[] = {
        {"", 2, "no INPUT"},
        {"--width 12 new:8000,1,8,1", 2, "--width"},
        {"new:8000,1,8,1 frobnicate", 2, "unknown command: frobnicate"},
        {"new:8000,1,8,1 volume", 2, "missing Volume"},
        {"new:8000,1,8,1 volume 1000", 2, "Range Error: Volume is out of range.\nValid range: 0 - 999"},
        {"new:8000,1,8,1 volume abc", 2, "Volume entry error."},
        {"new:3000,1,8,1", 2, "Rate is out of range"},
        {"new:8000,1,8,1 select 5 99999", 2, "inside the sound"},
        {"new:8000,1,8,1 channel left", 1, "mono"},
        {"new:8000,1,8,1 export x.wav wav s8 1", 2, "does not offer"},
        {"new:8000,1,8,1 transpose C H", 2, "note name"},
        {"new:8000,1,8,1 undo", 1, "nothing to undo"},
    };
    // Status 2 marks arguments the tool rejects before editing: unknown commands, missing or
    // out-of-range values, and bad positions. Status 1 marks a command that cannot act on this
    // sound, such as "channel left" on mono or undo with nothing to undo.
    for (const auto& c : cases) {
        r = cli(c.args);
        EXPECT_EQ(r.status, c.status) << c.args << "\n" << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.args << "\n" << r.err;
    }
}

TEST_F(CliTest, FileErrors)
{
    CliRun r = cli("missing.wav info");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("File Error: Could not open file or file not found."), std::string::npos) << r.err;

    // A damaged WAVE is recognised but not read: without --raw the run fails with the file
    // error and no hint to read it as raw data; with --raw, it opens as raw data.
    std::vector<uint8_t> damaged = {'R', 'I', 'F', 'F', 100, 0, 0, 0, 'W', 'A', 'V', 'E',
                                    'f', 'm', 't', ' ', 200, 0, 0, 0, 1, 0};
    // Padding to 64 bytes of 0x11 gives the raw reading below a known size: read as mono unsigned
    // 8-bit, each byte is one frame, so 64 bytes give "frames: 64".
    damaged.resize(64, 0x11);
    writeFile(dir / "damaged.wav", damaged);
    r = cli("damaged.wav info");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("File Error: File corrupted or unknown format."), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("--raw"), std::string::npos) << r.err;
    // Only a file that nothing recognises gets the hint.
    writeText(dir / "notes.txt", "these are not samples, just a few words of text\n");
    // Plain text matches no sound format, so only here does the error suggest --raw.
    r = cli("notes.txt info");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("not recognised as a sound file; give --raw"), std::string::npos) << r.err;
    // --raw u8,1,8000 sets the encoding, the channel count and the rate, and it skips the
    // recognition that refused the file above.
    r = cli("--raw u8,1,8000 damaged.wav info");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("frames: 64"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("format: Raw unsigned 8-bit"), std::string::npos) << r.out;

    // A save that cannot be written reports the editor's message and keeps status 1.
    r = cli("new:8000,1,8,1 saveas /nonexistent-dir/x.wav");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("Save Error: Unable to save file"), std::string::npos) << r.err;
}

TEST_F(CliTest, NewAndInfo)
{
    // new:22050,2,8,2 gives 22050 Hz, 2 channels, 8 bits and 2 seconds, so 2 × 22050 = 44100
    // frames, and finish is 44099. Each cue line shows its index, position, name and note, and the
    // second cue has an empty note.
    CliRun r = cli("new:22050,2,8,2 cue add 10 \"first cue\" \"a note\" cue add 20 second info");
    ASSERT_EQ(r.status, 0) << r.err;
    const char* expected =
        "file: \nformat: Wave unsigned 8-bit\ntype: 0\nencoding: 0\nrate: 22050\nchannels: 2\n"
        "bits: 8\nframes: 44100\nseconds: 2.000\nstart: 0\nfinish: 44099\nmodified: 1\n"
        "cue: 0 10 \"first cue\" \"a note\"\ncue: 1 20 \"second\" \"\"\n";
    EXPECT_EQ(r.out, expected);
}

TEST_F(CliTest, InfoShowsTheStatusLineFormat)
{
    ASSERT_TRUE(peerInstalled("sox"));
    ASSERT_EQ(runCommand("sox -n -r 8000 -c 1 -e u-law '" + path("ulaw.wav") + "' synth 0.1 sine 300"), 0);
    struct Case {
        const char* width;
        const char* format;
    } cases[] = {
        {"8", "format: Wave \xC2\xB5Law using 8-bits (lower quality)\n"},
        {"16", "format: Wave \xC2\xB5Law using 16-bits\n"},
    };
    for (const auto& c : cases) {
        // --width sets the sample width the sound is held at. It changes the format text but not
        // the file's encoding number, which stays 10 for µLaw.
        CliRun r = cli(std::string("--width ") + c.width + " ulaw.wav info");
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.out.find(c.format), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("encoding: 10\n"), std::string::npos) << r.out;
    }
}

TEST_F(CliTest, EveryExportCombinationReadsBackInSox)
{
    ASSERT_TRUE(peerInstalled("sox"));
    const std::string in = makeInput();
    // The sox input opened in-process at 16 bits is the reference that every exported file is
    // checked against.
    auto original = openSoundFile(in, SampleWidth::Bits16);
    ASSERT_TRUE(original.sound);
    ASSERT_EQ(original.sound->error, 0);

    struct Format {
        const char* name;
        int code;
        const char* ext;
    } formats[] = {{"wav", 0, "wav"}, {"voc", 1, "voc"}, {"au", 2, "au"},
                   {"iff", 3, "iff"}, {"mat", 5, "mat"}, {"raw", 4, "raw"}};
    // The encoding number in each export attribute indexes this list, so index 10 is "ulaw" and 11
    // and 12 are the doubles.
    const char* encodingNames[] = {"u8", "s8", "s12", "u12", "s12be", "u12be", "s16",
                                   "u16", "s16be", "u16be", "ulaw", "double", "doublebe", "adpcm"};
    int checked = 0;
    for (const Format& f : formats) {
        for (const ExportAttribute& a : exportAttributes(f.code)) {
            // An attribute with channels 3 stands for "same", which keeps the stereo input at 2
            // channels.
            const std::string channels = a.channels == 3 ? "same" : std::to_string(a.channels);
            const int outChannels = a.channels == 3 ? 2 : a.channels;
            const std::string out = path(std::string("out.") + f.ext);
            // Removing the old output means that a failed export cannot pass by leaving the
            // previous combination's file in place.
            std::filesystem::remove(out);
            const std::string args = "in.wav export " + out + " " + f.name + " " +
                                     encodingNames[a.encoding] + " " + channels;
            CliRun r = cli(args);
            ASSERT_EQ(r.status, 0) << args << "\n" << r.err;

            // No peer reads unsigned 16-bit MAT files; those are held to our own reader and
            // the samples we wrote, below.
            const bool peerReads = !(f.code == SoundFileType::Matlab && (a.encoding == 7 || a.encoding == 9));

            // How sox is told to read the file.
            std::string typeArgs;
            std::string file = out;
            // A raw file carries no header, so sox is told everything: the rate of 8000 Hz, the
            // channel count, the kind of encoding, the bits from bytesPerSample, and the byte
            // order. For s16be that is 16 bits, signed and -B.
            if (f.code == SoundFileType::Raw) {
                const int bits = bytesPerSample(a.encoding) * 8;
                const char* e = a.encoding == 10 ? "u-law"
                                : (a.encoding == 0 || a.encoding == 7 || a.encoding == 9) ? "unsigned"
                                : (a.encoding >= 11) ? "floating-point" : "signed";
                typeArgs = "-t raw -r 8000 -c " + std::to_string(outChannels) + " -e " + e + " -b " +
                           std::to_string(bits) + (isByteSwapped(a.encoding) ? " -B" : " -L");
            } else if (f.code == SoundFileType::Matlab && peerReads) {
                // Peers expect a "samplerate" matrix before the sound; add one so that they
                // can read the matrix we wrote.
                auto bytes = readFile(out);
                const bool big = isByteSwapped(a.encoding);
                // The matrix that is put in front is a 20-byte header of five 32-bit fields, then
                // 11 name bytes ("samplerate" and its terminating zero), then one 8-byte double:
                // 39 bytes in all.
                std::vector<uint8_t> head(20 + 11 + 8, 0);
                const uint32_t fields[] = {big ? 1000u : 0u, 1, 1, 0, 11};
                // Each field is written in the same byte order as the exported matrix. The name
                // length 11 becomes 0B 00 00 00 little-endian, or 00 00 00 0B big-endian.
                for (int i = 0; i < 5; ++i)
                    for (int b = 0; b < 4; ++b)
                        head[static_cast<std::size_t>(4 * i + b)] =
                            static_cast<uint8_t>(fields[i] >> (big ? 24 - 8 * b : 8 * b));
                std::memcpy(&head[20], "samplerate", 11);
                double rate = 8000.0;
                uint8_t rateBytes[8];
                std::memcpy(rateBytes, &rate, 8);
                if (big) std::reverse(rateBytes, rateBytes + 8);
                std::memcpy(&head[31], rateBytes, 8);
                head.insert(head.end(), bytes.begin(), bytes.end());
                writeFile(path("peer.mat"), head);
                // libsndfile reads MAT4 files; sox then reads its 16-bit WAVE.
                file = path("peer.wav");
                ASSERT_EQ(runCommand("sndfile-convert -pcm16 '" + path("peer.mat") + "' '" + file + "' >/dev/null"), 0) << args;
            }
            const auto peer = peerReads ? soxSamples(file, typeArgs) : std::vector<int32_t>{};
            // A peer that reads the file must give back samples, or the combination fails here.
            ASSERT_TRUE(!peerReads || !peer.empty()) << "sox could not read " << args;

            // The samples we held, as written: stereo as it is, mono as the mix.
            const auto held = samplesOf(*original.sound);
            std::vector<int32_t> expected;
            // The held samples are interleaved stereo. Mono output is expected to be the mean of
            // the two channels, rounded down by the arithmetic shift: (3 + -4) >> 1 is -1.
            for (std::size_t i = 0; i + 1 < held.size(); i += 2) {
                if (outChannels == 2) {
                    expected.push_back(held[i]);
                    expected.push_back(held[i + 1]);
                } else {
                    expected.push_back((held[i] + held[i + 1]) >> 1);
                }
            }
            // Only the 16-bit encodings and the doubles (6 to 12, without µLaw at 10) must match
            // the held samples through the peer. The 8-bit, 12-bit and µLaw encodings lose
            // precision, so they are checked only against our own reader.
            const bool lossless = a.encoding >= 6 && a.encoding <= 12 && a.encoding != 10;
            if (peerReads && lossless) {
                // libsndfile scales doubles to 16 bits by 32767, not 32768: one step at most.
                const int32_t step = f.code == SoundFileType::Matlab ? 1 : 0;
                // The counts must match before the loop, so a short file fails here instead of
                // being read past its end.
                ASSERT_EQ(peer.size(), expected.size()) << args;
                for (std::size_t i = 0; i < peer.size(); ++i)
                    ASSERT_LE(std::abs(peer[i] - expected[i]), step) << args << " sample " << i;
            }

            // Our own reader gives back what the peer decodes (raw doubles are not read).
            if (f.code == SoundFileType::Raw && (a.encoding == 11 || a.encoding == 12)) {
                // Raw doubles are counted as checked once the peer has matched them, because our
                // reader does not open them.
                ++checked;
                continue;
            }
            // A raw file must be opened again with the rate, channels and encoding it was written
            // with.
            OpenResult back = f.code == SoundFileType::Raw
                                  ? OpenResult{openRawSound(out, 8000, outChannels, a.encoding, SampleWidth::Bits16), false}
                                  : openSoundFile(out, SampleWidth::Bits16);
            ASSERT_TRUE(back.sound) << args;
            ASSERT_EQ(back.sound->error, 0) << args;
            const auto ours = samplesOf(*back.sound);
            // Unsigned 16-bit MAT has no peer, so our reader must return the expected samples
            // exactly.
            if (!peerReads) {
                EXPECT_EQ(ours, expected) << args;
                ++checked;
                continue;
            }
            ASSERT_EQ(ours.size(), peer.size()) << args;
            // µLaw decoders differ within one quantisation step; doubles are written as
            // v / 32768 but read back as x × 32767, so ours may sit one step below.
            const bool isDouble = a.encoding == 11 || a.encoding == 12;
            // µLaw decoders may differ by up to one quantisation step, for which 1024 is allowed.
            // Doubles may be one step off, and every other encoding must match exactly.
            const int32_t tolerance = a.encoding == 10 ? 1024 : isDouble ? 1 : 0;
            for (std::size_t i = 0; i < ours.size(); ++i) {
                ASSERT_LE(std::abs(ours[i] - peer[i]), tolerance) << args << " sample " << i;
            }
            ++checked;
        }
    }
    // Requiring at least 40 checked combinations means that a shrunken attribute list cannot pass
    // by testing little.
    EXPECT_GE(checked, 40);
}

TEST_F(CliTest, EffectChainMatchesTheEngineInProcess)
{
    ASSERT_TRUE(peerInstalled("sox"));
    makeInput();
    // Each word of the chain has a matching call below: "channel left" is channel mode 1 and
    // "channel both" is mode 0, "select all" selects 0 to frameCount - 1, and paste and mix both
    // use the image that copy made.
    const std::string chain =
        "select 200 1799 volume 150 fadein 25 echo 0.05 40 channel left reverse channel both "
        "lowpass50 select all mechanize 30 highpass10 resample 11025 select 100 900 "
        "shape 0:50,500:100,1000:0 pan 0:0,1000:100 copy select 0 10 paste mix 50 insert 0.01 ";
    CliRun r = cli("in.wav " + chain + "saveas out.wav");
    ASSERT_EQ(r.status, 0) << r.err;

    ServicesOverride scope;
    auto result = openSoundFile(path("in.wav"), SampleWidth::Bits16);
    ASSERT_TRUE(result.sound);
    Sound& s = *result.sound;
    auto select = [&](int32_t a, int32_t b) { s.startMarker = a; s.finishMarker = b; };
    auto filterBy = [&](FilterKind kind) {
        const FilterTable& t = filterTable(kind);
        return filter(s, t.taps, t.feedback, t.feedForward, t.shift);
    };
    const Envelope shape{{{0, 50}, {500, 100}, {1000, 0}}};
    const Envelope panning{{{0, 0}, {1000, 100}}};
    select(200, 1799);
    // Each step must succeed, or the in-process sound would stop matching the sound the tool
    // wrote.
    ASSERT_TRUE(changeVolume(s, 150));
    ASSERT_TRUE(fadeIn(s, 25));
    ASSERT_TRUE(echo(s, 0.05, 40, false));
    s.setChannelMode(1);
    ASSERT_TRUE(reverse(s));
    s.setChannelMode(0);
    ASSERT_TRUE(filterBy(FilterKind::Lowpass50));
    select(0, s.frameCount - 1);
    ASSERT_TRUE(mechanize(s, 30));
    ASSERT_TRUE(filterBy(FilterKind::Highpass10));
    // After the resample the frame count changes, so the later selections 100 to 900 and 0 to 10
    // count frames of the resampled sound.
    ASSERT_TRUE(resample(s, 11025, true));
    select(100, 900);
    ASSERT_TRUE(shapeVolume(s, shape));
    ASSERT_TRUE(pan(s, panning));
    auto image = copyCommand(s);
    ASSERT_TRUE(image);
    const std::span<const uint8_t> bytes(image->data(), image->size());
    select(0, 10);
    ASSERT_TRUE(pasteCommand(s, bytes));
    ASSERT_TRUE(mixCommand(s, bytes, 50));
    ASSERT_TRUE(insertSpaceCommand(s, 0.01));

    auto written = openSoundFile(path("out.wav"), SampleWidth::Bits16);
    ASSERT_TRUE(written.sound);
    EXPECT_EQ(written.sound->sampleRate, s.sampleRate);
    EXPECT_EQ(written.sound->frameCount, s.frameCount);
    // Rate, length and every sample must match, so the tool runs the same engine operations in the
    // same order as these calls.
    EXPECT_EQ(samplesOf(*written.sound), samplesOf(s));
}

TEST_F(CliTest, UndoRestoresAndLeavesNoUndoFileBehind)
{
    makeInput();
    // One undo right after the volume change must give back the input's samples. The empty tmp
    // folder shows that the undo file is removed when the run ends.
    CliRun r = cli("in.wav select 100 500 volume 10 undo saveas out.wav");
    ASSERT_EQ(r.status, 0) << r.err;
    auto before = openSoundFile(path("in.wav"), SampleWidth::Bits16);
    auto after = openSoundFile(path("out.wav"), SampleWidth::Bits16);
    ASSERT_TRUE(before.sound && after.sound);
    EXPECT_EQ(samplesOf(*after.sound), samplesOf(*before.sound));
    EXPECT_TRUE(std::filesystem::is_empty(dir / "tmp"));
}

TEST_F(CliTest, EvalWritesTheFormula)
{
    // The formula's value is taken as a fraction of full scale. For n = 3, 3000 / 32768 becomes
    // the sample 3000, so the first 8 samples are 0, 1000 up to 7000.
    CliRun r = cli("new:8000,1,16,1 select 0 7 eval \"n*1000/32768\" saveas tone.wav");
    ASSERT_EQ(r.status, 0) << r.err;
    auto s = openSoundFile(path("tone.wav"), SampleWidth::Bits16);
    ASSERT_TRUE(s.sound);
    const auto v = samplesOf(*s.sound);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(v[static_cast<std::size_t>(i)], i * 1000);
    // Frame 8 lies outside the selection 0 to 7, so it stays as silence.
    EXPECT_EQ(v[8], 0);

    // A formula that cannot be parsed fails the run with status 1 and a message from the
    // evaluator.
    r = cli("new:8000,1,16,1 eval \"sin(\"");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("Evaluator:"), std::string::npos) << r.err;
}

TEST_F(CliTest, FilesThroughLibsndfile)
{
    ASSERT_TRUE(peerInstalled("sox"));
    ASSERT_EQ(runCommand("sox -n -r 44100 -c 2 -b 24 '" + path("deep.flac") + "' synth 0.5 sine 440 sine 660 vol 0.5"), 0);
    CliRun r = cli("deep.flac info");
    ASSERT_EQ(r.status, 0) << r.err;
    // The 24-bit FLAC is held at 16 bits, and the format line says so.
    EXPECT_NE(r.out.find("format: FLAC 24-bit using 16-bits (lower quality)\n"), std::string::npos) << r.out;

    // Saving it asks first; the safe answer keeps the file as it was.
    const auto before = readFile(dir / "deep.flac");
    // Without --yes, the question about losing precision is answered No. The run stops with status
    // 1 and the file keeps its bytes.
    r = cli("deep.flac volume 50 save");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("Save: This file had 24-bit samples. Sonorell edits them at 16 bits, so saving "
                         "keeps 16 bits of precision. Save anyway?"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(readFile(dir / "deep.flac"), before);
    // With --yes the save goes ahead and rewrites the file. When it is opened again, it still
    // reports 24-bit FLAC held at 16 bits.
    r = cli("--yes deep.flac volume 50 save info");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(readFile(dir / "deep.flac"), before);
    r = cli("deep.flac info");
    EXPECT_NE(r.out.find("format: FLAC 24-bit using 16-bits (lower quality)\n"), std::string::npos) << r.out;

    // Export's new names, and what each file reads back as.
    const struct {
        const char* args;
        const char* file;
        const char* format;
    } exports[] = {
        {"flac s16 same", "out.flac", "format: FLAC signed 16-bit\n"},
        {"flac s8 1", "out8.flac", "format: FLAC signed 8-bit\n"},
        {"ogg vorbis same", "out.ogg", "format: Ogg Vorbis using 16-bits (lower quality)\n"},
        {"mp3 mp3 2", "out.mp3", "format: MP3 using 16-bits (lower quality)\n"},
    };
    // Each export is opened again in its own run, so the format line shows what the written file
    // really contains.
    for (const auto& e : exports) {
        SCOPED_TRACE(e.args);
        r = cli(std::string("deep.flac export ") + e.file + " " + e.args);
        ASSERT_EQ(r.status, 0) << r.err;
        r = cli(std::string(e.file) + " info");
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.out.find(e.format), std::string::npos) << r.out;
    }
    // Opus takes only its own rates: converting is the user's choice.
    r = cli("deep.flac export out.opus opus opus same");
    // Opus at 44100 Hz is refused with status 1, the message names the rates it accepts, and no
    // file is written.
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("Export Error: Opus needs a sampling rate of 8000, 12000, 16000, 24000 or 48000 Hz, "
                         "and this sound's rate is 44100 Hz. Use Resample to change the rate first."),
              std::string::npos)
        << r.err;
    EXPECT_FALSE(std::filesystem::exists(dir / "out.opus"));
    // After a resample to 48000, the same export succeeds, and the file reads back at 48000 Hz.
    r = cli("deep.flac resample 48000 export out.opus opus opus same");
    ASSERT_EQ(r.status, 0) << r.err;
    r = cli("out.opus info");
    EXPECT_NE(r.out.find("format: Opus using 16-bits (lower quality)\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("rate: 48000\n"), std::string::npos) << r.out;
    r = cli("deep.flac export out.ogg ogg s16 same");
    // Ogg offers no s16 encoding, so this combination is an argument error with status 2.
    EXPECT_EQ(r.status, 2);

    // A recognised file of an encoding nothing reads says what it is, with no raw hint.
    const std::vector<uint8_t> truespeech = {'R', 'I', 'F', 'F', 44, 0, 0, 0, 'W', 'A', 'V', 'E',
                                             'f', 'm', 't', ' ', 18, 0, 0, 0, 0x22, 0, 1, 0,
                                             0x40, 0x1F, 0, 0, 0x40, 0x1F, 0, 0, 32, 0, 1, 0, 0, 0,
                                             'd', 'a', 't', 'a', 4, 0, 0, 0, 1, 2, 3, 4};
    writeFile(dir / "ts.wav", truespeech);
    r = cli("ts.wav info");
    EXPECT_EQ(r.status, 1);
    // The whole of standard error must be this one line, so it cannot also carry a hint about
    // --raw.
    EXPECT_EQ(r.err, "File Error: RIFF WAVE, TrueSpeech: this encoding is not supported.\n");
}

// CHANNELS "same" keeps the sound's own count; a number sets it. The stereo row must keep
// the right channel's own samples (a rule that took stereo for mono would write one
// channel, or the left one twice), in WAVE and in FLAC, as sox reads them.
TEST_F(CliTest, ExportChannelsSameKeepsTheSoundsCount)
{
    ASSERT_TRUE(peerInstalled("sox"));
    makeInput("stereo.wav");
    ASSERT_EQ(runCommand("sox -n -r 8000 -c 1 -b 16 '" + path("mono.wav") + "' synth 0.25 sine 300 vol 0.5 2>/dev/null"),
              0);
    // What sox decodes from the stereo input is the reference for the right channel.
    const std::vector<int32_t> stereo = soxSamples(path("stereo.wav"));
    ASSERT_FALSE(stereo.empty());
    const struct {
        const char* input;
        const char* channels;
        int expected;
    } rows[] = {{"stereo.wav", "same", 2}, {"mono.wav", "same", 1}, {"stereo.wav", "1", 1}, {"mono.wav", "2", 2}};
    for (const char* format : {"wav", "flac"}) {
        for (const auto& row : rows) {
            SCOPED_TRACE(std::string(format) + " " + row.input + " " + row.channels);
            const std::string out = path(std::string("out.") + format);
            const CliRun r = cli(std::string(row.input) + " export " + out + " " + format + " s16 " + row.channels);
            ASSERT_EQ(r.status, 0) << r.err;
            // sox --i -c prints only the channel count of the written file.
            ASSERT_EQ(runCommand("sox --i -c '" + out + "' >'" + path("channels.txt") + "'"), 0);
            EXPECT_EQ(text(path("channels.txt")), std::to_string(row.expected) + "\n");
            if (std::string(row.input) == "stereo.wav" && row.expected == 2) {
                const std::vector<int32_t> written = soxSamples(out);
                ASSERT_EQ(written.size(), stereo.size());
                std::vector<int32_t> left, wantRight, gotRight;
                // Odd indices of interleaved stereo are the right channel, and the even index
                // before each one is the left.
                for (std::size_t i = 1; i < stereo.size(); i += 2) {
                    left.push_back(stereo[i - 1]);
                    wantRight.push_back(stereo[i]);
                    gotRight.push_back(written[i]);
                }
                // The input's channels must differ, or a copy of the left channel would pass as
                // the right.
                ASSERT_NE(wantRight, left);  // the channels differ, so a copy of the left shows
                EXPECT_EQ(gotRight, wantRight);
            }
            // Removing the output keeps one row's file from standing in for the next one.
            std::filesystem::remove(out);
        }
    }
}
