// Stopping a command from the progress meter: its loops end early and the sound is then
// exactly as it was, through the undo level the command took or, with undo off, through a
// copy made first. A command that may not be stopped runs to its end.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "commands/stoppable_run.h"
#include "edit/undo_store.h"
#include "effects/effects.h"
#include "program/settings.h"
#include "support/fakes.h"
#include "support/table_commands.h"

using namespace sonorell;
using namespace sonorell::testing;

namespace {

// A meter whose Cancel is pressed after a number of moves.
class StoppingProgress final : public ProgressSink {
public:
    // A negative stopAfter disables stopping, because stopRequested checks it first. A value of 0
    // asks to stop at the first poll, and 3 asks only once the meter has moved three times.
    explicit StoppingProgress(int stopAfter) : stopAfter_(stopAfter) {}
    void progressShown(std::string_view, int32_t) override { ++shown; }
    void progressMoved(int32_t, int32_t) override { ++moves; }
    void progressEnded() override {}
    // Counts each poll in asked and answers from the moves seen so far. The stop therefore takes
    // effect at the command's next check, not inside progressMoved.
    bool stopRequested() override
    {
        ++asked;
        return stopAfter_ >= 0 && moves >= stopAfter_;
    }
    int shown = 0;
    int moves = 0;
    int asked = 0;

private:
    int stopAfter_;
};

// Everything a stopped command must hand back unchanged: the raw sample bytes, the frame count,
// the rate, both markers, the view range, the channel mode and the modified flag. The defaulted ==
// compares all of them member by member.
struct State {
    std::vector<uint8_t> bytes;
    int32_t frames, rate, start, finish, viewStart, viewEnd;
    int mode;
    bool modified;
    bool operator==(const State&) const = default;
};

State stateOf(Sound& s)
{
    return {blockBytes(s), s.frameCount, s.sampleRate, s.startMarker, s.finishMarker,
            s.viewStart, s.viewEnd, s.channelMode, s.modified};
}

// Turns a braced list into a vector, so each Case can give values of mixed kinds in one
// expression.
std::vector<ParamValue> params(std::initializer_list<ParamValue> values) { return values; }

struct Case {
    const char* command;
    std::vector<ParamValue> values;
};

// Long enough for many meter moves (one every 4096 steps), stereo so that the filters
// run their two channels on two threads.
std::unique_ptr<Sound> longSound(SampleWidth width)
{
    std::vector<int32_t> samples;
    // 200000 stereo frames make 400000 interleaved values, far more than the 4096 steps per meter
    // move.
    constexpr int kFrames = 200000;
    // The product reaches about 3.2 billion at i = 399999, past the int32 range, hence the 64-bit
    // counter; after the modulo every value lies in −25000..24999.
    for (int64_t i = 0; i < 2 * kFrames; ++i) samples.push_back(static_cast<int32_t>(i * 7919 % 50000 - 25000));
    auto sound = makeTestSound(width, 2, 8000, samples);
    // The markers and view are set away from the ends, so a restore that reset them to the whole
    // sound would show up as a State mismatch.
    sound->startMarker = 1000;
    sound->finishMarker = kFrames - 2000;
    sound->viewStart = 500;
    sound->viewEnd = kFrames - 100;
    return sound;
}

class StoppableRunTest : public ::testing::Test {
protected:
    // Each test gets its own settings file and undo store in a temporary directory; the assertion
    // ends the test before any run if the store could not be made.
    void SetUp() override
    {
        services().messages = &messages;
        settings.emplace(dir / "sonorell.ini", SettingsStore::Defaults::Classic);
        UndoStore::Options options;
        options.tempDirectory = dir.path();
        store = UndoStore::create(*settings, nullptr, options);
        ASSERT_TRUE(store);
    }
    // Sets the store pointer and the allowUndo flag together, so "undo on" means both a store to
    // write to and leave to use it.
    void undo(bool on)
    {
        services().undo = on ? store.get() : nullptr;
        services().allowUndo = on;
    }
    // The sink is installed for this one run only and cleared afterwards, so later runEntry calls
    // in the same test see no meter. The command gets a local copy of the case's values.
    RunOutcome run(const Case& c, Sound& sound, ProgressSink& sink)
    {
        services().progress = &sink;
        std::vector<ParamValue> values = c.values;
        CommandContext context{sound, values, &clipboard};
        const RunOutcome outcome = runStoppable(entry(c.command), context);
        services().progress = nullptr;
        return outcome;
    }

