// Saves that fail: into a folder the program may not write to, and onto a disk that fills
// up at any point, for every writer. The old file must come out byte for byte as it was,
// with no temporary file left beside it, and a failed Save leaves the sound modified.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <functional>

#include "core/sound_types.h"
#include "formats/file_io.h"
#include "formats/open_sound.h"
#include "support/fakes.h"
#include "support/format_fixtures.h"

namespace sonorell {
namespace {

using namespace testing;

struct SaveCase {
    const char* name;
    uint16_t fileType;
    uint16_t encoding;
    int channels;  // of the sound and of the file
};

// Test logs show the case by its name.
void PrintTo(const SaveCase& c, std::ostream* os) { *os << c.name; }

const SaveCase kSaveCases[] = {
    {"wave pcm16 stereo", SoundFileType::Wave, SoundFormat::Signed16, 2},
    {"wave pcm8 mono", SoundFileType::Wave, SoundFormat::Unsigned8, 1},
    {"wave ulaw stereo", SoundFileType::Wave, SoundFormat::MuLaw, 2},
    {"wave adpcm mono", SoundFileType::Wave, SoundFormat::Adpcm, 1},
    {"wave adpcm stereo", SoundFileType::Wave, SoundFormat::Adpcm, 2},
    {"voc 16 stereo", SoundFileType::Voc, SoundFormat::Signed16, 2},
    {"voc ulaw mono", SoundFileType::Voc, SoundFormat::MuLaw, 1},
    {"sun 8 mono", SoundFileType::Sun, SoundFormat::Signed8, 1},
    {"sun 16 stereo", SoundFileType::Sun, SoundFormat::Signed16, 2},
    {"8svx", SoundFileType::Amiga8svx, SoundFormat::Signed8, 1},
    {"matlab double stereo", SoundFileType::Matlab, SoundFormat::Double, 2},
    {"matlab swapped 16 mono", SoundFileType::Matlab, SoundFormat::Signed16Swapped, 1},
    {"raw unsigned 16 stereo", SoundFileType::Raw, SoundFormat::Unsigned16, 2},
};

std::size_t entriesIn(const std::filesystem::path& dir)
{
    return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(dir), {}));
}

// A sound ready to be saved to `path` in the case's format and encoding.
std::unique_ptr<Sound> soundFor(const SaveCase& c, const std::filesystem::path& path)
{
    auto sound = makeTestSound(SampleWidth::Bits16, c.channels, 22050, testSignal(5000, c.channels));
    sound->setFileName(path.string());
    sound->fileType = c.fileType;
    sound->format = c.encoding;
    sound->setModified(true);
    return sound;
}

// Runs `save` in a child process that may not write into `folder`: the folder is made
// read-only, and a child running as root (which writes anywhere) first becomes the user
// "nobody". The child's status: 0 the save failed, 1 it succeeded, 3 the user could not
// be changed.
int saveInDeniedFolder(const std::filesystem::path& folder, const std::function<bool()>& save)
{
    if (::chmod(folder.c_str(), 0555) != 0) return 4;
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(3);
        ::_exit(save() ? 1 : 0);
    }
    int status = 0;
    const bool waited = pid > 0 && ::waitpid(pid, &status, 0) == pid;
    ::chmod(folder.c_str(), 0700);
    return waited && WIFEXITED(status) ? WEXITSTATUS(status) : 5;
}

class FailedSaveTest : public ::testing::TestWithParam<SaveCase> {};

TEST_P(FailedSaveTest, DeniedFolderLeavesTheOldFile)
{
    const SaveCase& c = GetParam();
    TempDir dir;
    const auto path = dir / "old.snd";
    const auto original = pcmWave(1, 8000, 8, std::vector<uint8_t>(999, 42));
    writeFile(path, original);
    auto sound = soundFor(c, path);

    const int saved = saveInDeniedFolder(dir.path(), [&] { return saveSound(*sound).ok; });
    if (saved == 3) GTEST_SKIP() << "cannot run the save as another user";
    EXPECT_EQ(saved, 0);
    const int exported = saveInDeniedFolder(dir.path(), [&] {
        return exportSound(*sound, c.fileType, c.encoding, c.channels, path.string()).ok;
    });
    EXPECT_EQ(exported, 0);
    EXPECT_EQ(readFile(path), original);
    EXPECT_EQ(entriesIn(dir.path()), 1u);
}

TEST_P(FailedSaveTest, FullDiskAtAnyPointLeavesTheOldFile)
{
    const SaveCase& c = GetParam();
    TempDir dir;
    // The size the complete file has, from a save that succeeds elsewhere.
    const auto probe = dir / "probe.snd";
    auto sound = soundFor(c, probe);
    ASSERT_TRUE(saveSound(*sound));
    const uint64_t full = readFile(probe).size();
    ASSERT_GT(full, 100u);
    std::filesystem::remove(probe);

    const auto path = dir / "old.snd";
    const auto original = pcmWave(2, 11025, 16, std::vector<uint8_t>(1000, 7));
    writeFile(path, original);
    sound->setFileName(path.string());
    sound->setModified(true);
    for (uint64_t limit : {uint64_t{0}, uint64_t{1}, uint64_t{44}, full / 2, full - 1}) {
        SCOPED_TRACE(limit);
        ScopedDiskLimit disk(limit);
        EXPECT_FALSE(saveSound(*sound));
        EXPECT_TRUE(sound->modified);
        EXPECT_FALSE(exportSound(*sound, c.fileType, c.encoding, c.channels, path.string()));
        EXPECT_EQ(readFile(path), original);
        EXPECT_EQ(entriesIn(dir.path()), 1u);
    }
    // With exactly the room it needs the save goes through.
    {
        ScopedDiskLimit disk(full);
        EXPECT_TRUE(saveSound(*sound));
    }
    EXPECT_FALSE(sound->modified);
    EXPECT_EQ(readFile(path).size(), full);
    EXPECT_EQ(entriesIn(dir.path()), 1u);
}

INSTANTIATE_TEST_SUITE_P(EveryWriter, FailedSaveTest, ::testing::ValuesIn(kSaveCases),
                         [](const ::testing::TestParamInfo<SaveCase>& p) {
                             std::string name = p.param.name;
                             for (char& ch : name)
                                 if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             return name;
                         });

}  // namespace
}  // namespace sonorell
