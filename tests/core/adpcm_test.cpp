/*
 * Tests the MS ADPCM codec at three levels: block sizes and format checks, single blocks, and
 * whole data streams. Single blocks are decoded against worked examples and encoded against a
 * plain reference encoder kept in this file. Whole streams are cut into blocks and checked for
 * progress, errors and two-thread work. Local helpers build blocks byte by byte, read back their
 * headers and codes, make test signals, and wrap the data encoder and decoder around prefilled
 * outputs so that unwritten samples show. The encoder runs with its vector trials on and off and
 * must give identical bytes each way. Finally, files made by sox and libsndfile must decode here
 * sample for sample as those tools decode them, and the reverse.
 */
#include "core/adpcm.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "program/services.h"
#include "core/byte_io.h"
#include "core/sound_types.h"
#include "support/fakes.h"

namespace sonorell {
namespace {

using testing::readFile;
using testing::RecordingProgress;
using testing::runCommand;
using testing::TempDir;
using testing::writeFile;

// The standard seven pairs as a pointer, for the block functions that take a table and a count
// separately.
const AdpcmCoefficient* standardPairs() { return kAdpcmCoefficients.data(); }

// ------------------------------------------------------------------ helpers

// A block from its header fields and its 4-bit codes (stream order, interleaved by channel).
std::vector<uint8_t> makeBlock(int channels, std::vector<int> pair, std::vector<int> delta,
                               std::vector<int> s1, std::vector<int> s2,
                               const std::vector<int>& nibbles)
{
    // The header takes seven bytes per channel: index, step, first sample and second sample, each
    // field grouped channel by channel. The codes follow two to a byte, so one channel with 3
    // codes makes 7 + 2 bytes.
    std::vector<uint8_t> b(static_cast<std::size_t>(7 * channels) + (nibbles.size() + 1) / 2, 0);
    for (int ch = 0; ch < channels; ++ch) {
        b[static_cast<std::size_t>(ch)] = static_cast<uint8_t>(pair[static_cast<std::size_t>(ch)]);
        // The step fields start after every channel's index byte, at channels + 2·ch; all 16-bit
        // fields are little-endian.
        writeLE16(&b[static_cast<std::size_t>(channels + 2 * ch)], static_cast<uint16_t>(delta[static_cast<std::size_t>(ch)]));
        writeLE16(&b[static_cast<std::size_t>(3 * channels + 2 * ch)], static_cast<uint16_t>(s1[static_cast<std::size_t>(ch)]));
        writeLE16(&b[static_cast<std::size_t>(5 * channels + 2 * ch)], static_cast<uint16_t>(s2[static_cast<std::size_t>(ch)]));
    }
    for (std::size_t i = 0; i < nibbles.size(); ++i) {
        const auto v = static_cast<uint8_t>(nibbles[i] & 15);
        // Even positions fill the high nibble and odd ones the low, so codes 1 and 15 make byte
        // 0x1F. Masking with 15 stores negative codes in two's complement, so −1 is written as 15.
        b[7 * static_cast<std::size_t>(channels) + i / 2] |= (i % 2 == 0) ? static_cast<uint8_t>(v << 4) : v;
    }
    return b;
}

struct Header {
    int pair;
    int delta;
    int s1;
    int s2;
};

Header headerOf(const uint8_t* block, int channels, int ch)
{
    // The 16-bit fields come back signed, so a stored 0xFFFF reads as −1; the index byte stays
    // unsigned.
    return {block[ch], static_cast<int16_t>(readLE16(block + channels + 2 * ch)),
            static_cast<int16_t>(readLE16(block + 3 * channels + 2 * ch)),
            static_cast<int16_t>(readLE16(block + 5 * channels + 2 * ch))};
}

// The nibbles of a block's code area, in stream order.
std::vector<int> nibblesOf(const uint8_t* block, int channels, int frames)
{
    std::vector<int> out;
    const uint8_t* p = block + 7 * channels;
    // A block of n frames carries channels × (n − 2) codes, because its first two frames sit in
    // the header.
    for (int i = 0; i < channels * (frames - 2); ++i) out.push_back(i % 2 == 0 ? p[i / 2] >> 4 : p[i / 2] & 15);
    return out;
}

std::vector<int16_t> toSamples16(const std::vector<int32_t>& v)
{
    std::vector<int16_t> out(v.size());
    for (std::size_t i = 0; i < v.size(); ++i) out[i] = static_cast<int16_t>(v[i]);
    return out;
}

std::vector<uint8_t> toSamples8(const std::vector<int32_t>& v)
{
    std::vector<uint8_t> out(v.size());
    // Keeps the top byte and moves it to unsigned 8-bit; the shift rounds down, so −1 becomes 127
    // and −32768 becomes 0.
    for (std::size_t i = 0; i < v.size(); ++i) out[i] = static_cast<uint8_t>((v[i] >> 8) + 128);
    return out;
}

// Interleaved test signals as 16-bit values.
std::vector<int32_t> signal(const std::string& kind, int channels, int frames, unsigned seed = 1)
{
    // A fixed seed gives the same noise and spikes on every run, so a failure repeats.
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int32_t> any(-32768, 32767);
    std::vector<int32_t> v(static_cast<std::size_t>(channels) * static_cast<std::size_t>(frames));
    for (int f = 0; f < frames; ++f) {
        for (int ch = 0; ch < channels; ++ch) {
            int32_t x = 0;
            if (kind == "sine") {
                // The two channels get different frequencies, so a swap of channels changes the
                // output.
                x = static_cast<int32_t>(std::lround(16000.0 * std::sin(f * (0.0627 + 0.031 * ch))));
            } else if (kind == "noise") {
                x = any(rng);
            } else if (kind == "square") {
                // A full-scale square wave with a different period per channel, which pushes the
                // predictor into clipping.
                x = ((f / (3 + ch)) % 2 == 0) ? 32767 : -32768;
            } else if (kind == "spikes") {
                // Mostly silence, with one random value every 97 frames.
                x = (f % 97 == 13) ? any(rng) : 0;
            } else if (kind == "ramp") {
                // A rising ramp that wraps around the 16-bit range, offset by 1000 per channel.
                x = static_cast<int32_t>((f * 37 + ch * 1000) % 65536) - 32768;
            }
            v[static_cast<std::size_t>(f * channels + ch)] = x;
        }
    }
    return v;
}

// A sink that takes only `room` bytes.
class LimitedSink final : public ByteSink {
public:
    explicit LimitedSink(std::size_t room) : room_(room) {}
    std::size_t write(const void* data, std::size_t size) override
    {
        // Takes only what still fits and returns that count, so a writer sees a short write once
        // the room runs out.
        const std::size_t n = std::min(size, room_);
        const auto* p = static_cast<const uint8_t*>(data);
        bytes.insert(bytes.end(), p, p + n);
        room_ -= n;
        return n;
    }
    std::vector<uint8_t> bytes;

private:
    std::size_t room_;
};

std::vector<uint8_t> encodeData(const AdpcmFormat& format, int bits, const std::vector<int32_t>& v,
                                int* result = nullptr)
{
    VectorSink sink;
    // The frame count comes from the interleaved length; the samples are narrowed to the asked
    // width before encoding.
    const auto frames = static_cast<int64_t>(v.size()) / format.channels;
    int r = 0;
    if (bits == 16) {
        const auto s = toSamples16(v);
        r = encodeAdpcmData(format, frames, sink, 16, s.data());
    } else {
        const auto s = toSamples8(v);
        r = encodeAdpcmData(format, frames, sink, 8, s.data());
    }
    if (result != nullptr) *result = r;
    return sink.bytes;
}

std::vector<int16_t> decode16(const AdpcmFormat& format, int64_t fact, const std::vector<uint8_t>& data,
                              int* result = nullptr)
{
    // Prefilled with 12345 so any sample the decoder leaves unwritten stands out in a comparison.
    std::vector<int16_t> out(static_cast<std::size_t>(fact * format.channels), 12345);
    MemorySource src(data.data(), data.size());
    const int r = decodeAdpcmData(format, fact, static_cast<int64_t>(data.size()), src, 16, out.data());
    if (result != nullptr) *result = r;
    return out;
}

std::vector<uint8_t> decode8(const AdpcmFormat& format, int64_t fact, const std::vector<uint8_t>& data,
                             int* result = nullptr)
{
    // The fill of 7 plays the same role at 8 bits.
    std::vector<uint8_t> out(static_cast<std::size_t>(fact * format.channels), 7);
    MemorySource src(data.data(), data.size());
    const int r = decodeAdpcmData(format, fact, static_cast<int64_t>(data.size()), src, 8, out.data());
    if (result != nullptr) *result = r;
    return out;
}

// ------------------------------------------------------------------ format arithmetic

TEST(AdpcmFormat, BlockSizesAndFramesPerBlock)
{
    // The bytes are 7 per channel plus the codes rounded up to whole bytes. Mono 1012 frames gives
    // 7 + 1010/2 = 512, mono 3 frames gives 7 + 1 = 8, and one or two frames need only the header.
    struct Case {
        int channels;
        int64_t frames;
        int64_t bytes;
    } cases[] = {
        {1, 1012, 512}, {1, 988, 500}, {1, 500, 256}, {2, 1012, 1024}, {2, 2036, 2048},
        {1, 2, 7},      {1, 3, 8},     {2, 3, 15},    {1, 1, 7},       {2, 1, 14},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(adpcmBlockBytes(c.channels, c.frames), c.bytes) << c.channels << "ch " << c.frames;
    }
    // The inverse works out as (512 − 7) × 2 + 2 = 1012 mono frames. A 13-byte stereo block cannot
    // hold its 14-byte header, hence 0.
    EXPECT_EQ(adpcmFramesPerBlock(1, 512), 1012);
    EXPECT_EQ(adpcmFramesPerBlock(1, 256), 500);
    EXPECT_EQ(adpcmFramesPerBlock(2, 1024), 1012);
    EXPECT_EQ(adpcmFramesPerBlock(2, 2048), 2036);
    EXPECT_EQ(adpcmFramesPerBlock(2, 13), 0);

    const AdpcmFormat mono = standardAdpcmFormat(1, 512);
    EXPECT_EQ(mono.samplesPerBlock, 1012);
    EXPECT_EQ(mono.coefficients.size(), 7u);
    // 2000 frames fill one 1012-frame block and leave 988, which take 7 + 986/2 = 500 bytes.
    EXPECT_EQ(adpcmEncodedBytes(mono, 2000), 512 + 500);
    EXPECT_EQ(adpcmEncodedBytes(mono, 2024), 1024);
    EXPECT_EQ(adpcmEncodedBytes(mono, 0), 0);
}

TEST(AdpcmFormat, ValidityTable)
{
    // Each row changes one field of a working format. Together they show that one or two channels
    // pass, that at least seven pairs and two frames per block are needed, and that the frames
    // must fit the block align with a header for every channel.
    struct Case {
        const char* name;
        int channels;
        int blockAlign;
        int samplesPerBlock;
        std::size_t coefficients;
        bool valid;
    } cases[] = {
        {"standard mono", 1, 512, 1012, 7, true},
        {"standard stereo", 2, 1024, 1012, 7, true},
        {"more pairs than seven", 1, 256, 500, 12, true},
        {"fewer frames than the block holds", 1, 512, 100, 7, true},
        {"smallest block", 1, 7, 2, 7, true},
        {"three channels", 3, 1536, 1012, 7, false},
        {"no channels", 0, 512, 1012, 7, false},
        {"six pairs", 1, 512, 1012, 6, false},
        {"one frame per block", 1, 512, 1, 7, false},
        {"frames do not fit the block", 1, 512, 1013, 7, false},
        {"block smaller than a header", 2, 13, 2, 7, false},
        {"zero block align", 1, 0, 2, 7, false},
        {"negative frames", 1, 512, -5, 7, false},
    };
    for (const auto& c : cases) {
        AdpcmFormat f;
        f.channels = c.channels;
        f.blockAlign = c.blockAlign;
        f.samplesPerBlock = c.samplesPerBlock;
        f.coefficients.assign(c.coefficients, AdpcmCoefficient{256, 0});
        EXPECT_EQ(adpcmFormatValid(f), c.valid) << c.name;
        // An invalid format must be refused before any byte moves: the source stays at position 0
        // and the sink stays empty.
        if (!c.valid) {
            // The data decoder refuses it too (a corrupt file), touching nothing.
            std::vector<uint8_t> data(64, 0);
            std::vector<int16_t> out(4, 99);
            MemorySource src(data.data(), data.size());
            EXPECT_EQ(decodeAdpcmData(f, 2, 64, src, 16, out.data()), LoadError::Corrupt) << c.name;
            EXPECT_EQ(src.position(), 0u) << c.name;
            VectorSink sink;
            EXPECT_EQ(encodeAdpcmData(f, 2, sink, 16, out.data()), LoadError::Corrupt) << c.name;
            EXPECT_TRUE(sink.bytes.empty()) << c.name;
        }
    }
}

// ------------------------------------------------------------------ block decoding

struct DecodeCase {
    const char* name;
    int pair;
    int delta;
    int s1;
    int s2;
    std::vector<int> nibbles;
    std::vector<int32_t> expected;  // every frame, 16-bit
    std::vector<AdpcmCoefficient> coefficients = {};  // empty: the standard seven
};

class AdpcmDecodeBlock : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(AdpcmDecodeBlock, Mono16And8)
{
    const DecodeCase& c = GetParam();
    // A mono block built from the case's header; expected holds one value per frame, the two
    // header frames included.
    const auto block = makeBlock(1, {c.pair}, {c.delta}, {c.s1}, {c.s2}, c.nibbles);
    const auto& pairs = c.coefficients.empty()
                            ? std::vector<AdpcmCoefficient>(kAdpcmCoefficients.begin(), kAdpcmCoefficients.end())
                            : c.coefficients;
    const int frames = static_cast<int>(c.expected.size());
    // Checks the case data itself: the built block must be exactly the size of a block of that
    // many frames.
    ASSERT_EQ(adpcmBlockBytes(1, frames), static_cast<int64_t>(block.size()));

