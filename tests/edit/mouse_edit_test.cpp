// Drawing samples with the mouse: the snapshot the edit starts with, the samples it
// stores, and that it never writes under a running player.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/sound.h"
#include "edit/mouse_edit.h"
#include "edit/undo_store.h"
#include "program/settings.h"
#include "support/fakes.h"

namespace sonorell {
namespace {

using testing::FakePlayer;
using testing::makeTestSound;
using testing::samplesOf;
using testing::TempDir;

// Remembers what it was asked to keep; refuses when told to.
class RecordingUndo final : public UndoService {
public:
    bool save(std::string_view name, Sound&, UndoKind kind, int32_t start, int32_t count) override
    {
        saved.push_back({std::string(name), kind, start, count});
        return !refuse;
    }
    void restore(Sound&) override {}
    void discard(Sound&) override { ++discards; }
    bool ownsSnapshot(const Sound&) const override { return false; }

    struct Save {
        std::string name;
        UndoKind kind;
        int32_t start, count;
    };
    std::vector<Save> saved;
    int discards = 0;
    bool refuse = false;
};

class MouseEditTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        services().undo = &undo;
        services().player = &player;
        services().allowUndo = true;
    }
    ServicesOverride scope;
    RecordingUndo undo;
    FakePlayer player;
};

std::vector<int32_t> ramp(int frames, int channels)
{
    std::vector<int32_t> v;
    for (int i = 0; i < frames * channels; ++i) v.push_back(i * 256);
    return v;
}

TEST_F(MouseEditTest, TheEditStartsWithASnapshotOfTheView)
{
    auto sound = makeTestSound(SampleWidth::Bits16, 2, 8000, ramp(100, 2));
    player.current = sound.get();
    player.playing = true;
    ASSERT_TRUE(beginMouseEdit(*sound, 20, 59));
    EXPECT_EQ(player.stops, 1) << "the player stops before anything is copied or written";
    ASSERT_EQ(undo.saved.size(), 1u);
    EXPECT_EQ(undo.saved[0].name, "mouse edit");
    EXPECT_EQ(undo.saved[0].kind, UndoKind::InPlace);
    EXPECT_EQ(undo.saved[0].start, 20);
    EXPECT_EQ(undo.saved[0].count, 40);
    EXPECT_FALSE(sound->modified);

    // A refused snapshot: the edit does not start.
    undo.refuse = true;
    EXPECT_FALSE(beginMouseEdit(*sound, 0, 99));
    // Undo off: no snapshot, and a stale one of this sound goes.
    services().allowUndo = false;
    EXPECT_TRUE(beginMouseEdit(*sound, 0, 99));
    EXPECT_EQ(undo.saved.size(), 2u);
    EXPECT_EQ(undo.discards, 1);
    // A range outside the sound.
    for (auto [first, last] : {std::pair{-1, 10}, {10, 9}, {0, 100}}) EXPECT_FALSE(beginMouseEdit(*sound, first, last));
}

TEST_F(MouseEditTest, StoresOneSampleOfOneChannel)
{
    struct Case {
        SampleWidth width;
        int channels;
        int channel;
        int32_t value;
        int32_t stored;  // as samplesOf shows it (8-bit: (b − 128) × 256)
    };
    for (const Case& c : {Case{SampleWidth::Bits16, 2, 1, -32768, -32768}, Case{SampleWidth::Bits16, 2, 0, 32767, 32767},
                          Case{SampleWidth::Bits16, 1, 0, 40000, 32767}, Case{SampleWidth::Bits8, 2, 1, 255, 127 * 256},
                          Case{SampleWidth::Bits8, 1, 0, 0, -128 * 256}, Case{SampleWidth::Bits8, 1, 0, -7, -128 * 256}}) {
        auto sound = makeTestSound(c.width, c.channels, 8000, ramp(10, c.channels));
        std::vector<int32_t> expected = samplesOf(*sound);
        player.current = sound.get();
        player.playing = true;
        player.stops = 0;
        ASSERT_TRUE(storeMouseSample(*sound, 4, c.channel, c.value));
        expected[static_cast<std::size_t>(4 * c.channels + c.channel)] = c.stored;
        EXPECT_EQ(samplesOf(*sound), expected) << "only that sample changes";
        EXPECT_EQ(player.stops, 1);
        EXPECT_FALSE(sound->modified) << "the window marks the sound when the edit ends";
    }
    auto sound = makeTestSound(SampleWidth::Bits16, 1, 8000, ramp(10, 1));
    const std::vector<int32_t> before = samplesOf(*sound);
    for (auto [frame, channel] : {std::pair{-1, 0}, {10, 0}, {3, 1}, {3, -1}})
        EXPECT_FALSE(storeMouseSample(*sound, frame, channel, 5));
    EXPECT_EQ(samplesOf(*sound), before);
}

// With the real undo store the edit is undone exactly.
TEST_F(MouseEditTest, UndoPutsTheDrawnSamplesBack)
{
    TempDir dir;
    SettingsStore settings{dir / "sonorell.ini", SettingsStore::Defaults::Classic};
    UndoStore::Options options;
    options.tempDirectory = dir.path();
    auto store = UndoStore::create(settings, nullptr, options);
    ASSERT_TRUE(store);
    services().undo = store.get();
    auto sound = makeTestSound(SampleWidth::Bits8, 2, 8000, ramp(50, 2));
    const std::vector<int32_t> before = samplesOf(*sound);
    ASSERT_TRUE(beginMouseEdit(*sound, 10, 30));
    EXPECT_EQ(store->name(), "mouse edit");
    for (int frame = 12; frame < 20; ++frame) ASSERT_TRUE(storeMouseSample(*sound, frame, 1, 3));
    EXPECT_NE(samplesOf(*sound), before);
    store->restore(*sound);
    EXPECT_EQ(samplesOf(*sound), before);
}

}  // namespace
}  // namespace sonorell
