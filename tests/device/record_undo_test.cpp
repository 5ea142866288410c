// Recording over a block with an undo history: the block is saved as a level first, so
// that Undo gives it back exactly (and Redo the recording); "Ask before recording over a
// block" asks first; the one-level store records as it always did, without a snapshot.

#include <gtest/gtest.h>

#include <memory>

#include "device/device_engine.h"
#include "edit/undo_store.h"
#include "program/settings.h"
#include "support/fake_audio_device.h"
#include "support/fakes.h"

namespace sonorell::testing {
namespace {

using namespace device;

// 2000 values over 2 channels make 1000 frames; the markers select frames 100 to 299, a 200-frame
// block, the size the record buffer must have. modified starts false so that recording visibly
// sets it and Undo visibly clears it.
std::unique_ptr<Sound> blockSound(SampleWidth width)
{
    std::vector<int32_t> data(2000);
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<int32_t>(i * 37 % 20000) - 10000;
    auto s = makeTestSound(width, 2, 22050, data);
    s->startMarker = 100;
    s->finishMarker = 299;
    s->modified = false;
    return s;
}

// What the device "hears": a pattern written into the buffer it was handed.
void hear(FakeAudioDevice& device, uint8_t seed)
{
    ASSERT_NE(device.recordData, nullptr);
    // Each byte is seed + 7 × index cut to 8 bits, so passes with different seeds write different
    // bytes.
    for (std::size_t i = 0; i < device.bufferBytes; ++i) device.recordData[i] = static_cast<uint8_t>(seed + i * 7);
}

// levels is the depth given to the undo store; with 1 the recording still happens but Undo is not
// offered afterwards.
struct Case {
    const char* what;
    int levels;
    bool ask;
    Answer answer;
    bool loop;
    bool records;  // the block is recorded over
    bool undoes;   // and Undo gives it back
};

const Case kCases[] = {
    {"a history", 100, false, Answer::No, false, true, true},
    {"a history, recording in a loop", 100, false, Answer::No, true, true, true},
    {"asked, yes", 100, true, Answer::Yes, false, true, true},
    {"asked, no", 100, true, Answer::No, false, false, false},
    {"the one snapshot", 1, false, Answer::No, false, true, false},
    {"the one snapshot, asked, no", 1, true, Answer::No, false, false, false},
};

// Each run takes a sample width and an index into kCases; the instantiation below gives 2 × 6 = 12
// runs.
class RecordUndo : public ::testing::TestWithParam<std::tuple<SampleWidth, int>> {};

TEST_P(RecordUndo, TheBlockComesBack)
{
    const auto [width, index] = GetParam();
    const Case& c = kCases[index];
    SCOPED_TRACE(c.what);
    ServicesOverride override_;
    TempDir dir;
    // The folder is created before the store, which is given it in its options.
    std::filesystem::create_directory(dir / "tmp");
    SettingsStore settings(dir / "sonorell.ini", SettingsStore::Defaults::Classic);
    RecordingMessages messages;
    // One answer is queued; it is only read in the cases where the engine asks.
    messages.answers.push_back(c.answer);
    services().messages = &messages;
    auto store = UndoStore::create(settings, nullptr, UndoStore::Options{dir / "tmp", nullptr, {c.levels}});
    ASSERT_TRUE(store);
    services().undo = store.get();
    services().allowUndo = true;

    FakeAudioDevice device;
    DeviceEngine engine(device);
    services().player = &engine;
    engine.applySettings(DeviceSettings{});
    engine.askBeforeRecording = c.ask;
    engine.loopRecord = c.loop;
    auto sound = blockSound(width);
    engine.setCurrentSound(sound.get());
    const std::vector<uint8_t> before = blockBytes(*sound);

    const DeviceEngine::Outcome out = engine.pressRecord();
    EXPECT_EQ(messages.messages.size(), c.ask ? 1u : 0u);
    if (c.ask) {
        EXPECT_EQ(messages.messages[0].text, kRecordQuestion);
        EXPECT_EQ(messages.messages[0].buttons, MessageButtons::YesNo);
    }
    EXPECT_EQ(out.ok(), c.records);
    // A refused recording must leave everything as it was: the input never opened, the block's
    // bytes unchanged and no undo level taken.
    if (!c.records) {
        EXPECT_FALSE(device.inputOpen);
        EXPECT_EQ(blockBytes(*sound), before);
        EXPECT_FALSE(undoAvailable(*sound));
        return;
    }
    // The buffer covers exactly the block: 200 frames of frameBytes each.
    EXPECT_EQ(device.bufferBytes, 200u * sound->frameBytes());
    hear(device, 11);
    // In a loop the first pass ends and is delivered, and the second pass writes seed 99 over the
    // same block, so one Undo must reach back past both passes.
    if (c.loop) {
        device.finishInput();
        device.deliver(engine);  // the next pass records over the block again
        hear(device, 99);
    }
    // The stop takes effect when the device delivers it; the block is compared only once the
    // engine reports Stopped.
    engine.stopDevice(false);
    device.deliver(engine);
    ASSERT_EQ(engine.state(), TransportState::Stopped);
    const std::vector<uint8_t> recorded = blockBytes(*sound);
    EXPECT_NE(recorded, before);
    EXPECT_TRUE(sound->modified);

    EXPECT_EQ(undoAvailable(*sound), c.undoes);
    if (!c.undoes) return;
    EXPECT_EQ(undoText(*sound), "Recording");
    // A single Undo restores the bytes from before pressRecord and clears modified, and nothing is
    // left to undo, even after two loop passes.
    ASSERT_TRUE(undoCommand(sound.get()));
    EXPECT_EQ(blockBytes(*sound), before);
    EXPECT_FALSE(sound->modified);
    EXPECT_FALSE(undoAvailable(*sound)) << "one level for the whole recording";
    ASSERT_TRUE(redoCommand(sound.get()));
    EXPECT_EQ(blockBytes(*sound), recorded);
    sound.reset();
    services().player = nullptr;
}

INSTANTIATE_TEST_SUITE_P(Cases, RecordUndo,
                         ::testing::Combine(::testing::Values(SampleWidth::Bits8, SampleWidth::Bits16),
                                            ::testing::Range(0, static_cast<int>(std::size(kCases)))));

// A record that cannot start leaves no level behind.
TEST(RecordUndoFailure, ARecordingThatDoesNotStartTakesNoLevel)
{
    ServicesOverride override_;
    TempDir dir;
    std::filesystem::create_directory(dir / "tmp");
    SettingsStore settings(dir / "sonorell.ini", SettingsStore::Defaults::Classic);
    auto store = UndoStore::create(settings, nullptr, UndoStore::Options{dir / "tmp", nullptr, {100}});
    ASSERT_TRUE(store);
    services().undo = store.get();
    services().allowUndo = true;
    FakeAudioDevice device;
    // A nonzero error when opening input makes pressRecord report that it acted but failed with
    // InputDevice; no undo level may be left from that attempt.
    device.openInputError = 4;
    DeviceEngine engine(device);
    services().player = &engine;
    engine.applySettings(DeviceSettings{});
    auto sound = blockSound(SampleWidth::Bits16);
    engine.setCurrentSound(sound.get());
    const DeviceEngine::Outcome out = engine.pressRecord();
    EXPECT_TRUE(out.acted);
    EXPECT_EQ(out.error, play_error::InputDevice);
    EXPECT_FALSE(undoAvailable(*sound));
    sound.reset();
    services().player = nullptr;
}

}  // namespace
}  // namespace sonorell::testing
