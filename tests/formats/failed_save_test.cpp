// Saves that fail: into a folder the program may not write to, and onto a disk that fills
// up at any point, for every writer. The old file must come out byte for byte as it was,
// with no temporary file left beside it, and a failed Save leaves the sound modified.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cstring>
#include <optional>
#include <functional>

#include "core/sound_types.h"
#include "formats/file_io.h"
#include "core/memory.h"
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
    // Written through libsndfile.
    {"wave 24-bit stereo", SoundFileType::Wave, SoundFormat::Pcm24, 2},
    {"flac 16 stereo", SoundFileType::Flac, SoundFormat::Signed16, 2},
    {"flac 8 mono", SoundFileType::Flac, SoundFormat::Signed8, 1},
    {"aiff 16 mono", SoundFileType::Aiff, SoundFormat::Signed16, 1},
    {"ogg vorbis stereo", SoundFileType::Ogg, SoundFormat::Vorbis, 2},
    {"mp3 mono", SoundFileType::Mp3, SoundFormat::Mp3, 1},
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

struct CauseCase {
    const char* name;
    std::function<std::filesystem::path(const std::filesystem::path& dir)> target;
    std::string cause;  // the system's error text, or our own words
    bool existed;
    uint64_t diskLimit = UINT64_MAX;
};

// A failed save keeps the editor's message but its last sentence says why, names the
// file, and says that the old file is unchanged (it always is).
TEST(SaveErrorTest, MessagesGiveTheCauseAndThePath)
{
    const CauseCase cases[] = {
        {"missing folder", [](auto& d) { return d / "missing" / "x.wav"; }, std::strerror(ENOENT), false},
        {"a folder as the target", [](auto& d) {
             std::filesystem::create_directory(d / "folder.wav");
             return d / "folder.wav";
         }, std::strerror(EISDIR), true},
        {"a FIFO as the target", [](auto& d) {
             ::mkfifo((d / "fifo.wav").c_str(), 0600);
             return d / "fifo.wav";
         }, "not a regular file", true},
        {"a name too long", [](auto& d) { return d / (std::string(300, 'n') + ".wav"); }, std::strerror(ENAMETOOLONG), false},
        {"a full disk", [](auto& d) {
             writeFile(d / "old.wav", pcmWave(1, 8000, 8, {1, 2, 3}));
             return d / "old.wav";
         }, std::strerror(ENOSPC), true, 100},
        {"a full disk for a new file", [](auto& d) { return d / "new.wav"; }, std::strerror(ENOSPC), false, 0},
    };
    for (const CauseCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const auto path = c.target(dir.path());
        auto sound = soundFor(kSaveCases[0], path);
        std::optional<ScopedDiskLimit> disk;
        if (c.diskLimit != UINT64_MAX) disk.emplace(c.diskLimit);
        const SaveStatus status = saveSound(*sound);
        ASSERT_FALSE(status);
        const std::string text = saveErrorText(status);
        EXPECT_EQ(text.rfind("Unable to save file due to memory/disk error.\nMake sure there is enough free space "
                             "on the disk.\nClosing an application to free memory may also help.\n", 0), 0u) << text;
        EXPECT_NE(text.find(c.cause), std::string::npos) << text;
        EXPECT_NE(text.find(path.filename().string()), std::string::npos) << text;
        EXPECT_EQ(text.find("may be lost"), std::string::npos) << text;
        const std::string last = c.existed ? "The original file is unchanged." : "No file was written.";
        EXPECT_EQ(text.substr(text.size() - last.size()), last) << text;
        EXPECT_TRUE(sound->modified);
    }
}

// Permission denied: a folder the saver may not write to, the saver a plain user (root
// saves as "nobody" in a child process).
TEST(SaveErrorTest, PermissionDeniedSaysSo)
{
    TempDir dir;
    const auto path = dir / "old.wav";
    writeFile(path, pcmWave(1, 8000, 8, {1, 2, 3}));
    ::chmod(path.c_str(), 0666);  // the file may be written; its folder may not
    auto sound = soundFor(kSaveCases[0], path);
    const int result = saveInDeniedFolder(dir.path(), [&] {
        const SaveStatus status = saveSound(*sound);
        const std::string text = saveErrorText(status);
        return !status && text.find(std::strerror(EACCES)) != std::string::npos &&
               text.find(path.string()) != std::string::npos &&
               text.ends_with("The original file is unchanged.");
    });
    ASSERT_NE(result, 3) << "could not become a plain user";
    EXPECT_EQ(result, 1);
}

// A save beyond what the format holds is refused before anything is written, with a
// message that names the limit: a file we could not open again is never written.
TEST(SaveErrorTest, SoundsBeyondWhatTheFormatHoldsAreRefused)
{
    struct Case {
        const char* name;
        uint16_t fileType;
        uint16_t encoding;
        int channels;
        SampleWidth width;
        int64_t frames;
        int32_t rate;
        const char* limit;
    } cases[] = {
        {"WAVE past 4 GiB", SoundFileType::Wave, SoundFormat::Signed16, 2, SampleWidth::Bits16, (int64_t{1} << 30) + 1, 8000, "4 GiB"},
        {"Sun past 4 GiB", SoundFileType::Sun, SoundFormat::Signed16, 2, SampleWidth::Bits16, (int64_t{1} << 30) + 1, 8000, "4 GiB"},
        {"8SVX past 2 GiB", SoundFileType::Amiga8svx, SoundFormat::Signed8, 1, SampleWidth::Bits8, INT32_MAX - 8, 8000, "2 GiB"},
        {"8SVX faster than 65535 Hz", SoundFileType::Amiga8svx, SoundFormat::Signed8, 1, SampleWidth::Bits8, 100, 96000, "65535 Hz"},
        {"Matlab of four frames", SoundFileType::Matlab, SoundFormat::Signed16, 1, SampleWidth::Bits16, 4, 8000, "1 to 4 frames"},
        {"raw of six bytes", SoundFileType::Raw, SoundFormat::Signed16, 1, SampleWidth::Bits16, 3, 8000, "8 bytes"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        // The block is only reserved: a refused save never touches it.
        auto sound = makeSound(c.width);
        sound->channels = static_cast<uint16_t>(c.channels);
        sound->sampleRate = c.rate;
        sound->blockAlign = static_cast<uint16_t>(sound->frameBytes());
        const auto bytes = checkedBytes(c.frames + 1, sound->frameBytes());
        ASSERT_TRUE(bytes && sound->setBlockBytes(*bytes));
        sound->frameCount = static_cast<int32_t>(c.frames);
        sound->fileType = c.fileType;
        sound->format = c.encoding;
        sound->setFileName((dir / "big.snd").string());
        sound->setModified(true);
        const SaveStatus status = saveSound(*sound);
        EXPECT_FALSE(status);
        EXPECT_NE(status.cause.find(c.limit), std::string::npos) << status.cause;
        EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
    }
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