    // One slot past the frames holds 999 to catch a write beyond the block's frame count.
    std::vector<int16_t> out16(static_cast<std::size_t>(frames) + 1, 999);
    ASSERT_TRUE(decodeAdpcmBlock(16, 1, pairs.data(), static_cast<int>(pairs.size()), frames,
                                 block.data(), block.size(), out16.data()));
    for (int i = 0; i < frames; ++i) EXPECT_EQ(out16[static_cast<std::size_t>(i)], c.expected[static_cast<std::size_t>(i)]) << "frame " << i;
    EXPECT_EQ(out16.back(), 999) << "wrote past n frames";

    std::vector<uint8_t> out8(static_cast<std::size_t>(frames), 0);
    ASSERT_TRUE(decodeAdpcmBlock(8, 1, pairs.data(), static_cast<int>(pairs.size()), frames,
                                 block.data(), block.size(), out8.data()));
    // The 8-bit output must equal the 16-bit one narrowed as toSamples8 does it.
    for (int i = 0; i < frames; ++i) EXPECT_EQ(out8[static_cast<std::size_t>(i)], (c.expected[static_cast<std::size_t>(i)] >> 8) + 128) << "frame " << i;
}

// Pair 2 is (0, 0): the predictor is 0 and each output is code × the step in force, which
// shows the adaptation directly.
INSTANTIATE_TEST_SUITE_P(
    Cases, AdpcmDecodeBlock,
    ::testing::Values(
        DecodeCase{"zero codes with pair 0 repeat sample 1", 0, 100, 1000, 500, {0, 0, 0, 0},
                   {500, 1000, 1000, 1000, 1000, 1000}},
        // 20 → 17 → 15, held at the floor of 16.
        DecodeCase{"step decays by 230/256 to its floor", 0, 20, 1000, 0, {0, 0, 1}, {0, 1000, 1000, 1000, 1016}},
        DecodeCase{"step 1000 after twenty zero codes is 113", 2, 1000, 0, 0,
                   {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1},
                   {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 113}},
        DecodeCase{"code -8 uses entry 8 (768)", 2, 256, 0, 0, {8, 1}, {0, 0, -2048, 768}},
        DecodeCase{"code 7 uses entry 7 (614)", 2, 256, 0, 0, {7, 1}, {0, 0, 1792, 614}},
        DecodeCase{"code -1 uses entry 15 (230)", 2, 256, 0, 0, {15, 1}, {0, 0, -256, 230}},
        DecodeCase{"pair 1 extrapolates", 1, 16, 200, 100, {0, 0}, {100, 200, 300, 400}},
        DecodeCase{"result clipped to 16 bits", 0, 1000, 32000, 0, {7, 9}, {0, 32000, 32767, 32767 - 7 * 2398}},
        DecodeCase{"negative step in the header", 2, -100, 0, 0, {1, 1}, {0, 0, -100, 16}},
        DecodeCase{"one frame", 0, 16, 5, -7, {}, {-7}},
        DecodeCase{"two frames", 0, 16, 5, -7, {}, {-7, 5}},
        DecodeCase{"hostile codes cannot overflow the step", 2, 32767, 0, 0,
                   {8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 7},
                   {0,      0,      -32768, -32768, -32768, -32768, -32768, -32768, -32768, -32768, -32768,
                    -32768, -32768, -32768, -32768, -32768, -32768, -32768, -32768, -32768, -32768, -32768,
                    -32768, -32768, -32768, -32768, -32768, -32768, -32768, -32768, -32768, -32768, 32767}},
        DecodeCase{"hostile coefficients cannot overflow the predictor", 0, 16, -32768, -32768, {0},
                   {-32768, -32768, 32767}, {{-32768, -32768}}}),
    [](const ::testing::TestParamInfo<DecodeCase>& param) {
        // Parameter names may hold only letters, digits and underscores, so every other sign in
        // the case name becomes '_'.
        std::string name = param.param.name;
        for (char& ch : name) if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return name;
    });

TEST(AdpcmDecodeBlockStereo, LeftInHighNibbleAndHeaderOrder)
{
    // Left: pair 2, step 256; right: pair 0, step 16.
    const auto block = makeBlock(2, {2, 0}, {256, 16}, {11, 22}, {-11, -22}, {1, 0, 15, 1});
    std::vector<int16_t> out(8, 0);
    ASSERT_TRUE(decodeAdpcmBlock(16, 2, standardPairs(), 7, 4, block.data(), block.size(), out.data()));
    // The header frames come first: s2 of both channels (−11, −22), then s1 (11, 22). In frame 2,
    // left code 1 with pair 2 (predictor 0) gives 256, and right code 0 with pair 0 repeats 22.
    // The left step then adapts to 230, so left code 15 (−1) gives −230. The right step 16 × 230
    // >> 8 = 14 is held at 16, so code 1 gives 22 + 16 = 38.
    EXPECT_EQ(out, (std::vector<int16_t>{-11, -22, 11, 22, 256, 22, -230, 38}));
}

TEST(AdpcmDecodeBlock, RefusalsWriteNothing)
{
    // Each row breaks one thing; the decoder must return false and leave all 64 output values at
    // 777.
    struct Case {
        const char* name;
        int channels;
        std::vector<int> pairs;
        int coefficientCount;
        int frames;
        int bytesShort;  // bytes taken off the block
        int bits;
    } cases[] = {
        {"predictor index equals the coefficient count", 1, {7}, 7, 6, 0, 16},
        {"predictor index above a larger table", 1, {12}, 12, 6, 0, 16},
        {"right channel's predictor bad", 2, {0, 7}, 7, 6, 0, 16},
        {"block one byte short", 1, {0}, 7, 6, 1, 16},
        {"stereo block one byte short", 2, {0, 0}, 7, 6, 1, 8},
        {"no frames", 1, {0}, 7, 0, 0, 16},
        {"three channels", 3, {0, 0, 0}, 7, 6, 0, 16},
        {"working width 12", 1, {0}, 7, 6, 0, 12},
    };
    for (const auto& c : cases) {
        const int ch = c.channels;
        std::vector<int> zeros(static_cast<std::size_t>(ch), 0);
        std::vector<int> steps(static_cast<std::size_t>(ch), 16);
        // With zero frames, frames − 2 would be negative, so the code count is held at zero.
        const int codes = ch * std::max(c.frames - 2, 0);
        auto block = makeBlock(ch, c.pairs, steps, zeros, zeros, std::vector<int>(static_cast<std::size_t>(codes), 3));
        // Cutting bytes off the end keeps the header intact, so only the length check can refuse
        // these blocks.
        block.resize(block.size() - static_cast<std::size_t>(c.bytesShort));
        std::vector<AdpcmCoefficient> pairs(static_cast<std::size_t>(c.coefficientCount), AdpcmCoefficient{256, 0});
        std::vector<int16_t> out(64, 777);
        EXPECT_FALSE(decodeAdpcmBlock(c.bits, ch, pairs.data(), c.coefficientCount, c.frames, block.data(),
                                      block.size(), out.data()))
            << c.name;
        EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](int16_t v) { return v == 777; })) << c.name;
    }
}

