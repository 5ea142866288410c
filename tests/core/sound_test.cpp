/*
 * Tests Sound through makeSound and makeTestSound: starting state, channel modes and selection
 * counts, and resize growing with silence, shrinking and clamping markers, or refusing while
 * leaving the sound untouched. Other tests cover the player and registry on resize and
 * destruction, sample reads and writes with scaling and clipping, nested locks, observer calls,
 * and the file name and PCM wave header. The fixture holds a ServicesOverride, so setting the
 * player or allocationLimit through services() lasts only for one test.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/sound.h"
#include "support/fakes.h"

using namespace sonorell;
using namespace sonorell::testing;

namespace {

class SoundTest : public ::testing::Test {
protected:
    ServicesOverride scope;
};

}  // namespace

TEST_F(SoundTest, NewSoundStartsEmptyAndUnfilled)
{
    for (SampleWidth w : {SampleWidth::Bits8, SampleWidth::Bits16}) {
        auto s = makeSound(w);
        ASSERT_TRUE(s);
        EXPECT_EQ(s->width(), w);
        EXPECT_EQ(s->fileType, SoundFileType::None);
        EXPECT_EQ(s->format, SoundFormat::None);
        EXPECT_EQ(s->error, 0);
        EXPECT_EQ(s->frameCount, 0);
        EXPECT_EQ(s->playCursor, -1);
        EXPECT_TRUE(s->modifyOutsideBlock);
        EXPECT_FALSE(s->hasBlock());
        EXPECT_EQ(s->lock(), nullptr);
        EXPECT_TRUE(s->cues.empty());
    }
}

TEST_F(SoundTest, ChannelModes)
{
    struct Case {
        int channels, mode;
        bool ok;
        int expectMode, expectOffset;
    } cases[] = {
        {1, 0, true, 0, 0}, {1, 1, false, 0, 0}, {1, 2, false, 0, 0},
        {2, 1, true, 1, 1}, {2, 2, true, 2, 1},  {2, 0, true, 0, 0}, {2, 3, false, 0, 0},
    };
    // Mono accepts only mode 0. Stereo accepts 0 (offset 0) and modes 1 and 2 (offset 1 in both).
    // A refused mode leaves mode and offset at 0.
    for (const auto& c : cases) {
        auto s = makeTestSound(SampleWidth::Bits16, c.channels, 8000, std::vector<int32_t>(4 * c.channels));
        EXPECT_EQ(s->setChannelMode(c.mode), c.ok) << c.channels << "/" << c.mode;
        EXPECT_EQ(s->channelMode, c.expectMode);
        EXPECT_EQ(s->channelOffset, c.expectOffset);
    }
}

TEST_F(SoundTest, SelectionCounts)
{
    auto s = makeTestSound(SampleWidth::Bits8, 2, 8000, std::vector<int32_t>(400));
    s->startMarker = 100;
    s->finishMarker = 199;
    // The finish marker is inclusive: 199 - 100 + 1 = 100 frames, or 200 samples in stereo. Either
    // single-channel mode counts one sample per frame.
    EXPECT_EQ(s->selectionFrames(), 100);
    EXPECT_EQ(s->selectionSamples(), 200);
    s->setChannelMode(1);
    EXPECT_EQ(s->selectionSamples(), 100);
    s->setChannelMode(2);
    EXPECT_EQ(s->selectionSamples(), 100);
}

TEST_F(SoundTest, ResizeAppendsSilenceAndShrinksKeepingHead)
{
    for (SampleWidth w : {SampleWidth::Bits8, SampleWidth::Bits16}) {
        auto s = makeTestSound(w, 2, 8000, {256, -256, 512, -512, 768, -768});
        // Resizing by +2 takes 3 frames to 5 with zeroed new samples, yet the block is sized for 6
        // frames. Resizing by -4 then leaves 1 frame.
        ASSERT_TRUE(s->resize(2));
        EXPECT_EQ(s->frameCount, 5);
        EXPECT_EQ(s->blockBytes(), static_cast<std::size_t>(6 * s->frameBytes()));
        EXPECT_EQ(samplesOf(*s), (std::vector<int32_t>{256, -256, 512, -512, 768, -768, 0, 0, 0, 0}));
        ASSERT_TRUE(s->resize(-4));
        EXPECT_EQ(s->frameCount, 1);
        EXPECT_EQ(samplesOf(*s), (std::vector<int32_t>{256, -256}));
        EXPECT_TRUE(s->resize(0));
    }
}

TEST_F(SoundTest, ResizeKeepsMarkersAndViewInsideTheSound)
{
    auto s = makeTestSound(SampleWidth::Bits16, 1, 8000, std::vector<int32_t>(100));
    s->startMarker = 80;
    s->finishMarker = 95;
    s->viewStart = 50;
    s->viewEnd = 99;
    // Shrinking 100 frames by 90 leaves 10, and every marker and view bound beyond them is pulled
    // back to the last frame, 9.
    ASSERT_TRUE(s->resize(-90));
    EXPECT_EQ(s->frameCount, 10);
    EXPECT_TRUE(s->blockInside());
    EXPECT_EQ(s->startMarker, 9);
    EXPECT_EQ(s->finishMarker, 9);
    EXPECT_EQ(s->viewStart, 9);
    EXPECT_EQ(s->viewEnd, 9);
}

TEST_F(SoundTest, FailedResizeLeavesTheSoundAsItWas)
{
    auto s = makeTestSound(SampleWidth::Bits16, 2, 8000, {1, 2, 3, 4});
    const auto before = blockBytes(*s);
    const auto bytesBefore = s->blockBytes();
    services().allocationLimit = 64;
    // 102 frames of 4 bytes need 408 bytes, over the 64-byte limit, so the call fails and the
    // frame count and bytes stay as they were.
    EXPECT_FALSE(s->resize(100));
    EXPECT_EQ(s->frameCount, 2);
    EXPECT_EQ(s->blockBytes(), bytesBefore);
    EXPECT_EQ(blockBytes(*s), before);
}

TEST_F(SoundTest, ResizeRefusesLengthsOutsideThirtyTwoBits)
{
    auto s = makeTestSound(SampleWidth::Bits16, 2, 8000, {1, 2, 3, 4});
    EXPECT_FALSE(s->resize(-3));
    // -3 would leave 2 frames negative, and adding the int32 maximum to 2 overflows; both are
    // refused.
    EXPECT_FALSE(s->resize(std::numeric_limits<int32_t>::max()));
    EXPECT_EQ(s->frameCount, 2);
}

TEST_F(SoundTest, ResizeStopsPlaybackOfThisSoundOnly)
{
    FakePlayer player;
    services().player = &player;
    auto a = makeTestSound(SampleWidth::Bits16, 1, 8000, {1, 2});
    auto b = makeTestSound(SampleWidth::Bits16, 1, 8000, {1, 2});
    player.current = b.get();
    player.playing = true;
    // Sound a is not the player's current sound, so resizing it leaves playback alone; resizing b
    // stops the player once.
    ASSERT_TRUE(a->resize(1));
    EXPECT_EQ(player.stops, 0);
    ASSERT_TRUE(b->resize(1));
    EXPECT_EQ(player.stops, 1);
}

TEST_F(SoundTest, WithoutAPlayerResizeAndDestroyProceed)
{
    auto s = makeTestSound(SampleWidth::Bits8, 1, 8000, {1, 2});
    EXPECT_TRUE(s->resize(5));
    s.reset();
}

TEST_F(SoundTest, DestroyingTheCurrentSoundStopsAndClearsThePlayer)
{
    FakePlayer player;
    services().player = &player;
    auto s = makeTestSound(SampleWidth::Bits16, 1, 8000, {1, 2});
    player.current = s.get();
    player.playing = true;
    const int slot = services().registry.registerWindow(s.get());
    // Destroying the current sound stops the player, clears it and frees the registry slot the
    // sound held.
    s.reset();
    EXPECT_EQ(player.stops, 1);
    EXPECT_EQ(player.clears, 1);
    EXPECT_EQ(player.current, nullptr);
    EXPECT_FALSE(services().registry.isSlotUsed(slot));
}

TEST_F(SoundTest, GetSampleReadsInsideTheMarkedBlockOnly)
{
    // 8-bit stereo: bytes 192 and 192 are 0.5 each; selector 0 sums them.
    auto s = makeTestSound(SampleWidth::Bits8, 2, 8000, {0x4000, 0x4000, -0x8000, 0x7F00});
    struct Case {
        int32_t rel;
        int selector;
        double expect;
    } cases[] = {
        {0, 0, 1.0}, {0, 1, 0.5}, {0, 2, 0.5}, {1, 1, -1.0}, {1, 2, 127 / 128.0},
        {-1, 0, 0.0}, {2, 0, 0.0},
    };
    // Selector 0 sums both channels, 1 reads the left and 2 the right. In frame 1, -0x8000 stores
    // byte 0 (-1.0) and 0x7F00 stores 255 (127/128). Offsets -1 and 2 fall outside the block and
    // read 0.
    for (const auto& c : cases) EXPECT_DOUBLE_EQ(s->getSample(c.rel, c.selector), c.expect) << c.rel;
    // Offsets count from the start marker, so offset 0 now reads frame 1.
    s->startMarker = 1;
    EXPECT_DOUBLE_EQ(s->getSample(0, 1), -1.0);
    EXPECT_DOUBLE_EQ(s->getSample(1, 1), 0.0);  // past the finish marker
    // Markers beyond the end of the sound never reach past the block.
    s->finishMarker = 50;
    EXPECT_DOUBLE_EQ(s->getSample(5, 1), 0.0);
}

TEST_F(SoundTest, SetSampleClipsAndConverts)
{
    struct Case {
        SampleWidth width;
        double x;
        int32_t stored;  // as the raw sample value
    } cases[] = {
        {SampleWidth::Bits16, 1.0, 32767},   {SampleWidth::Bits16, -1.0, -32768},
        {SampleWidth::Bits16, 0.5, 16384},   {SampleWidth::Bits16, -0.99999, -32767},
        {SampleWidth::Bits16, 1e300, 32767}, {SampleWidth::Bits16, -INFINITY, -32768},
        {SampleWidth::Bits16, NAN, 0},       {SampleWidth::Bits8, 1.0, 255},
        {SampleWidth::Bits8, -1.0, 0},       {SampleWidth::Bits8, 300.0, 255},
        {SampleWidth::Bits8, 0.0, 128},      {SampleWidth::Bits8, NAN, 128},
        {SampleWidth::Bits8, -0.001, 128},
    };
    for (const auto& c : cases) {
        auto s = makeTestSound(c.width, 2, 8000, {0, 0});
        // At 16 bits the value is scaled by 32768, truncated toward zero and clipped: 0.5 gives
        // 16384, -0.99999 gives -32767 and 1.0 clips to 32767. At 8 bits 128 is added to the
        // scaled value, so -0.001 stays at 128.
        ASSERT_TRUE(s->setSample(0, kLeftChannel, c.x)) << c.x;
        uint8_t* p = s->lock();
        // Raw storage is signed at 16 bits and unsigned bytes at 8 bits, which is why silence is 0
        // or 128.
        const int32_t v = s->is16() ? reinterpret_cast<int16_t*>(p)[0] : p[0];
        const int32_t other = s->is16() ? reinterpret_cast<int16_t*>(p)[1] : p[1];
        s->unlock();
        EXPECT_EQ(v, c.stored) << c.x;
        EXPECT_EQ(other, s->is16() ? 0 : 128) << "the right channel stays";
        EXPECT_TRUE(s->modified);
    }
}

TEST_F(SoundTest, SetSampleSelectorsAndBounds)
{
    auto s = makeTestSound(SampleWidth::Bits16, 2, 8000, {0, 0, 0, 0});
    // Frame 1 gets 0.25 on both channels (8192 each), and only frame 0's right channel gets -8192.
    EXPECT_TRUE(s->setSample(1, kBothChannels, 0.25));
    EXPECT_TRUE(s->setSample(0, kRightChannel, -0.25));
    EXPECT_EQ(samplesOf(*s), (std::vector<int32_t>{0, -8192, 8192, 8192}));
    s->setModified(false);
    // Frames 2 and -1 lie outside the 2-frame sound, so both writes fail and modified stays false.
    EXPECT_FALSE(s->setSample(2, kBothChannels, 0.5));
    EXPECT_FALSE(s->setSample(-1, kBothChannels, 0.5));
    EXPECT_FALSE(s->modified);
}

TEST_F(SoundTest, FrameAddressFollowsTheChannelMode)
{
    auto s = makeTestSound(SampleWidth::Bits16, 2, 8000, {10, 11, 20, 21});
    // samplesAt takes a lock that the test releases. In mode 2 the offset moves the address to
    // frame 1's right sample, 21.
    int16_t* p = s->samplesAt<Width16>(1);
    EXPECT_EQ(*p, 20);
    s->unlock();
    s->setChannelMode(2);
    p = s->samplesAt<Width16>(1);
    EXPECT_EQ(*p, 21);
    s->unlock();
    // Frame 3 lies past the sound and gives nullptr, and no lock from these calls remains held.
    EXPECT_EQ(s->frameAddress(3), nullptr);
    EXPECT_EQ(s->lockCount(), 0);
}

TEST_F(SoundTest, LocksNest)
{
    auto s = makeTestSound(SampleWidth::Bits8, 1, 8000, {0});
    uint8_t* a = s->lock();
    uint8_t* b = s->lock();
    EXPECT_EQ(a, b);
    EXPECT_EQ(s->lockCount(), 2);
    s->unlock();
    s->unlock();
    // An unlock at count zero leaves the count at zero.
    s->unlock();
    EXPECT_EQ(s->lockCount(), 0);
}

TEST_F(SoundTest, ModifiedAndCursorNotifyTheObserverOnChange)
{
    struct Observer : SoundObserver {
        int modifiedCalls = 0, cursorCalls = 0;
        void modifiedChanged(Sound&, bool) override { ++modifiedCalls; }
        void playCursorMoved(Sound&, int32_t, int32_t) override { ++cursorCalls; }
    } observer;
    auto s = makeTestSound(SampleWidth::Bits8, 1, 8000, {0});
    s->observer = &observer;
    s->setModified(true);
    // A repeat of the same value is not a change, so the observer sees only true then false (two
    // calls), and one cursor move.
    s->setModified(true);
    s->setModified(false);
    s->setPlayCursor(5);
    s->setPlayCursor(5);
    EXPECT_EQ(observer.modifiedCalls, 2);
    EXPECT_EQ(observer.cursorCalls, 1);
    // Changing the rate also marks the sound modified.
    s->setRate(11025);
    EXPECT_EQ(s->getRate(), 11025);
    EXPECT_TRUE(s->modified);
}

TEST_F(SoundTest, FileNameAndWaveFormat)
{
    auto s = makeTestSound(SampleWidth::Bits16, 2, 22050, {0, 0});
    EXPECT_TRUE(s->setFileName("/tmp/a.wav"));
    EXPECT_EQ(*s->fileName, "/tmp/a.wav");
    // nullopt clears the name rather than being refused.
    EXPECT_TRUE(s->setFileName(std::nullopt));
    EXPECT_FALSE(s->fileName.has_value());
    const PcmWaveFormat f = s->waveFormat();
    EXPECT_EQ(f.formatTag, 1);
    EXPECT_EQ(f.channels, 2);
    EXPECT_EQ(f.samplesPerSec, 22050u);
    // Bytes per second is the rate times blockAlign: 22050 * 4.
    EXPECT_EQ(f.avgBytesPerSec, 22050u * 4);
    EXPECT_EQ(f.blockAlign, 4);
    EXPECT_EQ(f.bitsPerSample, 16);
}

TEST_F(SoundTest, LoadErrorTexts)
{
    EXPECT_EQ(loadErrorText(1), "Could not open file or file not found.");
    // Code 7 shares code 3's text, and an unknown code falls back to the general I/O text used by
    // code 6.
    EXPECT_EQ(loadErrorText(7), loadErrorText(3));
    EXPECT_EQ(loadErrorText(6), "General file I/O error!");
    EXPECT_EQ(loadErrorText(42), "General file I/O error!");
}
