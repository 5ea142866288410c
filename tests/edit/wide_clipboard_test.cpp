// The clipboard at the new widths: a sound held at 32 bits travels as 32-bit PCM, a float
// one as 32-bit float; 24-bit and float WAVE images from another program paste without
// loss; paste and mix between any two widths convert exactly where the target holds the
// value.

#include <gtest/gtest.h>

#include <cstring>

#include "core/byte_io.h"
#include "edit/clipboard_image.h"
#include "edit/edit_ops.h"
#include "support/fakes.h"
#include "support/wide_sounds.h"

namespace sonorell {
namespace {

using namespace testing;

std::string q(const std::filesystem::path& p) { return "'" + p.string() + "'"; }

std::span<const uint8_t> bytesOf(const ByteBlock& block) { return {block.data(), block.size()}; }

// A sound of `frames` silent frames at `width`, the block at its start.
std::unique_ptr<Sound> silentSound(SampleWidth width, int channels, int frames, int32_t rate = 44100)
{
    auto sound = makeTestSound(width, channels, rate, std::vector<int32_t>(static_cast<std::size_t>(frames) * channels, 0));
    sound->finishMarker = 0;
    return sound;
}

TEST(WideClipboardTest, EachNewWidthCopiesAndPastesItsSamplesExactly)
{
    auto sound32 = makeSoundOf<Width32>(2, 44100, signal32(500, 2));
    auto soundF = makeSoundOf<WidthF>(2, 44100, signalFloat(500, 2));
    for (Sound* source : {sound32.get(), soundF.get()}) {
        SCOPED_TRACE(source->isFloat() ? "float" : "32 bits");
        source->startMarker = 0;
        source->finishMarker = 499;
        const auto image = makeClipboardImage(*source);
        ASSERT_TRUE(image);
        EXPECT_EQ(readLE16(image->data() + 20), source->isFloat() ? 3 : 1);  // the format tag
        ClipSource clip;
        ASSERT_TRUE(parseClipboardImage(bytesOf(*image), clip));
        EXPECT_EQ(clip.bits, 32);
        EXPECT_EQ(clip.isFloat, source->isFloat());
        EXPECT_EQ(clip.frames, 500u);

        auto target = silentSound(source->width(), 2, 10);
        target->startMarker = 3;
        ASSERT_TRUE(pasteClipboard(*target, bytesOf(*image)));
        ASSERT_EQ(target->frameCount, 510);
        EXPECT_EQ(std::memcmp(blockBytes(*target).data() + 3 * target->frameBytes(), blockBytes(*source).data(),
                              500u * source->frameBytes()),
                  0);
    }
}

// Paste from every width into every width: a sound of 16-bit values keeps them wherever
// the target holds 16 bits, and 8-bit targets take the classic floor of v ÷ 256.
TEST(WideClipboardTest, PasteBetweenAnyTwoWidthsIsExactWhereTheTargetHoldsTheValue)
{
    const std::vector<int32_t> values = {-32768, -32767, -257, -256, -1, 0, 1, 255, 256, 12345, 32767};
    const SampleWidth widths[] = {SampleWidth::Bits8, SampleWidth::Bits16, SampleWidth::Bits32, SampleWidth::Float32};
    for (SampleWidth from : widths) {
        auto source = makeTestSound(from, 1, 44100, values);
        const auto held = samplesOf(*source);  // what the source holds of the values
        const auto image = makeClipboardImage(*source);
        ASSERT_TRUE(image);
        for (SampleWidth to : widths) {
            SCOPED_TRACE("from width " + std::to_string(static_cast<int>(from)) + " to " +
                         std::to_string(static_cast<int>(to)));
            auto target = silentSound(to, 1, 1);
            ASSERT_TRUE(pasteClipboard(*target, bytesOf(*image)));
            auto got = samplesOf(*target);
            got.pop_back();  // the frame that was there
            std::vector<int32_t> want = held;
            if (to == SampleWidth::Bits8)
                for (int32_t& v : want) v = (v >> 8) * 256;
            EXPECT_EQ(got, want);
        }
    }
}

TEST(WideClipboardTest, MixAddsInDoublePrecisionAndClipsOnlyAt32Bits)
{
    auto image16 = makeClipboardImage(*makeTestSound(SampleWidth::Bits16, 1, 44100, {1000, -1000, 32767, 3}));
    ASSERT_TRUE(image16);
    auto sound32 = makeSoundOf<Width32>(1, 44100, {256, 256, INT32_MAX - 5, 0});
    sound32->finishMarker = 3;
    ASSERT_TRUE(mixClipboard(*sound32, bytesOf(*image16), 50));
    EXPECT_EQ(samplesAs<Width32>(*sound32),
              (std::vector<int32_t>{256 + 500 * 65536, 256 - 500 * 65536, INT32_MAX, 3 * 32768}));

    auto soundF = makeSoundOf<WidthF>(1, 44100, {0.75f, -0.75f, 1.0f, 0.0f});
    soundF->finishMarker = 3;
    ASSERT_TRUE(mixClipboard(*soundF, bytesOf(*image16), 200));
    const auto gotF = samplesAs<WidthF>(*soundF);
    EXPECT_EQ(gotF[0], static_cast<float>(0.75 + 2000.0 / 32768));
    EXPECT_EQ(gotF[2], static_cast<float>(1.0 + 2 * 32767.0 / 32768));  // above full scale, kept
}

// 24-bit and float WAVE files from sox (WAVE_FORMAT_EXTENSIBLE for 24 bits) paste into
// sounds of the new widths without loss, and into a 16-bit sound by the classic rule.
TEST(WideClipboardTest, ImagesOfOtherProgramsPasteWithoutLoss)
{
    ASSERT_TRUE(peerInstalled("sox"));
    TempDir dir;
    const std::vector<int32_t> v24 = {8388607, -8388608, 1, -1, 0, 4660803, -1193046};
    std::vector<uint8_t> raw24;
    for (int32_t v : v24)
        for (int b = 0; b < 3; ++b) raw24.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * b)));
    writeFile(dir / "in24.raw", raw24);
    ASSERT_EQ(runCommand("sox -t raw -r 48000 -c 1 -e signed-integer -b 24 -L " + q(dir / "in24.raw") + " " +
                         q(dir / "sox24.wav")),
              0);
    const std::vector<float> vf = {0.5f, -0.25f, 0.999999f, -1.0f, 0.0f, 1.0f / 8388608};
    std::vector<uint8_t> rawF(vf.size() * 4);
    std::memcpy(rawF.data(), vf.data(), rawF.size());
    writeFile(dir / "inF.raw", rawF);
    ASSERT_EQ(runCommand("sox -t raw -r 48000 -c 1 -e floating-point -b 32 -L " + q(dir / "inF.raw") + " " +
                         q(dir / "soxF.wav")),
              0);

    const auto image24 = readFile(dir / "sox24.wav");
    const auto imageF = readFile(dir / "soxF.wav");
    ClipSource clip;
    ASSERT_TRUE(parseClipboardImage(image24, clip));
    EXPECT_EQ(clip.bits, 24);
    ASSERT_TRUE(parseClipboardImage(imageF, clip));
    EXPECT_TRUE(clip.isFloat);

    auto into32 = silentSound(SampleWidth::Bits32, 1, 1, 48000);
    ASSERT_TRUE(pasteClipboard(*into32, image24));
    std::vector<int32_t> want32;
    for (int32_t v : v24) want32.push_back(static_cast<int32_t>(static_cast<uint32_t>(v) << 8));
    want32.push_back(0);
    EXPECT_EQ(samplesAs<Width32>(*into32), want32);

    auto intoF = silentSound(SampleWidth::Float32, 1, 1, 48000);
    ASSERT_TRUE(pasteClipboard(*intoF, imageF));
    std::vector<float> wantF = vf;
    wantF.push_back(0.0f);
    EXPECT_EQ(samplesAs<WidthF>(*intoF), wantF);

    // A float sound takes the 24-bit values exactly too.
    auto fromWideIntoF = silentSound(SampleWidth::Float32, 1, 1, 48000);
    ASSERT_TRUE(pasteClipboard(*fromWideIntoF, image24));
    EXPECT_EQ(samplesAs<WidthF>(*fromWideIntoF)[0], 8388607.0f / 8388608);

    // At 16 bits: the top 16 bits of a 24-bit sample as before, a float rounded.
    auto into16 = silentSound(SampleWidth::Bits16, 1, 1, 48000);
    ASSERT_TRUE(pasteClipboard(*into16, image24));
    EXPECT_EQ(samplesOf(*into16), (std::vector<int32_t>{32767, -32768, 0, -1, 0, 18206, -4661, 0}));
    auto floatInto16 = silentSound(SampleWidth::Bits16, 1, 1, 48000);
    ASSERT_TRUE(pasteClipboard(*floatInto16, imageF));
    EXPECT_EQ(samplesOf(*floatInto16), (std::vector<int32_t>{16384, -8192, 32767, -32768, 0, 0, 0}));
}

}  // namespace
}  // namespace sonorell