// ------------------------------------------------------------------ initial step

TEST(AdpcmInitialStep, Table)
{
    // The step is the sum of |x − prediction| over frames 2 to 5, shifted right by 4 and held at
    // 16 or more.
    struct Case {
        const char* name;
        int pair;
        std::vector<int32_t> samples;  // the block's frames (mono), 16-bit
        int expected;
    } cases[] = {
        {"small error gives the floor 16", 0, {0, 0, 100, 100, 100, 100}, 16},
        {"pair 2 sums the magnitudes", 2, {0, 0, 1000, -1000, 2000, -2000}, 6000 >> 4},
        {"pair 1 extrapolates", 1, {0, 1000, 0, 0, 0, 0}, (2000 + 1000) >> 4},
        {"later frames are not used", 2, {0, 0, 1000, -1000, 2000, -2000, 30000, 30000}, 6000 >> 4},
        {"four frames: the last stands in", 2, {0, 0, 1600, 3200}, (1600 + 3 * 3200) >> 4},
        {"five frames: the last stands in", 2, {0, 0, 1600, 3200, -800}, (1600 + 3200 + 2 * 800) >> 4},
        {"one frame repeated", 2, {5000}, (4 * 5000) >> 4},
    };
    // For example, with pair 1 the prediction 2·s1 − s2 is 2000 at frame 2 (error 2000) and −1000
    // at frame 3 (error 1000), then 0; 3000 >> 4 = 187. Frames past the end reuse the last one, so
    // {0, 0, 1600, 3200} counts 3200 three times.
    for (const auto& c : cases) {
        const auto frames = static_cast<int>(c.samples.size());
        const auto& k = kAdpcmCoefficients[static_cast<std::size_t>(c.pair)];
        const auto s16 = toSamples16(c.samples);
        EXPECT_EQ(adpcmInitialStep(k.coef1, k.coef2, 16, 1, s16.data(), frames), c.expected) << c.name;
        // The same as the right channel of a stereo block, at 8 bits (values of whole bytes).
        std::vector<uint8_t> stereo8;
        for (int32_t v : c.samples) {
            stereo8.push_back(200);
            stereo8.push_back(static_cast<uint8_t>((v >> 8) + 128));
        }
        std::vector<int32_t> rounded;
        // The 8-bit source holds only the top byte, so its step must equal the 16-bit step of the
        // values rounded down to multiples of 256.
        for (int32_t v : c.samples) rounded.push_back((v >> 8) * 256);
        const auto r16 = toSamples16(rounded);
        EXPECT_EQ(adpcmInitialStep(k.coef1, k.coef2, 8, 2, stereo8.data() + 1, frames),
                  adpcmInitialStep(k.coef1, k.coef2, 16, 1, r16.data(), frames))
            << c.name;
    }
}

// ------------------------------------------------------------------ block encoding