    ServicesOverride scope;
    TempDir dir;
    RecordingMessages messages;
    std::optional<SettingsStore> settings;
    std::unique_ptr<UndoStore> store;
    MemoryClipboard clipboard;
};

// A three-point envelope shared by shape and pan.
const Envelope kShape{{{0, 0}, {300, 100}, {1000, 40}}};

// Resample appears twice, once raising the rate and once lowering it; monostate stands where Paste
// and Mix take the clipboard.
const Case kCases[] = {
    {"volume", params({int32_t{150}})},
    {"maximize", {}},
    {"fadein", params({int32_t{10}})},
    {"fadeout", params({int32_t{75}})},
    {"offset", params({0.25})},
    {"shape", params({kShape})},
    {"pan", params({kShape})},
    {"echo", params({0.01, int32_t{60}, false})},
    {"reverb", params({0.01, int32_t{60}})},
    {"mechanize", params({int32_t{12}})},
    {"interpolate", {}},
    {"lowpass50", {}},
    {"highpass25", {}},
    {"resample", params({int32_t{11025}, true})},
    {"resample", params({int32_t{4000}, false})},
    {"transpose", params({int32_t{0}, int32_t{7}})},
    {"paste", params({std::monostate{}})},
    {"mix", params({int32_t{80}, std::monostate{}})},
};

// Every case runs at both widths with undo on and off: 18 cases × 2 × 2 = 72 runs.
TEST_F(StoppableRunTest, AStoppedCommandLeavesTheSoundExactlyAsItWas)
{
    // Something on the clipboard for Paste and Mix: a block of another sound.
    auto source = longSound(SampleWidth::Bits16);
    // Copying from a separate sound fills the clipboard once, before the loops, so Paste and Mix
    // have a block in every run.
    ASSERT_TRUE(runEntry("copy", *source, {}, &clipboard));

    for (bool undoOn : {true, false}) {
        undo(undoOn);
        for (SampleWidth width : {SampleWidth::Bits8, SampleWidth::Bits16}) {
            for (const Case& c : kCases) {
                SCOPED_TRACE(std::string(c.command) + (undoOn ? ", undo on" : ", undo off") +
                             (width == SampleWidth::Bits8 ? ", 8 bits" : ", 16 bits"));
                auto sound = longSound(width);
                const State before = stateOf(*sound);
                // This stops after the third move. Checking moves ≥ 3 afterwards shows the command
                // got that far, rather than ending before its work began.
                StoppingProgress cancel(3);
                EXPECT_EQ(run(c, *sound, cancel), RunOutcome::Stopped);
                EXPECT_GE(cancel.moves, 3);
                EXPECT_EQ(stateOf(*sound), before);
                // Nothing is left to undo that would change the sound again.
                EXPECT_FALSE(store->ownsSnapshot(*sound));
            }
        }
    }
    // No run, stopped or not, asked the user anything or reported an error.
    EXPECT_TRUE(messages.messages.empty());
}

TEST_F(StoppableRunTest, AStoppedCutOrCopyLeavesTheClipboardAlone)
{
    for (bool undoOn : {true, false}) {
        undo(undoOn);
        for (const char* command : {"cut", "copy"}) {
            SCOPED_TRACE(std::string(command) + (undoOn ? ", undo on" : ", undo off"));
            // Emptying the clipboard first makes the has_value checks below reflect this run
            // alone.
            clipboard.held.reset();
            auto sound = longSound(SampleWidth::Bits16);
            const State before = stateOf(*sound);
            StoppingProgress cancel(1);
            const RunOutcome outcome = run({command, {}}, *sound, cancel);
            if (outcome == RunOutcome::Stopped) {
                EXPECT_FALSE(clipboard.held.has_value());
            } else {
                // Copying shows no meter that could be stopped: the command did its work.
                EXPECT_EQ(outcome, RunOutcome::Done);
                EXPECT_TRUE(clipboard.held.has_value());
            }
            // A finished Cut has removed its block, so the sound is compared only when the run was
            // stopped or the command was Copy, which must leave the sound as it was either way.
            if (outcome == RunOutcome::Stopped || std::string(command) == "copy") {
                EXPECT_EQ(stateOf(*sound), before);
            }
        }
    }
}

TEST_F(StoppableRunTest, WithoutAStopTheResultIsThePlainCommands)
{
    for (bool undoOn : {true, false}) {
        undo(undoOn);
        // The cases picked are volume, echo, lowpass50 and the upward resample.
        for (const Case& c : {kCases[0], kCases[7], kCases[11], kCases[13]}) {
            SCOPED_TRACE(std::string(c.command) + (undoOn ? ", undo on" : ", undo off"));
            auto plain = longSound(SampleWidth::Bits16);
            auto stoppable = longSound(SampleWidth::Bits16);
            ASSERT_TRUE(runEntry(c.command, *plain, c.values));
            // A value of −1 never asks to stop. More than ten moves shows the meter was polled
            // throughout, so the result really came through the stoppable path.
            StoppingProgress never(-1);
            EXPECT_EQ(run(c, *stoppable, never), RunOutcome::Done);
            EXPECT_GT(never.moves, 10);
            EXPECT_EQ(stateOf(*stoppable), stateOf(*plain));
            // With undo on, the command's own level is there to undo it.
            EXPECT_EQ(store->ownsSnapshot(*stoppable), undoOn);
        }
    }
}

// When nothing could put the sound back, the Cancel is not honoured: the command runs to
// its end and its result stands.
TEST_F(StoppableRunTest, ACommandThatCannotBePutBackRunsToItsEnd)
{
    // A reference result from the plain command with undo off, for both runs below to match.
    const Case volume{"volume", params({int32_t{40}})};
    auto plain = longSound(SampleWidth::Bits16);
    undo(false);
    ASSERT_TRUE(runEntry(volume.command, *plain, volume.values));

    {
        SCOPED_TRACE("undo off, no memory for a copy");
        auto sound = longSound(SampleWidth::Bits16);
        const std::size_t limit = services().allocationLimit;
        // 1000 bytes is far below the 800000 bytes of this 16-bit stereo sound, so no copy can be
        // made; the old limit is put back right after the run.
        services().allocationLimit = 1000;
        // With 0, a stop is requested at every poll, yet the run must end Done with the full
        // volume change.
        StoppingProgress cancel(0);
        EXPECT_EQ(run(volume, *sound, cancel), RunOutcome::Done);
        services().allocationLimit = limit;
        EXPECT_GT(cancel.moves, 10);
        EXPECT_EQ(samplesOf(*sound), samplesOf(*plain));
    }
    {
        SCOPED_TRACE("undo on, the level refused and the user goes on without one");
        // Every write reports zero bytes, so the store cannot keep the undo level the command asks
        // for.
        struct FailingIo final : UndoFileIo {
            std::size_t write(int, const void*, std::size_t) override { return 0; }
        } failing;
        UndoStore::Options options;
        options.tempDirectory = dir.path();
        options.io = &failing;
        // The old store is destroyed before the new one is created in the same directory.
        store.reset();
        store = UndoStore::create(*settings, nullptr, options);
        ASSERT_TRUE(store);
        undo(true);
        // The single message expected is the question shown when the level cannot be kept; the
        // queued Yes goes on without undo.
        messages.answers.push_back(Answer::Yes);
        auto sound = longSound(SampleWidth::Bits16);
        StoppingProgress cancel(0);
        EXPECT_EQ(run(volume, *sound, cancel), RunOutcome::Done);
        EXPECT_EQ(messages.messages.size(), 1u);
        EXPECT_EQ(samplesOf(*sound), samplesOf(*plain));
        // The sound goes first, then services stop pointing at the store, and only then is the
        // store destroyed, so services hold no pointer to a freed store.
        sound.reset();
        undo(false);
        store.reset();
    }
}

}  // namespace
