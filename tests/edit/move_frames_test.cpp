#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "edit/move_frames.h"
#include "support/fakes.h"

namespace sonorell {
namespace {

using testing::makeTestSound;
using testing::samplesOf;

// A sound whose every sample is distinct (at both widths: multiples of 256).
std::unique_ptr<Sound> distinctSound(SampleWidth width, int channels, int32_t frames)
{
    std::vector<int32_t> v;
    for (int32_t i = 0; i < frames * channels; ++i) v.push_back((i % 250 - 125) * 256);
    return makeTestSound(width, channels, 11025, v);
}

// What the move must produce: the moved samples read before any is written.
std::vector<int32_t> expectedMove(std::vector<int32_t> s, int channels, int mode, int32_t from, int32_t to,
                                  int32_t count)
{
    const std::vector<int32_t> before = s;
    for (int32_t f = 0; f < count; ++f) {
        for (int c = 0; c < channels; ++c) {
            if (channels == 2 && ((mode == 1 && c != 0) || (mode == 2 && c != 1))) continue;
            s[static_cast<std::size_t>((to + f) * channels + c)] = before[static_cast<std::size_t>((from + f) * channels + c)];
        }
    }
    return s;
}

struct MoveCase {
    int channels;
    int mode;
    int32_t from, to, count;
};

class MoveFrames : public ::testing::TestWithParam<std::tuple<SampleWidth, MoveCase>> {};

TEST_P(MoveFrames, MovesTheEditedChannelsInEitherDirection)
{
    const auto [width, c] = GetParam();
    auto sound = distinctSound(width, c.channels, 40);
    ASSERT_TRUE(sound->setChannelMode(c.mode));
    const auto want = expectedMove(samplesOf(*sound), c.channels, c.mode, c.from, c.to, c.count);
    sound->setModified(false);
    EXPECT_TRUE(moveFrames(*sound, c.from, c.to, c.count));
    EXPECT_EQ(samplesOf(*sound), want);
    EXPECT_FALSE(sound->modified);  // the callers set it
    EXPECT_EQ(sound->lockCount(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MoveFrames,
    ::testing::Combine(::testing::Values(SampleWidth::Bits8, SampleWidth::Bits16),
                       ::testing::Values(MoveCase{1, 0, 10, 5, 20},   // mono, overlapping, left
                                         MoveCase{1, 0, 5, 10, 30},   // mono, overlapping, right
                                         MoveCase{2, 0, 10, 5, 20},   // stereo whole frames
                                         MoveCase{2, 0, 5, 10, 30},
                                         MoveCase{2, 0, 0, 39, 1},    // into the last frame
                                         MoveCase{2, 1, 10, 5, 20},   // left only
                                         MoveCase{2, 1, 5, 10, 30},
                                         MoveCase{2, 2, 10, 5, 20},   // right only
                                         MoveCase{2, 2, 5, 10, 30},
                                         MoveCase{2, 2, 0, 20, 20}))); // disjoint runs

TEST(MoveFramesLimits, NothingToMoveIsSuccess)
{
    auto sound = distinctSound(SampleWidth::Bits16, 2, 10);
    const auto before = samplesOf(*sound);
    EXPECT_TRUE(moveFrames(*sound, 2, 2, 5));
    EXPECT_TRUE(moveFrames(*sound, 0, 3, 0));
    EXPECT_TRUE(moveFrames(*sound, 0, 3, -4));
    EXPECT_EQ(samplesOf(*sound), before);
}

TEST(MoveFramesLimits, RunsOutsideTheSoundMoveNothing)
{
    struct Bad {
        int32_t from, to, count;
    };
    for (const Bad& b : {Bad{5, 0, 6}, Bad{0, 5, 6}, Bad{-1, 2, 3}, Bad{2, -1, 3}, Bad{0, 1, INT32_MAX}}) {
        SCOPED_TRACE(std::to_string(b.from) + " " + std::to_string(b.to) + " " + std::to_string(b.count));
        auto sound = distinctSound(SampleWidth::Bits8, 1, 10);
        const auto before = samplesOf(*sound);
        EXPECT_FALSE(moveFrames(*sound, b.from, b.to, b.count));
        EXPECT_EQ(samplesOf(*sound), before);
    }
}

TEST(MoveFramesLimits, ASoundWithoutABlockCannotMove)
{
    auto sound = makeSound(SampleWidth::Bits16);
    sound->channels = 1;
    sound->frameCount = 4;  // claims frames it has no block for
    EXPECT_FALSE(moveFrames(*sound, 0, 1, 2));
}

}  // namespace
}  // namespace sonorell