// The encoder written out plainly: every pair run to the end, 64-bit sums, no early exit.
std::vector<uint8_t> referenceEncode(int channels, int frames, const std::vector<int32_t>& x,
                                     const std::vector<AdpcmCoefficient>& pairs = {kAdpcmCoefficients.begin(),
                                                                                   kAdpcmCoefficients.end()})
{
    // For each channel, every pair is tried from the last to the first and kept only when its
    // error is strictly smaller. On equal errors the later pair therefore wins; silence, with zero
    // error for every pair, keeps pair 6.
    std::vector<uint8_t> block(static_cast<std::size_t>(adpcmBlockBytes(channels, frames)), 0);
    std::vector<int> allCodes(static_cast<std::size_t>(channels * (frames - 2)));
    for (int ch = 0; ch < channels; ++ch) {
        // Frames past the end read as the last frame, which lets blocks of fewer than six frames
        // still form the four-term initial sum.
        auto at = [&](int f) { return x[static_cast<std::size_t>(std::min(f, frames - 1) * channels + ch)]; };
        uint64_t best = std::numeric_limits<uint64_t>::max();
        for (int k = static_cast<int>(pairs.size()) - 1; k >= 0; --k) {
            const int64_t c1 = pairs[static_cast<std::size_t>(k)].coef1;
            const int64_t c2 = pairs[static_cast<std::size_t>(k)].coef2;
            int64_t e0 = 0;
            int64_t a = at(1), b = at(0);
            for (int i = 2; i < 6; ++i) {
                // The same initial-step sum as adpcmInitialStep, kept in 64 bits.
                e0 += std::llabs(at(i) - ((a * c1 + b * c2) >> 8));
                b = a;
                a = at(i);
            }
            // The sum is cut to 16 bits before the floor of 16 is applied, matching the 16-bit
            // header field.
            int step = static_cast<int16_t>(e0 >> 4);
            if (step < 16) step = 16;
            int64_t delta = step;
            // The predictor starts from the header samples, frame 1 as s1 and frame 0 as s2.
            int64_t s1 = at(1), s2 = at(0);
            uint64_t error = 0;
            std::vector<int> codes;
            for (int f = 2; f < frames; ++f) {
                const int64_t v = at(f);
                const int64_t p = (s1 * c1 + s2 * c2) >> 8;
                // The division truncates toward zero, then the code is held to the 4-bit range
                // −8..7.
                const int64_t q = std::clamp<int64_t>((v - p) / delta, -8, 7);
                codes.push_back(static_cast<int>(q));
                // The decoder's reconstruction, clipped to 16 bits, becomes the next predictor
                // sample, which keeps this encoder in step with the decoder.
                const int64_t r = std::clamp<int64_t>(p + q * delta, -32768, 32767);
                // The step adapts by the table entry for the code's low four bits, held between 16
                // and kAdpcmMaxDelta.
                delta = std::clamp<int64_t>((kAdpcmAdaptation[static_cast<std::size_t>(q & 15)] * delta) >> 8, 16,
                                            kAdpcmMaxDelta);
                s2 = s1;
                s1 = r;
                // Each squared error is shifted down by 7 before it is added.
                error += static_cast<uint64_t>((r - v) * (r - v)) >> 7;
            }
            if (error < best) {
                best = error;
                block[static_cast<std::size_t>(ch)] = static_cast<uint8_t>(k);
                writeLE16(&block[static_cast<std::size_t>(channels + 2 * ch)], static_cast<uint16_t>(step));
                for (std::size_t i = 0; i < codes.size(); ++i) allCodes[i * static_cast<std::size_t>(channels) + static_cast<std::size_t>(ch)] = codes[i];
            }
        }
        // The first two frames are written after the pair search, since they do not depend on the
        // pair chosen.
        writeLE16(&block[static_cast<std::size_t>(3 * channels + 2 * ch)], static_cast<uint16_t>(at(1)));
        writeLE16(&block[static_cast<std::size_t>(5 * channels + 2 * ch)], static_cast<uint16_t>(at(0)));
    }
    for (std::size_t i = 0; i < allCodes.size(); ++i) {
        const auto v = static_cast<uint8_t>(allCodes[i] & 15);
        block[7 * static_cast<std::size_t>(channels) + i / 2] |= (i % 2 == 0) ? static_cast<uint8_t>(v << 4) : v;
    }
    return block;
}

// The encoder with and without the vector trials: the bytes must not differ.
class AdpcmEncoderPaths : public ::testing::TestWithParam<bool> {
protected:
    // Each test of this suite runs once with vector trials and once without.
    void SetUp() override { setAdpcmVectorEncoding(GetParam()); }
    // Vector trials are switched back on after every test, whatever the parameter was.
    void TearDown() override { setAdpcmVectorEncoding(true); }
};

INSTANTIATE_TEST_SUITE_P(Paths, AdpcmEncoderPaths, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& param) {
                             return std::string(param.param ? "Vector" : "Portable");
                         });

TEST_P(AdpcmEncoderPaths, MatchesThePlainEncoder)
{
    struct Case {
        const char* kind;
        int channels;
        int frames;
    } cases[] = {
        {"sine", 1, 1012}, {"sine", 2, 1012}, {"noise", 1, 500},  {"noise", 2, 2036}, {"square", 1, 1012},
        {"square", 2, 333}, {"spikes", 1, 1012}, {"ramp", 2, 1012}, {"sine", 1, 4},    {"noise", 1, 5},
        {"noise", 2, 8},    {"sine", 1, 7},      {"noise", 2, 9},
    };
    for (const auto& c : cases) {
        for (unsigned seed = 1; seed <= 3; ++seed) {
            // The seeds vary only noise and spikes; sine, square and ramp take no random values.
            const auto x = signal(c.kind, c.channels, c.frames, seed);
            const auto s16 = toSamples16(x);
            const auto size = static_cast<std::size_t>(adpcmBlockBytes(c.channels, c.frames));
            // Four guard bytes of 0xAA after the block catch any write past its end.
            std::vector<uint8_t> guarded(size + 4, 0xAA);
            ASSERT_TRUE(encodeAdpcmBlock(16, c.channels, standardPairs(), 7, c.frames, s16.data(), guarded.data()));
            EXPECT_EQ(std::vector<uint8_t>(guarded.begin() + static_cast<std::ptrdiff_t>(size), guarded.end()),
                      std::vector<uint8_t>(4, 0xAA))
                << "wrote past the block";
            const std::vector<uint8_t> block(guarded.begin(), guarded.begin() + static_cast<std::ptrdiff_t>(size));
            EXPECT_EQ(block, referenceEncode(c.channels, c.frames, x))
                << c.kind << " " << c.channels << "ch " << c.frames << " seed " << seed;
            // Working bytes enter as (b − 128) × 256.
            const auto s8 = toSamples8(x);
            std::vector<int32_t> widened;
            // Each byte enters the encoder as (b − 128) × 256, so the 8-bit block must match the
            // reference fed those widened values.
            for (uint8_t b : s8) widened.push_back((b - 128) * 256);
            std::vector<uint8_t> block8(block.size());
            ASSERT_TRUE(encodeAdpcmBlock(8, c.channels, standardPairs(), 7, c.frames, s8.data(), block8.data()));
            EXPECT_EQ(block8, referenceEncode(c.channels, c.frames, widened)) << c.kind << " 8-bit";
        }
    }
}

TEST_P(AdpcmEncoderPaths, SilenceTakesPairSixStepSixteenCodesZero)
{
    for (int channels : {1, 2}) {
        for (int bits : {8, 16}) {
            const int frames = 1012;
            // Silence is 128 in unsigned 8-bit and 0 in 16-bit.
            std::vector<uint8_t> silence(static_cast<std::size_t>(frames * channels * bits / 8), bits == 8 ? 128 : 0);
            std::vector<uint8_t> block(static_cast<std::size_t>(adpcmBlockBytes(channels, frames)), 0x5A);
            ASSERT_TRUE(encodeAdpcmBlock(bits, channels, standardPairs(), 7, frames, silence.data(), block.data()));
            for (int ch = 0; ch < channels; ++ch) {
                const Header h = headerOf(block.data(), channels, ch);
                // Every pair has zero error on silence, so the reference's order keeps pair 6, the
                // first one tried. A zero initial sum is held at the floor of 16.
                EXPECT_EQ(h.pair, 6) << channels << "ch " << bits;
                EXPECT_EQ(h.delta, 16);
                EXPECT_EQ(h.s1, 0);
                EXPECT_EQ(h.s2, 0);
            }
            const auto codes = nibblesOf(block.data(), channels, frames);
            EXPECT_TRUE(std::all_of(codes.begin(), codes.end(), [](int q) { return q == 0; }));
        }
    }
}

TEST_P(AdpcmEncoderPaths, OtherCoefficientTables)
{
    // Eight pairs fill every lane; a pair too large for the lanes, or more than eight
    // pairs, take the portable trials. A file's own table may be anything.
    const std::vector<std::vector<AdpcmCoefficient>> tables = {
        {{256, 0}, {512, -256}, {0, 0}, {192, 64}, {240, 0}, {460, -208}, {392, -232}, {300, -50}},
        {{256, 0}, {512, -256}, {0, 0}, {192, 64}, {240, 0}, {460, -208}, {392, -232}, {-32768, -32768}},
        {{256, 0}, {512, -256}, {0, 0}, {192, 64}, {240, 0}, {460, -208}, {392, -232}, {100, 100}, {-100, 300}},
        {{32767, 32767}, {0, 0}, {-20000, 5000}, {256, 0}, {512, -256}, {1, 1}, {-256, 0}},
    };
    // Each table goes through three signals, mono and stereo, and the block must match the
    // reference encoder given the same table.
    for (std::size_t t = 0; t < tables.size(); ++t) {
        for (const char* kind : {"sine", "noise", "square"}) {
            for (int channels : {1, 2}) {
                const int frames = 700;
                const auto x = signal(kind, channels, frames);
                const auto s16 = toSamples16(x);
                std::vector<uint8_t> block(static_cast<std::size_t>(adpcmBlockBytes(channels, frames)));
                ASSERT_TRUE(encodeAdpcmBlock(16, channels, tables[t].data(), static_cast<int>(tables[t].size()),
                                             frames, s16.data(), block.data()));
                EXPECT_EQ(block, referenceEncode(channels, frames, x, tables[t]))
                    << "table " << t << " " << kind << " " << channels << "ch";
            }
        }
    }
}

