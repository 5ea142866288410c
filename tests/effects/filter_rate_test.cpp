// The four filters, Resample, Playback rate and Transpose.

#include <cmath>

#include "commands/command_table.h"
#include "effect_test_support.h"
#include "effects/effect_commands.h"
#include "effects/effects.h"
#include "support/table_commands.h"

namespace sonorell::testing {
namespace {

// Derives from EffectTest, so every test here starts with the in-memory undo, the progress,
// message and player fakes, and undo allowed.
class FilterRate : public EffectTest {};

// Looks up the kind's table and hands its tap count, feedback and feed-forward coefficients and
// shift to filter, so the effect and referenceFilter always work from the same numbers.
bool runFilter(Sound& s, FilterKind kind)
{
    const FilterTable& t = filterTable(kind);
    return filter(s, t.taps, t.feedback, t.feedForward, t.shift);
}

// The direct-form recursion written out: y[n] = (Σ b[j]·x[n−j] − Σ a[j]·y[n−j]) >> s.
std::vector<int64_t> referenceFilter(const std::vector<int32_t>& x, const FilterTable& t)
{
    // The reference holds its output in int64 and never clips; clipping to the width happens only
    // when the tests compare, through clipValue.
    std::vector<int64_t> y(x.size());
    for (std::size_t n = 0; n < x.size(); ++n) {
        int64_t acc = 0;
        for (int j = 0; j < t.taps; ++j) {
            // Terms that would reach before the first sample of x are dropped, so the recursion
            // starts from zero history at the block's first frame.
            if (n < static_cast<std::size_t>(j)) break;
            acc += int64_t{x[n - static_cast<std::size_t>(j)]} * t.feedForward[static_cast<std::size_t>(j)];
            // feedback[0] is never used; the history fed back is the reference's own shifted but
            // unclipped output.
            if (j > 0) acc -= y[n - static_cast<std::size_t>(j)] * t.feedback[static_cast<std::size_t>(j)];
        }
        // A right shift of a negative int64 rounds toward minus infinity, so −3 >> 1 gives −2, not
        // −1.
        y[n] = acc >> t.shift;
    }
    return y;
}

// A constant 1000 at 8000 Hz shows the step response of one lowpass and one highpass: the first
// five outputs, and the value each one settles to.
TEST_F(FilterRate, ValuesFromTheText)
{
    auto s = makeTestSound(SampleWidth::Bits16, 1, 8000, std::vector<int32_t>(600, 1000));
    ASSERT_TRUE(runFilter(*s, FilterKind::Lowpass50));
    auto v = samplesOf(*s);
    EXPECT_EQ(std::vector<int32_t>(v.begin(), v.begin() + 5), (std::vector<int32_t>{22, 162, 525, 985, 1202}));
    // From frame 400 the lowpass output has settled within one step of the input; the truncating
    // shift can leave it at 999.
    for (std::size_t i = 400; i < v.size(); ++i) EXPECT_TRUE(v[i] == 999 || v[i] == 1000) << i;

    auto h = makeTestSound(SampleWidth::Bits16, 1, 8000, std::vector<int32_t>(600, 1000));
    ASSERT_TRUE(runFilter(*h, FilterKind::Highpass25));
    v = samplesOf(*h);
    EXPECT_EQ(std::vector<int32_t>(v.begin(), v.begin() + 5), (std::vector<int32_t>{503, -95, -109, 69, 174}));
    EXPECT_EQ(v.back(), -2);
    // lastName comes from the most recent save, here the highpass run.
    EXPECT_EQ(undo.lastName, "filter");
}

TEST_F(FilterRate, EveryFilterMatchesTheReferenceInEveryLayout)
{
    const FilterKind kinds[] = {FilterKind::Lowpass50, FilterKind::Lowpass25, FilterKind::Highpass10,
                                FilterKind::Highpass25};
    struct Size {
        int64_t frames;
        int32_t start, finish;
    };
    // The whole sound, a one-frame block at frame 7, an inner block, and a block of 70001 frames
    // inside 70010.
    const Size sizes[] = {{30, 0, 29}, {30, 7, 7}, {40, 3, 33}, {70010, 4, 70004}};
    for (auto kind : kinds) {
        const FilterTable& t = filterTable(kind);
        for (auto width : kWidths) {
            for (const auto& layout : kLayouts) {
                for (const auto& size : sizes) {
                    // The 70010-frame size runs only in the mono, stereo and right-only layouts.
                    if (size.frames > 1000 && layout.mode == 1) continue;
                    SCOPED_TRACE(std::string(widthName(width)) + " " + layout.name + " taps " +
                                 std::to_string(t.taps) + " frames " + std::to_string(size.frames));
                    auto s = layoutSound(width, layout, size.frames, 8000, 7);
                    s->startMarker = size.start;
                    s->finishMarker = size.finish;
                    const auto before = stateOf(*s);
                    // valuesOf gives signed values (byte − 128 at 8 bits), so the same reference
                    // serves both widths and clipValue clips to −128…127 at 8 bits.
                    const auto in = valuesOf(*s);
                    ASSERT_TRUE(runFilter(*s, kind));
                    const auto out = valuesOf(*s);
                    const auto outBytes = blockBytes(*s);
                    for (int ch = 0; ch < layout.channels; ++ch) {
                        std::vector<int32_t> x;
                        // x holds only the block's frames of this channel, so anything before
                        // startMarker has no part in the expected output.
                        for (int64_t f = size.start; f <= size.finish; ++f) x.push_back(in[at(*s, f, ch)]);
                        const auto y = referenceFilter(x, t);
                        for (int64_t f = 0; f < size.frames; ++f) {
                            const auto k = at(*s, f, ch);
                            if (edited(*s, f, ch)) {
                                // For an edited sample, the reference output at offset f − start
                                // clipped to the width must equal what the effect stored.
                                ASSERT_EQ(out[k], clipValue(y[static_cast<std::size_t>(f - size.start)], s->is16()))
                                    << "frame " << f << " channel " << ch;
                            } else {
                                // Samples that are not edited, such as frames outside the block or
                                // the other channel in left or right mode, must keep every byte
                                // they had before.
                                for (int b = 0; b < s->workingBytes(); ++b) {
                                    const auto byte = k * static_cast<std::size_t>(s->workingBytes()) + static_cast<std::size_t>(b);
                                    ASSERT_EQ(outBytes[byte], before.bytes[byte]) << "frame " << f;
                                }
                            }
                        }
                    }
                    // Restoring and comparing the whole state shows that the snapshot covered
                    // every byte the filter changed.
                    undo.restore(*s);
                    EXPECT_EQ(stateOf(*s), before);
                }
            }
        }
    }
}

TEST_F(FilterRate, SilenceStaysSilentAndOneFrame)
{
    for (auto width : kWidths) {
        auto s = makeTestSound(width, 2, 8000, std::vector<int32_t>(64, 0));
        ASSERT_TRUE(runFilter(*s, FilterKind::Highpass10));
        EXPECT_EQ(samplesOf(*s), std::vector<int32_t>(64, 0));
    }
    auto one = makeTestSound(SampleWidth::Bits16, 1, 8000, {1000});
    ASSERT_TRUE(runFilter(*one, FilterKind::Lowpass25));
    // With one frame only the first feed-forward term counts: 84 × 1000 = 84000, and 84000 >> 13 =
    // 10.
    EXPECT_EQ(samplesOf(*one)[0], (84 * 1000) >> 13);
}

// filter refuses a tap count of 0, a count longer than the tables, a feedback coefficient above
// kMaxFilterCoefficient, and shifts of 31 and −1, each before any snapshot; with three taps and a
// shift of 14 the same tables are accepted.
TEST_F(FilterRate, UnusableTablesAreRefused)
{
    auto s = makeTestSound(SampleWidth::Bits16, 1, 8000, {1, 2, 3});
    const int32_t ok[] = {16384, 1, 2};
    const int32_t huge[] = {16384, kMaxFilterCoefficient + 1, 2};
    EXPECT_FALSE(filter(*s, 0, ok, ok, 14));
    EXPECT_FALSE(filter(*s, 4, ok, ok, 14));  // tables shorter than the count
    EXPECT_FALSE(filter(*s, 3, huge, ok, 14));
    EXPECT_FALSE(filter(*s, 3, ok, ok, 31));
    EXPECT_FALSE(filter(*s, 3, ok, ok, -1));
    EXPECT_EQ(undo.saves, 0);
    EXPECT_TRUE(filter(*s, 3, ok, ok, 14));
}

TEST_F(FilterRate, ShortMemoryForTheHistories)
{
    auto s = makeTestSound(SampleWidth::Bits16, 2, 8000, {1, 2, 3, 4});
    const auto bytes = blockBytes(*s);
    // Only 16 bytes may be allocated, so the histories for two channels cannot be had; the command
    // entry then shows exactly one exclamation message and leaves the block untouched.
    services().allocationLimit = 16;
    EXPECT_FALSE(runEntry(cmd::Lowpass50, *s));
    ASSERT_EQ(messages.messages.size(), 1u);
    EXPECT_EQ(messages.messages[0].caption, "Filters");
    EXPECT_EQ(messages.messages[0].text, "Insufficient memory for filters.");
    EXPECT_EQ(messages.messages[0].icon, MessageIcon::Exclamation);
    EXPECT_EQ(blockBytes(*s), bytes);
}

// ---------------------------------------------------------------- resample

// The stepping written out on separate buffers: source position, quotient, remainder and
// accumulator, from the end when the sound gets longer.
std::vector<int32_t> referenceResample(const std::vector<int32_t>& in, int channels, int64_t rate,
                                       int64_t newRate, bool interp)
{
    // The new length truncates: 100 frames at 22050 → 11025 give 50, at 11025 → 22050 give 200.
    const int64_t f = static_cast<int64_t>(in.size()) / channels;
    const int64_t m = f * newRate / rate;
    std::vector<int32_t> out(static_cast<std::size_t>(m * channels));
    // When the sound grows, the stepping runs from the last frame backward (dir −1), the order
    // that lets an in-place pass write without passing unread source frames; the reference copies
    // the order because the source positions it reaches depend on it.
    const bool back = m > f;
    const int64_t dir = back ? -1 : 1;
    // e is the remainder in units of 1/newRate of a source frame, and it sets the weight of the
    // next frame when interpolating.
    int64_t src = back ? f - 1 : 0, dst = back ? m - 1 : 0, e = 0;
    for (int64_t t = 0; t < m; ++t) {
        // j counts the output frames still to be written after this one.
        const int64_t j = m - 1 - t;
        for (int c = 0; c < channels; ++c) {
            const int32_t a = in[static_cast<std::size_t>(src * channels + c)];
            int32_t o = a;
            // There is no interpolation when e is 0 or when j ≤ newRate / rate, so the neighbour
            // at src + dir stays inside the source; at 11025 → 22050 that quotient is 2, and the
            // last three frames written (j = 2, 1, 0) are plain copies.
            if (interp && e != 0 && j > newRate / rate) {
                const int32_t n = in[static_cast<std::size_t>((src + dir) * channels + c)];
                // Linear interpolation with weight e / newRate, the product in int64 and the
                // division truncating toward zero.
                o = static_cast<int32_t>(a + (int64_t{n} - a) * e / newRate);
            }
            out[static_cast<std::size_t>(dst * channels + c)] = o;
        }
        // The whole part of the step; it is 0 whenever the rate rises.
        src += dir * (rate / newRate);
        dst += dir;
        e += rate % newRate;
        // The carry takes place only when e passes newRate strictly: at 11025 → 22050, e goes
        // 11025, 22050 (kept, weight 1), then 33075, which carries to 11025 and advances src.
        if (e > newRate) {
            e -= newRate;
            src += dir;
        }
    }
    return out;
}

TEST_F(FilterRate, ResampleMatchesTheSteppingInPlace)
{
    struct Case {
        int32_t rate, newRate;
        int64_t frames;
    };
    const Case cases[] = {
        {22050, 11025, 100}, {11025, 22050, 100}, {44100, 8000, 997}, {8000, 44100, 333},
        {22050, 32000, 1000}, {48000, 44100, 5000}, {7333, 48000, 77}, {44100, 22050, 70001},
    };
    for (const auto& c : cases) {
        for (auto width : kWidths) {
            for (int channels : {1, 2}) {
                for (bool interp : {false, true}) {
                    SCOPED_TRACE(std::to_string(c.rate) + " -> " + std::to_string(c.newRate) + " " +
                                 widthName(width) + " ch " + std::to_string(channels) + (interp ? " interp" : ""));
                    auto s = makeTestSound(width, channels, c.rate, testSignal(c.frames * channels, 3));
                    // The block at 5…9 and right-only mode do not limit resampling: the whole
                    // sound is snapshotted and the markers are reset to the full length.
                    s->startMarker = 5;
                    s->finishMarker = 9;
                    if (channels == 2) s->setChannelMode(2);
                    const auto before = stateOf(*s);
                    // The stored values (bytes at 8 bits) are what the stepping reads.
                    std::vector<int32_t> in = samplesOf(*s);
                    // At 8 bits samplesOf gives (byte − 128) × 256, so v / 256 + 128 gives back
                    // the stored byte, which is what the stepping interpolates; truncation on
                    // bytes differs from truncation on signed values.
                    if (!s->is16())
                        for (auto& v : in) v = v / 256 + 128;
                    auto want = referenceResample(in, channels, c.rate, c.newRate, interp);
                    ASSERT_TRUE(resample(*s, c.newRate, interp));
                    std::vector<int32_t> out = samplesOf(*s);
                    if (!s->is16())
                        for (auto& v : out) v = v / 256 + 128;
                    EXPECT_EQ(out, want);
                    EXPECT_EQ(s->sampleRate, c.newRate);
                    EXPECT_EQ(s->startMarker, 0);
                    EXPECT_EQ(s->finishMarker, s->frameCount - 1);
                    EXPECT_EQ(s->viewEnd, s->frameCount - 1);
                    EXPECT_EQ(undo.lastName, "resample");
                    EXPECT_EQ(undo.lastStart, 0);
                    EXPECT_EQ(undo.lastCount, before.frames);
                    undo.restore(*s);
                    EXPECT_EQ(stateOf(*s), before);
                }
            }
        }
    }
}

TEST_F(FilterRate, ResampleExamples)
{
    std::vector<int32_t> v(100);
    for (int i = 0; i < 100; ++i) v[static_cast<std::size_t>(i)] = i * 100;
    auto s = makeTestSound(SampleWidth::Bits16, 1, 22050, v);
    ASSERT_TRUE(resample(*s, 11025, false));
    ASSERT_EQ(s->frameCount, 50);
    const auto half = samplesOf(*s);
    // Halving takes every other source frame, so output i is input 2i, that is 200 × i.
    for (int i = 0; i < 50; ++i) EXPECT_EQ(half[static_cast<std::size_t>(i)], 200 * i);
    EXPECT_EQ(s->finishMarker, 49);

    auto u = makeTestSound(SampleWidth::Bits16, 1, 11025, v);
    ASSERT_TRUE(resample(*u, 22050, true));
    ASSERT_EQ(u->frameCount, 200);
    const auto dbl = samplesOf(*u);
    EXPECT_EQ(dbl[199], 9900);
    // Frame 199 is the first written, a copy of the last input; frame 198 lies halfway between the
    // last two inputs.
    EXPECT_EQ(dbl[198], 9850);  // the mean of its neighbours
    EXPECT_EQ(dbl[197], 9800);
    EXPECT_EQ(dbl[0], 0);  // the first three frames are plain copies
    // These frames are only required to be copies of some input sample, that is, multiples of 100.
    EXPECT_EQ(dbl[1] % 100, 0);
    EXPECT_EQ(dbl[2] % 100, 0);
}

TEST_F(FilterRate, ResampleTooSmallAChangeOrUnusableRates)
{
    auto s = makeTestSound(SampleWidth::Bits16, 1, 22050, testSignal(10000));
    const auto before = stateOf(*s);
    // 10000 × 22052 / 22050 truncates to 10000 frames, so nothing changes: the call succeeds
    // without a snapshot and the state stays as it was.
    EXPECT_TRUE(resample(*s, 22052, true));
    EXPECT_EQ(undo.saves, 0);
    EXPECT_EQ(stateOf(*s), before);
    // A new rate of 0 or below is refused, and so is a sound whose own rate is 0.
    EXPECT_FALSE(resample(*s, 0, true));
    EXPECT_FALSE(resample(*s, -5, false));
    s->sampleRate = 0;
    EXPECT_FALSE(resample(*s, 8000, false));
    s->sampleRate = 22050;
    EXPECT_EQ(stateOf(*s), before);
}

// A change of four frames or less does nothing; five resample.
TEST_F(FilterRate, ResampleNeedsAChangeOfFiveFrames)
{
    struct Case {
        int32_t rate;    // for 10000 frames at 10000 Hz
        int32_t frames;  // after
        int saves;
    } cases[] = {{10004, 10000, 0}, {10005, 10005, 1}, {9996, 10000, 0}, {9995, 9995, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rate);
        undo.saves = 0;
        auto s = makeTestSound(SampleWidth::Bits16, 1, 10000, testSignal(10000));
        ASSERT_TRUE(runEntry(cmd::Resample, *s, {c.rate, true}));
        EXPECT_EQ(s->frameCount, c.frames);
        EXPECT_EQ(undo.saves, c.saves);
        // The rate label and the modified flag change only when a resample actually took place.
        EXPECT_EQ(s->sampleRate, c.saves ? c.rate : 10000);
        EXPECT_EQ(s->modified, c.saves == 1);
    }
}

// Reaching the length limit says that the sound would be too long, not that memory is
// short.
TEST_F(FilterRate, ResamplePastTheLengthLimitSaysTooLong)
{
    auto s = makeTestSound(SampleWidth::Bits8, 1, 1, std::vector<int32_t>(50000, 0));
    const auto before = stateOf(*s);
    // 50000 frames from 1 Hz to 48000 Hz would be 2.4 × 10^9 frames, more than INT32_MAX
    // (2147483647).
    EXPECT_FALSE(runEntry(cmd::Resample, *s, {int32_t{48000}, true}));  // 2.4 × 10^9 frames
    EXPECT_EQ(stateOf(*s), before);
    ASSERT_EQ(messages.messages.size(), 1u);
    EXPECT_EQ(messages.messages[0].caption, "Resampling");
    EXPECT_EQ(messages.messages[0].text, kSoundTooLongText);
}

TEST_F(FilterRate, ResampleTooLongOrShortOfMemory)
{
    // A result beyond 32-bit frame counts: refused before anything changes.
    auto s = makeTestSound(SampleWidth::Bits16, 2, 1, testSignal(2000));
    const auto before = stateOf(*s);
    // 1000 stereo frames from 1 Hz to INT32_MAX Hz would run far past any 32-bit frame count.
    EXPECT_FALSE(resample(*s, INT32_MAX, true));
    EXPECT_EQ(undo.saves, 0);
    EXPECT_EQ(stateOf(*s), before);

    auto t = makeTestSound(SampleWidth::Bits16, 1, 8000, testSignal(1000));
    const auto tb = stateOf(*t);
    // The limit equals the current block, so the 2000 frames needed at 16000 Hz cannot be had; the
    // snapshot already taken is discarded once and the sound keeps its state.
    services().allocationLimit = t->blockBytes();
    EXPECT_FALSE(runEntry(cmd::Resample, *t, {int32_t{16000}, false}));
    EXPECT_EQ(undo.discards, 1);
    EXPECT_FALSE(undo.ownsSnapshot(*t));
    EXPECT_EQ(stateOf(*t), tb);
    ASSERT_EQ(messages.messages.size(), 1u);
    EXPECT_EQ(messages.messages[0].caption, "Resampling");
    EXPECT_EQ(messages.messages[0].text, "Insufficient memory for resampling.");
}

TEST_F(FilterRate, ResampleStopsPlayback)
{
    auto s = makeTestSound(SampleWidth::Bits8, 1, 22050, testSignal(100));
    // The player fake reports this sound as playing, so resample has to stop it at least once.
    player.current = s.get();
    player.playing = true;
    ASSERT_TRUE(resample(*s, 11025, false));
    EXPECT_GE(player.stops, 1);
}

// ---------------------------------------------------------------- rate commands

TEST_F(FilterRate, TransposeRates)
{
    // Going from note 0 to note 12 halves the rate; two notes scale it by 2^(−2/12) and round,
    // 22050 → 19644; downward doubles it; equal notes keep it.
    EXPECT_EQ(transposedRate(22050, 0, 12), 11025);
    EXPECT_EQ(transposedRate(22050, 0, 2), static_cast<int32_t>(22050 * std::pow(2.0, -2.0 / 12) + 0.5));
    EXPECT_EQ(transposedRate(11025, 12, 0), 22050);
    EXPECT_EQ(transposedRate(8000, 5, 5), 8000);
    EXPECT_EQ(kNoteNames.front(), "C");
    EXPECT_EQ(kNoteNames.back(), "C2");
}

TEST_F(FilterRate, TransposeKeepsTheRateLabel)
{
    auto s = makeTestSound(SampleWidth::Bits16, 2, 22050, testSignal(2000));
    const auto before = stateOf(*s);
    // The 2000 values are 1000 stereo frames; resampling to 11025 halves them to 500, and the
    // label goes back to 22050.
    ASSERT_TRUE(runEntry(cmd::Transpose, *s, {int32_t{0}, int32_t{12}}));
    EXPECT_EQ(s->frameCount, 500);
    EXPECT_EQ(s->sampleRate, 22050);
    EXPECT_TRUE(s->modified);
    undo.restore(*s);
    EXPECT_EQ(stateOf(*s), before);

    // Equal pitches change nothing at all, not even the modified flag.
    ASSERT_TRUE(runEntry(cmd::Transpose, *s, {int32_t{4}, int32_t{4}}));
    EXPECT_EQ(stateOf(*s), before);
    // Notes outside 0…12 are refused.
    EXPECT_FALSE(runEntry(cmd::Transpose, *s, {int32_t{-1}, int32_t{4}}));
    EXPECT_FALSE(runEntry(cmd::Transpose, *s, {int32_t{0}, int32_t{13}}));
}

TEST_F(FilterRate, TransposeShortOfMemory)
{
    auto s = makeTestSound(SampleWidth::Bits8, 1, 22050, testSignal(2000));
    const auto before = stateOf(*s);
    services().allocationLimit = s->blockBytes();
    // From note 12 to note 0 doubles the length, which goes past a limit of the current block
    // size.
    EXPECT_FALSE(runEntry(cmd::Transpose, *s, {int32_t{12}, int32_t{0}}));
    ASSERT_EQ(messages.messages.size(), 1u);
    EXPECT_EQ(messages.messages[0].caption, "Transpose");
    EXPECT_EQ(messages.messages[0].text, "Insufficient memory for transpose.");
    EXPECT_EQ(stateOf(*s), before);
}

TEST_F(FilterRate, PlaybackRateOnlyRelabels)
{
    auto s = makeTestSound(SampleWidth::Bits16, 1, 8000, testSignal(100));
    const auto bytes = blockBytes(*s);
    ASSERT_TRUE(runEntry(cmd::PlaybackRate, *s, {int32_t{11025}}));
    EXPECT_EQ(s->sampleRate, 11025);
    EXPECT_TRUE(s->modified);
    EXPECT_EQ(blockBytes(*s), bytes);
    EXPECT_EQ(undo.saves, 0);
    // 3999 Hz is refused as a playback rate.
    EXPECT_FALSE(runEntry(cmd::PlaybackRate, *s, {int32_t{3999}}));
    // A current rate of 3000 starts the dialog at 22050, while 8000 starts as itself.
    EXPECT_EQ(rateRange.startingValue(3000), 22050);
    EXPECT_EQ(rateRange.startingValue(8000), 8000);
}

}  // namespace
}  // namespace sonorell::testing
