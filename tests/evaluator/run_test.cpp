// Running a program over a destination's marked block: channels, saturation, the wave
// sources, progress and stopping, errors part-way, undo and playback.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "program/services.h"
#include "core/sound.h"
#include "evaluator/evaluate.h"
#include "evaluator/expression.h"
#include "support/fakes.h"

namespace sonorell {
namespace {

using testing::FakePlayer;
using testing::makeTestSound;
using testing::samplesOf;

// Keeps a byte copy of the declared frames and puts it back on restore.
class CopyingUndo final : public UndoService {
public:
    // One entry per call to save, holding the arguments exactly as passed, so tests can check the
    // name, kind and frame range an evaluation asked for.
    struct Save {
        std::string name;
        UndoKind kind;
        int32_t start;
        int32_t count;
    };
    bool save(std::string_view name, Sound& sound, UndoKind kind, int32_t rangeStart,
              int32_t rangeCount) override
    {
        // The call is recorded before the refusal check, so a refused snapshot still shows up in
        // `saves`.
        saves.push_back({std::string(name), kind, rangeStart, rangeCount});
        if (refuse) return false;
        // If the block can't be locked, the save fails and nothing is copied or owned.
        BlockLock block(sound);
        if (!block) return false;
        const std::size_t fb = static_cast<std::size_t>(sound.frameBytes());
        // The range is copied as raw bytes starting at frame rangeStart; for example, a 16-bit
        // mono sound has 2-byte frames, so start 100 begins at byte 200.
        const uint8_t* from = block.data() + static_cast<std::size_t>(rangeStart) * fb;
        copy.assign(from, from + static_cast<std::size_t>(rangeCount) * fb);
        // Only one snapshot is held at a time: a later save replaces the bytes, the owner and the
        // first frame.
        owner = &sound;
        first = rangeStart;
        return true;
    }
    void restore(Sound& sound) override
    {
        // Only the sound that owns the snapshot is restored. Ownership is then cleared, so a
        // second restore does nothing.
        if (owner != &sound) return;
        BlockLock block(sound);
        std::memcpy(block.data() + static_cast<std::size_t>(first) * sound.frameBytes(), copy.data(),
                    copy.size());
        owner = nullptr;
    }
    void discard(Sound& sound) override
    {
        // Discarding drops ownership only; the copied bytes stay until the next save overwrites
        // them.
        if (owner == &sound) owner = nullptr;
    }
    bool ownsSnapshot(const Sound& sound) const override { return owner == &sound; }

    std::vector<Save> saves;
    bool refuse = false;

private:
    const Sound* owner = nullptr;
    int32_t first = 0;
    std::vector<uint8_t> copy;
};

// Builds a sound whose every sample in every channel is `value`, so frames * channels samples in
// all; the rate defaults to 8000.
std::unique_ptr<Sound> filled(SampleWidth width, int channels, int frames, int32_t value,
                              int32_t rate = 8000)
{
    return makeTestSound(width, channels, rate,
                         std::vector<int32_t>(static_cast<std::size_t>(frames * channels), value));
}

class RunTest : public ::testing::Test {
protected:
    RunTest()
    {
        // The registry is cleared so numbered wave sources from earlier tests don't carry over.
        // The seed is fixed at 99 so rand() draws repeat, and the stereo test replays them from
        // that seed.
        services_->registry.clearRegistry();
        context.fixedSeed = true;
        context.seed = 99;
    }

    // Parses and runs `text` into `dest` with starting values taken from it.
    EvalError run(const char* text, Sound& dest)
    {
        ExpressionProgram program(context);
        program.setDestination(&dest);
        // Starting values come from the destination before parsing, as the program reads them when
        // it runs.
        context.setFromDestination(dest);
        const EvalError parsed = program.parse(text);
        // A parse failure is only reported here; the program still runs, so the test also sees
        // what run() returns.
        EXPECT_EQ(parsed, EvalError::None) << text;
        return program.run();
    }