TEST(AdpcmEncodeBlock, ShortFinalBlocksAreValid)
{
    // Fewer than 4 × channels frames: pair 0, step 16, the first two frames, codes 0.
    for (int channels : {1, 2}) {
        // One channel covers frames 1 to 3 and two channels cover 1 to 7, all below the four
        // frames per channel the trials need.
        for (int frames = 1; frames < 4 * channels; ++frames) {
            std::vector<int32_t> x;
            for (int i = 0; i < frames * channels; ++i) x.push_back(1000 * (i + 1) * (i % 2 ? -1 : 1));
            const auto s16 = toSamples16(x);
            const auto size = static_cast<std::size_t>(adpcmBlockBytes(channels, frames));
            std::vector<uint8_t> block(size + 2, 0xEE);
            ASSERT_TRUE(encodeAdpcmBlock(16, channels, standardPairs(), 7, frames, s16.data(), block.data()));
            EXPECT_EQ(block[size], 0xEE);
            EXPECT_EQ(block[size + 1], 0xEE);
            // With a single frame, both header samples hold that frame.
            const int second = frames > 1 ? 1 : 0;
            for (int ch = 0; ch < channels; ++ch) {
                const Header h = headerOf(block.data(), channels, ch);
                EXPECT_EQ(h.pair, 0);
                EXPECT_EQ(h.delta, 16);
                EXPECT_EQ(h.s2, x[static_cast<std::size_t>(ch)]);
                EXPECT_EQ(h.s1, x[static_cast<std::size_t>(second * channels + ch)]);
            }
            // Every code byte of such a block is zero.
            for (std::size_t i = static_cast<std::size_t>(7 * channels); i < size; ++i) EXPECT_EQ(block[i], 0);
            // It decodes: the first two frames exactly, the rest as the second.
            std::vector<int16_t> out(static_cast<std::size_t>(frames * channels));
            ASSERT_TRUE(decodeAdpcmBlock(16, channels, standardPairs(), 7, frames, block.data(), size, out.data()))
                << channels << "ch " << frames;
            // Pair 0 predicts the previous sample and code 0 adds nothing, so every frame after
            // the header repeats the second.
            for (int f = 0; f < frames; ++f)
                for (int ch = 0; ch < channels; ++ch)
                    EXPECT_EQ(out[static_cast<std::size_t>(f * channels + ch)],
                              x[static_cast<std::size_t>(std::min(f, second) * channels + ch)]);
        }
    }
}

TEST(AdpcmEncodeBlock, RefusesBadArguments)
{
    std::vector<int16_t> x(64, 0);
    std::vector<uint8_t> block(64, 0);
    // Three channels, no frames, a 4-bit width and an empty table are each refused in turn.
    EXPECT_FALSE(encodeAdpcmBlock(16, 3, standardPairs(), 7, 8, x.data(), block.data()));
    EXPECT_FALSE(encodeAdpcmBlock(16, 1, standardPairs(), 7, 0, x.data(), block.data()));
    EXPECT_FALSE(encodeAdpcmBlock(4, 1, standardPairs(), 7, 8, x.data(), block.data()));
    EXPECT_FALSE(encodeAdpcmBlock(16, 1, nullptr, 0, 8, x.data(), block.data()));
    ServicesOverride guard;
    guard->allocationLimit = 4;  // the trial buffer cannot be had
    EXPECT_FALSE(encodeAdpcmBlock(16, 1, standardPairs(), 7, 8, x.data(), block.data()));
}


// ------------------------------------------------------------------ data

TEST(AdpcmData, Mono22050TwoThousandFramesIsOneFullAndOneShortBlock)
{
    const AdpcmFormat format = standardAdpcmFormat(1, 512);  // the writer's choice at 22050 Hz
    ASSERT_EQ(format.samplesPerBlock, 1012);
    const auto x = signal("sine", 1, 2000);
    int result = -1;
    const auto data = encodeData(format, 16, x, &result);
    EXPECT_EQ(result, 0);
    // 1012 frames fill a 512-byte block, then 988 frames take 500 bytes.
    ASSERT_EQ(data.size(), 512u + 500u);

    // Each part decodes as a block of its own: 1012 frames, then 988.
    std::vector<int16_t> parts(2000);
    ASSERT_TRUE(decodeAdpcmBlock(16, 1, standardPairs(), 7, 1012, data.data(), 512, parts.data()));
    ASSERT_TRUE(decodeAdpcmBlock(16, 1, standardPairs(), 7, 988, data.data() + 512, 500, parts.data() + 1012));
    // Decoding the whole data must give the same frames as the two blocks decoded one by one.
    EXPECT_EQ(decode16(format, 2000, data, &result), parts);
    EXPECT_EQ(result, 0);
    double err = 0, sig = 0;
    for (std::size_t i = 0; i < x.size(); ++i) {
        err += std::pow(parts[i] - x[i], 2);
        sig += std::pow(x[i], 2);
    }
    // The error energy must stay under 0.1% of the signal energy.
    EXPECT_LT(err, sig * 1e-3);
}

TEST(AdpcmData, FactCountLargerThanTheDataStopsAtTheEndOfTheData)
{
    const AdpcmFormat format = standardAdpcmFormat(1, 512);
    const auto data = encodeData(format, 16, signal("noise", 1, 2000));
    const auto exact = decode16(format, 2000, data);

    RecordingProgress progress;
    ServicesOverride guard;
    guard->progress = &progress;
    int result = -1;
    // 3000 frames are asked for but the data holds 2000. The call still returns 0, and the frames
    // past the data are silence: 0 at 16 bits, 128 at 8 bits.
    const auto more = decode16(format, 3000, data, &result);
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(std::equal(exact.begin(), exact.end(), more.begin()));
    EXPECT_TRUE(std::all_of(more.begin() + 2000, more.end(), [](int16_t v) { return v == 0; }));
    const auto more8 = decode8(format, 3000, data, &result);
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(std::all_of(more8.begin() + 2000, more8.end(), [](uint8_t v) { return v == 128; }));

    // First comes a begin event ('b') with the caption and the asked count of 3000. Then an update
    // ('u') follows each block with the frames done so far, 1012 then 2000, and an end event ('e')
    // closes.
    ASSERT_GE(progress.events.size(), 3u);
    EXPECT_EQ(progress.events.front().kind, 'b');
    EXPECT_EQ(progress.events.front().caption, "Decoding ADPCM");
    EXPECT_EQ(progress.events.front().value, 3000);
    EXPECT_EQ(progress.events[1].kind, 'u');
    EXPECT_EQ(progress.events[1].value, 1012);
    EXPECT_EQ(progress.events[2].value, 2000);
    EXPECT_EQ(progress.events[3].kind, 'e');
}

TEST(AdpcmData, AnUndecodableBlockLeavesTheRestSilent)
{
    for (int channels : {1, 2}) {
        // Mono 256-byte and stereo 512-byte blocks both hold 500 frames, so three blocks give 1500
        // frames.
        const AdpcmFormat format = standardAdpcmFormat(channels, 256 * channels);
        const int spb = format.samplesPerBlock;
        const int frames = 3 * spb;
        auto data = encodeData(format, 16, signal("sine", channels, frames));
        const auto good = decode16(format, frames, data);
        // Byte channels − 1 of the second block is its last channel's predictor index; 7 equals
        // the count of standard pairs, so that block is refused.
        data[static_cast<std::size_t>(format.blockAlign) + static_cast<std::size_t>(channels) - 1] = 7;  // block 2, last channel
        int result = -1;
        const auto out = decode16(format, frames, data, &result);
        // A refused block is no error for the whole call: the result is 0, the first block is kept
        // and everything after it is silence.
        EXPECT_EQ(result, 0) << channels;
        const auto firstBlock = static_cast<std::ptrdiff_t>(spb * channels);
        EXPECT_TRUE(std::equal(good.begin(), good.begin() + firstBlock, out.begin()));
        EXPECT_TRUE(std::all_of(out.begin() + firstBlock, out.end(), [](int16_t v) { return v == 0; }));
        const auto out8 = decode8(format, frames, data, &result);
        EXPECT_TRUE(std::all_of(out8.begin() + firstBlock, out8.end(), [](uint8_t v) { return v == 128; }));
    }
}

