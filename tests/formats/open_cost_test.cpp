// What opening a file costs, counted in the reads made through InputFile (never timed):
// a file whose first bytes fit no format is given up after a few reads whatever its size,
// a scan of many small headers reads in large blocks, and a sound file costs about one
// read of itself. Long opens show the meter, whose Cancel abandons them; an empty .wav is
// an empty WAVE sound.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <functional>

#include "edit/edit_ops.h"
#include "formats/file_io.h"
#include "formats/open_sound.h"
#include "formats/wave_file.h"
#include "support/fakes.h"
#include "support/format_fixtures.h"

namespace sonorell {
namespace {

using namespace testing;

constexpr uint64_t kMiB = uint64_t{1} << 20;

// The reads made while `open` runs.
InputReadCount readsOf(const std::function<void()>& open)
{
    const InputReadCount before = inputReadCount();
    open();
    const InputReadCount after = inputReadCount();
    return {after.calls - before.calls, after.bytes - before.bytes};
}

void sparseFile(const std::filesystem::path& path, uint64_t bytes, const std::vector<uint8_t>& head = {})
{
    writeFile(path, head);
    std::filesystem::resize_file(path, bytes);
}

struct UnknownFile {
    const char* name;
    std::function<void(const std::filesystem::path&)> make;
    uint64_t maxCalls;
    uint64_t maxBytes;
};

// Zeros (silence at the start of a raw recording, a disk image, a sparse file) fit no
// format: every reader gives up at the first bytes, so the cost does not grow with the
// size. Many small chunks that do look like RIFF are walked in blocks of 64 KiB, so the
// file is read about once for each width the reader tries.
TEST(OpenCost, FilesThatFitNoFormatAreGivenUpAfterAFewReads)
{
    TempDir dir;
    const UnknownFile files[] = {
        {"1 MiB of zeros", [](auto& p) { writeFile(p, std::vector<uint8_t>(kMiB, 0)); }, 40, kMiB},
        {"100 MiB of zeros, sparse", [](auto& p) { sparseFile(p, 100 * kMiB); }, 40, kMiB},
        {"100 GiB of zeros, sparse", [](auto& p) { sparseFile(p, 100 * 1024 * kMiB); }, 40, kMiB},
        {"a chunk, then zeros", [](auto& p) { sparseFile(p, 100 * kMiB, riffChunk("JUNK", {1, 2, 3, 4})); }, 40, kMiB},
        {"text", [](auto& p) { writeText(p, "these are not samples, just a few words of text\n"); }, 40, kMiB},
        {"8 MiB of empty chunks",
         [](auto& p) {
             Bytes b;
             for (uint64_t i = 0; i < kMiB; ++i) b.str("JUNK").le32(0);
             writeFile(p, b.data);
         },
         2 * 8 * kMiB / (64 * 1024) + 40, 2 * 8 * kMiB + kMiB},
    };
    for (const UnknownFile& f : files) {
        SCOPED_TRACE(f.name);
        const auto path = dir / "unknown.bin";
        f.make(path);
        OpenResult result;
        const InputReadCount reads = readsOf([&] { result = openSoundFile(path.string(), SampleWidth::Bits16); });
        EXPECT_TRUE(result.needsRawParameters);
        EXPECT_FALSE(result.recognised);
        EXPECT_LE(reads.calls, f.maxCalls);
        EXPECT_LE(reads.bytes, f.maxBytes);
        std::filesystem::remove(path);
    }
}

// A form found after a few chunks of another kind still opens.
TEST(OpenCost, AFormAfterOtherChunksStillOpens)
{
    TempDir dir;
    Bytes file;
    for (int i = 0; i < 3000; ++i) file.str("JUNK").le32(2).le16(0);
    file.bytes(pcmWave(1, 8000, 8, {1, 2, 3, 4, 5, 6, 7, 8}));
    writeFile(dir / "late.wav", file.data);
    OpenResult result;
    const InputReadCount reads = readsOf([&] { result = openSoundFile((dir / "late.wav").string(), SampleWidth::Bits8); });
    ASSERT_NE(result.sound, nullptr);
    EXPECT_EQ(result.sound->error, LoadError::Success);
    EXPECT_EQ(result.sound->frameCount, 8);
    EXPECT_LE(reads.calls, 12u);
}

// A sound file is read about once: its headers in one block, its samples in one read.
TEST(OpenCost, AWaveFileCostsAboutOneReadOfItself)
{
    TempDir dir;
    std::vector<uint8_t> data(10 * kMiB);
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 7);
    auto wave = waveForm({riffChunk("fmt ", fmtBody(1, 2, 44100, 4, 16)), riffChunk("data", data),
                          riffChunk("LIST", Bytes().str("INFO").str("ICMT").le32(4).str("note").data)});
    writeFile(dir / "big.wav", wave);
    OpenResult result;
    const InputReadCount reads = readsOf([&] { result = openSoundFile((dir / "big.wav").string(), SampleWidth::Bits16); });
    ASSERT_NE(result.sound, nullptr);
    EXPECT_EQ(result.sound->error, LoadError::Success);
    EXPECT_EQ(result.sound->frameCount, static_cast<int32_t>(data.size() / 4));
    EXPECT_LE(reads.bytes, wave.size() + 256 * 1024);
    EXPECT_LE(reads.calls, 16u);
}

// A meter whose Cancel the user chooses at the given ask (0: never).
class CancellingMeter final : public ProgressSink {
public:
    explicit CancellingMeter(int cancelAt) : cancelAt_(cancelAt) {}
    void progressShown(std::string_view caption, int32_t) override
    {
        captions.emplace_back(caption);
        cancellable = services().cancellable > 0;
    }
    void progressMoved(int32_t position, int32_t) override { last = position; }
    void progressEnded() override { ++ended; }
    bool cancelRequested() override { return ++asks == cancelAt_; }
    std::vector<std::string> captions;
    bool cancellable = false;
    int32_t last = -1;
    int ended = 0;
    int asks = 0;

private:
    int cancelAt_;
};

struct CancelCase {
    const char* name;
    int cancelAt;
    bool raw;  // through the raw parameters, else detection
};

// Opening that lasts shows the "Opening" meter with Cancel (here at once); Cancel at the
// first look abandons the open before the samples are read, and says so with the
// Cancelled code; without Cancel the file opens whole and the meter ends.
TEST(OpenCost, LongOpensShowTheMeterAndCancelAbandonsThem)
{
    TempDir dir;
    const auto path = dir / "long.wav";
    const uint64_t dataBytes = 130 * kMiB;  // three pieces of a watched read
    sparseFile(path, 44 + dataBytes, pcmWave(1, 8000, 8, {}));
    {
        // The data chunk's size, as the sparse tail holds the samples.
        auto head = readFile(path);
        head.resize(44);
        const uint32_t riffSize = static_cast<uint32_t>(36 + dataBytes);
        for (int i = 0; i < 4; ++i) head[4 + i] = static_cast<uint8_t>(riffSize >> (8 * i));
        for (int i = 0; i < 4; ++i) head[40 + i] = static_cast<uint8_t>(dataBytes >> (8 * i));
        std::FILE* f = std::fopen(path.c_str(), "r+b");
        ASSERT_NE(f, nullptr);
        std::fwrite(head.data(), 1, head.size(), f);
        std::fclose(f);
    }
    const ScopedOpenMeterDelay now(std::chrono::milliseconds(0));
    const CancelCase cases[] = {
        {"detection, cancelled", 1, false},
        {"raw data, cancelled", 1, true},
        {"detection, not cancelled", 0, false},
    };
    for (const CancelCase& c : cases) {
        SCOPED_TRACE(c.name);
        ServicesOverride scope;
        CancellingMeter meter(c.cancelAt);
        scope->progress = &meter;
        std::unique_ptr<Sound> sound;
        const InputReadCount reads = readsOf([&] {
            if (c.raw) sound = openRawSound(path.string(), 8000, 1, 0, SampleWidth::Bits8);
            else sound = openSoundFile(path.string(), SampleWidth::Bits8).sound;
        });
        ASSERT_NE(sound, nullptr);
        ASSERT_FALSE(meter.captions.empty());
        EXPECT_EQ(meter.captions.front(), "Opening");
        EXPECT_TRUE(meter.cancellable);
        EXPECT_GE(meter.ended, 1);
        EXPECT_FALSE(services().meterShown);
        EXPECT_EQ(services().cancellable, 0);
        if (c.cancelAt > 0) {
            EXPECT_EQ(sound->error, LoadError::Cancelled);
            EXPECT_LT(reads.bytes, dataBytes) << "the samples were read all the same";
        } else {
            EXPECT_EQ(sound->error, LoadError::Success);
            EXPECT_EQ(sound->frameCount, static_cast<int32_t>(dataBytes));
        }
    }
}

struct EmptyCase {
    const char* name;
    SampleWidth preferred;
    bool wave;  // opens as an empty WAVE sound, else asks for raw parameters
    int bits;
};

// An empty .wav (in any case) is an empty WAVE sound of 22050 Hz mono at the preferred
// width, and Save writes a WAVE file that the peers read; another empty file still asks
// for raw parameters.
TEST(OpenCost, AnEmptyWaveFileIsAnEmptyWaveSound)
{
    TempDir dir;
    const EmptyCase cases[] = {
        {"empty.wav", SampleWidth::Bits8, true, 8},
        {"EMPTY.WAV", SampleWidth::Bits16, true, 16},
        {"empty.au", SampleWidth::Bits16, false, 0},
        {"wav", SampleWidth::Bits16, false, 0},
    };
    for (const EmptyCase& c : cases) {
        SCOPED_TRACE(c.name);
        const auto path = dir / c.name;
        writeFile(path, {});
        OpenResult result = openSoundFile(path.string(), c.preferred);
        if (!c.wave) {
            EXPECT_TRUE(result.needsRawParameters);
            continue;
        }
        ASSERT_NE(result.sound, nullptr);
        Sound& sound = *result.sound;
        ASSERT_EQ(sound.error, LoadError::Success);
        EXPECT_EQ(sound.fileType, SoundFileType::Wave);
        EXPECT_EQ(sound.frameCount, 0);
        EXPECT_EQ(sound.sampleRate, 22050);
        EXPECT_EQ(sound.channels, 1);
        EXPECT_EQ(sound.workingBits(), c.bits);
        EXPECT_FALSE(sound.modified);
        ASSERT_TRUE(sound.fileName);
        EXPECT_EQ(*sound.fileName, path.string());
        // An edit, then Save: a WAVE file of a tenth of a second, as sox reads it.
        ASSERT_TRUE(insertSpaceCommand(sound, 0.1));
        ASSERT_TRUE(saveSound(sound));
        const auto bytes = readFile(path);
        ASSERT_GE(bytes.size(), 12u);
        EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "RIFF");
        EXPECT_EQ(std::string(bytes.begin() + 8, bytes.begin() + 12), "WAVE");
        ASSERT_TRUE(peerInstalled("sox"));
        const auto info = dir / "info.txt";
        ASSERT_EQ(runCommand("sox --i -s '" + path.string() + "' >'" + info.string() + "'"), 0);
        EXPECT_EQ(readText(info), "2205\n");
    }
}

}  // namespace
}  // namespace sonorell
