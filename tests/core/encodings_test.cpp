/*
 * Checks the format helpers: text descriptions and registry lookups by type and encoding, the
 * packing of one working-sample frame into each encoding's bytes, µ-law coding, and the in-place
 * conversions of a Sound's block into the working sample form. It then drives SampleWriter, which
 * mixes, resamples and converts a sound into a ByteSink, through a local helper. Tests that touch
 * services() hold a ServicesOverride for their whole body, and RecordingProgress captures the
 * meter events that the conversions raise.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>

#include "core/encodings.h"
#include "core/sound.h"
#include "support/fakes.h"

using namespace sonorell;
using namespace sonorell::testing;

TEST(Encodings, DescribeFormat)
{
    struct Case {
        int type, encoding, bits;
        const char* text;
    } cases[] = {
        {2, 10, 8, "Sun \xC2\xB5Law using 8-bits "},
        {4, 8, 16, "Raw byte swapped signed 16-bit "},
        {9, 14, 8, "Raw  "},
        {0, 13, 16, "Wave ADPCM using 16-bits "},
        {0, 6, 16, "Wave signed 16-bit "},
        {3, 5, 8, "Amiga 8SVX byte swapped unsigned 12-bit using 8-bits "},
        {5, 12, 16, "Matlab byte swapped IEEE double using 16-bits "},
    };
    // Every expected text ends in a space. The "using N-bits" part appears only for some pairs:
    // type 0 with encoding 6 at 16 bits omits it, while encoding 13 at 16 bits keeps it.
    for (const auto& c : cases) EXPECT_EQ(describeFormat(c.type, c.encoding, c.bits), c.text);
}

TEST(Encodings, Registry)
{
    EXPECT_EQ(formatName(7), "Amiga 8SVX");
    EXPECT_EQ(formatExtension(7), "iff");
    // An unknown type still gets a name ("Raw"), and an out-of-range one gets the extension "snd".
    EXPECT_EQ(formatName(42), "Raw");
    EXPECT_EQ(formatExtension(-1), "snd");
    const int bytes[] = {1, 1, 2, 2, 2, 2, 2, 2, 2, 2, 1, 8, 8, 0, 0};
    // Encodings 11 and 12 take 8 bytes per sample. Encodings 13 and 14 report 0, which matches
    // encodeFrame writing nothing for encoding 13.
    for (int e = 0; e <= 14; ++e) EXPECT_EQ(bytesPerSample(e), bytes[e]) << e;
    EXPECT_EQ(encodingName(99), "");
}

TEST(Encodings, EncodeFrameContainers)
{
    // a and b are the left and right working samples. With channels 1 they are mixed into one
    // sample, for example (1000 + -1001) / 2 floored to -1, which is stored as 0xFFFF; with
    // channels 2 each is written on its own.
    struct Case {
        int32_t a, b;
        int encoding, channels;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {0, 0, 0, 1, {128}},
        {1000, -1001, 6, 1, {0xFF, 0xFF}},  // floor(-1 / 2) = -1
        // Unsigned 12-bit keeps the container's top four bits clear: 0x0800, 0x0ABC.
        {0, 0, 3, 1, {0x00, 0x08}},
        {11200, 11200, 3, 1, {0xBC, 0x0A}},
        {-32768, 32767, 3, 2, {0x00, 0x00, 0xFF, 0x0F}},
        // The byte-swapped 12-bit encodings store the high byte first.
        {11200, 11200, 5, 1, {0x0A, 0xBC}},
        {0x1230, -4096, 4, 2, {0x01, 0x23, 0xFF, 0x00}},
        {0x1230, -4096, 2, 2, {0x23, 0x01, 0x00, 0xFF}},
        {0, 0, 7, 1, {0x00, 0x80}},
        {0x1234, 0, 8, 2, {0x12, 0x34, 0x00, 0x00}},
        {-32768, 32767, 1, 2, {0x80, 0x7F}},
        {0x7FF0, 0, 2, 1, {0xFF, 0x03}},    // 0x7F8 >> 4 of the mix
        {-16, -16, 4, 2, {0xFF, 0xFF, 0xFF, 0xFF}},
        {0, 0, 9, 2, {0x80, 0x00, 0x80, 0x00}},
        {0, 0, 10, 2, {0xFF, 0xFF}},
    };
    // Worked case for encoding 3: 11200 is 0x2BC0, shifted right four bits gives 0x2BC, and adding
    // 0x800 gives 0xABC, stored low byte first as BC 0A. The extremes -32768 and 32767 land on
    // 0x000 and 0xFFF.
    for (const auto& c : cases) {
        uint8_t out[32] = {};
        const int n = encodeFrame(c.a, c.b, c.encoding, out, c.channels);
        ASSERT_EQ(n, static_cast<int>(c.bytes.size())) << c.encoding;
        EXPECT_EQ(std::vector<uint8_t>(out, out + n), c.bytes) << c.encoding;
    }
    uint8_t out[16];
    // Encoding 11 writes each channel as an 8-byte double in native order; 16384 scales to 16384 /
    // 32768 = 0.5.
    ASSERT_EQ(encodeFrame(16384, 0, 11, out, 2), 16);
    double d;
    std::memcpy(&d, out, 8);
    EXPECT_EQ(d, 0.5);
    ASSERT_EQ(encodeFrame(16384, 16384, 12, out, 1), 8);
    // Encoding 12 stores the double byte-reversed, so reversing the 8 bytes recovers 0.5.
    std::reverse(out, out + 8);
    std::memcpy(&d, out, 8);
    EXPECT_EQ(d, 0.5);
    // Encoding 13 and an unknown encoding both write no bytes and return 0.
    EXPECT_EQ(encodeFrame(0, 0, 13, out, 2), 0);
    EXPECT_EQ(encodeFrame(0, 0, 99, out, 2), 0);
}

TEST(Encodings, MuLaw)
{
    // Codes come out complemented: silence encodes as 0xFF, and the positive and negative extremes
    // encode as 0x80 and 0x00.
    EXPECT_EQ(encodeMuLaw(0), 0xFF);
    EXPECT_EQ(encodeMuLaw(-1), 0x7F);
    EXPECT_EQ(encodeMuLaw(32767), 0x80);
    EXPECT_EQ(encodeMuLaw(-32768), 0x00);
    // The same code decodes to a signed 16-bit value or to an unsigned 8-bit value, which centres
    // on 128 (0xFF gives 0 and 127).
    EXPECT_EQ(muLawTo16(0x80), 31616);
    EXPECT_EQ(muLawTo8(0x80), 251);
    EXPECT_EQ(muLawTo16(0xFF), 0);
    EXPECT_EQ(muLawTo8(0xFF), 127);
    // Every code decodes to the lower edge of its interval and encodes back to itself
    // (apart from the two codes for zero).
    for (int u = 0; u < 256; ++u) {
        const int16_t v = muLawTo16(static_cast<uint8_t>(u));
        if (u == 0x7F) continue;  // negative zero decodes to 0, which encodes as 0xFF
        EXPECT_EQ(encodeMuLaw(v), u) << u;
    }
}

TEST(Encodings, MuLawToWorkingAtBothWidths)
{
    ServicesOverride scope;
    RecordingProgress progress;
    services().progress = &progress;
    for (SampleWidth w : {SampleWidth::Bits8, SampleWidth::Bits16}) {
        auto s = makeSound(w);
        s->channels = 2;
        s->blockAlign = 2;
        s->frameCount = 3;
        // Three stereo frames of one-byte codes need 6 bytes, and the 8-byte block leaves room
        // beyond them.
        ASSERT_TRUE(s->setBlockBytes(8));
        const uint8_t codes[] = {0xFF, 0x80, 0x00, 0x7F, 0x90, 0x10};
        std::memcpy(s->lock(), codes, 6);
        s->unlock();
        ASSERT_TRUE(muLawToWorking(*s));
        // After conversion each frame holds two working samples, so blockAlign becomes 4 at 16
        // bits and stays 2 at 8 bits.
        EXPECT_EQ(s->blockAlign, w == SampleWidth::Bits16 ? 4 : 2);
        const auto got = samplesOf(*s);
        for (int i = 0; i < 6; ++i) {
            // At 8 bits the expected value is brought to the scale samplesOf reports by centring
            // on 128 and multiplying by 256.
            const int32_t expect = w == SampleWidth::Bits16 ? muLawTo16(codes[i])
                                                            : (muLawTo8(codes[i]) - 128) * 256;
            EXPECT_EQ(got[static_cast<std::size_t>(i)], expect) << i;
        }
    }
    EXPECT_EQ(progress.events.front().caption, "Converting to PCM");
}

TEST(Encodings, InPlaceFlipsAndWidening)
{
    auto s = makeSound(SampleWidth::Bits8);
    s->channels = 1;
    s->frameCount = 3;
    ASSERT_TRUE(s->setBlockBytes(4));
    const uint8_t signed8[] = {0x00, 0x7F, 0x80};
    std::memcpy(s->lock(), signed8, 3);
    s->unlock();
    // The conversion flips the top bit of each byte in place: 0x00, 0x7F and 0x80 become 0x80,
    // 0xFF and 0x00.
    signed8ToWorking(*s);
    EXPECT_EQ(blockBytes(*s), (std::vector<uint8_t>{0x80, 0xFF, 0x00}));

    auto w = makeSound(SampleWidth::Bits16);
    w->channels = 1;
    w->frameCount = 2;
    ASSERT_TRUE(w->setBlockBytes(6));
    const uint16_t u16[] = {0x8000, 0x0000};
    std::memcpy(w->lock(), u16, 4);
    w->unlock();
    // Flipping the top bit turns unsigned 0x8000 into 0 and 0x0000 into -32768.
    unsigned16ToWorking(*w);
    EXPECT_EQ(samplesOf(*w), (std::vector<int32_t>{0, -32768}));

    // Unsigned 12-bit: widened, then flipped, which recentres.
    uint16_t twelve[] = {0x0800, 0x0FFF, 0x0000, 0xF7FF};
    // Each value is shifted left four bits within 16 bits, so its upper nibble drops: 0xF7FF
    // becomes 0x7FF0, and 0x0800 becomes 0x8000 while still unsigned.
    widen12(twelve, 4);
    EXPECT_EQ(twelve[0], 0x8000);
    EXPECT_EQ(twelve[1], 0xFFF0);
    EXPECT_EQ(twelve[2], 0x0000);
    EXPECT_EQ(twelve[3], 0x7FF0);
}

TEST(Encodings, DoublesToWorking)
{
    const double in[] = {1.0, -2.0, 0.5, NAN, INFINITY, -INFINITY, -0.99999};
    int16_t out16[7];
    // At 16 bits each double is scaled by 32767 and truncated toward zero: 0.5 gives 16383 and
    // -0.99999 gives -32766. Out-of-range values and infinities clip to the ends, and NaN gives 0.
    doublesToWorking(in, out16, 7, 16);
    EXPECT_EQ(std::vector<int16_t>(out16, out16 + 7),
              (std::vector<int16_t>{32767, -32768, 16383, 0, 32767, -32768, -32766}));
    uint8_t out8[7];
    // At 8 bits the output is unsigned: 1.0 clips to 255, -2.0 to 0, and NaN gives the midpoint
    // 128.
    doublesToWorking(in, out8, 7, 8);
    EXPECT_EQ(out8[0], 255);
    EXPECT_EQ(out8[1], 0);
    EXPECT_EQ(out8[3], 128);
}

TEST(Encodings, ByteOrderHelpers)
{
    uint16_t a[] = {0x1234};
    swapBytes16(a, 1);
    EXPECT_EQ(a[0], 0x3412);
    uint32_t b[] = {0x11223344};
    swapBytes32(b, 1);
    EXPECT_EQ(b[0], 0x44332211u);
    double d = 0.25;
    // Reversing the bytes of a double twice must restore the original value.
    reverseDoubles(&d, 1);
    reverseDoubles(&d, 1);
    EXPECT_EQ(d, 0.25);
}

namespace {
// Configures a SampleWriter for the requested rate, encoding and channels, then writes its
// totalBytes into a sink. The bytes that reached the sink are returned, and the writer's result
// goes to ok when that pointer is given.
std::vector<uint8_t> writeSound(Sound& s, int32_t rate, int encoding, int channels,
                                bool* ok = nullptr, std::size_t sinkLimit = SIZE_MAX)
{
    struct LimitedSink : ByteSink {
        std::vector<uint8_t> bytes;
        std::size_t limit = SIZE_MAX;
        int writes = 0;
        std::size_t write(const void* data, std::size_t size) override
        {
            ++writes;
            // Once limit bytes are held, each write accepts fewer bytes than offered (down to
            // none); this short count is how the test simulates a failing output.
            const std::size_t n = std::min(size, limit - bytes.size());
            bytes.insert(bytes.end(), static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + n);
            return n;
        }
    } sink;
    sink.limit = sinkLimit;
    SampleWriter writer(s);
    EXPECT_TRUE(writer.configure(rate, encoding, channels));
    writer.setOutput(&sink, true);
    const bool result = writer.write(writer.totalBytes());
    if (ok != nullptr) *ok = result;
    return sink.bytes;
}
}  // namespace

TEST(SampleWriter, FastPathWritesTheBlockUnchanged)
{
    auto s = makeTestSound(SampleWidth::Bits16, 2, 8000, {1, 2, 3, 4, 5, 6});
    // Rate, encoding and channel count all match the sound, so the output must equal its block
    // byte for byte.
    const auto bytes = writeSound(*s, 8000, SoundFormat::Signed16, 2);
    EXPECT_EQ(bytes, blockBytes(*s));
}

TEST(SampleWriter, StereoSixteenToMonoUnsignedEight)
{
    auto s = makeTestSound(SampleWidth::Bits16, 2, 8000, {1000, 3000, -32768, -32768, 32767, 32767});
    const auto bytes = writeSound(*s, 8000, SoundFormat::Unsigned8, 1);
    // The stereo frames mix to 2000, -32768 and 32767. Shifting right eight bits and adding 128
    // gives 7 + 128, 0 and 255.
    EXPECT_EQ(bytes, (std::vector<uint8_t>{(2000 >> 8) + 128, 0, 255}));
}

TEST(SampleWriter, HalfRateKeepsEverySecondFrame)
{
    std::vector<int32_t> v;
    for (int i = 0; i < 10; ++i) v.push_back(i * 256);
    for (SampleWidth w : {SampleWidth::Bits8, SampleWidth::Bits16}) {
        auto s = makeTestSound(w, 1, 8000, v);
        // Half the rate keeps frames 0, 2, 4, 6 and 8, so output sample i is i * 512. At 8 bits i
        // * 256 round-trips exactly, so both widths give the same bytes.
        const auto bytes = writeSound(*s, 4000, SoundFormat::Signed16, 1);
        ASSERT_EQ(bytes.size(), 10u);
        for (int i = 0; i < 5; ++i) EXPECT_EQ(readLE16(&bytes[static_cast<std::size_t>(2 * i)]), i * 512);
    }
}

TEST(SampleWriter, UpsamplingInterpolates)
{
    auto s = makeTestSound(SampleWidth::Bits16, 1, 2, {0, 1000, 2000});
    // 3 frames at rate 2 become 4 at rate 3: positions 0, 2/3, 4/3, 2.
    const auto bytes = writeSound(*s, 3, SoundFormat::Signed16, 1);
    ASSERT_EQ(bytes.size(), 8u);
    std::vector<int> got;
    for (std::size_t i = 0; i < 8; i += 2) got.push_back(static_cast<int16_t>(readLE16(&bytes[i])));
    // The in-between positions give 666 and 1333 rather than 667 and 1333, so the interpolated
    // values are truncated.
    EXPECT_EQ(got, (std::vector<int>{0, 666, 1333, 2000}));
}

TEST(SampleWriter, ShortWriteFailsAndRefusesBadRates)
{
    std::vector<int32_t> v(20000, 1234);
    auto s = makeTestSound(SampleWidth::Bits16, 2, 8000, v);
    bool ok = true;
    // The output needs 10000 stereo frames of 4 bytes (40000 bytes) but the sink stops at 100, so
    // write reports failure.
    writeSound(*s, 8000, SoundFormat::Signed16Swapped, 2, &ok, 100);
    EXPECT_FALSE(ok);
    SampleWriter writer(*s);
    // A zero rate and a three-channel output are both refused by configure.
    EXPECT_FALSE(writer.configure(0, SoundFormat::Signed16, 2));
    EXPECT_FALSE(writer.configure(8000, SoundFormat::Signed16, 3));
}

TEST(SampleWriter, LargeConversionGoesThroughTheBufferInFullRuns)
{
    ServicesOverride scope;
    RecordingProgress progress;
    services().progress = &progress;
    std::vector<int32_t> v(50000);
    // The values cycle through the whole signed 16-bit range. The byte-swapped target keeps the
    // writer off the unchanged-block path.
    for (std::size_t i = 0; i < v.size(); ++i) v[i] = static_cast<int32_t>(i % 65536) - 32768;
    auto s = makeTestSound(SampleWidth::Bits16, 1, 44100, v);
    const auto bytes = writeSound(*s, 44100, SoundFormat::Signed16Swapped, 1);
    ASSERT_EQ(bytes.size(), 100000u);
    // Spot-checks every 997th sample, read back big-endian.
    for (std::size_t i = 0; i < v.size(); i += 997)
        EXPECT_EQ(static_cast<int16_t>(readBE16(&bytes[2 * i])), v[i]);
    ASSERT_FALSE(progress.events.empty());
    EXPECT_EQ(progress.events.front().caption, "Converting & Saving");
    // The meter is opened with this caption and closed last, shown by the final event's kind 'e'.
    EXPECT_EQ(progress.events.back().kind, 'e');
}
