// A save or an open that the user stops from the progress meter: the file being saved over
// stays as it was and no temporary file is left; an open ends its decoding early.

#include <gtest/gtest.h>

#include "core/sound_types.h"
#include "formats/open_sound.h"
#include "formats/save_target.h"
#include "support/fakes.h"
#include "support/format_fixtures.h"

namespace sonorell {
namespace {

using namespace testing;

// A meter whose Cancel is pressed after a number of moves.
class StoppingProgress final : public ProgressSink {
public:
    explicit StoppingProgress(int stopAfter) : stopAfter_(stopAfter) {}
    void progressShown(std::string_view, int32_t) override {}
    void progressMoved(int32_t, int32_t) override { ++moves; }
    void progressEnded() override {}
    bool stopRequested() override { return moves >= stopAfter_; }
    int moves = 0;

private:
    int stopAfter_;
};

std::vector<std::string> temporariesIn(const std::filesystem::path& folder)
{
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder))
        if (save_detail::isSaveTempName(e.path().filename().string())) names.push_back(e.path().filename().string());
    return names;
}

struct Save {
    const char* name;
    int fileType;
    int encoding;  // -1: the sound's own save (a µLaw WAVE; a plain PCM save shows no meter)
    const char* file;
};

TEST(StoppedSave, TheOldFileStaysAndNoTemporaryIsLeft)
{
    ServicesOverride scope;
    TempDir dir;
    const Save saves[] = {
        {"save in its own µLaw WAVE", SoundFileType::Wave, -1, "own.wav"},
        {"export to µLaw WAVE", SoundFileType::Wave, SoundFormat::MuLaw, "ulaw.wav"},
        {"export to ADPCM WAVE", SoundFileType::Wave, SoundFormat::Adpcm, "adpcm.wav"},
        {"export to FLAC", SoundFileType::Flac, SoundFormat::Signed16, "out.flac"},
    };
    for (const Save& s : saves) {
        SCOPED_TRACE(s.name);
        const std::filesystem::path path = dir / s.file;
        writeText(path, "the old file");
        auto sound = makeTestSound(SampleWidth::Bits16, 2, 44100, testSignal(400000, 2));
        sound->fileType = SoundFileType::Wave;
        sound->format = SoundFormat::MuLaw;
        sound->setModified(true);
        StoppingProgress cancel(2);
        services().progress = &cancel;
        SaveStatus status;
        {
            StoppableWork work;
            if (s.encoding < 0) {
                ASSERT_TRUE(sound->setFileName(path.string()));
                status = saveSound(*sound);
            } else {
                status = exportSound(*sound, s.fileType, s.encoding, 2, path.string());
            }
            EXPECT_TRUE(work.stopped());
        }
        services().progress = nullptr;
        EXPECT_FALSE(status.ok);
        EXPECT_GE(cancel.moves, 2);
        EXPECT_TRUE(readText(path) == "the old file");
        EXPECT_TRUE(temporariesIn(dir.path()).empty());
        EXPECT_FALSE(progressStopped()) << "the stop ends with its work";
        // Without a stop the same save goes through.
        StoppingProgress never(1 << 30);
        services().progress = &never;
        {
            StoppableWork work;
            status = s.encoding < 0 ? saveSound(*sound) : exportSound(*sound, s.fileType, s.encoding, 2, path.string());
        }
        services().progress = nullptr;
        EXPECT_TRUE(status.ok);
        EXPECT_TRUE(readText(path) != "the old file");
    }
}

// Reading a file that has to be converted: the decoding ends soon after the stop.
TEST(StoppedOpen, DecodingEndsEarly)
{
    ServicesOverride scope;
    TempDir dir;
    auto sound = makeTestSound(SampleWidth::Bits16, 2, 44100, testSignal(400000, 2));
    const std::filesystem::path path = dir / "ulaw.wav";
    ASSERT_TRUE(exportSound(*sound, SoundFileType::Wave, SoundFormat::MuLaw, 2, path.string()).ok);

    StoppingProgress all(1 << 30);
    services().progress = &all;
    {
        StoppableWork work;
        OpenResult whole = openSoundFile(path.string(), SampleWidth::Bits16);
        ASSERT_TRUE(whole.sound);
        EXPECT_EQ(whole.sound->error, LoadError::Success);
        EXPECT_FALSE(work.stopped());
    }
    ASSERT_GT(all.moves, 4);

    StoppingProgress cancel(1);
    services().progress = &cancel;
    {
        StoppableWork work;
        OpenResult stopped = openSoundFile(path.string(), SampleWidth::Bits16);
        EXPECT_TRUE(work.stopped());
    }
    services().progress = nullptr;
    EXPECT_LT(cancel.moves, all.moves);
}

// Without StoppableWork nobody may stop: a sink that asks is not heard.
TEST(StoppedSave, AStopIsHeardOnlyInsideStoppableWork)
{
    ServicesOverride scope;
    TempDir dir;
    auto sound = makeTestSound(SampleWidth::Bits16, 2, 44100, testSignal(100000, 2));
    StoppingProgress cancel(0);
    services().progress = &cancel;
    const SaveStatus status = exportSound(*sound, SoundFileType::Wave, SoundFormat::Signed16, 2, (dir / "a.wav").string());
    services().progress = nullptr;
    EXPECT_TRUE(status.ok);
    EXPECT_FALSE(progressStopped());
}

}  // namespace
}  // namespace sonorell