TEST(AdpcmData, TruncatedDataGivesTheFramesItHolds)
{
    const AdpcmFormat format = standardAdpcmFormat(2, 512);  // 500 frames per block
    // 1200 frames make two full blocks and one of 200.
    const auto data = encodeData(format, 16, signal("noise", 2, 1200));
    const auto full = decode16(format, 1200, data);
    // Cut in the middle of the second block: 14 header bytes and 40 frames' codes remain.
    std::vector<uint8_t> cut(data.begin(), data.begin() + 512 + 14 + 40);
    int result = -1;
    // The declared size here is the cut length, so the source holds all it claims and the result
    // stays 0.
    const auto out = decode16(format, 1200, cut, &result);
    EXPECT_EQ(result, 0);
    // 40 code bytes hold 80 nibbles, which is 40 stereo frames; with the 2 header frames that
    // makes 42 frames kept after the first 500.
    const std::ptrdiff_t kept = (500 + 42) * 2;
    EXPECT_TRUE(std::equal(full.begin(), full.begin() + kept, out.begin()));
    EXPECT_TRUE(std::all_of(out.begin() + kept, out.end(), [](int16_t v) { return v == 0; }));
    // Too little for a header: nothing more.
    std::vector<uint8_t> stub(data.begin(), data.begin() + 512 + 13);
    const auto out2 = decode16(format, 1200, stub, &result);
    EXPECT_EQ(result, 0);
    // 13 bytes is one short of a stereo header, so nothing past the first block's 500 frames (1000
    // values) is written.
    EXPECT_TRUE(std::all_of(out2.begin() + 1000, out2.end(), [](int16_t v) { return v == 0; }));
}

// Long streams go by chunks of blocks split between two threads. Whatever the channels,
// the width, a damaged block in either half of a chunk or a file that ends early, the
// frames are those of decoding block after block, and everything after the first block
// that cannot be decoded is silence.
TEST(AdpcmData, LongStreamsDecodeAsBlockAfterBlock)
{
    constexpr int kBlocks = 2600;  // more than two chunks
    for (const int channels : {1, 2}) {
        // 256-byte blocks hold 500 mono or 244 stereo frames.
        const AdpcmFormat format = standardAdpcmFormat(channels, 256);
        const int spb = static_cast<int>(format.samplesPerBlock);
        // Being 17 frames short of full makes the last block a short one.
        const int64_t frames = int64_t{kBlocks} * spb - 17;  // a short last block
        const auto clean = encodeData(format, 16, signal("sine", channels, static_cast<int>(frames)));
        ASSERT_EQ(clean.size(), static_cast<std::size_t>(adpcmEncodedBytes(format, frames)));

        const struct {
            const char* name;
            int damagedBlock;  // its predictor index made invalid; -1 none
            std::size_t bytes; // of the data the source holds
        } cases[] = {
            {"whole", -1, clean.size()},
            {"damaged in a first half", 1100, clean.size()},
            {"damaged in a second half", 1700, clean.size()},
            {"damaged last full block", kBlocks - 2, clean.size()},
            {"ends early", -1, 256 * 1900 + 100},
        };
        // The "ends early" row stops the bytes 100 into block 1900, so that block and every later
        // frame must be silence. A source shorter than the declared size also gives ReadFailed.
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (channels == 1 ? " mono" : " stereo"));
            std::vector<uint8_t> data = clean;
            // Byte 0 of a block is its first channel's predictor index, and 200 lies far past the
            // seven pairs.
            if (c.damagedBlock >= 0) data[static_cast<std::size_t>(c.damagedBlock) * 256] = 200;

            for (const int bits : {16, 8}) {
                // Block after block, as the single-block decoder gives them.
                const std::size_t width = bits / 8;
                // The expected output starts as silence (0 or 128), so frames after the stop
                // already hold what the decoder must leave there.
                std::vector<uint8_t> expected(static_cast<std::size_t>(frames * channels) * width, 0);
                if (bits == 8) std::fill(expected.begin(), expected.end(), 128);
                int64_t at = 0;
                for (std::size_t offset = 0; at < frames && offset < c.bytes; offset += 256) {
                    const int n = static_cast<int>(std::min<int64_t>(spb, frames - at));
                    const std::size_t have = std::min<std::size_t>(256, c.bytes - offset);
                    // A full block cut short ends the walk, while a short last block may take
                    // fewer than 256 bytes.
                    if (have < 256 && n == spb) break;  // a full block the file cut short
                    if (!decodeAdpcmBlock(bits, channels, standardPairs(), 7, n, data.data() + offset, have,
                                          expected.data() + static_cast<std::size_t>(at * channels) * width))
                        break;
                    at += n;
                }

                // The fill of 99 ensures that frames the decoder leaves unwritten cannot pass for
                // silence.
                std::vector<uint8_t> out(expected.size(), 99);
                MemorySource src(data.data(), c.bytes);
                const int r = decodeAdpcmData(format, frames, static_cast<int64_t>(data.size()), src, bits,
                                              out.data());
                // The declared size stays data.size() even when the source holds less.
                EXPECT_EQ(r, c.bytes == data.size() ? 0 : LoadError::ReadFailed) << bits;
                EXPECT_TRUE(out == expected) << bits;
            }
        }
    }
}

TEST(AdpcmData, ShortReadAndShortWriteAndShortage)
{
    // Here 256-byte blocks hold 500 frames, so 1600 frames make three full blocks plus one of 100
    // frames in 7 + 49 = 56 bytes.
    const AdpcmFormat format = standardAdpcmFormat(1, 256);
    const auto x = signal("sine", 1, 1600);
    const auto data = encodeData(format, 16, x);
    ASSERT_EQ(data.size(), 256u * 3 + static_cast<std::size_t>(adpcmBlockBytes(1, 100)));

    // The data chunk claims more bytes than the file holds.
    {
        std::vector<int16_t> out(1600);
        // The source holds 600 bytes while 824 are declared.
        MemorySource src(data.data(), 600);
        EXPECT_EQ(decodeAdpcmData(format, 1600, static_cast<int64_t>(data.size()), src, 16, out.data()),
                  LoadError::ReadFailed);
    }
    // The sink fills up inside the third block: the first two blocks go out whole.
    {
        // 600 bytes take the two full blocks (512) and 88 bytes of the third; the short write is
        // reported as ReadFailed.
        LimitedSink sink(600);
        const auto s16 = toSamples16(x);
        EXPECT_EQ(encodeAdpcmData(format, 1600, sink, 16, s16.data()), LoadError::ReadFailed);
        EXPECT_EQ(sink.bytes, std::vector<uint8_t>(data.begin(), data.begin() + 600));
    }
    // No memory for the block buffer.
    {
        ServicesOverride guard;
        // A limit of 255 is one byte short of a 256-byte block, so neither the decoder nor the
        // encoder can get its block buffer.
        guard->allocationLimit = 255;
        int result = -1;
        const auto out = decode16(format, 1600, data, &result);
        EXPECT_EQ(result, LoadError::NoMemory);
        // Even on NoMemory the output is silenced: the 12345 fill is replaced by 0.
        EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](int16_t v) { return v == 0; }));
        encodeData(format, 16, x, &result);
        EXPECT_EQ(result, LoadError::NoMemory);
    }
}

TEST(AdpcmData, EncodeProgressAndNothingToEncode)
{
    const AdpcmFormat format = standardAdpcmFormat(1, 512);
    RecordingProgress progress;
    ServicesOverride guard;
    guard->progress = &progress;
    int result = -1;
    // An 8-bit encode of 2000 frames gives a begin event with the count, updates at 1012 and 2000
    // after each block, and an end event.
    encodeData(format, 8, signal("sine", 1, 2000), &result);
    EXPECT_EQ(result, 0);
    ASSERT_EQ(progress.events.size(), 4u);
    EXPECT_EQ(progress.events[0].caption, "Encoding ADPCM");
    EXPECT_EQ(progress.events[0].value, 2000);
    EXPECT_EQ(progress.events[1].value, 1012);
    EXPECT_EQ(progress.events[2].value, 2000);
    EXPECT_EQ(progress.events[3].kind, 'e');

    VectorSink sink;
    // Zero frames with a null source succeeds and writes nothing.
    EXPECT_EQ(encodeAdpcmData(format, 0, sink, 16, nullptr), 0);
    EXPECT_TRUE(sink.bytes.empty());
}

