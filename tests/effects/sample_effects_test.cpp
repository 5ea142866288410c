// The effects that compute each edited sample from its own value and its frame's place in
// the block, checked against a plain reference at both widths, in every channel layout, on
// short and long blocks, with the other channel and the frames outside the block untouched,
// and given back exactly by Undo.

#include <cmath>
#include <functional>

#include "effect_test_support.h"
#include "effects/effects.h"

namespace sonorell::testing {
namespace {

// The reference level of an envelope at frame i of an L-frame block: the segment whose
// boundaries trunc(x × L / 1000) enclose i, interpolated as the effect does.
int64_t envelopeLevel(const Envelope& e, int64_t i, int64_t frames)
{
    // b0 is the first frame of the segment being tried. Each later point closes a segment at b1,
    // and the first segment whose b1 lies past i gives the level, so i always sits in b0 .. b1 −
    // 1.
    int64_t b0 = 0;
    for (std::size_t k = 1; k < e.points.size(); ++k) {
        // Points whose boundaries truncate to the same frame give empty segments, which the i < b1
        // test skips, so b0 jumps to the last of them. For kDense on 40 frames, points 1, 2 and 3
        // all land on frame 0.
        const auto b1 = static_cast<int64_t>(std::trunc(e.points[k].x * double(frames) / 1000.0));
        if (i < b1) {
            const int64_t dy = e.points[k].y - e.points[k - 1].y;
            // Dividing by the width plus one keeps the level short of the far point. For kRamp on
            // 40 frames the boundaries are 20 and 40. Frame 10 gives 0 + 10 × 100 / 21 = 47, and
            // frame 30 gives 100 + 10 × −60 / 21 = 72, truncating toward zero.
            return e.points[k - 1].y + (i - b0) * dy / (b1 - b0 + 1);
        }
        b0 = b1;
    }
    // Reached only when i lies at or past the last boundary.
    return e.points.back().y;
}

const Envelope kRamp{{{0, 0}, {500, 100}, {1000, 40}}};
// On short blocks the crowded points at the start collapse onto frame 0, which exercises the skip
// of empty segments. On 40 frames the last two points fall on frames 39 and 40.
const Envelope kDense{{{0, 100}, {1, 0}, {2, 100}, {3, 0}, {999, 50}, {1000, 100}}};

struct SampleCase {
    const char* name;
    std::function<bool(Sound&)> run;
    // The computed value r for signed value v at frame i of an L-frame block.
    std::function<int64_t(int64_t v, int64_t i, int64_t L, bool is16)> expect;
    bool needsLongBlock;  // arithmetic that could overflow on long blocks
};

// Each expect works on the signed value before clipping, and check passes its result through
// clipValue. The fade-in lambdas scale by 100 − q, so fade in 30 keeps about 30% at its first
// frame and rises toward the full value.
const SampleCase kCases[] = {
    {"volume 0", [](Sound& s) { return changeVolume(s, 0); },
     [](int64_t, int64_t, int64_t, bool) { return 0; }, false},
    {"volume 37", [](Sound& s) { return changeVolume(s, 37); },
     [](int64_t v, int64_t, int64_t, bool) { return v * 37 / 100; }, false},
    {"volume 999", [](Sound& s) { return changeVolume(s, 999); },
     [](int64_t v, int64_t, int64_t, bool) { return v * 999 / 100; }, false},
    {"fade out 100", [](Sound& s) { return fadeOut(s, 100); },
     [](int64_t v, int64_t i, int64_t L, bool) { return v * (L - i * 100 / 100) / L; }, true},
    {"fade out 35", [](Sound& s) { return fadeOut(s, 35); },
     [](int64_t v, int64_t i, int64_t L, bool) { return v * (L - i * 35 / 100) / L; }, true},
    {"fade in 0", [](Sound& s) { return fadeIn(s, 0); },
     [](int64_t v, int64_t i, int64_t L, bool) { return v * (L - (L - i) * 100 / 100) / L; }, true},
    {"fade in 30", [](Sound& s) { return fadeIn(s, 30); },
     [](int64_t v, int64_t i, int64_t L, bool) { return v * (L - (L - i) * 70 / 100) / L; }, true},
    {"invert", [](Sound& s) { return invert(s); },
     [](int64_t v, int64_t, int64_t, bool is16) { return is16 ? -v : -1 - v; }, false},
    {"silence", [](Sound& s) { return silenceBlock(s); },
     [](int64_t, int64_t, int64_t, bool) { return 0; }, false},
    {"offset +0.25", [](Sound& s) { return applyOffset(s, 0.25); },
     [](int64_t v, int64_t, int64_t, bool is16) { return v + (is16 ? 8192 : 32); }, false},
    {"offset -1.5", [](Sound& s) { return applyOffset(s, -1.5); },
     [](int64_t v, int64_t, int64_t, bool is16) { return v - (is16 ? 49152 : 192); }, false},
    // Not a multiple of a step: trunc(-0.1 × 32768) = -3276, trunc(-0.1 × 128) = -12.
    {"offset -0.1", [](Sound& s) { return applyOffset(s, -0.1); },
     [](int64_t v, int64_t, int64_t, bool is16) { return v - (is16 ? 3276 : 12); }, false},
    {"offset +0.1", [](Sound& s) { return applyOffset(s, 0.1); },
     [](int64_t v, int64_t, int64_t, bool is16) { return v + (is16 ? 3276 : 12); }, false},
    {"shape ramp", [](Sound& s) { return shapeVolume(s, kRamp); },
     [](int64_t v, int64_t i, int64_t L, bool) { return v * envelopeLevel(kRamp, i, L) * 3 / 200; }, true},
    {"shape dense", [](Sound& s) { return shapeVolume(s, kDense); },
     [](int64_t v, int64_t i, int64_t L, bool) { return v * envelopeLevel(kDense, i, L) * 3 / 200; }, true},
    {"mechanize 30", [](Sound& s) { return mechanize(s, 30); },
     [](int64_t v, int64_t i, int64_t, bool) {
         // p = 30 × 22050 / 8000 + 1 = 82 + 1 = 83. The triangle w falls from p at i = 0 to −p at
         // i = 2p = 166 and repeats every 4p = 332 frames.
         const int64_t p = 30 * 22050 / 8000 + 1;
         const int64_t w = std::llabs(2 * p - i % (4 * p)) - p;
         // Dividing by p + 1 keeps the largest gain at 83/84, below one.
         return v * w / (p + 1);
     }, false},
};

struct Block {
    int64_t frames;   // sound length
    int32_t start;
    int32_t finish;
    const char* name;
};

// All of these run on 40-frame sounds. The one-frame block makes L = 1, and the inner and
// three-frame blocks leave frames on both sides for the byte-for-byte check.
const Block kBlocks[] = {
    {40, 0, 39, "whole"},
    {40, 5, 30, "inner"},
    {40, 17, 17, "one frame"},
    {40, 2, 4, "three frames"},
};
// A 70001-frame block inside a 70009-frame sound, with 3 frames before it and 5 after. Products
// such as v × L reach 32767 × 70001 ≈ 2.29 × 10^9, more than 32-bit arithmetic holds.
const Block kLongBlock{70000 + 9, 3, 70000 + 3, "long"};

class SampleEffects : public EffectTest {
protected:
    void check(const SampleCase& c, SampleWidth width, const Layout& layout, const Block& block)
    {
        SCOPED_TRACE(std::string(c.name) + " " + widthName(width) + " " + layout.name + " " + block.name);
        auto sound = layoutSound(width, layout, block.frames);
        ASSERT_TRUE(sound);
        sound->startMarker = block.start;
        sound->finishMarker = block.finish;
        // Both snapshots are taken before the run: before is compared with the whole state after
        // Undo, and in feeds the reference.
        const auto before = stateOf(*sound);
        const auto in = valuesOf(*sound);
        const bool is16 = sound->is16();
        const int64_t frames = int64_t{block.finish} - block.start + 1;

        ASSERT_TRUE(c.run(*sound));
        EXPECT_TRUE(sound->modified);
        // The effect must save a single in-place undo whose start and frame count are exactly the
        // block's.
        EXPECT_EQ(undo.lastKind, UndoKind::InPlace);
        EXPECT_EQ(undo.lastStart, block.start);
        EXPECT_EQ(undo.lastCount, frames);

        const auto out = valuesOf(*sound);
        const auto outBytes = blockBytes(*sound);
        int mismatches = 0;
        // The five-mismatch limit is checked only when a frame starts, so the last frame scanned
        // can add a few more reports.
        for (int64_t f = 0; f < block.frames && mismatches < 5; ++f) {
            for (int ch = 0; ch < layout.channels; ++ch) {
                const auto k = at(*sound, f, ch);
                if (edited(*sound, f, ch)) {
                    // The frame is counted from the block's start, so the reference sees i from 0
                    // to L − 1 wherever the markers are.
                    const int32_t want = clipValue(c.expect(in[k], f - block.start, frames, is16), is16);
                    if (out[k] != want) {
                        ADD_FAILURE() << "frame " << f << " channel " << ch << ": " << out[k]
                                      << " instead of " << want;
                        ++mismatches;
                    }
                } else {
                    // Byte-for-byte untouched.
                    const int bytes = sound->workingBytes();
                    for (int b = 0; b < bytes; ++b) {
                        const auto byte = k * static_cast<std::size_t>(bytes) + static_cast<std::size_t>(b);
                        if (outBytes[byte] != before.bytes[byte]) {
                            ADD_FAILURE() << "untouched sample changed at frame " << f << " channel " << ch;
                            ++mismatches;
                        }
                    }
                }
            }
        }
        // Undo must restore the whole state, not only the samples checked above.
        undo.restore(*sound);
        EXPECT_EQ(stateOf(*sound), before) << "Undo does not give the sound back";
    }
};

TEST_F(SampleEffects, EveryEffectAtBothWidthsInEveryLayout)
{
    for (const auto& c : kCases)
        for (auto width : kWidths)
            for (const auto& layout : kLayouts)
                for (const auto& block : kBlocks) check(c, width, layout, block);
}

TEST_F(SampleEffects, LongBlocksMatchTheReference)
{
    const Layout layouts[] = {kLayouts[0], kLayouts[1], kLayouts[3]};
    for (const auto& c : kCases) {
        // Only the cases whose reference uses i and L take the long block.
        if (!c.needsLongBlock) continue;
        for (auto width : kWidths)
            for (const auto& layout : layouts) check(c, width, layout, kLongBlock);
    }
}

// ---------------------------------------------------------------- named values

TEST_F(SampleEffects, ClippingRulesAtTheLimits)
{
    // 8 bits: computed 127 and 128 store 255, −128 and −129 store 0.
    // 16 bits: computed 32768 stores 32767, −32769 stores −32768.
    struct Case {
        SampleWidth width;
        int32_t value16;  // the sample, as a 16-bit value
        int32_t offset16; // applied offset × full scale, as a 16-bit value
        int32_t stored;   // the stored sample, as a 16-bit value
    };
    // Offsets are 16-bit values divided by 32768 in the loop. 127 × 256 / 32768 = 0.9921875, which
    // is 127 steps at 8 bits, so 0 + 127 stores the limit and 1 + 127 = 128 clips to it.
    const Case cases[] = {
        {SampleWidth::Bits8, 0, 127 * 256, 127 * 256},
        {SampleWidth::Bits8, 256, 127 * 256, 127 * 256},
        {SampleWidth::Bits8, 0, -128 * 256, -128 * 256},
        {SampleWidth::Bits8, -256, -128 * 256, -128 * 256},
        {SampleWidth::Bits16, 1, 32767, 32767},
        {SampleWidth::Bits16, -1, -32768, -32768},
    };
    for (const auto& c : cases) {
        auto s = makeTestSound(c.width, 1, 8000, {c.value16});
        ASSERT_TRUE(applyOffset(*s, c.offset16 / 32768.0));
        EXPECT_EQ(samplesOf(*s)[0], c.stored) << c.value16 << " + " << c.offset16;
    }
}

TEST_F(SampleEffects, VolumeValuesFromTheText)
{
    // These are the values 1 and 20 at 8 bits. 1 × 999 / 100 = 9 is stored offset by 128 as 137,
    // and 20 × 999 / 100 = 199 clips to 127, stored as 255.
    auto s = makeTestSound(SampleWidth::Bits8, 1, 8000, {1 * 256, 20 * 256});
    ASSERT_TRUE(changeVolume(*s, 999));
    EXPECT_EQ(blockBytes(*s), (std::vector<uint8_t>{137, 255}));
}

TEST_F(SampleEffects, VolumeOfOneHundredTouchesNothing)
{
    auto s = makeTestSound(SampleWidth::Bits16, 1, 8000, {100, 200});
    // A gain of 100 keeps every sample, so the effect returns true without saving undo, marking
    // the sound or reporting progress.
    ASSERT_TRUE(changeVolume(*s, 100));
    EXPECT_EQ(undo.saves, 0);
    EXPECT_FALSE(s->modified);
    EXPECT_EQ(progress.events.size(), 0u);
}

TEST_F(SampleEffects, FadeGainsOnFourFrames)
{
    // On L = 4, fadeOut(100) gives 4000 × (4 − i) / 4, and fadeIn(0) gives 4000 × i / 4.
    auto s = makeTestSound(SampleWidth::Bits16, 1, 8000, {4000, 4000, 4000, 4000});
    ASSERT_TRUE(fadeOut(*s, 100));
    EXPECT_EQ(samplesOf(*s), (std::vector<int32_t>{4000, 3000, 2000, 1000}));
    auto t = makeTestSound(SampleWidth::Bits16, 1, 8000, {4000, 4000, 4000, 4000});
    ASSERT_TRUE(fadeIn(*t, 0));
    EXPECT_EQ(samplesOf(*t), (std::vector<int32_t>{0, 1000, 2000, 3000}));
}

TEST_F(SampleEffects, InvertAtTheExtremes)
{
    // −(−32768) = 32768 clips to 32767, while 32767 becomes −32767.
    auto s = makeTestSound(SampleWidth::Bits16, 1, 8000, {-32768, 32767, 0});
    ASSERT_TRUE(invert(*s));
    EXPECT_EQ(samplesOf(*s), (std::vector<int32_t>{32767, -32767, 0}));
    // At 8 bits −32768 is −128, and −1 − v turns it into 127, stored as 255; 0 becomes −1, stored
    // as 127.
    auto b = makeTestSound(SampleWidth::Bits8, 1, 8000, {-32768, 0});
    ASSERT_TRUE(invert(*b));
    EXPECT_EQ(blockBytes(*b), (std::vector<uint8_t>{255, 127}));
}

TEST_F(SampleEffects, ShapeLevels)
{
    // Level 100 is 150%, level 66 is 99%.
    const Envelope full{{{0, 100}, {1000, 100}}};
    const Envelope near{{{0, 66}, {1000, 66}}};
    // 1000 × 100 × 3 / 200 = 1500, and 30000 gives 45000, which clips to 32767. Level 66 gives
    // 1000 × 66 × 3 / 200 = 990.
    auto s = makeTestSound(SampleWidth::Bits16, 1, 8000, {1000, -2000, 30000});
    ASSERT_TRUE(shapeVolume(*s, full));
    EXPECT_EQ(samplesOf(*s), (std::vector<int32_t>{1500, -3000, 32767}));
    auto t = makeTestSound(SampleWidth::Bits16, 1, 8000, {1000, -2000});
    ASSERT_TRUE(shapeVolume(*t, near));
    EXPECT_EQ(samplesOf(*t), (std::vector<int32_t>{990, -1980}));
}

TEST_F(SampleEffects, ShapeOnABlockShorterThanItsPointsStaysBetweenThem)
{
    // Several points inside one frame: each level lies between the points around it,
    // never beyond 0 .. 100.
    for (int32_t frames = 1; frames <= 6; ++frames) {
        // Each sample of 10000 must end between 0 and 15000, a gain of 0 to 150%.
        auto s = makeTestSound(SampleWidth::Bits16, 1, 8000, std::vector<int32_t>(frames, 10000));
        ASSERT_TRUE(shapeVolume(*s, kDense));
        for (int32_t v : samplesOf(*s)) {
            EXPECT_GE(v, 0);
            EXPECT_LE(v, 15000);
        }
    }
}

TEST_F(SampleEffects, MechanizeTriangle)
{
    // q 30 at 22050 Hz: P 83, period 332 frames; frame 0 × 83/84, 166 × −83/84, 83 × 0.
    auto s = makeTestSound(SampleWidth::Bits16, 1, 22050, std::vector<int32_t>(400, 8400));
    ASSERT_TRUE(mechanize(*s, 30));
    const auto v = samplesOf(*s);
    EXPECT_EQ(v[0], 8300);
    EXPECT_EQ(v[83], 0);
    EXPECT_EQ(v[166], -8300);
    EXPECT_EQ(v[332], 8300);
}

TEST_F(SampleEffects, MechanizePeriodIsAtLeastOne)
{
    // A quality or rate that would make the period 0 or negative still divides safely.
    const int32_t qualities[] = {0, -100, -32768};
    // At 48000 Hz each of these qualities must give P = 1, traced below.
    for (int32_t q : qualities) {
        auto s = makeTestSound(SampleWidth::Bits16, 1, 48000, {1000, 1000, 1000, 1000, 1000});
        EXPECT_TRUE(mechanize(*s, q)) << q;
        // P = 1: w runs 1, 0, −1, 0 over four frames, divided by 2.
        EXPECT_EQ(samplesOf(*s), (std::vector<int32_t>{500, 0, -500, 0, 500})) << q;
    }
    auto big = makeTestSound(SampleWidth::Bits16, 1, INT32_MAX, {1000, 1000});
    EXPECT_TRUE(mechanize(*big, 100));
}

}  // namespace
}  // namespace sonorell::testing
