// Effects that move samples or mix channels: Reverse, Exchange channels, Echo and Reverb,
// Interpolate, Pan; and Maximize and Offset, which measure before they change.

#include <algorithm>

#include "effect_test_support.h"
#include "effects/effect_commands.h"
#include "effects/effects.h"
#include "support/table_commands.h"

namespace sonorell::testing {
namespace {

// Derives from EffectTest for the undo, progress, message and player fakes.
class FrameEffects : public EffectTest {};

// The visited samples of the block as indices into the interleaved values.
std::vector<std::size_t> visited(const Sound& s)
{
    // Frame by frame, then channel by channel, with only the channels the mode edits: one index
    // per frame in left or right mode, every channel in mode 0.
    std::vector<std::size_t> out;
    for (int64_t f = s.startMarker; f <= s.finishMarker; ++f)
        for (int c = 0; c < s.channels; ++c)
            if (edited(s, f, c)) out.push_back(at(s, f, c));
    return out;
}

void expectOthersUntouched(Sound& s, const std::vector<uint8_t>& before, const std::vector<bool>& mayChange)
{
    const auto now = blockBytes(s);
    // The check passes only when the block has not grown, so the byte loop below reads no further
    // than before holds.
    ASSERT_EQ(now.size(), before.size() >= now.size() ? now.size() : before.size());
    const std::size_t bytes = static_cast<std::size_t>(s.workingBytes());
    // mayChange is indexed by interleaved sample; each sample covers workingBytes bytes in the
    // block.
    for (std::size_t k = 0; k < mayChange.size(); ++k) {
        if (mayChange[k]) continue;
        for (std::size_t b = 0; b < bytes; ++b)
            ASSERT_EQ(now[k * bytes + b], before[k * bytes + b]) << "sample " << k;
    }
}

TEST_F(FrameEffects, ReverseInEveryLayout)
{
    for (auto width : kWidths) {
        for (const auto& layout : kLayouts) {
            for (int32_t len : {1, 2, 5, 6}) {
                SCOPED_TRACE(std::string(widthName(width)) + " " + layout.name + " " + std::to_string(len));
                auto s = layoutSound(width, layout, 12);
                s->startMarker = 3;
                s->finishMarker = 3 + len - 1;
                const auto before = stateOf(*s);
                const auto in = valuesOf(*s);
                const auto idx = visited(*s);
                ASSERT_TRUE(reverse(*s));
                const auto out = valuesOf(*s);
                // Visited samples per channel come back in reverse order.
                const int per = s->channelMode == 0 ? s->channels : 1;
                for (std::size_t n = 0; n < idx.size(); ++n) {
                    const std::size_t frame = n / static_cast<std::size_t>(per);
                    const std::size_t ch = n % static_cast<std::size_t>(per);
                    // Visited sample n, in slot ch of block frame frame, must now hold the sample
                    // from the same slot of frame len − 1 − frame; with len 5, frame 1 takes frame
                    // 3.
                    const std::size_t mirror = (static_cast<std::size_t>(len) - 1 - frame) * static_cast<std::size_t>(per) + ch;
                    EXPECT_EQ(out[idx[n]], in[idx[mirror]]);
                }
                std::vector<bool> may(in.size(), false);
                for (auto k : idx) may[k] = true;
                expectOthersUntouched(*s, before.bytes, may);
                undo.restore(*s);
                EXPECT_EQ(stateOf(*s), before);
            }
        }
    }
}

TEST_F(FrameEffects, ExchangeIgnoresTheModeAndRefusesMono)
{
    for (auto width : kWidths) {
        for (int mode : {0, 1, 2}) {
            auto s = makeTestSound(width, 2, 8000, {256, 512, 768, 1024, 1280, 1536});
            s->setChannelMode(mode);
            s->startMarker = 1;
            const auto before = stateOf(*s);
            ASSERT_TRUE(exchangeChannels(*s));
            // With startMarker 1 frame 0 keeps 256, 512, and frames 1 and 2 swap their channels,
            // in every mode.
            EXPECT_EQ(samplesOf(*s), (std::vector<int32_t>{256, 512, 1024, 768, 1536, 1280}));
            undo.restore(*s);
            EXPECT_EQ(stateOf(*s), before);
        }
        auto mono = makeTestSound(width, 1, 8000, {1, 2});
        // A mono sound is refused and is not marked modified.
        EXPECT_FALSE(exchangeChannels(*mono));
        EXPECT_FALSE(mono->modified);
    }
}

// ---------------------------------------------------------------- echo

// Straightforward echo over the visited samples (indices), in the interleaved values.
std::vector<int32_t> referenceEcho(std::vector<int32_t> v, const std::vector<std::size_t>& idx, int64_t n,
                                   std::size_t delay, int32_t p, bool reverb, bool is16)
{
    // in keeps the original values: plain echo adds those, while reverb reads v, which already
    // holds earlier echoes, so each echo is echoed again.
    const std::vector<int32_t> in = v;
    for (int64_t j = 0; j < n; ++j) {
        const std::size_t src = idx[static_cast<std::size_t>(j)];
        const int32_t sv = reverb ? v[src] : in[src];
        // Each addition is clipped at once, so a later echo landing on the same sample starts from
        // the clipped value.
        v[src + delay] = clipValue(int64_t{v[src + delay]} + sv * p / 100, is16);
    }
    return v;
}

TEST_F(FrameEffects, EchoMatchesTheReference)
{
    struct Case {
        double seconds;
        int32_t percent;
        bool reverb;
        bool outside;
        int64_t frames;
    };
    const Case cases[] = {
        {0.001, 50, false, true, 60},  {0.001, 50, true, true, 60},   {0.001, 75, false, false, 60},
        {0.001, 90, true, false, 60},  {0.0005, 150, true, true, 60}, {0.004, 999, false, true, 60},
        {0.001, 40, false, true, 70000}, {0.001, 60, true, true, 70000},
    };
    for (const auto& c : cases) {
        for (auto width : kWidths) {
            for (const auto& layout : kLayouts) {
                SCOPED_TRACE(std::string(widthName(width)) + " " + layout.name + " " +
                             std::to_string(c.seconds) + " " + std::to_string(c.percent) +
                             (c.reverb ? " reverb" : "") + (c.outside ? " outside" : "") +
                             " " + std::to_string(c.frames));
                auto s = layoutSound(width, layout, c.frames, 8000);
                s->startMarker = 2;
                s->finishMarker = static_cast<int32_t>(c.frames - 20);
                s->modifyOutsideBlock = c.outside;
                const auto before = stateOf(*s);
                // Delay in frames: 8000 × 0.001 = 8, doubled to 16 for reverb; 0.0005 s gives 4,
                // then 8, and 0.004 s gives 32.
                const int64_t d = static_cast<int64_t>(8000 * c.seconds) * (c.reverb ? 2 : 1);
                // With finish = frames − 20 only the 32-frame delay reaches past the end (finish +
                // 33 = frames + 13), so only the 0.004 s case grows.
                const bool grows = c.outside && s->frameCount < s->finishMarker + d + 1;
                auto in = valuesOf(*s);
                const auto idx = visited(*s);
                // When samples outside the block are not to change, the last d frames of visited
                // samples would echo outside it and are not added.
                const int64_t n = c.outside ? static_cast<int64_t>(idx.size())
                                            : static_cast<int64_t>(idx.size()) - d * (s->channelMode == 0 ? s->channels : 1);
                // The grown tail starts at 0 in the reference, the value the new frames are
                // expected to hold.
                if (grows) in.resize(in.size() + static_cast<std::size_t>(d * s->channels), 0);
                // In interleaved values the delay is d × channels samples.
                const auto want = referenceEcho(in, idx, n, static_cast<std::size_t>(d * s->channels),
                                                c.percent, c.reverb, s->is16());
                ASSERT_TRUE(echo(*s, c.seconds, c.percent, c.reverb));
                EXPECT_EQ(s->frameCount, before.frames + (grows ? d : 0));
                EXPECT_EQ(undo.lastName, "echo");
                // The snapshot covers the block plus the delay, up to the end of the original
                // sound: 60 frames, finish 40 and d 8 give min(47, 58) = 47.
                EXPECT_EQ(undo.lastCount, std::min<int64_t>(s->finishMarker - 2 + 1 + d, before.frames - 2));
                const auto out = valuesOf(*s);
                ASSERT_EQ(out.size(), want.size());
                EXPECT_TRUE(out == want);
                undo.restore(*s);
                EXPECT_EQ(stateOf(*s), before);
            }
        }
    }
}

TEST_F(FrameEffects, EchoValuesFromTheText)
{
    std::vector<int32_t> v(20, 0);
    v[0] = 1000;
    auto s = makeTestSound(SampleWidth::Bits16, 1, 2000, v);
    // 2000 Hz × 0.001 s is 2 frames; the echo of the last frame lands at frame 21, so the sound
    // grows to 22 frames.
    ASSERT_TRUE(echo(*s, 0.001, 50, false));  // d = 2
    EXPECT_EQ(s->frameCount, 22);
    EXPECT_EQ(samplesOf(*s)[2], 500);

    auto r = makeTestSound(SampleWidth::Bits16, 1, 2000, v);
    // Reverb doubles the delay to 4 frames and each echo is half the one before: 1000, 500, 250,
    // 125, then 62 as 125 × 50 / 100 truncates.
    ASSERT_TRUE(echo(*r, 0.001, 50, true));  // d = 4
    const auto out = samplesOf(*r);
    EXPECT_EQ(out[4], 500);
    EXPECT_EQ(out[8], 250);
    EXPECT_EQ(out[12], 125);
    EXPECT_EQ(out[16], 62);
}

// The sound grows only when the echo passes its end: a delay that ends exactly at the
// last frame keeps the length.
TEST_F(FrameEffects, EchoGrowsOnlyPastTheEnd)
{
    struct Case {
        int32_t finish;
        int32_t frames;  // after echo 0.5 s of an 8000-frame sound at 8000 Hz
    } cases[] = {{3998, 8000}, {3999, 8000}, {4000, 12000}};  // a sound that grows grows by the delay
    for (const Case& c : cases) {
        SCOPED_TRACE(c.finish);
        std::vector<int32_t> v(8000, 0);
        v[0] = 1000;
        v[3999] = 2000;
        auto s = makeTestSound(SampleWidth::Bits16, 1, 8000, v);
        s->startMarker = 0;
        s->finishMarker = c.finish;
        ASSERT_TRUE(runEntry(cmd::Echo, *s, {0.5, int32_t{50}, false}));
        EXPECT_EQ(s->frameCount, c.frames);
        const auto out = samplesOf(*s);
        EXPECT_EQ(out[4000], 500);
        // Frame 7999 gets half of the 2000 at frame 3999 only when that frame is in the block.
        EXPECT_EQ(out[7999], c.finish >= 3999 ? 1000 : 0);
    }
}

// Reaching the length limit of 2^31 - 1 frames says that the sound would be too long,
// not that memory is short.
TEST_F(FrameEffects, EchoPastTheLengthLimitSaysTooLong)
{
    // At INT32_MAX Hz a 1.5 s delay is far more than 2^31 − 1 frames, so the length check refuses
    // before any snapshot.
    auto s = makeTestSound(SampleWidth::Bits16, 1, INT32_MAX, std::vector<int32_t>(10, 7));
    const auto before = stateOf(*s);
    EXPECT_FALSE(runEntry(cmd::Echo, *s, {1.5, int32_t{50}, false}));
    EXPECT_EQ(stateOf(*s), before);
    EXPECT_EQ(undo.saves, 0);
    ASSERT_EQ(messages.messages.size(), 1u);
    EXPECT_EQ(messages.messages[0].caption, "Echo");
    EXPECT_EQ(messages.messages[0].text, kSoundTooLongText);
}

TEST_F(FrameEffects, EchoShorterThanAFrameChangesNothingButStopsPlayback)
{
    auto s = makeTestSound(SampleWidth::Bits16, 1, 8000, {1, 2, 3});
    player.current = s.get();
    player.playing = true;
    // 8000 × 0.0001 = 0.8 truncates to 0 frames, so nothing is saved or marked, yet playback is
    // stopped exactly once.
    ASSERT_TRUE(echo(*s, 0.0001, 50, false));
    EXPECT_EQ(player.stops, 1);
    EXPECT_EQ(undo.saves, 0);
    EXPECT_FALSE(s->modified);
}

TEST_F(FrameEffects, EchoLongerThanTheBlockWithoutOutsideChangesNothing)
{
    auto s = makeTestSound(SampleWidth::Bits16, 1, 8000, {1, 2, 3, 4});
    s->modifyOutsideBlock = false;
    const auto bytes = blockBytes(*s);
    // The 8-frame delay is longer than the 4-frame block, so no sample changes, although one
    // snapshot is still taken.
    ASSERT_TRUE(echo(*s, 0.001, 50, false));
    EXPECT_EQ(undo.saves, 1);
    EXPECT_EQ(blockBytes(*s), bytes);
}

TEST_F(FrameEffects, EchoFailedEnlargementDiscardsAndKeepsTheSound)
{
    auto s = makeTestSound(SampleWidth::Bits16, 2, 8000, std::vector<int32_t>(200, 7));
    const auto before = stateOf(*s);
    // 0.01 s adds 80 frames past the end, more than a limit of the current block allows; the
    // snapshot is discarded and the state is kept.
    services().allocationLimit = s->blockBytes();
    EXPECT_FALSE(echo(*s, 0.01, 50, false));
    EXPECT_EQ(undo.discards, 1);
    EXPECT_FALSE(undo.ownsSnapshot(*s));
    EXPECT_EQ(stateOf(*s), before);
    // A delay beyond any 32-bit length fails the same way.
    services().allocationLimit = static_cast<std::size_t>(INT32_MAX) * 4u;
    EXPECT_FALSE(echo(*s, 1e12, 50, false));
    EXPECT_EQ(stateOf(*s), before);
}

// ---------------------------------------------------------------- interpolate

TEST_F(FrameEffects, InterpolateWritesTheLine)
{
    auto s = makeTestSound(SampleWidth::Bits16, 1, 8000, {0, 77, -5, 1000});
    // Writes v_i = v_first + (v_last − v_first) × i / n over the n block frames with truncating
    // division, so the last frame gets 750 and not 1000.
    ASSERT_TRUE(interpolate(*s));
    EXPECT_EQ(samplesOf(*s), (std::vector<int32_t>{0, 250, 500, 750}));
    EXPECT_EQ(undo.lastName, "interpolate");

    auto one = makeTestSound(SampleWidth::Bits16, 1, 8000, {1234});
    ASSERT_TRUE(interpolate(*one));
    // With one frame i is 0 and the value stays.
    EXPECT_EQ(samplesOf(*one), (std::vector<int32_t>{1234}));

    // Extremes at both widths: the unsigned bytes at 8 bits, full range at 16.
    auto wide = makeTestSound(SampleWidth::Bits16, 1, 8000, {-32768, 0, 0, 32767});
    ASSERT_TRUE(interpolate(*wide));
    // 65535 × i / 4 gives 16383, 32767 and 49151, so the values are −16385, −1 and 16383.
    EXPECT_EQ(samplesOf(*wide), (std::vector<int32_t>{-32768, -16385, -1, 16383}));
    auto bytes = makeTestSound(SampleWidth::Bits8, 1, 8000, {-32768, 0, 0, 32767});
    ASSERT_TRUE(interpolate(*bytes));
    // At 8 bits the line runs on the stored bytes 0 and 255: 255 × i / 4 gives 63, 127 and 191.
    EXPECT_EQ(blockBytes(*bytes), (std::vector<uint8_t>{0, 63, 127, 191}));
}

TEST_F(FrameEffects, InterpolateKeepsTheOtherChannel)
{
    for (auto width : kWidths) {
        for (const auto& layout : kLayouts) {
            auto s = layoutSound(width, layout, 30);
            s->startMarker = 4;
            s->finishMarker = 20;
            const auto before = stateOf(*s);
            const auto idx = visited(*s);
            ASSERT_TRUE(interpolate(*s));
            std::vector<bool> may(static_cast<std::size_t>(30 * layout.channels), false);
            for (auto k : idx) may[k] = true;
            expectOthersUntouched(*s, before.bytes, may);
            undo.restore(*s);
            EXPECT_EQ(stateOf(*s), before);
        }
    }
}

// ---------------------------------------------------------------- pan

TEST_F(FrameEffects, PanLevels)
{
    // Constant pan levels from position 0 to 1000: 50 for centre, 100 for full left, 0 for full
    // right, 25 for a quarter.
    const Envelope centre{{{0, 50}, {1000, 50}}};
    const Envelope left{{{0, 100}, {1000, 100}}};
    const Envelope right{{{0, 0}, {1000, 0}}};
    const Envelope quarter{{{0, 25}, {1000, 25}}};
    for (auto width : kWidths) {
        for (int mode : {0, 1, 2}) {
            const std::vector<int32_t> in{20000, 16000, -8192, 4096, 25600, 25600};
            auto s = makeTestSound(width, 2, 8000, in);
            s->setChannelMode(mode);
            // Centre leaves every sample as it was built, in every mode.
            ASSERT_TRUE(pan(*s, centre));
            EXPECT_EQ(samplesOf(*s), samplesOf(*makeTestSound(width, 2, 8000, in)));

            auto l = makeTestSound(width, 2, 8000, in);
            l->setChannelMode(mode);
            ASSERT_TRUE(pan(*l, left));
            const auto lv = valuesOf(*l);
            const bool is16 = l->is16();
            const int32_t unit = is16 ? 1 : 256;
            // Full left puts left + right into the left channel, clipped to the width (36000 clips
            // to 32767 at 16 bits), and empties the right.
            EXPECT_EQ(lv[0], clipValue((20000 + 16000) / unit, is16));
            EXPECT_EQ(lv[1], 0);
            EXPECT_EQ(lv[2], (-8192 + 4096) / unit);
            EXPECT_EQ(lv[4], clipValue(51200 / unit, is16));

            auto r = makeTestSound(width, 2, 8000, in);
            ASSERT_TRUE(pan(*r, right));
            const auto rv = valuesOf(*r);
            // Full right empties the left channel and puts the sum, −4096 for frame 1, into the
            // right.
            EXPECT_EQ(rv[0], 0);
            EXPECT_EQ(rv[3], (-8192 + 4096) / unit);

            auto q = makeTestSound(width, 2, 8000, in);
            ASSERT_TRUE(pan(*q, quarter));
            const auto qv = valuesOf(*q);
            // p 25: A 50, B 100: left × 0.5, right + half of left.
            const int32_t l0 = 20000 / unit;
            const int32_t r0 = 16000 / unit;
            EXPECT_EQ(qv[0], l0 * 50 / 100);
            EXPECT_EQ(qv[1], (l0 * 50 + r0 * 100) / 100);
        }
    }
}

TEST_F(FrameEffects, PanRefusesMonoAndBrokenEnvelopes)
{
    auto mono = makeTestSound(SampleWidth::Bits16, 1, 8000, {1, 2});
    EXPECT_FALSE(pan(*mono, Envelope{{{0, 50}, {1000, 50}}}));
    auto s = makeTestSound(SampleWidth::Bits16, 2, 8000, {1, 2, 3, 4});
    const auto before = stateOf(*s);
    // Empty, a single point, an end short of 1000, a start after 0, positions that go back, a
    // level above 100 and a level below 0 are each refused by envelopeIsValid, pan and
    // shapeVolume.
    const Envelope broken[] = {
        Envelope{},
        Envelope{{{0, 50}}},
        Envelope{{{0, 50}, {999, 50}}},
        Envelope{{{5, 50}, {1000, 50}}},
        Envelope{{{0, 50}, {600, 50}, {400, 50}, {1000, 50}}},
        Envelope{{{0, 50}, {1000, 101}}},
        Envelope{{{0, -1}, {1000, 50}}},
    };
    for (const auto& e : broken) {
        EXPECT_FALSE(envelopeIsValid(e));
        EXPECT_FALSE(pan(*s, e));
        EXPECT_FALSE(shapeVolume(*s, e));
    }
    EXPECT_EQ(undo.saves, 0);
    EXPECT_EQ(stateOf(*s), before);
    // Equal positions in a row, a jump at 300, are accepted.
    EXPECT_TRUE(envelopeIsValid(Envelope{{{0, 50}, {300, 0}, {300, 100}, {1000, 50}}}));
}

TEST_F(FrameEffects, PanUndo)
{
    for (auto width : kWidths) {
        // kLayouts[2] is the left-only stereo layout.
        auto s = layoutSound(width, kLayouts[2], 50);
        s->startMarker = 10;
        s->finishMarker = 30;
        const auto before = stateOf(*s);
        ASSERT_TRUE(pan(*s, Envelope{{{0, 0}, {500, 100}, {1000, 30}}}));
        EXPECT_NE(blockBytes(*s), before.bytes);
        undo.restore(*s);
        EXPECT_EQ(stateOf(*s), before);
    }
}

// ---------------------------------------------------------------- maximize

TEST_F(FrameEffects, MaximizeCases)
{
    struct Case {
        SampleWidth width;
        std::vector<int32_t> values;  // 16-bit values (8-bit: byte − 128 times 256)
        int32_t percent;              // expected volume, 0 for none
    };
    // At 16 bits the percentage is 3276700 / peak truncated: 3276700 / 16384 gives 199 and 3276700
    // / 1000 gives 3276, while a peak of 655 would need 5002, above the 5000 limit.
    const Case cases[] = {
        {SampleWidth::Bits16, {100, 16384, -8192, 3}, 199},
        {SampleWidth::Bits16, {100, 16384, -32768, 3}, 0},
        {SampleWidth::Bits16, {100, -16384, 32767, 3}, 0},
        {SampleWidth::Bits16, {0, 0, 0}, 0},
        {SampleWidth::Bits16, {655, -600}, 0},   // p above 5000
        {SampleWidth::Bits16, {-1000, 500}, 3276},
        {SampleWidth::Bits8, {(100 - 128) * 256, (160 - 128) * 256, 0}, 387},
        {SampleWidth::Bits8, {0, 0}, 0},
        {SampleWidth::Bits8, {(255 - 128) * 256, 0}, 0},
    };
    for (const auto& c : cases) {
        auto s = makeTestSound(c.width, 1, 8000, c.values);
        auto expect = makeTestSound(c.width, 1, 8000, c.values);
        if (c.percent != 0) {
            // A nested override switches undo and progress off while the expected sound is built,
            // so the fixture's counters see only maximize.
            ServicesOverride quiet;
            services().undo = nullptr;
            services().progress = nullptr;
            ASSERT_TRUE(changeVolume(*expect, c.percent));
        }
        const int savesBefore = undo.saves;
        ASSERT_TRUE(maximize(*s));
        EXPECT_EQ(blockBytes(*s), blockBytes(*expect));
        // maximize saves one snapshot, named volume, only when it changes the volume.
        EXPECT_EQ(undo.saves - savesBefore, c.percent != 0 ? 1 : 0);
        if (c.percent != 0) {
            EXPECT_EQ(undo.lastName, "volume");
        }
    }
}

TEST_F(FrameEffects, MaximizeShowsTheScanThenTheVolume)
{
    auto s = makeTestSound(SampleWidth::Bits16, 1, 8000, {100, 16384, -8192});
    ASSERT_TRUE(maximize(*s));
    // Two progress runs in order: the scan, then the volume change.
    ASSERT_EQ(progress.count('b'), 2);
    EXPECT_EQ(progress.events.front().caption, "Scanning for maximum");
    std::vector<std::string> captions;
    for (const auto& e : progress.events)
        if (e.kind == 'b') captions.push_back(e.caption);
    EXPECT_EQ(captions, (std::vector<std::string>{"Scanning for maximum", "Changing volume"}));
}

// ---------------------------------------------------------------- offset

TEST_F(FrameEffects, MeasureOffset)
{
    struct Case {
        SampleWidth width;
        int channels;
        std::vector<int32_t> values;
        double want;
    };
    // The offset is minus the mean in full-scale units (32768 at 16 bits, 128 at 8 bits); a mean
    // of 0.5 step, as in {0, 1}, gives 0.
    const Case cases[] = {
        {SampleWidth::Bits16, 1, {100, 100, 100, 100}, -100.0 / 32768},
        {SampleWidth::Bits16, 1, {0, 1}, 0.0},
        {SampleWidth::Bits16, 2, {300, 100, 300, 100}, -200.0 / 32768},
        {SampleWidth::Bits8, 1, {10 * 256, 10 * 256}, -10.0 / 128},
        {SampleWidth::Bits8, 1, {256, 0}, 0.0},
    };
    for (const auto& c : cases) {
        auto s = makeTestSound(c.width, c.channels, 8000, c.values);
        const auto bytes = blockBytes(*s);
        EXPECT_DOUBLE_EQ(measureOffset(*s), c.want);
        // Measuring changes no byte and saves no snapshot.
        EXPECT_EQ(blockBytes(*s), bytes);
        EXPECT_EQ(undo.saves, 0);
    }
}

TEST_F(FrameEffects, MeasureOffsetReadsOnlyTheFirstFrames)
{
    // 32766 frames at 16 bits: a long tail of another level is not measured.
    std::vector<int32_t> v(40000, 500);
    // Only the first 32766 frames are read at 16 bits and the first 65533 at 8 bits, so the tail
    // at another level does not count.
    std::fill(v.begin() + 32766, v.end(), -20000);
    auto s = makeTestSound(SampleWidth::Bits16, 1, 8000, v);
    EXPECT_DOUBLE_EQ(measureOffset(*s), -500.0 / 32768);
    std::vector<int32_t> b(70000, 20 * 256);
    std::fill(b.begin() + 65533, b.end(), -100 * 256);
    auto e = makeTestSound(SampleWidth::Bits8, 1, 8000, b);
    EXPECT_DOUBLE_EQ(measureOffset(*e), -20.0 / 128);
}

TEST_F(FrameEffects, ApplyOffsetBelowOneStepDoesNothing)
{
    auto s = makeTestSound(SampleWidth::Bits16, 1, 8000, {100, 100});
    // 0.00001 × 32768 is about 0.33 of a step, so nothing is saved and the sound is not marked
    // modified.
    ASSERT_TRUE(applyOffset(*s, 0.00001));
    EXPECT_EQ(undo.saves, 0);
    EXPECT_FALSE(s->modified);
    // Applying the measured −100 / 32768 brings both samples to 0.
    ASSERT_TRUE(applyOffset(*s, measureOffset(*s)));
    EXPECT_EQ(samplesOf(*s), (std::vector<int32_t>{0, 0}));
}

}  // namespace
}  // namespace sonorell::testing
