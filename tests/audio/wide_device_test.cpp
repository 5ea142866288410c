// Playback and recording at the new widths through SDL's disk driver: a sound held at 32
// bits opens the device as AUDIO_S32SYS, a float one as AUDIO_F32SYS, both with no change
// allowed, so the bytes that reach the device are the sound's own, byte for byte, and a
// recording lands in the marked block as it came. Below full volume the samples are
// scaled at their own width.

#include "disk_audio.h"

#include <bit>
#include <cstring>

#include "support/wide_sounds.h"

namespace sonorell::testing {
namespace {

using namespace device;

// SDL's AUDIO_S32SYS and AUDIO_F32SYS (signed 32-bit, float; the host's byte order).
constexpr uint16_t kSdlS32 = std::endian::native == std::endian::little ? 0x8020 : 0x9020;
constexpr uint16_t kSdlF32 = std::endian::native == std::endian::little ? 0x8120 : 0x9120;

std::unique_ptr<Sound> wideSound(SampleWidth width, int channels, int frames)
{
    if (width == SampleWidth::Float32) {
        auto v = signalFloat(frames, channels);
        for (float& x : v) x = x == 0.0f ? 0.25f : x;  // no silent sample: silence marks the end
        return makeSoundOf<WidthF>(channels, 8000, v);
    }
    auto v = signal32(frames, channels);
    for (int32_t& x : v) x = x == 0 ? 77 : x;
    return makeSoundOf<Width32>(channels, 8000, v);
}

TEST_F(DiskAudioTest, ThirtyTwoBitAndFloatSoundsPlayByteForByte)
{
    for (SampleWidth width : {SampleWidth::Bits32, SampleWidth::Float32}) {
        for (int channels : {1, 2}) {
            SCOPED_TRACE(::testing::Message() << (width == SampleWidth::Float32 ? "float" : "32 bits") << ", channels "
                                              << channels);
            auto sound = wideSound(width, channels, 3000);
            sound->startMarker = 700;
            sound->finishMarker = 2400;
            engine->playRegion = play_region::Selected;
            ASSERT_TRUE(engine->setCurrentSound(sound.get()));
            const DeviceEngine::Outcome out = engine->pressPlay(sound.get());
            ASSERT_TRUE(out.ok()) << engine->errorText(out.error);
            EXPECT_EQ(device->openedOutputFormat(), width == SampleWidth::Float32 ? kSdlF32 : kSdlS32);
            ASSERT_TRUE(deliverNext());
            const auto bytes = played(sound->frameBytes(), 0);
            const auto expected = frameBytes(*sound, 700, 2400);
            ASSERT_GE(bytes.size(), expected.size());
            EXPECT_TRUE(std::equal(expected.begin(), expected.end(), bytes.begin()));
            for (std::size_t i = expected.size(); i < bytes.size(); ++i) ASSERT_EQ(bytes[i], 0) << "at " << i;
            engine->clearCurrentSound();
        }
    }
}

TEST_F(DiskAudioTest, BelowFullVolumeTheNewWidthsAreScaledAtTheirOwnWidth)
{
    auto sound32 = makeSoundOf<Width32>(1, 8000, std::vector<int32_t>(2000, 1 << 30));
    auto soundF = makeSoundOf<WidthF>(1, 8000, std::vector<float>(2000, 1.5f));
    engine->volume = 50;
    engine->playRegion = play_region::All;
    const uint32_t gain = 50u * 0xFFFFu / 100u;
    for (Sound* sound : {sound32.get(), soundF.get()}) {
        engine->setCurrentSound(sound);
        ASSERT_TRUE(engine->pressPlay(sound).ok());
        ASSERT_TRUE(deliverNext());
        const auto bytes = played(4, 0);
        ASSERT_GE(bytes.size(), 2000u * 4);
        if (sound->isFloat()) {
            float v;
            std::memcpy(&v, bytes.data() + 4000, 4);
            EXPECT_EQ(v, 1.5f * static_cast<float>(gain) / 65535.0f);
        } else {
            int32_t v;
            std::memcpy(&v, bytes.data() + 4000, 4);
            EXPECT_EQ(v, static_cast<int32_t>((int64_t{1} << 30) * gain / 65535));
        }
        engine->clearCurrentSound();
    }
}

TEST_F(DiskAudioTest, RecordingIntoThirtyTwoBitAndFloatSoundsCapturesAtTheirWidth)
{
    std::vector<uint8_t> captured(40000);
    for (std::size_t i = 0; i < captured.size(); ++i) captured[i] = static_cast<uint8_t>(i * 13 + 7);
    // Float samples as the device would give them: no NaN among them.
    for (std::size_t i = 3; i < captured.size(); i += 4) captured[i] &= 0x3F;
    writeFile(inFile, captured);
    for (SampleWidth width : {SampleWidth::Bits32, SampleWidth::Float32}) {
        SCOPED_TRACE(width == SampleWidth::Float32 ? "float" : "32 bits");
        auto sound = makeTestSound(width, 2, 8000, std::vector<int32_t>(2 * 3000, 0));
        sound->startMarker = 1000;
        sound->finishMarker = 2499;
        const std::vector<uint8_t> before = frameBytes(*sound, 0, 2999);
        engine->setCurrentSound(sound.get());
        ASSERT_TRUE(engine->pressRecord().ok());
        EXPECT_EQ(device->openedInputFormat(), width == SampleWidth::Float32 ? kSdlF32 : kSdlS32);
        ASSERT_TRUE(deliverNext());
        const std::size_t fb = static_cast<std::size_t>(sound->frameBytes());
        ASSERT_EQ(fb, 8u);
        const std::vector<uint8_t> after = frameBytes(*sound, 0, 2999);
        const std::size_t from = 1000 * fb, to = 2500 * fb;
        EXPECT_TRUE(std::equal(after.begin() + std::ptrdiff_t(from), after.begin() + std::ptrdiff_t(to), captured.begin()));
        EXPECT_TRUE(std::equal(after.begin(), after.begin() + std::ptrdiff_t(from), before.begin()));
        EXPECT_TRUE(std::equal(after.begin() + std::ptrdiff_t(to), after.end(), before.begin() + std::ptrdiff_t(to)));
        engine->clearCurrentSound();
    }
}

}  // namespace
}  // namespace sonorell::testing