TEST(AdpcmData, RoundTripsAtBothWidths)
{
    struct Case {
        int channels;
        int blockAlign;
        int frames;
        const char* kind;
    } cases[] = {
        {1, 256, 1600, "sine"}, {2, 512, 1503, "sine"}, {1, 1024, 5000, "sine"},
        {2, 2048, 4099, "sine"}, {1, 512, 1015, "sine"}, {2, 1024, 1012 * 2 + 5, "sine"},
    };
    // The cases mix block sizes from 256 to 2048 bytes with lengths that end in short blocks.
    for (const auto& c : cases) {
        const AdpcmFormat format = standardAdpcmFormat(c.channels, c.blockAlign);
        const auto x = signal(c.kind, c.channels, c.frames);
        for (int bits : {16, 8}) {
            int result = -1;
            const auto data = encodeData(format, bits, x, &result);
            ASSERT_EQ(result, 0);
            EXPECT_EQ(static_cast<int64_t>(data.size()), adpcmEncodedBytes(format, c.frames));
            const auto out16 = decode16(format, c.frames, data, &result);
            ASSERT_EQ(result, 0);
            const auto out8 = decode8(format, c.frames, data, &result);
            ASSERT_EQ(result, 0);
            double err = 0, sig = 0;
            for (std::size_t i = 0; i < x.size(); ++i) {
                // At 8 bits the encoder saw only the top byte, so the error is measured against (x
                // >> 8) × 256.
                const int32_t in = bits == 16 ? x[i] : (x[i] >> 8) * 256;
                err += std::pow(out16[i] - in, 2);
                sig += std::pow(in, 2);
                // Every 8-bit sample must be the 16-bit one narrowed.
                ASSERT_EQ(out8[i], (out16[i] >> 8) + 128) << i;
            }
            // The error must stay under 0.2% of the signal energy.
            EXPECT_LT(err, sig * 2e-3) << c.channels << "ch " << c.frames << " at " << bits;
        }
    }
}

TEST_P(AdpcmEncoderPaths, LargeEncodingsAreTheSameAsBlockByBlock)
{
    // Long enough for the two-thread rounds, with a serial tail and a short last block;
    // one format with spare bytes at the end of each block.
    struct Case {
        int channels;
        int blockAlign;
        int samplesPerBlock;
        int bits;
        int frames;
    } cases[] = {
        {2, 1024, 1012, 16, 600000},
        {1, 256, 500, 8, 700003},
        {2, 1030, 1012, 16, 540000},
    };
    for (const auto& c : cases) {
        // Stereo 1012-frame blocks need 14 + 1010 = 1024 bytes, so the 1030-byte format leaves 6
        // spare bytes per block.
        AdpcmFormat format = standardAdpcmFormat(c.channels, c.blockAlign);
        format.samplesPerBlock = c.samplesPerBlock;
        const auto x = signal("sine", c.channels, c.frames);
        int result = -1;
        const auto data = encodeData(format, c.bits, x, &result);
        ASSERT_EQ(result, 0);

        std::vector<uint8_t> serial;
        const auto s16 = toSamples16(x);
        const auto s8 = toSamples8(x);
        for (int done = 0; done < c.frames; done += c.samplesPerBlock) {
            const int n = std::min(c.samplesPerBlock, c.frames - done);
            // Full blocks take blockAlign bytes with their spare bytes zero; the short last block
            // takes only what its frames need.
            std::vector<uint8_t> block(n == c.samplesPerBlock ? static_cast<std::size_t>(c.blockAlign)
                                                              : static_cast<std::size_t>(adpcmBlockBytes(c.channels, n)),
                                       0);
            const void* src = c.bits == 16 ? static_cast<const void*>(s16.data() + done * c.channels)
                                           : static_cast<const void*>(s8.data() + done * c.channels);
            ASSERT_TRUE(encodeAdpcmBlock(c.bits, c.channels, standardPairs(), 7, n, src, block.data()));
            serial.insert(serial.end(), block.begin(), block.end());
        }
        ASSERT_EQ(data.size(), serial.size());
        EXPECT_TRUE(data == serial) << c.channels << "ch " << c.blockAlign;

        // A sink that fills up halfway: 5, and what went out is the start of the whole.
        LimitedSink half(data.size() / 2 + 3);
        const void* src = c.bits == 16 ? static_cast<const void*>(s16.data()) : static_cast<const void*>(s8.data());
        // The sink that fills up halfway gets ReadFailed, and what it took must be the start of
        // the whole encoding.
        EXPECT_EQ(encodeAdpcmData(format, c.frames, half, c.bits, src), LoadError::ReadFailed);
        EXPECT_TRUE(std::equal(half.bytes.begin(), half.bytes.end(), data.begin()));
    }
}

// ------------------------------------------------------------------ against sox

struct WaveParts {
    std::vector<uint8_t> fmt;
    std::optional<uint32_t> fact;
    std::vector<uint8_t> data;
};

// A small walk over a RIFF WAVE file's chunks, enough for the tests.
WaveParts parseWave(const std::vector<uint8_t>& file)
{
    WaveParts parts;
    // Anything without a RIFF WAVE header gives empty parts.
    if (file.size() < 12 || std::memcmp(file.data(), "RIFF", 4) != 0 || std::memcmp(file.data() + 8, "WAVE", 4) != 0)
        return parts;
    std::size_t pos = 12;
    while (pos + 8 <= file.size()) {
        const std::string id(reinterpret_cast<const char*>(file.data() + pos), 4);
        const std::size_t size = readLE32(file.data() + pos + 4);
        const std::size_t start = pos + 8;
        // A chunk that claims more than the file holds is cut at the file's end.
        const std::size_t end = std::min(file.size(), start + size);
        if (id == "fmt ") parts.fmt.assign(file.begin() + static_cast<std::ptrdiff_t>(start), file.begin() + static_cast<std::ptrdiff_t>(end));
        // The first four bytes of fact give the frame count.
        if (id == "fact" && size >= 4) parts.fact = readLE32(file.data() + start);
        if (id == "data") parts.data.assign(file.begin() + static_cast<std::ptrdiff_t>(start), file.begin() + static_cast<std::ptrdiff_t>(end));
        // Chunks are padded to an even length, so an odd size skips one pad byte.
        pos = start + size + (size & 1);
    }
    return parts;
}

AdpcmFormat formatOf(const WaveParts& w)
{
    AdpcmFormat f;
    // The fmt chunk is read by offset: channels at 2, block align at 12, frames per block at 18,
    // pair count at 20, then the pairs from 22, four bytes each.
    f.channels = readLE16(w.fmt.data() + 2);
    f.blockAlign = readLE16(w.fmt.data() + 12);
    f.samplesPerBlock = readLE16(w.fmt.data() + 18);
    const int count = readLE16(w.fmt.data() + 20);
    for (int i = 0; i < count; ++i) {
        const uint8_t* p = w.fmt.data() + 22 + 4 * i;
        f.coefficients.push_back({static_cast<int16_t>(readLE16(p)), static_cast<int16_t>(readLE16(p + 2))});
    }
    return f;
}

std::vector<int16_t> pcm16Of(const WaveParts& w)
{
    std::vector<int16_t> out(w.data.size() / 2);
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = static_cast<int16_t>(readLE16(w.data.data() + 2 * i));
    return out;
}

std::vector<uint8_t> adpcmWave(const AdpcmFormat& f, int rate, uint32_t frames, const std::vector<uint8_t>& data)
{
    // The header is 90 bytes before the data. It holds 12 bytes of RIFF header, an 8-byte chunk
    // header with a 50-byte fmt body, a 12-byte fact chunk and the data chunk's 8-byte header.
    std::vector<uint8_t> w(12 + 8 + 50 + 12 + 8);
    std::memcpy(&w[0], "RIFF", 4);
    std::memcpy(&w[8], "WAVE", 4);
    uint8_t* p = &w[12];
    std::memcpy(p, "fmt ", 4);
    writeLE32(p + 4, 50);
    // Format tag 2, the tag the sox test checks on its ms-adpcm output.
    writeLE16(p + 8, 2);
    writeLE16(p + 10, static_cast<uint16_t>(f.channels));
    writeLE32(p + 12, static_cast<uint32_t>(rate));
    // The byte rate is counted from whole blocks per second, with integer division.
    writeLE32(p + 16, static_cast<uint32_t>(rate / f.samplesPerBlock * f.blockAlign));
    writeLE16(p + 20, static_cast<uint16_t>(f.blockAlign));
    // 4 bits per sample, then 32 extra bytes for the frames per block, the pair count and seven
    // 4-byte pairs.
    writeLE16(p + 22, 4);
    writeLE16(p + 24, 32);
    writeLE16(p + 26, static_cast<uint16_t>(f.samplesPerBlock));
    writeLE16(p + 28, 7);
    for (int i = 0; i < 7; ++i) {
        writeLE16(p + 30 + 4 * i, static_cast<uint16_t>(kAdpcmCoefficients[static_cast<std::size_t>(i)].coef1));
        writeLE16(p + 32 + 4 * i, static_cast<uint16_t>(kAdpcmCoefficients[static_cast<std::size_t>(i)].coef2));
    }
    // This skips past the fmt chunk, an 8-byte header plus a 50-byte body.
    p += 58;
    std::memcpy(p, "fact", 4);
    writeLE32(p + 4, 4);
    writeLE32(p + 8, frames);
    std::memcpy(p + 12, "data", 4);
    writeLE32(p + 16, static_cast<uint32_t>(data.size()));
    const std::size_t header = w.size();
    // Odd data gets one pad byte; the RIFF size then counts everything after the file's first 8
    // bytes.
    w.resize(header + data.size() + data.size() % 2, 0);
    if (!data.empty()) std::memcpy(w.data() + header, data.data(), data.size());
    writeLE32(&w[4], static_cast<uint32_t>(w.size() - 8));
    return w;
}

