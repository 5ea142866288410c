// The playback and recording engine against a scripted device: the transport's state
// machine, the errors and their messages, the pending-stop counter, positions in every
// unit, seeking per tick, speed, volume and balance, the controls each state allows, and
// the faults mended here (completion after close, restart outside the block).

#include <gtest/gtest.h>

#include <memory>

#include "device/device_engine.h"
#include "support/fake_audio_device.h"
#include "support/fakes.h"

namespace sonorell::testing {
namespace {

using namespace device;
using TS = TransportState;

// A 1000-frame sound, the block 100 … 299, the view 50 … 599.
std::unique_ptr<Sound> blockSound(SampleWidth width = SampleWidth::Bits16, int channels = 1, int32_t rate = 22050)
{
    std::vector<int32_t> data(static_cast<std::size_t>(1000 * channels));
    // The values run from -10000 to 9999 and change from sample to sample. For example, i = 1
    // gives 37 − 10000 = -9963. A mistaken offset into the samples therefore shows up in the data
    // as well as in the pointer.
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<int32_t>(i * 37 % 20000) - 10000;
    auto s = makeTestSound(width, channels, rate, data);
    // The block is 200 frames (100 … 299) and the view is 550 frames (50 … 599). At 16-bit mono
    // the block is 400 bytes, a figure many tests below rely on.
    s->startMarker = 100;
    s->finishMarker = 299;
    s->viewStart = 50;
    s->viewEnd = 599;
    return s;
}

// Wires one engine to a scripted device and to a clock the test sets by hand through now.
class EngineTest : public ::testing::Test {
protected:
    EngineTest()
    {
        // Code that reaches the player through services() finds this engine. The test where the
        // sound is destroyed relies on that to stop playback.
        services().player = &engine;
        sound = blockSound();
        // applySettings picks the output and input device indices (see
        // DevicesAreChosenByTheirWholeName) before any sound is set.
        engine.applySettings(DeviceSettings{});
        engine.setCurrentSound(sound.get());
    }
    ~EngineTest() override
    {
        // The destructor body runs before any member is destroyed. Resetting here destroys the
        // sound while services().player still points at the engine.
        sound.reset();
        services().player = nullptr;
    }
    // Declared first, so it is built before and destroyed after every other member.
    ServicesOverride override_;
    // Declared before the engine because members are initialised in declaration order and the
    // engine takes this device in its constructor.
    FakeAudioDevice device;
    // A time in milliseconds, read anew at each call of the lambda below. Tests move the engine's
    // clock by changing it, e.g. now += 20 is 20 ms.
    uint32_t now = 1000;
    DeviceEngine engine{device, [this] { return now; }};
    std::unique_ptr<Sound> sound;
};

// ---------------------------------------------------------------- the state machine

enum class Event { Play, Record, Pause, Rewind, FastForward, Stop, EndOfBuffer, BlockFull };

// Brings the engine into a state through the buttons.
void enter(DeviceEngine& e, FakeAudioDevice& d, TS state)
{
    // Pause, rewind and fast forward do nothing from Stopped (see the state table). So those
    // states are reached by playing first.
    switch (state) {
    case TS::Stopped: break;
    case TS::Playing: ASSERT_TRUE(e.pressPlay(e.currentSound()).ok()); break;
    case TS::Paused:
        ASSERT_TRUE(e.pressPlay(e.currentSound()).ok());
        ASSERT_TRUE(e.pressPause().ok());
        break;
    case TS::Rewinding:
        ASSERT_TRUE(e.pressPlay(e.currentSound()).ok());
        ASSERT_TRUE(e.pressRewind().ok());
        break;
    case TS::FastForwarding:
        ASSERT_TRUE(e.pressPlay(e.currentSound()).ok());
        ASSERT_TRUE(e.pressFastForward().ok());
        break;
    case TS::Recording: ASSERT_TRUE(e.pressRecord().ok()); break;
    }
    // Reaching Paused, Rewinding or FastForwarding leaves queued completions. Delivering them here
    // checks that the engine absorbs them without leaving Stopped-by-accident or a pending count.
    d.deliver(e);  // completions of stops made on the way are swallowed
    // A fatal assertion in a void helper returns only from the helper. The calling test goes on,
    // with the failure recorded.
    ASSERT_EQ(e.state(), state);
    ASSERT_EQ(e.pendingStops(), 0);
}

TEST_F(EngineTest, TransportStateMachine)
{
    // One row per press or device event: the state before it and the state expected after the
    // completions are delivered.
    struct Row {
        TS from;
        Event event;
        TS to;
    };
    const Row rows[] = {
        {TS::Stopped, Event::Play, TS::Playing},
        {TS::Stopped, Event::Record, TS::Recording},
        {TS::Stopped, Event::Pause, TS::Stopped},
        {TS::Stopped, Event::Rewind, TS::Stopped},
        {TS::Stopped, Event::FastForward, TS::Stopped},
        {TS::Stopped, Event::Stop, TS::Stopped},
        {TS::Playing, Event::Pause, TS::Paused},
        {TS::Playing, Event::Rewind, TS::Rewinding},
        {TS::Playing, Event::FastForward, TS::FastForwarding},
        {TS::Playing, Event::Stop, TS::Stopped},
        {TS::Playing, Event::Record, TS::Playing},
        {TS::Playing, Event::Play, TS::Playing},  // restarts
        {TS::Playing, Event::EndOfBuffer, TS::Stopped},
        {TS::Paused, Event::Pause, TS::Playing},
        {TS::Paused, Event::Play, TS::Playing},
        {TS::Paused, Event::Rewind, TS::Rewinding},
        {TS::Paused, Event::FastForward, TS::FastForwarding},
        {TS::Paused, Event::Stop, TS::Stopped},
        {TS::Rewinding, Event::FastForward, TS::FastForwarding},
        {TS::Rewinding, Event::Rewind, TS::Rewinding},
        {TS::Rewinding, Event::Play, TS::Playing},
        {TS::Rewinding, Event::Pause, TS::Rewinding},
        {TS::Rewinding, Event::Stop, TS::Stopped},
        {TS::FastForwarding, Event::Rewind, TS::Rewinding},
        {TS::FastForwarding, Event::Play, TS::Playing},
        {TS::FastForwarding, Event::Stop, TS::Stopped},
        {TS::Recording, Event::Play, TS::Recording},
        {TS::Recording, Event::Pause, TS::Recording},
        {TS::Recording, Event::Rewind, TS::Recording},
        {TS::Recording, Event::FastForward, TS::Recording},
        {TS::Recording, Event::Stop, TS::Stopped},
        {TS::Recording, Event::BlockFull, TS::Stopped},
    };
    // Each row builds its own device and engine, with the clock fixed at 0, so nothing from one
    // row's stops or completions reaches the next.
    for (const Row& row : rows) {
        SCOPED_TRACE(::testing::Message() << "from " << int(row.from) << " event " << int(row.event));
        FakeAudioDevice d;
        DeviceEngine e(d, [] { return 0u; });
        e.applySettings(DeviceSettings{});
        auto s = blockSound();
        e.setCurrentSound(s.get());
        enter(e, d, row.from);
        switch (row.event) {
        // Results are ignored because several rows are presses that the state refuses.
        case Event::Play: e.pressPlay(s.get()); break;
        case Event::Record: e.pressRecord(); break;
        case Event::Pause: e.pressPause(); break;
        case Event::Rewind: e.pressRewind(); break;
        case Event::FastForward: e.pressFastForward(); break;
        case Event::Stop: e.pressStop(); break;
        // finishOutput stands for the device reaching the buffer's end and finishInput for the
        // recording block filling. Either one is acted on only at the deliver below.
        case Event::EndOfBuffer: d.finishOutput(); break;
        case Event::BlockFull: d.finishInput(); break;
        }
        d.deliver(e);
        EXPECT_EQ(e.state(), row.to);
        EXPECT_EQ(e.pendingStops(), 0);
        // The device is open, and the samples held, exactly while playing, paused or recording.
        const bool holds = row.to == TS::Playing || row.to == TS::Paused || row.to == TS::Recording;
        // Rewinding and fast forwarding hold no device, so the engine must have closed it on
        // entering them.
        EXPECT_EQ(d.outputOpen || d.inputOpen, holds);
        // Stopping, delivering and clearing before s leaves scope keeps the engine from holding a
        // pointer to a destroyed sound.
        e.pressStop();
        d.deliver(e);
        e.clearCurrentSound();
    }
}

// ---------------------------------------------------------------- regions

TEST_F(EngineTest, RegionsAreTheSoundTheViewOrTheBlock)
{
    struct Row {
        int16_t region;
        int32_t start;
        int32_t first, last;
    };
    // A start before a region moves to its start, e.g. Window from 0 plays from 50. A start at or
    // past the region's last frame also goes back to the start, e.g. Selected from 300 plays from
    // 100.
    const Row rows[] = {
        {play_region::All, 0, 0, 999},
        {play_region::All, 400, 400, 999},
        {play_region::Window, 0, 50, 599},
        {play_region::Window, 70, 70, 599},
        {play_region::Window, 599, 50, 599},  // at or past the end: the view's start
        {play_region::Selected, 0, 100, 299},
        {play_region::Selected, 150, 150, 299},
        {play_region::Selected, 300, 100, 299},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(::testing::Message() << "region " << row.region << " from " << row.start);
        // playRegion is a public field, so each row switches the region without new settings.
        engine.playRegion = row.region;
        ASSERT_EQ(engine.play(row.start), play_error::None);
        EXPECT_EQ(engine.regionStart, row.first);
        EXPECT_EQ(engine.regionEnd, row.last);
        // 16-bit mono is 2 bytes a frame. Window from 70 hands the device the samples 140 bytes
        // in. The lock taken to find the base is undone at once, leaving the lock count unchanged.
        EXPECT_EQ(device.playData, sound->lock() + std::size_t(row.first) * 2);
        sound->unlock();
        // Both ends count: Selected from 0 is (299 − 100 + 1) × 2 = 400 bytes.
        EXPECT_EQ(device.bufferBytes, std::size_t(row.last - row.first + 1) * 2);
        // Stopping posts a completion. Delivering it clears the pending-stop count so the next row
        // starts clean.
        engine.stopDevice(false);
        device.deliver(engine);
    }
}

// At the sound's end: an empty sound hands the device nothing in every region; a view or
// block that reaches one frame past the last (frame 1000 of 1000) plays up to frame 999
// and no further.
TEST_F(EngineTest, RegionsAtTheSoundsEndStopAtItsLastFrame)
{
    struct Row {
        const char* name;
        int32_t frames;
        int16_t region;
        int32_t first, last;  // the block, or the view
        std::size_t bytes;
    };
    // Empty sounds have last = -1 and expect 0 bytes. "View to frame 1000" keeps frames 900 … 999,
    // which is 100 frames or 200 bytes. "Block of frame 1000 alone" still plays one frame, 2
    // bytes.
    const Row rows[] = {
        {"empty, all", 0, play_region::All, 0, -1, 0},
        {"empty, window", 0, play_region::Window, 0, -1, 0},
        {"empty, selected", 0, play_region::Selected, 0, -1, 0},
        {"view to frame 1000", 1000, play_region::Window, 900, 1000, 100 * 2},
        {"block to frame 1000", 1000, play_region::Selected, 900, 1000, 100 * 2},
        {"block of frame 1000 alone", 1000, play_region::Selected, 1000, 1000, 1 * 2},
        {"all of 1000", 1000, play_region::All, 0, 999, 1000 * 2},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // On the first row this drops the fixture's sound; on later rows the previous row already
        // cleared it.
        engine.clearCurrentSound();
        std::vector<int32_t> data(static_cast<std::size_t>(row.frames), 1234);
        auto s = makeTestSound(SampleWidth::Bits16, 1, 22050, data);
        // Block and view get the same bounds, so one row serves Window and Selected alike.
        s->startMarker = s->viewStart = row.first;
        s->finishMarker = s->viewEnd = row.last;
        engine.setCurrentSound(s.get());
        engine.playRegion = row.region;
        ASSERT_EQ(engine.play(0), play_error::None);
        EXPECT_EQ(device.bufferBytes, row.bytes);
        if (row.bytes > 0) {
            const uint8_t* block = s->lock();
            s->unlock();
            // The end of what the device reads must not pass frames × 2 bytes from the start of
            // the samples.
            EXPECT_LE(device.playData + device.bufferBytes, block + std::size_t(row.frames) * 2) << "past the last frame";
            // Whenever anything plays, the region ends on the sound's last frame, 999, even when
            // the marker says 1000.
            EXPECT_EQ(engine.regionEnd, row.frames - 1);
        }
        engine.stopDevice(false);
        device.deliver(engine);
        engine.clearCurrentSound();
    }
}

// With finish equal to start (frame 100) the block is one frame. Play accepts it as 2 bytes, but
// record refuses it and opens no input.
TEST_F(EngineTest, AOneFrameBlockPlaysOneFrameAndRecordsNothing)
{
    sound->finishMarker = sound->startMarker;
    ASSERT_EQ(engine.play(0), play_error::None);
    EXPECT_EQ(device.bufferBytes, 2u);
    engine.stopDevice(false);
    device.deliver(engine);
    EXPECT_EQ(engine.record(), play_error::BlockTooSmall);
    EXPECT_EQ(engine.state(), TS::Stopped);
    EXPECT_FALSE(device.inputOpen);
}

// Loop playing from the region's start hands the device a looped buffer at once.
TEST_F(EngineTest, LoopingHandsTheDeviceALoopedBufferOnlyFromTheStart)
{
    engine.loopPlay = true;
    ASSERT_EQ(engine.play(0), play_error::None);
    EXPECT_TRUE(device.looping);
    // A looped buffer posts no completion of its own, so the posted queue stays empty.
    device.finishOutput();  // a looped buffer never ends by itself
    EXPECT_TRUE(device.posted.empty());
    engine.stopDevice(false);
    device.deliver(engine);

    // From a position: to the region's end once, then the whole region in a loop.
    ASSERT_EQ(engine.play(150), play_error::None);
    // From frame 150 the first buffer runs once to 299. The end of that buffer restarts the whole
    // region 100 … 299 looped, and the engine stays Playing.
    EXPECT_FALSE(device.looping);
    device.finishOutput();
    device.deliver(engine);
    EXPECT_EQ(engine.state(), TS::Playing);
    EXPECT_TRUE(device.looping);
    EXPECT_EQ(engine.regionStart, 100);
}

// A synchronous output clears the engine's loopPlay setting itself, not only the device's loop
// flag.
TEST_F(EngineTest, SynchronousDevicesNeverLoop)
{
    device.outputs[0].support |= device_caps::Synchronous;
    engine.loopPlay = true;
    ASSERT_EQ(engine.play(0), play_error::None);
    EXPECT_FALSE(engine.loopPlay);
    EXPECT_FALSE(device.looping);
}

// ---------------------------------------------------------------- errors

TEST_F(EngineTest, EveryErrorHasItsMessage)
{
    // Each row injects one fault through script, then presses Play or Record and expects the
    // engine's code and the text shown for it.
    struct Row {
        const char* what;
        std::function<void()> script;
        bool recording;
        uint16_t code;
        const char* text;
    };
    // Several device faults share one message, so the texts are held once here.
    const char* memory = "Insufficient memory.  Close one or more application to free some memory.";
    const char* invalid = "The device is invalid or no longer exists.  Use Options menu to select a device.";
    // Output open faults all come back as code 3 and input open faults as code 2. The device's own
    // code only chooses the text, and unknown device codes give "Device error.".
    const Row rows[] = {
        {"output gone", [&] { device.openOutputError = 2; }, false, 3, invalid},
        {"output without driver", [&] { device.openOutputError = 6; }, false, 3, invalid},
        {"output in use", [&] { device.openOutputError = 4; }, false, 3, "Device is currently in use by another application."},
        {"output short of memory", [&] { device.openOutputError = 7; }, false, 3, memory},
        {"output format", [&] { device.openOutputError = 32; }, false, 3, "Device does not support the sound's format."},
        {"output other", [&] { device.openOutputError = 1; }, false, 3, "Device error."},
        {"input gone", [&] { device.openInputError = 2; }, true, 2, invalid},
        {"input in use", [&] { device.openInputError = 4; }, true, 2, "Device is currently in use by another application."},
        {"input format", [&] { device.openInputError = 32; }, true, 2, "Device does not support the sound's format."},
        {"input other", [&] { device.openInputError = 11; }, true, 2, "Device error."},
        {"output buffer", [&] { device.writeError = 1; }, false, 4, "Could not prepare the sound's data buffer."},
        {"input buffer", [&] { device.startInputError = 1; }, true, 4, "Could not prepare the sound's data buffer."},
        {"no samples", [&] { sound->releaseBlock(); }, false, 1, memory},
        {"no samples to record into", [&] { sound->releaseBlock(); }, true, 1, memory},
        {"block too small", [&] { sound->finishMarker = sound->startMarker; }, true, 5,
         "Recording block is too small.  Use Insert to add more space or move the block markers"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // A fresh sound for each row, since some scripts release its samples or move its markers.
        sound = blockSound();
        engine.clearCurrentSound();
        engine.setCurrentSound(sound.get());
        // Every injected fault is cleared first, so only this row's script fails.
        device.openOutputError = device.writeError = device.openInputError = device.startInputError = 0;
        row.script();
        const DeviceEngine::Outcome out = row.recording ? engine.pressRecord() : engine.pressPlay(sound.get());
        // A failed press still counts as acted: the error is reported rather than the press being
        // ignored.
        EXPECT_TRUE(out.acted);
        EXPECT_EQ(out.error, row.code);
        EXPECT_EQ(engine.errorText(out.error), row.text);
        // Everything is released.
        EXPECT_EQ(engine.state(), TS::Stopped);
        EXPECT_FALSE(device.outputOpen);
        EXPECT_FALSE(device.inputOpen);
        // A failed start must leave no lock on the samples and no device open.
        EXPECT_EQ(sound->lockCount(), 0);
    }
    // A code outside the table gets the general text.
    EXPECT_EQ(errorText(9, 0), "Unknow general error!");
}

// ---------------------------------------------------------------- the pending-stop counter

TEST_F(EngineTest, AStopAskedForSwallowsItsOwnCompletion)
{
    ASSERT_EQ(engine.play(0), play_error::None);
    // A device was open, so this stop is counted and its completion is expected later.
    engine.stopDevice(false);
    EXPECT_EQ(engine.state(), TS::Stopped);
    EXPECT_EQ(engine.pendingStops(), 1);
    // Resetting the device returns the buffer, which queues one completion.
    ASSERT_EQ(device.posted.size(), 1u);  // the reset gave the buffer back

    // Played again before the completion arrives: the old completion must not stop it.
    ASSERT_EQ(engine.play(0), play_error::None);
    // Delivering that stale completion uses up the count of 1 instead of stopping the new
    // playback.
    device.deliver(engine);
    EXPECT_EQ(engine.state(), TS::Playing);
    EXPECT_EQ(engine.pendingStops(), 0);
    // The real end of this buffer stops it.
    device.finishOutput();
    device.deliver(engine);
    EXPECT_EQ(engine.state(), TS::Stopped);
}

TEST_F(EngineTest, AStopRacingTheEndOfTheSoundGivesOneCompletion)
{
    ASSERT_EQ(engine.play(0), play_error::None);
    // finishOutput queues the end's completion before the stop is asked for.
    device.finishOutput();   // the end is on its way to the GUI thread ...
    engine.stopDevice(false);  // ... when Stop is pressed
    // Still one completion, not two: the stop adds none to the one already queued. After it is
    // delivered the count is back to 0.
    EXPECT_EQ(device.posted.size(), 1u);
    device.deliver(engine);
    EXPECT_EQ(engine.pendingStops(), 0);
    EXPECT_EQ(engine.state(), TS::Stopped);
}

TEST_F(EngineTest, AStopWhileStoppedIsNotCounted)
{
    engine.stopDevice(false);
    EXPECT_EQ(engine.pendingStops(), 0);
    ASSERT_EQ(engine.play(0), play_error::None);
    device.finishOutput();
    device.deliver(engine);
    EXPECT_EQ(engine.state(), TS::Stopped);
}

TEST_F(EngineTest, StoppingASeekSendsItsCompletionToo)
{
    // Seeking holds no device (see the state table), yet stopping a seek still queues and counts a
    // completion.
    enter(engine, device, TS::Rewinding);
    engine.stopDevice(false);
    EXPECT_EQ(device.posted.size(), 1u);
    EXPECT_EQ(engine.pendingStops(), 1);
    device.deliver(engine);
    EXPECT_EQ(engine.pendingStops(), 0);
}

// Closing the playing window destroys its sound, which stops the engine and clears the
// current sound; the completion arrives afterwards and must touch nothing.
TEST_F(EngineTest, CompletionAfterTheSoundIsGoneDoesNothing)
{
    // Looping from frame 150 is the case where the end of the first buffer would restart the
    // region.
    engine.loopPlay = true;
    ASSERT_EQ(engine.play(150), play_error::None);
    // Destroying the current sound stops the engine and clears its current sound, through the
    // player registered in services().
    sound.reset();
    EXPECT_EQ(engine.currentSound(), nullptr);
    EXPECT_EQ(engine.state(), TS::Stopped);
    // deliver returns how many completions it handed over; exactly one was queued.
    EXPECT_EQ(device.deliver(engine), 1);
    engine.removePlayCursor();
    EXPECT_EQ(engine.state(), TS::Stopped);
    EXPECT_EQ(engine.pendingStops(), 0);
    EXPECT_FALSE(device.outputOpen);
    // With no current sound, tick yields nothing.
    EXPECT_EQ(engine.tick(), std::nullopt);
}

// ---------------------------------------------------------------- the selection changes

TEST_F(EngineTest, LoopedBlockMovesWithTheSelection)
{
    // Loop playing the block from its start, so the device runs a looped buffer.
    engine.loopPlay = true;
    // Positions count from the region's start: 100 + 50 gives frame 150.
    device.positionFrames = 50;  // 50 frames into the block: frame 150
    ASSERT_EQ(engine.play(0), play_error::None);

    // The new block still holds frame 150: playback goes on there.
    sound->startMarker = 120;
    sound->finishMarker = 400;
    // 150 lies inside the new block 120 … 400. Playback goes on from there, to the new end.
    ASSERT_EQ(engine.selectionChanged(*sound), play_error::None);
    EXPECT_EQ(engine.state(), TS::Playing);
    EXPECT_EQ(engine.regionStart, 150);
    EXPECT_EQ(engine.regionEnd, 400);
    device.deliver(engine);

    // A new block after the old place: from the new block's start, looped.
    device.positionFrames = 10;  // frame 160
    sound->startMarker = 500;
    sound->finishMarker = 700;
    // 160 is before the new block 500 … 700. The restart is from 500, and being from the start it
    // is looped at once.
    ASSERT_EQ(engine.selectionChanged(*sound), play_error::None);
    EXPECT_EQ(engine.regionStart, 500);
    EXPECT_EQ(engine.regionEnd, 700);
    EXPECT_TRUE(device.looping);
    device.deliver(engine);
    EXPECT_EQ(engine.state(), TS::Playing);
}

TEST_F(EngineTest, SelectionChangesRestartOnlyLoopedBlockPlayback)
{
    ASSERT_EQ(engine.play(0), play_error::None);
    // Counting device opens shows whether a selection change restarted playback.
    const int opens = device.opens;
    sound->startMarker = 500;
    engine.selectionChanged(*sound);  // not looping
    EXPECT_EQ(device.opens, opens);
    engine.loopPlay = true;
    engine.playRegion = play_region::All;
    // Looping but playing All: the block is not what plays, so no restart.
    engine.selectionChanged(*sound);
    EXPECT_EQ(device.opens, opens);
}

// ---------------------------------------------------------------- positions

TEST_F(EngineTest, PositionsInEveryUnit)
{
    struct Row {
        int16_t positioning;
        uint16_t reported;  // 0: as asked
        bool fails;
        int32_t expected;   // absolute, from regionStart 100 and 40 frames played
    };
    // Every row has 40 frames played from regionStart 100. Rows with a reported unit check that
    // the engine converts by the unit the device answers in. A unit it does not take, or a failed
    // query, leaves the offset where it was, giving 100.
    const Row rows[] = {
        {positioning::Milliseconds, 0, false, 122},  // 40 frames are 1 ms, which is 22 frames
        {positioning::Samples, 0, false, 140},
        {positioning::Bytes, 0, false, 140},
        {positioning::Samples, 1, false, 122},
        {positioning::Samples, 4, false, 140},
        {positioning::Samples, 16, false, 100},  // an unknown unit keeps the old offset
        {positioning::Bytes, 0, true, 100},      // a failed query too
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(::testing::Message() << "positioning " << row.positioning << " reported " << row.reported);
        engine.positioning = row.positioning;
        device.reportedUnit = row.reported;
        device.positionFails = row.fails;
        // The fake converts these 40 frames into whatever unit the engine asks for.
        device.positionFrames = 40;
        ASSERT_EQ(engine.play(0), play_error::None);
        EXPECT_EQ(engine.currentPosition(), row.expected);
        engine.stopDevice(false);
        device.deliver(engine);
    }
}

TEST_F(EngineTest, TheDeviceNeverTakesThePositionPastTheRegion)
{
    // The fixture's default region starts at 100, the block's start.
    ASSERT_EQ(engine.play(0), play_error::None);
    device.positionFrames = 120;
    // 100 + 120 = 220.
    EXPECT_EQ(engine.currentPosition(), 220);
    device.positionFrames = 200;  // one past the end
    // Frame 200 would be 300, outside 100 … 299, so the last accepted place, 220, is kept.
    EXPECT_EQ(engine.currentPosition(), 220);
    device.positionFrames = 199;
    // 100 + 199 = 299, the block's last frame, which is accepted.
    EXPECT_EQ(engine.currentPosition(), 299);
}

TEST_F(EngineTest, LoopedPositionsWrapToTheRegion)
{
    engine.loopPlay = true;
    ASSERT_EQ(engine.play(0), play_error::None);
    // 617 frames played in a 200-frame loop: 617 mod 200 = 17, so 100 + 17 = 117.
    device.positionFrames = 200 * 3 + 17;
    EXPECT_EQ(engine.currentPosition(), 117);
}

TEST_F(EngineTest, EstimatedPositionsFollowTheClock)
{
    engine.positioning = positioning::Estimate;
    engine.playRegion = play_region::All;
    ASSERT_EQ(engine.play(0), play_error::None);
    // 20 × 22050 ÷ 1000 = 441 frames.
    now += 20;  // 20 ms at 22050 Hz
    EXPECT_EQ(engine.currentPosition(), 441);
    // Pause keeps the place; the estimate goes on from it after the pause.
    engine.togglePause();
    now += 5000;
    engine.togglePause();
    EXPECT_EQ(engine.currentPosition(), 441);
    now += 10;
    // 10 ms more is 220.5 frames, taken as 220: 441 + 220 = 661.
    EXPECT_EQ(engine.currentPosition(), 661);
    engine.stopDevice(false);
    device.deliver(engine);

    // Recording positions run 385 ms behind the clock.
    ASSERT_EQ(engine.record(), play_error::None);
    now += 300;
    // 300 ms is still under the 385 ms lag, so the position stays at the block's start.
    EXPECT_EQ(engine.currentPosition(), 100);
    now += 85 + 4;
    // 389 ms − 385 ms = 4 ms, which is 88.2 frames, taken as 88.
    EXPECT_EQ(engine.currentPosition(), 100 + 88);
}

// ---------------------------------------------------------------- seeking

TEST_F(EngineTest, SeekingMovesByTheSpeedPerTick)
{
    ASSERT_EQ(engine.play(0), play_error::None);
    device.positionFrames = 100;
    // tick reads the device position, here 100 + 100 = 200, and the seek below starts from it.
    ASSERT_TRUE(engine.tick().has_value());  // at 200
    ASSERT_TRUE(engine.pressFastForward().ok());
    device.deliver(engine);
    // The seek region is the block (Selected); the seek starts at the place reached.
    EXPECT_EQ(engine.regionStart, 100);
    EXPECT_EQ(engine.regionEnd, 299);
    EXPECT_EQ(engine.offset, 200);
    // 22050 Hz × 3 s per s × 10 ÷ 182 ÷ 256 per tick, fast forward 768, rewind 256.
    const int32_t forward = (22050 * 768 * 10 / 182) / 256;
    const int32_t back = (22050 * 256 * 10 / 182) / 256;
    EXPECT_EQ(forward, 3634);
    EXPECT_EQ(back, 1211);
    // Public fields, so the step changes without a new press.
    engine.fastSpeed = 10;
    engine.rewindSpeed = 5;
    // With speed 10 the forward step is 2205000 ÷ 182 = 12115, then ÷ 256 = 47. With speed 5 the
    // backward step is 6057 ÷ 256 = 23.
    const int32_t f10 = (22050 * 10 * 10 / 182) / 256;
    const int32_t b5 = (22050 * 5 * 10 / 182) / 256;
    // Each call while seeking moves one step: first 247, then 294.
    EXPECT_EQ(engine.currentPosition(), 200 + f10);
    EXPECT_EQ(engine.currentPosition(), 200 + 2 * f10);
    ASSERT_TRUE(engine.pressRewind().ok());  // only the direction changes
    // Pressing Rewind keeps the place and reverses the step: 294 − 23 = 271.
    EXPECT_EQ(engine.currentPosition(), 200 + 2 * f10 - b5);
    // Held past the start it stops at the region's start; fast forward at its end.
    engine.rewindSpeed = 2560;
    EXPECT_EQ(engine.currentPosition(), 100);
    ASSERT_TRUE(engine.pressFastForward().ok());
    engine.fastSpeed = 2560;
    EXPECT_EQ(engine.currentPosition(), 299);
    // Play plays from the place reached.
    engine.fastSpeed = 0;
    ASSERT_TRUE(engine.pressPlay(sound.get()).ok());
    EXPECT_EQ(engine.state(), TS::Playing);
    EXPECT_EQ(engine.regionStart, 100);  // 299 is the block's end: from its start
}

TEST_F(EngineTest, SeekingOutsideTheBlockUsesTheWholeSound)
{
    engine.playRegion = play_region::Window;
    ASSERT_EQ(engine.play(0), play_error::None);
    ASSERT_TRUE(engine.pressRewind().ok());
    // Window is not the block, so the seek spans the whole sound 0 … 999 from the place playback
    // was at, the view's start 50.
    EXPECT_EQ(engine.regionStart, 0);
    EXPECT_EQ(engine.regionEnd, 999);
    EXPECT_EQ(engine.offset, 50);
}

// ---------------------------------------------------------------- speed

TEST(SpeedRate, SixteenthsOfTheRateWithinTheDeviceRange)
{
    // The speed is in 4096ths, so 0x10000 is sixteen sixteenths, the rate unchanged.
    EXPECT_EQ(speedAdjustedRate(22050, 0x10000), 22050u);
    // 24 sixteenths of 22050 is 33075.
    EXPECT_EQ(speedAdjustedRate(22050, 24 * 4096), 33075u);
    // 22050 ÷ 16 = 1378.125 is raised to 4000, and 44100 × 4 is lowered to 48000.
    EXPECT_EQ(speedAdjustedRate(22050, 1 * 4096), 4000u);   // 1378 raised
    EXPECT_EQ(speedAdjustedRate(44100, 64 * 4096), 48000u);  // 176400 lowered
    EXPECT_EQ(nearestStandardRate(4000), 11025u);
    // 16538 is above 16537.5, the midpoint of 11025 and 22050. 33075, exactly between 22050 and
    // 44100, goes down.
    EXPECT_EQ(nearestStandardRate(16538), 22050u);
    EXPECT_EQ(nearestStandardRate(33075), 22050u);
    EXPECT_EQ(nearestStandardRate(33076), 44100u);
    EXPECT_EQ(nearestStandardRate(48000), 44100u);
}

TEST_F(EngineTest, SpeedFallsBackToStandardRatesThenToTheSoundsOwn)
{
    engine.speed = 4096;  // 1/16
    ASSERT_EQ(engine.play(0), play_error::None);
    // A sixteenth of 22050 gives 1378, raised to 4000. At 2 bytes a frame that is 8000 bytes a
    // second.
    EXPECT_EQ(device.openedFormat.samplesPerSec, 4000u);
    EXPECT_EQ(device.openedFormat.avgBytesPerSec, 8000u);
    engine.stopDevice(false);
    device.deliver(engine);

    // When the adjusted rate is refused, the nearest standard rate is tried: for 4000 that is
    // 11025.
    device.refusedRates = {4000};
    ASSERT_EQ(engine.play(0), play_error::None);
    EXPECT_EQ(device.openedFormat.samplesPerSec, 11025u);
    engine.stopDevice(false);
    device.deliver(engine);

    // With both refused, the sound's own rate is used and becomes the engine's rate.
    device.refusedRates = {4000, 11025};
    ASSERT_EQ(engine.play(0), play_error::None);
    EXPECT_EQ(device.openedFormat.samplesPerSec, 22050u);
    EXPECT_EQ(engine.rate, 22050u);
}

TEST_F(EngineTest, TheSpeedBarRestartsAtTheSamePlace)
{
    ASSERT_EQ(engine.play(0), play_error::None);
    // The speed bar restarts at 100 + 30 = 130, where the device was.
    device.positionFrames = 30;
    EXPECT_EQ(engine.speedChanged(32), play_error::None);
    // 32 sixteenths is double speed: 22050 × 2 = 44100 Hz.
    EXPECT_EQ(engine.speed, 32 * 4096);
    EXPECT_EQ(device.openedFormat.samplesPerSec, 44100u);
    EXPECT_EQ(engine.regionStart, 130);
    device.deliver(engine);
    EXPECT_EQ(engine.state(), TS::Playing);
}

// ---------------------------------------------------------------- volume and balance

TEST_F(EngineTest, VolumeAndBalanceReachTheDevice)
{
    struct Row {
        int16_t volume, balance;
        uint32_t left, right;
    };
    // Left is in the low 16 bits and right in the high 16 bits. A positive balance lowers the
    // left, e.g. balance 50 gives 65535 × 50 ÷ 100 = 32767. A negative balance lowers the right,
    // e.g. -37 gives 65535 × 63 ÷ 100 = 41287.
    const Row rows[] = {
        {100, 0, 65535, 65535}, {100, 50, 32767, 65535}, {100, -37, 65535, 41287},
        {0, 0, 0, 0},           {50, 100, 0, 32767},     {50, -100, 32767, 0},
    };
    for (const Row& row : rows) {
        engine.volume = row.volume;
        engine.balance = row.balance;
        engine.applyVolume();
        EXPECT_EQ(device.volume & 0xFFFF, row.left) << row.volume << " " << row.balance;
        EXPECT_EQ(device.volume >> 16, row.right) << row.volume << " " << row.balance;
    }
    // Without left and right the device gets one volume.
    device.outputs[0].support = device_caps::Volume;
    engine.volume = 50;
    engine.applyVolume();
    EXPECT_EQ(device.volume, 32767u);
    // Without volume nothing is set.
    device.outputs[0].support = 0;
    engine.volume = 10;
    engine.applyVolume();
    // With no volume support the previous 32767 stays.
    EXPECT_EQ(device.volume, 32767u);
}

TEST_F(EngineTest, TheDeviceVolumeIsReadWhenTheDeviceIsChosen)
{
    // Right full and left at half read back as volume 100 and balance 50, the reverse of
    // applyVolume.
    device.volume = 65535u << 16 | 32767u;
    engine.selectOutputDevice(0);
    EXPECT_EQ(engine.volume, 100);
    EXPECT_EQ(engine.balance, 50);
    device.volume = 0;
    engine.selectOutputDevice(0);
    EXPECT_EQ(engine.volume, 0);
    EXPECT_EQ(engine.balance, 0);
    device.volumeReadFails = true;
    engine.selectOutputDevice(0);
    // A failed read gives volume 100.
    EXPECT_EQ(engine.volume, 100);
}

// ---------------------------------------------------------------- devices and controls

TEST_F(EngineTest, DevicesAreChosenByTheirWholeName)
{
    device.outputs = {fakeOutputCaps("alsa_output.usb-Headset-00.analog-stereo.a"),
                      fakeOutputCaps("alsa_output.usb-Headset-00.analog-stereo.b")};
    device.inputs = {fakeInputCaps("Mic"), fakeInputCaps("Line")};
    DeviceSettings s;
    s.outDevice = "alsa_output.usb-Headset-00.analog-stereo.b";
    s.inDevice = "Line";
    engine.applySettings(s);
    EXPECT_EQ(engine.outputDevice, 1);
    EXPECT_EQ(engine.inputDevice, 1);
    // A prefix of a name, or a name differing in case, is not a match, so the first device, index
    // 0, is taken. With no devices at all the index is -1.
    s.outDevice = "alsa_output.usb-Headset-00.analog-stereo";  // a prefix is not the name
    s.inDevice = "line";
    engine.applySettings(s);
    EXPECT_EQ(engine.outputDevice, 0);
    EXPECT_EQ(engine.inputDevice, 0);
    device.outputs.clear();
    device.inputs.clear();
    engine.applySettings(s);
    EXPECT_EQ(engine.outputDevice, -1);
    EXPECT_EQ(engine.inputDevice, -1);
}

TEST_F(EngineTest, ControlsEachStateAllows)
{
    using namespace control;
    const uint16_t bars = VolumeBar | BalanceBar | SpeedBar;
    struct Row {
        TS state;
        uint16_t allowed;
    };
    const Row rows[] = {
        {TS::Stopped, Play | Record | bars},
        {TS::Rewinding, FastForward | Play | Stop | bars},
        {TS::Paused, All & ~Record},
        {TS::Playing, All & ~Record},
        {TS::FastForwarding, Rewind | Play | Stop | bars},
        {TS::Recording, Stop},
    };
    for (const Row& row : rows) {
        FakeAudioDevice d;
        DeviceEngine e(d, [] { return 0u; });
        e.applySettings(DeviceSettings{});
        auto s = blockSound();
        // With no current sound, no control is allowed, whatever the state.
        EXPECT_EQ(e.allowedControls(), 0);  // no current sound
        e.setCurrentSound(s.get());
        enter(e, d, row.state);
        EXPECT_EQ(e.allowedControls(), row.allowed) << int(row.state);
        EXPECT_EQ(e.setupAllowed(), row.state == TS::Stopped);
        // Without balance support the balance bar goes; without volume support the volume bar goes
        // too.
        d.outputs[0].support = device_caps::Volume;
        EXPECT_EQ(e.allowedControls(), row.allowed & ~BalanceBar);
        d.outputs[0].support = 0;
        EXPECT_EQ(e.allowedControls(), row.allowed & ~(BalanceBar | VolumeBar));
        // No input device removes Record.
        e.inputDevice = -1;
        EXPECT_EQ(e.allowedControls(), row.allowed & ~(BalanceBar | VolumeBar | Record));
        e.inputDevice = 0;
        // No output device leaves at most Record, and only in the states that allow it.
        e.outputDevice = -1;
        EXPECT_EQ(e.allowedControls(), row.allowed & Record);
        e.outputDevice = 0;
        e.pressStop();
        d.deliver(e);
    }
}

TEST_F(EngineTest, TheCurrentSoundChangesOnlyWhileStopped)
{
    auto other = blockSound();
    ASSERT_EQ(engine.play(0), play_error::None);
    sound->setPlayCursor(150);
    // The current sound cannot change while playing; the refusal leaves it as it was.
    EXPECT_FALSE(engine.setCurrentSound(other.get()));
    EXPECT_EQ(engine.currentSound(), sound.get());
    EXPECT_TRUE(engine.isPlayingSound(*sound));
    EXPECT_FALSE(engine.isPlayingSound(*other));
    // Play while playing restarts on the frame's active sound.
    ASSERT_TRUE(engine.pressPlay(other.get()).ok());
    EXPECT_EQ(engine.currentSound(), other.get());
    EXPECT_EQ(sound->playCursor, -1);
    device.deliver(engine);
    EXPECT_EQ(engine.state(), TS::Playing);
    // Without an active sound nothing plays.
    EXPECT_FALSE(engine.pressPlay(nullptr).acted);
    EXPECT_EQ(engine.state(), TS::Stopped);
    EXPECT_EQ(engine.currentSound(), nullptr);
}

// ---------------------------------------------------------------- recording

TEST_F(EngineTest, RecordingFillsTheBlockAndMayLoop)
{
    // Recording marks the sound modified as soon as it starts.
    sound->setModified(false);
    ASSERT_EQ(engine.record(), play_error::None);
    EXPECT_TRUE(sound->modified);
    // The recording goes into the block: 100 frames × 2 bytes in, 200 frames × 2 bytes long.
    EXPECT_EQ(device.recordData, sound->lock() + 100 * 2);
    sound->unlock();
    EXPECT_EQ(device.bufferBytes, 200u * 2);
    device.finishInput();
    device.deliver(engine);
    EXPECT_EQ(engine.state(), TS::Stopped);

    engine.loopRecord = true;
    ASSERT_EQ(engine.record(), play_error::None);
    device.finishInput();
    device.deliver(engine);
    // With loopRecord, a full block starts over at the block's start and stays Recording.
    EXPECT_EQ(engine.state(), TS::Recording);  // over the same block again
    EXPECT_EQ(device.recordData, sound->lock() + 100 * 2);
    sound->unlock();

    // An input that refuses the query is taken as synchronous: no loop recording.
    engine.pressStop();
    device.deliver(engine);
    // An input that refuses the query is treated as synchronous, which clears loopRecord when
    // recording starts.
    device.inputQueryRefused = true;
    ASSERT_EQ(engine.record(), play_error::None);
    EXPECT_FALSE(engine.loopRecord);
}

TEST_F(EngineTest, DeviceFormatIsTheWorkingFormat)
{
    auto s8 = blockSound(SampleWidth::Bits8, 2, 11025);
    // The device format comes from the sample width, not from bitsPerSample.
    s8->bitsPerSample = 12;  // a file's own width does not matter
    const PcmWaveFormat f = deviceFormat(*s8);
    EXPECT_EQ(f.bitsPerSample, 8);
    EXPECT_EQ(f.channels, 2);
    // 1 byte × 2 channels gives a block of 2; 11025 × 2 gives 22050 bytes a second.
    EXPECT_EQ(f.blockAlign, 2);
    EXPECT_EQ(f.samplesPerSec, 11025u);
    EXPECT_EQ(f.avgBytesPerSec, 22050u);
}

// ---------------------------------------------------------------- sample changes

TEST_F(EngineTest, SampleChangesHoldTheDeviceOnlyForTheSoundItUses)
{
    auto other = blockSound();
    {
        // Stopped, so the guard holds nothing on the device.
        SampleChangeGuard guard(*sound);  // stopped: nothing to hold
        EXPECT_EQ(device.locks, 0);
    }
    ASSERT_EQ(engine.play(0), play_error::None);
    {
        // Playing, but the guard is on a sound the engine is not using.
        SampleChangeGuard guard(*other);
        EXPECT_EQ(device.locks, 0);
    }
    {
        SampleChangeGuard outer(*sound);
        SampleChangeGuard inner(*sound);
        // Each guard on the playing sound takes its own hold on the device.
        EXPECT_EQ(device.locks, 2);
        // A change of length inside stops first; the hold goes with the device.
        ASSERT_TRUE(sound->resize(10));
        EXPECT_EQ(engine.state(), TS::Stopped);
        EXPECT_EQ(device.locks, 0);
    }
    EXPECT_EQ(device.locks, 0);
    // Exactly two holds were ever taken, both by the nested guards.
    EXPECT_EQ(device.lockCalls, 2);
}

}  // namespace
}  // namespace sonorell::testing
