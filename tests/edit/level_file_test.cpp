// The undo file as a keeper of many levels' frames: each level's frames are one extent,
// read back exactly; a dropped level's extent is reused first, the file is cut when the
// extent was its last, and space in the middle goes back to the file system.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <vector>

#include "core/sound.h"
#include "edit/level_file.h"
#include "support/fakes.h"

namespace sonorell {
namespace {

using testing::TempDir;

struct OpenFile {
    explicit OpenFile(const std::filesystem::path& path)
        : fd(::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600))
    {
    }
    ~OpenFile() { ::close(fd); }
    uint64_t size() const
    {
        struct stat st {};
        ::fstat(fd, &st);
        return static_cast<uint64_t>(st.st_size);
    }
    uint64_t allocated() const
    {
        struct stat st {};
        ::fstat(fd, &st);
        return static_cast<uint64_t>(st.st_blocks) * 512;
    }
    int fd;
};

std::unique_ptr<Sound> sound16(int32_t frames)
{
    std::vector<int32_t> v;
    for (int32_t i = 0; i < frames * 2; ++i) v.push_back(static_cast<int32_t>((int64_t{i} * 7919) % 60000) - 30000);
    return testing::makeTestSound(SampleWidth::Bits16, 2, 44100, v);
}

std::vector<uint8_t> framesOf(Sound& s, int32_t first, int32_t count)
{
    const auto all = testing::blockBytes(s);
    return {all.begin() + first * 4, all.begin() + (first + count) * 4};
}

std::vector<uint8_t> readBack(LevelData& data, std::size_t bytes)
{
    std::vector<uint8_t> out(bytes);
    EXPECT_TRUE(data.read(0, out.data(), bytes));
    return out;
}

TEST(LevelFile, ExtentsAreReadBackReusedAndGivenBack)
{
    TempDir dir;
    OpenFile file(dir / "sruLEVELS");
    ASSERT_GE(file.fd, 0);
    UndoFileIo io;
    LevelFile levels(file.fd, io);
    auto sound = sound16(200000);

    // Two runs back to back, as a trim keeps them.
    const std::vector<FrameRun> trim = {{0, 10}, {199990, 10}};
    auto head = levels.keep(*sound, trim);
    ASSERT_TRUE(head);
    auto expected = framesOf(*sound, 0, 10);
    const auto tail = framesOf(*sound, 199990, 10);
    expected.insert(expected.end(), tail.begin(), tail.end());
    EXPECT_EQ(head->diskBytes(), 80u);
    EXPECT_EQ(readBack(*head, 80), expected);

    const std::vector<FrameRun> big = {{1000, 100000}};  // 400000 bytes
    auto middle = levels.keep(*sound, big);
    auto last = levels.keep(*sound, std::vector<FrameRun>{{5, 20}});
    ASSERT_TRUE(middle && last);
    EXPECT_EQ(levels.fileEnd(), 80u + 400000u + 80u);
    EXPECT_EQ(readBack(*last, 80), framesOf(*sound, 5, 20));
    // Reading past a level's own frames is refused.
    std::vector<uint8_t> beyond(81);
    EXPECT_FALSE(last->read(0, beyond.data(), 81));

    // A level in the middle goes: its space goes back to the file system, and a smaller
    // level takes the front of the hole.
    const uint64_t allocatedBefore = file.allocated();
    middle.reset();
    EXPECT_LE(file.allocated() + 300000, allocatedBefore);
    EXPECT_EQ(levels.bytesInUse(), 160u);
    auto reused = levels.keep(*sound, std::vector<FrameRun>{{300, 50}});
    ASSERT_TRUE(reused);
    EXPECT_EQ(levels.fileEnd(), 80u + 400000u + 80u) << "the hole was reused";
    EXPECT_EQ(readBack(*reused, 200), framesOf(*sound, 300, 50));
    EXPECT_EQ(readBack(*last, 80), framesOf(*sound, 5, 20)) << "the other levels are untouched";

    // The last extent goes: the file is cut back to the end of what is still in use, and
    // to nothing once every level has gone.
    last.reset();
    EXPECT_EQ(levels.fileEnd(), 80u + 200u);
    EXPECT_EQ(file.size(), 80u + 200u);
    head.reset();
    reused.reset();
    EXPECT_EQ(levels.fileEnd(), 0u);
    EXPECT_EQ(file.size(), 0u);
    EXPECT_EQ(levels.bytesInUse(), 0u);
}

TEST(LevelFile, RunsOutsideTheSoundAreRefused)
{
    TempDir dir;
    OpenFile file(dir / "sruLEVELS");
    UndoFileIo io;
    LevelFile levels(file.fd, io);
    auto sound = sound16(100);
    for (const FrameRun run : {FrameRun{-1, 5}, FrameRun{90, 11}, FrameRun{0, -1}}) {
        EXPECT_EQ(levels.keep(*sound, std::vector<FrameRun>{run}), nullptr) << run.first << " " << run.count;
    }
    EXPECT_EQ(levels.bytesInUse(), 0u);
    EXPECT_EQ(levels.fileEnd(), 0u);
}

}  // namespace
}  // namespace sonorell