struct PeerCase {
    int channels;
    int rate;
    const char* synth;
};

class AdpcmAgainstSox : public ::testing::TestWithParam<PeerCase> {
protected:
    void SetUp() override
    {
        // Each test of this suite fails outright when sox is not found.
        ASSERT_TRUE(testing::peerInstalled("sox"));
    }
    TempDir dir;
};

TEST_P(AdpcmAgainstSox, DecodesWhatSoxEncodes)
{
    const PeerCase& c = GetParam();
    const auto in = dir / "in.wav", out = dir / "out.wav", dec = dir / "dec.wav";
    // One second of synthesized 16-bit audio at half volume, so the fact count must equal the
    // rate.
    ASSERT_EQ(runCommand("sox -n -r " + std::to_string(c.rate) + " -c " + std::to_string(c.channels) +
                         " -b 16 '" + in.string() + "' synth 1 " + c.synth + " vol 0.5"),
              0);
    ASSERT_EQ(runCommand("sox '" + in.string() + "' -e ms-adpcm '" + out.string() + "'"), 0);
    ASSERT_EQ(runCommand("sox '" + out.string() + "' -e signed -b 16 '" + dec.string() + "'"), 0);

    const WaveParts adpcm = parseWave(readFile(out));
    ASSERT_GE(adpcm.fmt.size(), 50u);
    ASSERT_EQ(readLE16(adpcm.fmt.data()), 2);
    ASSERT_TRUE(adpcm.fact.has_value());
    const AdpcmFormat format = formatOf(adpcm);
    ASSERT_TRUE(adpcmFormatValid(format));
    const int64_t frames = *adpcm.fact;
    ASSERT_EQ(frames, c.rate);

    const auto expected = pcm16Of(parseWave(readFile(dec)));
    // Sox's own 16-bit decode of its file is the expected output.
    ASSERT_GE(expected.size(), static_cast<std::size_t>(frames * c.channels));
    int result = -1;
    const auto ours = decode16(format, frames, adpcm.data, &result);
    ASSERT_EQ(result, 0);
    EXPECT_TRUE(std::equal(ours.begin(), ours.end(), expected.begin()));
    const auto ours8 = decode8(format, frames, adpcm.data, &result);
    ASSERT_EQ(result, 0);
    // The 8-bit decode must be sox's samples narrowed.
    for (std::size_t i = 0; i < ours8.size(); ++i) ASSERT_EQ(ours8[i], (expected[i] >> 8) + 128) << i;

    // libsndfile's encoder chooses its pairs and steps its own way: its files decode the
    // same here as there.
    ASSERT_TRUE(testing::peerInstalled("sndfile-convert"));
    {
        const auto lib = dir / "lib.wav", libDec = dir / "libdec.wav";
        ASSERT_EQ(runCommand("sndfile-convert -ms-adpcm '" + in.string() + "' '" + lib.string() + "'"), 0);
        ASSERT_EQ(runCommand("sndfile-convert -pcm16 '" + lib.string() + "' '" + libDec.string() + "'"), 0);
        const WaveParts libWave = parseWave(readFile(lib));
        ASSERT_GE(libWave.fmt.size(), 50u);
        const AdpcmFormat libFormat = formatOf(libWave);
        ASSERT_TRUE(adpcmFormatValid(libFormat));
        const auto libExpected = pcm16Of(parseWave(readFile(libDec)));
        // The frame count comes from the length of libsndfile's decoded output.
        const int64_t libFrames = static_cast<int64_t>(libExpected.size()) / c.channels;
        ASSERT_GT(libFrames, 0);
        const auto libOurs = decode16(libFormat, libFrames, libWave.data, &result);
        ASSERT_EQ(result, 0);
        EXPECT_EQ(libOurs, libExpected);
    }
}

TEST_P(AdpcmAgainstSox, SoxDecodesWhatWeEncode)
{
    const PeerCase& c = GetParam();
    const auto in = dir / "in.wav";
    ASSERT_EQ(runCommand("sox -n -r " + std::to_string(c.rate) + " -c " + std::to_string(c.channels) +
                         " -b 16 '" + in.string() + "' synth 1 " + c.synth + " vol 0.7"),
              0);
    const auto source = pcm16Of(parseWave(readFile(in)));
    // This gives 256 bytes per channel at 11025 Hz or below, doubled at 22050 Hz and quadrupled at
    // 44100 Hz: 1024 bytes for stereo 22050 Hz and 256 bytes for mono 8000 Hz.
    const int blockAlign = 256 * c.channels * std::max(1, c.rate / 11025);
    const AdpcmFormat format = standardAdpcmFormat(c.channels, blockAlign);
    const int spb = format.samplesPerBlock;
    // Lengths that end in a full block, a long last block, an odd one, and one too short
    // to be tried (fewer than 4 × channels frames).
    for (int frames : {3 * spb, 3 * spb + 501, 2 * spb + 7, 2 * spb + 3, 2 * spb + 1}) {
        ASSERT_LE(static_cast<std::size_t>(frames * c.channels), source.size());
        std::vector<int16_t> part(source.begin(), source.begin() + frames * c.channels);
        VectorSink sink;
        ASSERT_EQ(encodeAdpcmData(format, frames, sink, 16, part.data()), 0);
        const auto enc = dir / "enc.wav", back = dir / "back.wav";
        // The encoded data is written as a complete WAVE file with fmt and fact chunks.
        writeFile(enc, adpcmWave(format, c.rate, static_cast<uint32_t>(frames), sink.bytes));
        ASSERT_EQ(runCommand("sox '" + enc.string() + "' -e signed -b 16 '" + back.string() + "'"), 0) << frames;
        const auto theirs = pcm16Of(parseWave(readFile(back)));
        int result = -1;
        const auto ours = decode16(format, frames, sink.bytes, &result);
        ASSERT_EQ(result, 0);
        ASSERT_GE(theirs.size(), ours.size()) << frames;
        EXPECT_TRUE(std::equal(ours.begin(), ours.end(), theirs.begin())) << frames << " frames";
        // libsndfile's decoder as a second opinion, when it is installed. It gives only the
        // full blocks of a file whose last block is short, so the comparison covers what
        // it gives, which must be at least the full blocks.
        ASSERT_TRUE(testing::peerInstalled("sndfile-convert"));
        {
            const auto other = dir / "other.wav";
            ASSERT_EQ(runCommand("sndfile-convert -pcm16 '" + enc.string() + "' '" + other.string() + "'"), 0);
            const auto theirs2 = pcm16Of(parseWave(readFile(other)));
            // This counts only frames in full blocks, times the channels.
            const std::size_t full = static_cast<std::size_t>(frames / spb * spb * c.channels);
            const std::size_t common = std::min(theirs2.size(), ours.size());
            ASSERT_GE(common, full) << frames;
            EXPECT_TRUE(std::equal(ours.begin(), ours.begin() + static_cast<std::ptrdiff_t>(common), theirs2.begin()))
                << frames << " frames, libsndfile";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Peers, AdpcmAgainstSox,
                         ::testing::Values(PeerCase{2, 22050, "sine 440 sine 660"},
                                           PeerCase{1, 22050, "sine 440"},
                                           PeerCase{1, 8000, "square 300"},
                                           PeerCase{2, 44100, "whitenoise sine 1000"}),
                         [](const ::testing::TestParamInfo<PeerCase>& param) {
                             // This gives names such as "2ch22050"; the four rows yield four
                             // distinct names.
                             return std::to_string(param.param.channels) + "ch" + std::to_string(param.param.rate);
                         });

}  // namespace
}  // namespace sonorell