    ServicesOverride services_;
    EvalContext context;
};

TEST_F(RunTest, WritesASineIntoAMono16BitBlock)
{
    // At 22050 Hz a 500 Hz sine peaks near frame 11, which is a quarter period of 44.1 frames, so
    // the 200-frame block reaches full scale.
    auto dest = filled(SampleWidth::Bits16, 1, 200, 0, 22050);
    context.f = 500;
    ASSERT_EQ(run("sin(2*pi*f*t)", *dest), EvalError::None);
    const std::vector<int32_t> s = samplesOf(*dest);
    int32_t highest = 0;
    for (std::size_t k = 0; k < s.size(); ++k) {
        // Full scale is 32768 per unit, and 32768 itself saturates to 32767. The 1.01 tolerance
        // allows for the stored value being truncated.
        const double exact = std::sin(2 * M_PI * 500.0 * static_cast<double>(k) / 22050.0) * 32768.0;
        EXPECT_NEAR(s[k], std::clamp(exact, -32768.0, 32767.0), 1.01) << k;
        highest = std::max(highest, s[k]);
    }
    EXPECT_EQ(s[0], 0);
    // The peak frame is close enough to sin = 1 that its sample must land within a few steps of
    // 32767.
    EXPECT_GE(highest, 32760);
    EXPECT_TRUE(dest->modified);
}

TEST_F(RunTest, StoredValuesTruncateAndSaturatePerWidth)
{
    const struct {
        const char* text;
        int byte8;
        int value16;
    } cases[] = {
        {"2", 255, 32767},     {"1", 255, 32767},         {"0.999", 255, 32735},
        {"0.5", 192, 16384},   {"0", 128, 0},             {"-1.5/32768", 128, -1},
        {"-0.5", 64, -16384},  {"-1", 0, -32768},         {"-2", 0, -32768},
        {"-1/128", 127, -256}, {"-0.9/128", 128, -230},
    };
    for (const auto& c : cases) {
        // Fresh 8-bit and 16-bit sounds are made for each case, so no case sees the previous one's
        // samples.
        auto s8 = filled(SampleWidth::Bits8, 1, 3, 0);
        auto s16 = filled(SampleWidth::Bits16, 1, 3, 0);
        ASSERT_EQ(run(c.text, *s8), EvalError::None) << c.text;
        ASSERT_EQ(run(c.text, *s16), EvalError::None) << c.text;
        // The 8-bit result is compared as raw bytes because it is stored offset by 128 rather than
        // signed.
        EXPECT_EQ(testing::blockBytes(*s8), std::vector<uint8_t>(3, static_cast<uint8_t>(c.byte8))) << c.text;
        EXPECT_EQ(samplesOf(*s16), std::vector<int32_t>(3, c.value16)) << c.text;
    }
}

TEST_F(RunTest, StereoBlockIsEvaluatedLeftThenRightWithTheSameNAndT)
{
    auto dest = filled(SampleWidth::Bits16, 2, 4, 0);
    // Both channels of a frame get the same n, so samples come in equal pairs; frame 2 gives 2/8 =
    // 0.25 → 8192.
    ASSERT_EQ(run("n/8", *dest), EvalError::None);
    EXPECT_EQ(samplesOf(*dest), (std::vector<int32_t>{0, 0, 4096, 4096, 8192, 8192, 12288, 12288}));

    // The same destination is run again. The expected values are replayed from seed 99, so this
    // second run draws from the start of that sequence, one draw per sample in left-then-right
    // order.
    ASSERT_EQ(run("rand(1)", *dest), EvalError::None);
    EvalContext replay;
    replay.reseed(99);
    const std::vector<int32_t> s = samplesOf(*dest);
    for (std::size_t k = 0; k < s.size(); ++k) {
        const double v = replay.nextRandom() * 1.0 / 32767.0;
        // The test expects rand(1) to be a draw scaled by 1/32767. A result reaching 1.0 would
        // scale to 32768, so it is capped at 32767.
        EXPECT_EQ(s[k], std::min<int32_t>(static_cast<int32_t>(v * 32768.0), 32767)) << k;
    }
    // Left and right come from separate draws, so the two samples of frame 0 differ.
    EXPECT_NE(s[0], s[1]);
}

// Mode 1 writes only the left samples (even indices) and mode 2 only the right (odd indices). The
// other channel keeps its starting 1000, and 0.5 stores 16384.
TEST_F(RunTest, ChannelModeWritesOnlyThatChannel)
{
    const struct {
        int mode;
        std::vector<int32_t> expected;
    } cases[] = {
        {1, {16384, 1000, 16384, 1000}},
        {2, {1000, 16384, 1000, 16384}},
    };
    for (const auto& c : cases) {
        auto dest = filled(SampleWidth::Bits16, 2, 2, 1000);
        ASSERT_TRUE(dest->setChannelMode(c.mode));
        ASSERT_EQ(run("0.5", *dest), EvalError::None);
        EXPECT_EQ(samplesOf(*dest), c.expected) << c.mode;
    }
}

TEST_F(RunTest, WaveFeedsBackWhatThisRunWrote)
{
    auto dest = filled(SampleWidth::Bits16, 1, 10, 0);
    ASSERT_EQ(run("wave(n-1)+0.125", *dest), EvalError::None);
    EXPECT_EQ(samplesOf(*dest), (std::vector<int32_t>{4096, 8192, 12288, 16384, 20480, 24576, 28672,
                                                      32767, 32767, 32767}));
}

// The block covers frames 2..5, and wave indices count from the block's first frame. So wave(n+4)
// at n = 0..3 reads zero even though frames 6 and 7 exist. Huge, negative, fractional and
// beyond-int32 indices also read zero, and frames outside the markers keep 5, 6, 11 and 12.
TEST_F(RunTest, WaveOutsideTheSourceBlockReadsZero)
{
    for (const char* text : {"wave(n+1000)", "wave(1e300)", "wave(-1e300)", "wave(n-6)",
                             "wave(2147483648)", "wave(-1.5)+wave(n+4)"}) {
        auto dest = makeTestSound(SampleWidth::Bits16, 1, 8000, {5, 6, 7, 8, 9, 10, 11, 12});
        dest->startMarker = 2;
        dest->finishMarker = 5;
        ASSERT_EQ(run(text, *dest), EvalError::None) << text;
        EXPECT_EQ(samplesOf(*dest), (std::vector<int32_t>{5, 6, 0, 0, 0, 0, 11, 12})) << text;
    }
}

// wave1..wave5 name registry slots 0..4. Slot 1 is registered and then removed, and slot 4 was
// never filled. Both give NoSuchWave and leave the destination's 7s untouched.
TEST_F(RunTest, WaveSourcesAreTheRegistrySlotsZeroToFour)
{
    auto a = makeTestSound(SampleWidth::Bits16, 1, 8000, {1000, 2000, -3000});
    auto gap = filled(SampleWidth::Bits16, 1, 3, 0);
    auto c = makeTestSound(SampleWidth::Bits8, 1, 8000, {256, 512, -768});
    SoundRegistry& registry = services_->registry;
    ASSERT_EQ(registry.registerWindow(a.get()), 0);
    ASSERT_EQ(registry.registerWindow(gap.get()), 1);
    ASSERT_EQ(registry.registerWindow(c.get()), 2);
    registry.unregisterWindow(1);

    const struct {
        const char* text;
        EvalError code;
        std::vector<int32_t> expected;
    } cases[] = {
        {"wave1(n)", EvalError::None, {1000, 2000, -3000}},
        {"wave3(n)", EvalError::None, {256, 512, -768}},
        {"wave1(n)+wave3(n)", EvalError::None, {1256, 2512, -3768}},
        {"wave2(n)", EvalError::NoSuchWave, {7, 7, 7}},
        {"wave5(n)", EvalError::NoSuchWave, {7, 7, 7}},
    };
    for (const auto& cs : cases) {
        auto dest = filled(SampleWidth::Bits16, 1, 3, 7);
        // Empty variables and no progress callback, so starting values come from the destination.
        const EvaluationResult r = evaluateExpression(cs.text, *dest, {}, {}, context);
        EXPECT_EQ(r.code, cs.code) << cs.text;
        EXPECT_EQ(samplesOf(*dest), cs.expected) << cs.text;
    }
    // The error text shows "wave?" rather than the number that was asked for.
    EXPECT_EQ(evaluateExpression("wave2(n)", *a, {}, {}, context).text, "'wave?' does not exist");
}

TEST_F(RunTest, WaveReadsWithTheChannelBeingWritten)
{
    auto mono = makeTestSound(SampleWidth::Bits16, 1, 8000, {1000, 2000});
    auto stereo = makeTestSound(SampleWidth::Bits16, 2, 8000, {1000, 2000, 30000, 30000});
    // The mono sound takes slot 0 (wave1) and the stereo sound slot 1 (wave2), in registration
    // order.
    services_->registry.registerWindow(mono.get());
    services_->registry.registerWindow(stereo.get());

    // Mono source into a stereo destination: left gets it, right reads 0.0.
    auto wide = filled(SampleWidth::Bits16, 2, 2, 7);
    ASSERT_EQ(evaluateExpression("wave1(n)", *wide, {}, {}, context).code, EvalError::None);
    // The wave is read on the channel being written. A mono source has no right channel, so the
    // right samples read 0.
    EXPECT_EQ(samplesOf(*wide), (std::vector<int32_t>{1000, 0, 2000, 0}));

    // Stereo source into a mono destination: the sum of both channels, saturated.
    auto narrow = filled(SampleWidth::Bits16, 1, 2, 7);
    ASSERT_EQ(evaluateExpression("wave2(n)", *narrow, {}, {}, context).code, EvalError::None);
    // Frame 0 sums 1000 + 2000 = 3000. Frame 1 sums 30000 + 30000 = 60000, which saturates to
    // 32767.
    EXPECT_EQ(samplesOf(*narrow), (std::vector<int32_t>{3000, 32767}));

    // Stereo into stereo: channel by channel.
    ASSERT_EQ(evaluateExpression("wave2(n)/2", *wide, {}, {}, context).code, EvalError::None);
    // Frame 0: left 1000/2 = 500, right 2000/2 = 1000. Frame 1: 30000/2 = 15000 on each side.
    EXPECT_EQ(samplesOf(*wide), (std::vector<int32_t>{500, 1000, 15000, 15000}));
}

// Records the frames-done values it is called with; may stop the run at call `stopAt`.
class RecordingProgram final : public ExpressionProgram {
public:
    using ExpressionProgram::ExpressionProgram;
    // Every call must come while the program reports running(). Calls are counted from 1, so
    // stopAt = 0 never stops the run.
    void progress(int32_t framesDone) override
    {
        calls.push_back(framesDone);
        EXPECT_TRUE(running());
        if (static_cast<int>(calls.size()) == stopAt) requestStop();
    }
    std::vector<int32_t> calls;
    int stopAt = 0;
};

// Progress fires after the frame at sound index i whenever i + 1 is a multiple of 256, counted
// from the sound's start rather than the block's. It passes the block frames written so far, i + 1
// - start. For example, start 300 fires at i = 510, 766 and 1022, giving 211, 467 and 723, while a
// block ending at 253 never reaches i = 254.
TEST_F(RunTest, ProgressEvery256FramesWhereTheLowEightBitsAreOnes)
{
    const struct {
        int32_t start;
        int32_t finish;
        std::vector<int32_t> calls;
    } cases[] = {
        {0, 253, {}},
        {0, 254, {255}},
        {0, 999, {255, 511, 767}},
        {1, 1000, {254, 510, 766}},
        {300, 1100, {211, 467, 723}},
    };
    for (const auto& c : cases) {
        auto dest = filled(SampleWidth::Bits8, 1, 1200, 0);
        dest->startMarker = c.start;
        dest->finishMarker = c.finish;
        RecordingProgram program(context);
        program.setDestination(dest.get());
        context.setFromDestination(*dest);
        ASSERT_EQ(program.parse("0"), EvalError::None);
        EXPECT_EQ(program.run(), EvalError::None);
        EXPECT_EQ(program.calls, c.calls) << c.start << ".." << c.finish;
        // running() is false again once run() has returned.
        EXPECT_FALSE(program.running());
    }
}

TEST_F(RunTest, StopFromProgressEndsAfterTheCurrentFrame)
{
    auto dest = filled(SampleWidth::Bits16, 2, 1000, 1000);
    RecordingProgram program(context);
    // The run stops at the second progress call, which reports 511 frames done.
    program.stopAt = 2;
    program.setDestination(dest.get());
    context.setFromDestination(*dest);
    ASSERT_EQ(program.parse("0.5"), EvalError::None);
    EXPECT_EQ(program.run(), EvalError::Stopped);
    EXPECT_EQ(program.calls, (std::vector<int32_t>{255, 511}));
    const std::vector<int32_t> s = samplesOf(*dest);
    // The frame in progress is finished before stopping, so 511 frames × 2 channels = 1022 samples
    // hold 16384 and the rest keep 1000.
    for (std::size_t k = 0; k < s.size(); ++k) EXPECT_EQ(s[k], k < 2 * 511 ? 16384 : 1000) << k;
    // The stopped program keeps its code; running it again writes nothing.
    EXPECT_EQ(program.run(), EvalError::Stopped);
}

// Runs take many frames at a time where they can; whatever the program, the samples, the
// error, the progress calls and the state left behind are those of a frame-by-frame run.
TEST_F(RunTest, BatchedRunsMatchFrameByFrame)
{
    // A two-channel source for the numbered wave reads, unlike any destination.
    std::vector<int32_t> pattern(2 * 1500);
    // A spread of values across the 16-bit range, on two channels, so wave1 reads differ from
    // anything a destination starts with.
    for (std::size_t k = 0; k < pattern.size(); ++k) pattern[k] = static_cast<int32_t>((k * 7919) % 65536) - 32768;
    auto source = makeTestSound(SampleWidth::Bits16, 2, 8000, pattern);
    services_->registry.registerWindow(source.get());

    const struct {
        const char* text;
        int channels;
        int mode;  // channel editing mode of the destination
        int32_t start;
        int32_t finish;
        int stopAt;  // progress call that stops the run; 0: none
    } cases[] = {
        {"sin(2*pi*f*t)", 2, kBothChannels, 0, 1199, 0},
        {"sin(2*pi*f*t)", 1, kBothChannels, 37, 1100, 0},
        {"sin(2*pi*f*t)", 2, kBothChannels, 37, 1100, 0},      // one lane for both channels
        {"tan(n/230)*2", 2, kBothChannels, 0, 1199, 0},        // clips near each pole
        {"0.5*cos(n/9)-t", 2, kRightChannel, 3, 1000, 0},
        {"rand(1)-0.5", 2, kBothChannels, 0, 1199, 0},
        {"rand(1)-rand(0.5)", 2, kBothChannels, 0, 1199, 0},  // two draws a frame
        {"1/(n-700)", 2, kBothChannels, 0, 1199, 0},          // fault inside a batch
        {"exp(n)/1e300", 1, kBothChannels, 0, 1199, 0},       // overflow part-way
        {"sqrt(300-n)/20", 2, kLeftChannel, 10, 1199, 0},
        {"2^(-n)", 1, kBothChannels, 0, 1199, 0},              // underflow at n = 1075
        {"0^(n-5)", 1, kBothChannels, 0, 1199, 0},             // pole from n = 0
        {"(n/400)%0.7 - int(n/300)/5", 2, kBothChannels, 0, 1199, 0},
        {"abs(atan(n)-tanh(t))*step(t-0.01)-acos(n/2000)/4", 2, kBothChannels, 0, 1199, 0},
        {"log(n+1)/4-ln(n+1)/9+sinh(-n/999)/3+cosh(n/999)/9", 1, kBothChannels, 0, 1199, 0},
        {"wave1(n)+wave1(n+3)/4-t", 2, kBothChannels, 0, 1199, 0},
        {"wave1(n*3)", 1, kBothChannels, 0, 1199, 0},
        {"wave(n-1)+0.001", 2, kBothChannels, 0, 1199, 0},  // reads what the run wrote
        {"wave2(n)", 1, kBothChannels, 0, 1199, 0},         // no such wave
        {"-t*N*T+f/1e4", 2, kBothChannels, 0, 1199, 3},     // stopped by progress
    };
    for (const auto& c : cases) {
        struct Outcome {
            EvalError code;
            std::vector<uint8_t> bytes;
            std::vector<int32_t> calls;
            double t, n;
            int draw;
        };
        auto runOnce = [&](bool batches) {
            std::vector<int32_t> start(static_cast<std::size_t>(1200 * c.channels));
            // Distinct starting samples make any wrongly written or wrongly skipped sample show up
            // in the byte comparison.
            for (std::size_t k = 0; k < start.size(); ++k) start[k] = static_cast<int32_t>(k * 31) - 20000;
            auto dest = makeTestSound(SampleWidth::Bits16, c.channels, 8000, start);
            EXPECT_TRUE(dest->setChannelMode(c.mode));
            dest->startMarker = c.start;
            dest->finishMarker = c.finish;
            // The only difference between the two runs of a case is this switch.
            context.batchFrames = batches;
            context.f = 440;
            context.takeSources(services_->registry);
            RecordingProgram program(context);
            // Constructing the program clears the numbered sources (see
            // ConstructingAProgramClearsTheNumberedSources), so they are taken again after
            // construction.
            context.takeSources(services_->registry);
            program.stopAt = c.stopAt;
            program.setDestination(dest.get());
            context.setFromDestination(*dest);
            EXPECT_EQ(program.parse(c.text), EvalError::None) << c.text;
            Outcome o;
            o.code = program.run();
            o.bytes = testing::blockBytes(*dest);
            o.calls = program.calls;
            o.t = context.t;
            o.n = context.n;
            // One more draw after the run compares the random state each mode leaves behind, not
            // just the samples.
            o.draw = context.nextRandom();
            return o;
        };
        const Outcome batched = runOnce(true);
        const Outcome single = runOnce(false);
        EXPECT_EQ(batched.code, single.code) << c.text;
        // The whole block is compared, including frames outside the markers, which neither mode
        // may touch.
        EXPECT_TRUE(batched.bytes == single.bytes) << c.text;
        EXPECT_EQ(batched.calls, single.calls) << c.text;
        EXPECT_EQ(batched.t, single.t) << c.text;
        EXPECT_EQ(batched.n, single.n) << c.text;
        EXPECT_EQ(batched.draw, single.draw) << c.text;
    }
}

TEST_F(RunTest, StopRequestOutsideARunIsIgnored)
{
    auto dest = filled(SampleWidth::Bits16, 1, 3, 0);
    ExpressionProgram program(context);
    program.setDestination(dest.get());
    ASSERT_EQ(program.parse("0.5"), EvalError::None);
    // A stop requested while nothing is running has no effect on the next run.
    program.requestStop();
    EXPECT_EQ(program.run(), EvalError::None);
}

class UndoRunTest : public RunTest {
protected:
    UndoRunTest()
    {
        // Installs the copying undo and the fake player, and allows snapshots.
        services_->undo = &undo;
        services_->allowUndo = true;
        services_->player = &player;
    }
    CopyingUndo undo;
    FakePlayer player;
};

TEST_F(UndoRunTest, StoppedRunKeepsItsFramesAndUndoRestoresTheBlock)
{
    auto dest = filled(SampleWidth::Bits16, 1, 1000, 1000);
    dest->startMarker = 100;
    dest->finishMarker = 899;
    const std::vector<int32_t> before = samplesOf(*dest);
    std::vector<std::pair<int32_t, int32_t>> seen;
    // Returning false from the callback stops the run; it receives the frames done and the block's
    // total.
    auto stopAtOnce = [&](int32_t done, int32_t total) {
        seen.emplace_back(done, total);
        return false;
    };
    const EvaluationResult r = evaluateExpression("0.5", *dest, {}, stopAtOnce, context);
    EXPECT_EQ(r.code, EvalError::Stopped);
    EXPECT_EQ(r.text, "Stopped by user");
    // Block 100..899 holds 800 frames. The first callback comes after frame 254, having written
    // 254 + 1 - 100 = 155 frames.
    EXPECT_EQ(seen, (std::vector<std::pair<int32_t, int32_t>>{{155, 800}}));

    // One snapshot is taken before writing. It covers the whole block (start 100, 800 frames), not
    // only the frames the stopped run wrote.
    ASSERT_EQ(undo.saves.size(), 1u);
    EXPECT_EQ(undo.saves[0].name, "evaluate");
    EXPECT_EQ(undo.saves[0].kind, UndoKind::InPlace);
    EXPECT_EQ(undo.saves[0].start, 100);
    EXPECT_EQ(undo.saves[0].count, 800);

    const std::vector<int32_t> s = samplesOf(*dest);
    // Frames 100..254 were written before the stop; everything else keeps 1000.
    for (int k = 0; k < 1000; ++k) EXPECT_EQ(s[static_cast<std::size_t>(k)], k >= 100 && k < 255 ? 16384 : 1000) << k;

    undo.restore(*dest);
    EXPECT_EQ(samplesOf(*dest), before);
}

TEST_F(UndoRunTest, RefusedSnapshotChangesNothing)
{
    // With the snapshot refused, the run must write nothing and leave the modified flag clear.
    undo.refuse = true;
    auto dest = filled(SampleWidth::Bits16, 1, 10, 1000);
    const EvaluationResult r = evaluateExpression("0.5", *dest, {}, {}, context);
    EXPECT_TRUE(r.undoDeclined);
    EXPECT_FALSE(r.ok());
    EXPECT_EQ(samplesOf(*dest), std::vector<int32_t>(10, 1000));
    EXPECT_FALSE(dest->modified);
}

TEST_F(UndoRunTest, NoSnapshotWhenUndoIsOffOrTheTextDoesNotParse)
{
    auto dest = filled(SampleWidth::Bits16, 1, 10, 1000);
    // A text that fails to parse is rejected before any snapshot is asked for.
    EXPECT_EQ(evaluateExpression("0.5)", *dest, {}, {}, context).code, EvalError::UnmatchedClose);
    // With undo turned off, the run succeeds without a snapshot.
    services_->allowUndo = false;
    EXPECT_TRUE(evaluateExpression("0.5", *dest, {}, {}, context).ok());
    EXPECT_TRUE(undo.saves.empty());
}

TEST_F(UndoRunTest, SnapshotCoversOnlyFramesInsideTheSound)
{
    const struct {
        int32_t start;
        int32_t finish;
        std::size_t saves;
        int32_t count;
    } cases[] = {
        {2, 5, 1, 4},
        {2, 40, 1, 6},   // a finish past the end: the frames that exist
        {9, 12, 0, 0},   // starts past the end: nothing can be written
        {5, 4, 0, 0},    // an empty block
    };
    for (const auto& c : cases) {
        undo.saves.clear();
        auto dest = filled(SampleWidth::Bits16, 1, 8, 1000);
        dest->startMarker = c.start;
        dest->finishMarker = c.finish;
        evaluateExpression("0.5", *dest, {}, {}, context);
        ASSERT_EQ(undo.saves.size(), c.saves) << c.start << ".." << c.finish;
        if (c.saves == 1) {
            EXPECT_EQ(undo.saves[0].start, c.start);
            EXPECT_EQ(undo.saves[0].count, c.count);
        }
    }
}

TEST_F(UndoRunTest, PlaybackOfTheDestinationStopsFirst)
{
    auto dest = filled(SampleWidth::Bits16, 1, 10, 0);
    auto other = filled(SampleWidth::Bits16, 1, 10, 0);
    // Playing a different sound must not be stopped.
    player.current = other.get();
    player.playing = true;
    EXPECT_TRUE(evaluateExpression("0", *dest, {}, {}, context).ok());
    EXPECT_EQ(player.stops, 0);
    // Playing the destination itself is stopped once before writing.
    player.current = dest.get();
    EXPECT_TRUE(evaluateExpression("0", *dest, {}, {}, context).ok());
    EXPECT_EQ(player.stops, 1);
}

TEST_F(RunTest, ErrorPartWayKeepsTheFramesWrittenAndNeverStoresANonFiniteValue)
{
    const struct {
        const char* text;
        EvalError code;
        std::vector<int32_t> expected;
    } cases[] = {
        {"1/(n-3)", EvalError::DivideByZero, {-10922, -16384, -32768, 1000, 1000, 1000}},
        {"exp(n*400)", EvalError::Overflow, {32767, 32767, 1000, 1000, 1000, 1000}},
        {"sqrt(2-n)/2", EvalError::General, {23170, 16384, 0, 1000, 1000, 1000}},
        {"n*1e307*100", EvalError::Overflow, {0, 1000, 1000, 1000, 1000, 1000}},
    };
    for (const auto& c : cases) {
        auto dest = filled(SampleWidth::Bits16, 1, 6, 1000);
        EXPECT_EQ(run(c.text, *dest), c.code) << c.text;
        EXPECT_EQ(samplesOf(*dest), c.expected) << c.text;
    }
}

TEST_F(RunTest, DestinationRangeError)
{
    auto dest = filled(SampleWidth::Bits16, 1, 4, 1000);
    dest->finishMarker = 9;  // past the end of the sound
    // A finish past the end still writes the frames that exist (all four become 16384) but reports
    // the range error.
    EXPECT_EQ(run("0.5", *dest), EvalError::DestinationRange);
    EXPECT_EQ(samplesOf(*dest), std::vector<int32_t>(4, 16384));

    // A sound with no frames at all is also out of range.
    auto empty = makeSound(SampleWidth::Bits16);
    empty->channels = 1;
    empty->sampleRate = 8000;
    EXPECT_EQ(run("0.5", *empty), EvalError::DestinationRange);
}

TEST_F(RunTest, StackMemoryShortageWritesNothing)
{
    auto dest = filled(SampleWidth::Bits16, 1, 4, 1000);
    // The allocation limit makes the evaluation stack unavailable, so the run fails before writing
    // any frame.
    services_->allocationLimit = 8;
    EXPECT_EQ(run("0.5", *dest), EvalError::Memory);
    EXPECT_EQ(samplesOf(*dest), std::vector<int32_t>(4, 1000));
}

TEST_F(RunTest, NothingRunsWithoutAParsedListOrADestination)
{
    auto dest = filled(SampleWidth::Bits16, 1, 4, 1000);
    {
        ExpressionProgram program(context);
        program.setDestination(dest.get());
        // Running without any parse reports MissingOperand.
        EXPECT_EQ(program.run(), EvalError::MissingOperand);
    }
    {
        ExpressionProgram program(context);
        program.setDestination(dest.get());
        EXPECT_EQ(program.parse("(0.5"), EvalError::UnmatchedOpen);
        // After a failed parse, run() returns that parse error.
        EXPECT_EQ(program.run(), EvalError::UnmatchedOpen);
    }
    {
        ExpressionProgram program(context);
        ASSERT_EQ(program.parse("0.5"), EvalError::None);
        // Without a destination, a parsed program reports a range error.
        EXPECT_EQ(program.run(), EvalError::DestinationRange);
    }
    EXPECT_EQ(samplesOf(*dest), std::vector<int32_t>(4, 1000));
    EXPECT_FALSE(dest->modified);
}

TEST_F(RunTest, ConstructingAProgramClearsTheNumberedSources)
{
    auto a = filled(SampleWidth::Bits16, 1, 4, 0);
    // Constructing a program resets the context's numbered sources.
    context.waveSources[0] = a.get();
    ExpressionProgram program(context);
    EXPECT_EQ(context.waveSources[0], nullptr);
}

TEST_F(RunTest, SimpleEntryTakesStartingValuesAndReportsText)
{
    // At 8 Hz each frame is T = 0.125 s. With no starting t given, frame 2 has t = 2 × 0.125 =
    // 0.25 → 8192 and frame 5 has t = 0.625 → 20480.
    auto dest = filled(SampleWidth::Bits16, 1, 8, 1000, 8);  // T = 0.125
    dest->startMarker = 2;
    dest->finishMarker = 5;

    EvaluationResult r = evaluateExpression("t", *dest, {}, {}, context);
    EXPECT_EQ(r.code, EvalError::None);
    EXPECT_EQ(r.text, "Finished");
    EXPECT_EQ(samplesOf(*dest), (std::vector<int32_t>{1000, 1000, 8192, 12288, 16384, 20480, 1000, 1000}));

    EvalVariables startAtTwo;
    startAtTwo.n = 2;
    // N is the block's frame count (4) and n starts at the given 2. Frame 2: 4/8 + 2/16 = 0.625 →
    // 20480, frame 3: 0.5 + 3/16 → 22528.
    r = evaluateExpression("N/8+n/16", *dest, startAtTwo, {}, context);
    EXPECT_TRUE(r.ok());
    EXPECT_EQ(samplesOf(*dest), (std::vector<int32_t>{1000, 1000, 20480, 22528, 24576, 26624, 1000, 1000}));

    EvalVariables given;
    given.t = -1;
    given.f = 0.75;
    // A given t starts the block at -1 and then steps by T. Frame 2: 0.75 - 1 = -0.25 → -8192,
    // frame 3: 0.75 - 0.875 = -0.125 → -4096.
    r = evaluateExpression("f+t", *dest, given, {}, context);
    EXPECT_TRUE(r.ok());
    EXPECT_EQ(samplesOf(*dest), (std::vector<int32_t>{1000, 1000, -8192, -4096, 0, 4096, 1000, 1000}));
    EXPECT_EQ(context.f, 0.75);  // f keeps the last value entered
    r = evaluateExpression("f", *dest, {}, {}, context);
    // f was left at 0.75, so 0.75 × 32768 = 24576.
    EXPECT_EQ(samplesOf(*dest)[2], 24576);

    r = evaluateExpression("2*sin t", *dest, {}, {}, context);
    EXPECT_EQ(r.code, EvalError::FunctionNeedsParen);
    // The position is counted from 0: in "2*sin t" the 't' after the space is at index 6.
    EXPECT_EQ(r.errorPosition, 6);
    EXPECT_EQ(r.text, "Function needs '('");
}

}  // namespace
}  // namespace sonorell
