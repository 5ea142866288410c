#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

#include "program/settings.h"
#include "edit/move_frames.h"
#include "edit/undo_store.h"
#include "support/fakes.h"

namespace sonorell {
namespace {

using testing::RecordingMessages;
using testing::TempDir;

// ---------------------------------------------------------------- helpers

// Everything a restore must give back.
struct State {
    std::vector<uint8_t> bytes;
    int32_t frames, start, finish, viewStart, viewEnd, rate;
    uint16_t mode;
    bool modified;
    bool operator==(const State&) const = default;
};

State stateOf(Sound& s)
{
    return {testing::blockBytes(s), s.frameCount, s.startMarker, s.finishMarker, s.viewStart, s.viewEnd,
            s.sampleRate, s.channelMode, s.modified};
}

std::unique_ptr<Sound> makeNoisySound(SampleWidth width, int channels, int32_t frames)
{
    std::vector<int32_t> v;
    uint32_t x = 12345;
    for (int32_t i = 0; i < frames * channels; ++i) {
        x = x * 1103515245u + 12345u;
        v.push_back(static_cast<int32_t>((x >> 16) & 0xFFFF) - 32768);
    }
    auto s = testing::makeTestSound(width, channels, 22050, v);
    s->startMarker = 10;
    s->finishMarker = 19;
    s->viewStart = 3;
    s->viewEnd = 77;
    s->modified = false;
    return s;
}

// Writes `value` into channel `channel` (−1: every channel) of frames [first, first + count).
void fill(Sound& s, int channel, int32_t first, int32_t count, int32_t value16)
{
    withWidth(s, [&](auto w) {
        using W = decltype(w);
        BlockLock block(s);
        auto* p = block.template samples<W>();
        for (int32_t f = first; f < first + count; ++f) {
            for (int c = 0; c < s.channels; ++c) {
                if (channel >= 0 && c != channel) continue;
                p[static_cast<std::size_t>(f) * s.channels + c] = W::from16(value16);
            }
        }
    });
}

// The file layer with faults on demand.
class FaultyIo final : public UndoFileIo {
public:
    std::size_t write(int fd, const void* data, std::size_t size) override
    {
        const std::size_t n = UndoFileIo::write(fd, data, std::min(size, writeBudget));
        writeBudget -= n;
        return n;
    }
    std::size_t read(int fd, void* data, std::size_t size) override
    {
        const std::size_t n = UndoFileIo::read(fd, data, std::min(size, readBudget));
        readBudget -= n;
        return n;
    }
    bool truncate(int fd) override { return !failTruncate && UndoFileIo::truncate(fd); }
    bool rewind(int fd) override { return !failRewind && UndoFileIo::rewind(fd); }

    std::size_t writeBudget = std::numeric_limits<std::size_t>::max();
    std::size_t readBudget = std::numeric_limits<std::size_t>::max();
    bool failTruncate = false;
    bool failRewind = false;
};

class UndoStoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::filesystem::create_directory(tmp);
        services().messages = &messages;
        store = make();
        ASSERT_TRUE(store);
    }

    std::unique_ptr<UndoStore> make()
    {
        return UndoStore::create(
            settings, [this] { notices.push_back({store->hasSnapshot(), std::string(store->name())}); },
            UndoStore::Options{tmp, &io});
    }

    std::optional<std::string> recordedPath() const { return IniFile(settings.path()).read("Undo File", "Temp"); }

    TempDir dir;
    std::filesystem::path tmp = dir / "tmp";
    SettingsStore settings{dir / "sonorell.ini", SettingsStore::Defaults::Classic};
    RecordingMessages messages;
    ServicesOverride override_;
    FaultyIo io;
    // What the store's owner saw at each change notice: whether there is a snapshot, and
    // its name.
    struct Notice {
        bool snapshot;
        std::string name;
        bool operator==(const Notice&) const = default;
    };
    std::vector<Notice> notices;
    std::unique_ptr<UndoStore> store;
};

// ---------------------------------------------------------------- exact restores

// Takes the snapshot an operation would take, then changes the sound as it would.
struct Scenario {
    const char* name;
    int channels;
    int mode;
    std::function<bool(UndoStore&, Sound&)> run;
};

const Scenario kScenarios[] = {
    {"volume", 2, 0,
     [](UndoStore& u, Sound& s) {
         if (!u.save("volume", s, UndoKind::InPlace, 10, 10)) return false;
         fill(s, -1, 10, 10, 1000);
         s.setModified(true);
         return true;
     }},
    {"volume right channel", 2, 2,
     [](UndoStore& u, Sound& s) {
         if (!u.save("volume", s, UndoKind::InPlace, 10, 10)) return false;
         fill(s, 1, 10, 10, 1000);
         s.setModified(true);
         return true;
     }},
    {"mix past the end", 2, 0,
     [](UndoStore& u, Sound& s) {
         if (!u.save("mix", s, UndoKind::InPlace, 90, 10)) return false;
         if (!s.resize(20)) return false;
         fill(s, -1, 90, 30, -5000);
         s.setModified(true);
         return true;
     }},
    {"resample", 1, 0,
     [](UndoStore& u, Sound& s) {
         if (!u.save("resample", s, UndoKind::InPlace, 0, s.frameCount)) return false;
         if (!s.resize(-50)) return false;
         fill(s, -1, 0, 50, 7);
         s.sampleRate = 11025;
         s.setModified(true);
         return true;
     }},
    {"delete", 2, 0,
     [](UndoStore& u, Sound& s) {
         const int32_t l = s.finishMarker - s.startMarker + 1;
         if (!u.save("delete", s, UndoKind::Removed, s.startMarker, l)) return false;
         moveFrames(s, s.finishMarker + 1, s.startMarker, s.frameCount - s.finishMarker - 1);
         s.resize(-l);
         s.startMarker -= 2;
         s.finishMarker = s.startMarker + 1;
         s.setModified(true);
         return true;
     }},
    {"delete left channel", 2, 1,
     [](UndoStore& u, Sound& s) {
         const int32_t l = s.finishMarker - s.startMarker + 1;
         if (!u.save("delete", s, UndoKind::Removed, s.startMarker, l)) return false;
         moveFrames(s, s.finishMarker + 1, s.startMarker, s.frameCount - s.finishMarker - 1);
         fill(s, 0, s.frameCount - l, l, 0);
         s.setModified(true);
         return true;
     }},
    {"trim", 2, 0,
     [](UndoStore& u, Sound& s) {
         const int32_t frames = s.frameCount;
         if (!u.save("trim", s, UndoKind::TrimmedBoth, s.startMarker, frames - s.finishMarker - 1)) return false;
         const int32_t l = s.finishMarker - s.startMarker + 1;
         moveFrames(s, s.startMarker, 0, l);
         s.resize(l - frames);
         s.finishMarker -= s.startMarker;
         s.startMarker = 0;
         s.viewStart = 0;
         s.viewEnd = s.finishMarker;
         s.setModified(true);
         return true;
     }},
    {"trim right channel", 2, 2,
     [](UndoStore& u, Sound& s) {
         const int32_t frames = s.frameCount;
         if (!u.save("trim", s, UndoKind::TrimmedChannel, s.startMarker, frames - s.finishMarker - 1)) return false;
         fill(s, 1, 0, s.startMarker, 0);
         fill(s, 1, s.finishMarker + 1, frames - s.finishMarker - 1, 0);
         s.setModified(true);
         return true;
     }},
    {"insert", 2, 0,
     [](UndoStore& u, Sound& s) {
         const int32_t before = s.frameCount;
         if (!u.save("insert", s, UndoKind::Inserted, s.startMarker, 7)) return false;
         if (!s.resize(7)) return false;
         moveFrames(s, s.startMarker, s.startMarker + 7, before - s.startMarker);
         fill(s, -1, s.startMarker, 7, 0);
         s.finishMarker = s.startMarker + 6;
         s.setModified(true);
         return true;
     }},
    {"paste left channel", 2, 1,
     [](UndoStore& u, Sound& s) {
         const int32_t before = s.frameCount;
         if (!u.save("paste", s, UndoKind::Inserted, s.startMarker, 50)) return false;
         if (!s.resize(50)) return false;
         moveFrames(s, s.startMarker, s.startMarker + 50, before - s.startMarker);
         fill(s, 0, s.startMarker, 50, 1234);
         s.setModified(true);
         return true;
     }},
};

class UndoRestores : public UndoStoreTest,
                     public ::testing::WithParamInterface<std::tuple<SampleWidth, int>> {};

TEST_P(UndoRestores, ByteForByte)
{
    const auto [width, index] = GetParam();
    const Scenario& sc = kScenarios[index];
    SCOPED_TRACE(sc.name);
    auto sound = makeNoisySound(width, sc.channels, 100);
    ASSERT_TRUE(sound->setChannelMode(sc.mode));
    const State before = stateOf(*sound);
    ASSERT_TRUE(sc.run(*store, *sound));
    ASSERT_TRUE(store->ownsSnapshot(*sound));
    EXPECT_NE(stateOf(*sound), before);
    sound->setChannelMode(0);  // the mode in use at undo time does not matter
    store->restore(*sound);
    EXPECT_EQ(stateOf(*sound), before);
    EXPECT_FALSE(store->ownsSnapshot(*sound));
    EXPECT_TRUE(messages.messages.empty());
    EXPECT_EQ(sound->lockCount(), 0);
}

INSTANTIATE_TEST_SUITE_P(Kinds, UndoRestores,
                         ::testing::Combine(::testing::Values(SampleWidth::Bits8, SampleWidth::Bits16),
                                            ::testing::Range(0, static_cast<int>(std::size(kScenarios)))));

// ---------------------------------------------------------------- notices and ownership

TEST_F(UndoStoreTest, EveryChangeIsNoticedWithTheSnapshotsName)
{
    auto sound = makeNoisySound(SampleWidth::Bits16, 1, 100);
    ASSERT_TRUE(store->save("volume", *sound, UndoKind::InPlace, 10, 10));
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices.back(), (Notice{true, "volume"}));
    store->restore(*sound);
    ASSERT_EQ(notices.size(), 2u);
    EXPECT_EQ(notices.back(), (Notice{false, ""}));
    EXPECT_EQ(store->name(), "");
}

TEST_F(UndoStoreTest, UndoIsAvailableOnlyForTheOwnerWithUndoOn)
{
    services().undo = store.get();
    auto sound = makeNoisySound(SampleWidth::Bits16, 1, 100);
    auto other = makeNoisySound(SampleWidth::Bits16, 1, 100);
    ASSERT_TRUE(store->save("fade in", *sound, UndoKind::InPlace, 10, 10));
    struct Case {
        bool allowUndo;
        const Sound* sound;
        bool available;
        const char* name;
    } cases[] = {
        {true, sound.get(), true, "fade in"},
        {true, other.get(), false, ""},
        {false, sound.get(), false, ""},
    };
    for (const Case& c : cases) {
        services().allowUndo = c.allowUndo;
        EXPECT_EQ(undoAvailable(*c.sound), c.available);
        EXPECT_EQ(undoName(*c.sound), c.name);
    }
    services().undo = nullptr;
    services().allowUndo = true;
    EXPECT_FALSE(undoAvailable(*sound));
}

// Shapes a sound made in place: mono 16-bit, every sample `value`, block 10 .. 19.
void shapeInPlace(Sound& s, int32_t frames, int16_t value)
{
    s.channels = 1;
    s.sampleRate = 8000;
    s.bitsPerSample = 16;
    s.blockAlign = 2;
    ASSERT_TRUE(s.setBlockBytes(static_cast<std::size_t>(frames + 1) * 2));
    s.frameCount = frames;
    fill(s, -1, 0, frames, value);
    s.startMarker = 10;
    s.finishMarker = 19;
    s.viewEnd = frames - 1;
}

// A sound made where a destroyed one lived is another sound: the old snapshot is neither
// offered for it nor written into it. (The store is not the program's here, so nobody
// tells it of the destruction; only the sounds' ids tell them apart.)
TEST_F(UndoStoreTest, ASnapshotDoesNotPassToASoundMadeAtTheSameAddress)
{
    alignas(Sound16) std::byte storage[sizeof(Sound16)];
    Sound* first = new (storage) Sound16;
    shapeInPlace(*first, 100, 1000);
    const uint64_t firstId = first->id();
    ASSERT_TRUE(store->save("volume", *first, UndoKind::InPlace, 10, 10));
    fill(*first, -1, 10, 10, 5);
    first->~Sound();

    Sound* second = new (storage) Sound16;
    ASSERT_EQ(static_cast<void*>(second), static_cast<void*>(storage));
    shapeInPlace(*second, 100, -7);
    EXPECT_NE(second->id(), firstId);
    const State before = stateOf(*second);
    EXPECT_FALSE(store->ownsSnapshot(*second));
    store->restore(*second);
    EXPECT_EQ(stateOf(*second), before);
    store->discard(*second);  // not its snapshot either
    EXPECT_TRUE(store->hasSnapshot());
    second->~Sound();
}

TEST_F(UndoStoreTest, DestroyingTheSoundDropsItsSnapshot)
{
    services().undo = store.get();
    services().allowUndo = true;
    auto sound = makeNoisySound(SampleWidth::Bits8, 2, 100);
    auto bystander = makeNoisySound(SampleWidth::Bits8, 2, 100);
    ASSERT_TRUE(store->save("reverse", *sound, UndoKind::InPlace, 0, 50));
    bystander.reset();
    EXPECT_TRUE(store->ownsSnapshot(*sound));
    sound.reset();
    EXPECT_FALSE(store->hasSnapshot());
    EXPECT_EQ(notices.back(), (Notice{false, ""}));
}

TEST_F(UndoStoreTest, EverySoundHasItsOwnId)
{
    auto a = makeNoisySound(SampleWidth::Bits8, 1, 10);
    auto b = makeNoisySound(SampleWidth::Bits16, 1, 10);
    EXPECT_NE(a->id(), 0u);
    EXPECT_GT(b->id(), a->id());
}

TEST_F(UndoStoreTest, ANewSnapshotReplacesTheOldOne)
{
    auto first = makeNoisySound(SampleWidth::Bits8, 1, 100);
    auto second = makeNoisySound(SampleWidth::Bits8, 1, 100);
    ASSERT_TRUE(store->save("volume", *first, UndoKind::InPlace, 0, 10));
    ASSERT_TRUE(store->save("invert", *second, UndoKind::InPlace, 0, 10));
    EXPECT_FALSE(store->ownsSnapshot(*first));
    EXPECT_TRUE(store->ownsSnapshot(*second));
    fill(*first, -1, 0, 10, 0);
    const State firstNow = stateOf(*first);
    store->restore(*first);  // not its snapshot: nothing happens
    EXPECT_EQ(stateOf(*first), firstNow);
    store->discard(*first);  // not its snapshot: kept
    EXPECT_TRUE(store->ownsSnapshot(*second));
    store->discard(*second);
    EXPECT_FALSE(store->ownsSnapshot(*second));
    EXPECT_EQ(notices.back(), (Notice{false, ""}));
}

TEST_F(UndoStoreTest, AChangeWithUndoOffDropsTheSnapshot)
{
    services().undo = store.get();
    services().allowUndo = true;
    auto sound = makeNoisySound(SampleWidth::Bits16, 2, 100);
    ASSERT_TRUE(prepareUndo("volume", *sound, UndoKind::InPlace, 0, 10));
    EXPECT_TRUE(store->ownsSnapshot(*sound));
    services().allowUndo = false;
    ASSERT_TRUE(prepareUndo("invert", *sound, UndoKind::InPlace, 0, 10));
    EXPECT_FALSE(store->ownsSnapshot(*sound));
}

TEST_F(UndoStoreTest, TheUndoCommandNeedsTheSettingAndTheOwner)
{
    testing::FakePlayer player;
    services().undo = store.get();
    services().player = &player;
    auto sound = makeNoisySound(SampleWidth::Bits16, 2, 100);
    auto other = makeNoisySound(SampleWidth::Bits16, 2, 100);
    const State before = stateOf(*sound);
    ASSERT_TRUE(kScenarios[0].run(*store, *sound));
    const State changed = stateOf(*sound);
    player.current = sound.get();
    player.playing = true;

    services().allowUndo = false;
    EXPECT_FALSE(undoCommand(sound.get()));  // undo off: nothing, though a snapshot exists
    EXPECT_EQ(stateOf(*sound), changed);
    services().allowUndo = true;
    EXPECT_FALSE(undoCommand(nullptr));
    EXPECT_FALSE(undoCommand(other.get()));
    EXPECT_EQ(player.stops, 0);
    EXPECT_TRUE(undoCommand(sound.get()));
    EXPECT_EQ(player.stops, 1);
    EXPECT_EQ(stateOf(*sound), before);
    EXPECT_FALSE(undoCommand(sound.get()));  // there is no redo
}

TEST_F(UndoStoreTest, RangesOutsideTheSoundAreRefusedOrCut)
{
    auto sound = makeNoisySound(SampleWidth::Bits16, 2, 100);
    EXPECT_FALSE(store->save("delete", *sound, UndoKind::Removed, 95, 10));
    EXPECT_FALSE(store->save("trim", *sound, UndoKind::TrimmedBoth, 60, 60));
    EXPECT_FALSE(store->save("volume", *sound, UndoKind::InPlace, -1, 10));
    EXPECT_FALSE(store->ownsSnapshot(*sound));
    // An in-place run past the end keeps only the frames that exist.
    const State before = stateOf(*sound);
    ASSERT_TRUE(store->save("echo", *sound, UndoKind::InPlace, 90, 50));
    fill(*sound, -1, 90, 10, 99);
    store->restore(*sound);
    EXPECT_EQ(stateOf(*sound), before);
}

TEST_F(UndoStoreTest, AnUnrecordedChangeOfLengthDropsTheSnapshot)
{
    auto sound = makeNoisySound(SampleWidth::Bits8, 1, 100);
    ASSERT_TRUE(kScenarios[4].run(*store, *sound));  // delete: 90 frames left
    ASSERT_TRUE(sound->resize(5));                   // then grown behind the store's back
    const State now = stateOf(*sound);
    store->restore(*sound);
    EXPECT_EQ(stateOf(*sound), now);
    EXPECT_FALSE(store->ownsSnapshot(*sound));
}

// ---------------------------------------------------------------- failures

TEST_F(UndoStoreTest, CannotCreateTheFileAbandonsTheOperation)
{
    auto sound = makeNoisySound(SampleWidth::Bits16, 1, 100);
    ASSERT_TRUE(store->save("volume", *sound, UndoKind::InPlace, 0, 10));
    io.failTruncate = true;
    EXPECT_FALSE(store->save("invert", *sound, UndoKind::InPlace, 0, 10));
    ASSERT_EQ(messages.messages.size(), 1u);
    EXPECT_EQ(messages.messages[0].caption, "Undo Error");
    EXPECT_EQ(messages.messages[0].text, "Cannot create Undo file.");
    EXPECT_EQ(messages.messages[0].icon, MessageIcon::Exclamation);
    EXPECT_FALSE(store->ownsSnapshot(*sound));
    EXPECT_EQ(notices.back(), (Notice{false, ""}));  // the old snapshot does not linger
}

class ShortWrite : public UndoStoreTest, public ::testing::WithParamInterface<Answer> {};

TEST_P(ShortWrite, AsksWhetherToGoOn)
{
    const Answer answer = GetParam();
    auto sound = makeNoisySound(SampleWidth::Bits16, 2, 100);
    messages.answers.push_back(answer);
    io.writeBudget = 10 * 4 + 3;  // the head run is written whole, the tail run falls short
    const bool goAhead = store->save("trim", *sound, UndoKind::TrimmedBoth, 10, 80);
    EXPECT_EQ(goAhead, answer == Answer::Yes);
    ASSERT_EQ(messages.messages.size(), 1u);
    EXPECT_EQ(messages.messages[0].caption, "Undo Error");
    EXPECT_EQ(messages.messages[0].text, "Could not write to Undo file.  Continue?");
    EXPECT_EQ(messages.messages[0].buttons, MessageButtons::YesNo);
    EXPECT_EQ(messages.messages[0].icon, MessageIcon::Question);
    EXPECT_FALSE(store->ownsSnapshot(*sound));  // either way: no snapshot
    EXPECT_EQ(store->kind(), UndoKind::None);
    EXPECT_EQ(notices.back(), (Notice{false, ""}));
}

INSTANTIATE_TEST_SUITE_P(Answers, ShortWrite, ::testing::Values(Answer::Yes, Answer::No));

TEST_F(UndoStoreTest, CannotOpenTheFileDropsTheSnapshot)
{
    auto sound = makeNoisySound(SampleWidth::Bits8, 2, 100);
    ASSERT_TRUE(kScenarios[0].run(*store, *sound));
    const State changed = stateOf(*sound);
    io.failRewind = true;
    store->restore(*sound);
    ASSERT_EQ(messages.messages.size(), 1u);
    EXPECT_EQ(messages.messages[0].text, "Cannot open Undo file.");
    EXPECT_EQ(stateOf(*sound), changed);
    EXPECT_FALSE(store->ownsSnapshot(*sound));
}

TEST_F(UndoStoreTest, AShortReadLeavesTheSoundModified)
{
    auto sound = makeNoisySound(SampleWidth::Bits16, 2, 100);
    ASSERT_TRUE(kScenarios[4].run(*store, *sound));  // delete, recorded as unmodified
    io.readBudget = 5;
    store->restore(*sound);
    ASSERT_EQ(messages.messages.size(), 1u);
    EXPECT_EQ(messages.messages[0].text, "Could not read from Undo file.");
    EXPECT_EQ(messages.messages[0].caption, "Undo Error");
    EXPECT_FALSE(store->ownsSnapshot(*sound));
    // The bookkeeping comes back, but the samples are not the recorded ones.
    EXPECT_EQ(sound->frameCount, 100);
    EXPECT_EQ(sound->startMarker, 10);
    EXPECT_EQ(sound->finishMarker, 19);
    EXPECT_TRUE(sound->modified);
}

TEST_F(UndoStoreTest, MemoryShortageKeepsTheSnapshotForLater)
{
    auto sound = makeNoisySound(SampleWidth::Bits16, 2, 100);
    const State before = stateOf(*sound);
    ASSERT_TRUE(kScenarios[4].run(*store, *sound));
    const State changed = stateOf(*sound);
    const std::size_t limit = services().allocationLimit;
    services().allocationLimit = sound->blockBytes();
    store->restore(*sound);
    ASSERT_EQ(messages.messages.size(), 1u);
    EXPECT_EQ(messages.messages[0].text, "Insufficient memory for Undo.");
    EXPECT_EQ(stateOf(*sound), changed);
    EXPECT_TRUE(store->ownsSnapshot(*sound));
    services().allocationLimit = limit;
    store->restore(*sound);
    EXPECT_EQ(stateOf(*sound), before);
}

// ---------------------------------------------------------------- the undo file

TEST_F(UndoStoreTest, TheFileIsPrivateRecordedAndRemovedAtTheEnd)
{
    const auto path = store->path();
    EXPECT_EQ(path.parent_path(), tmp);
    EXPECT_TRUE(path.filename().string().starts_with("sru"));
    struct stat st {};
    ASSERT_EQ(::lstat(path.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(recordedPath().value_or("?"), path.string());
    store.reset();
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_FALSE(recordedPath());
}

TEST_F(UndoStoreTest, TwoProgramsKeepTheirOwnFiles)
{
    const auto first = store->path();
    auto second = make();  // reads the first one's live file as "Temp"
    ASSERT_TRUE(second);
    EXPECT_TRUE(std::filesystem::exists(first));
    EXPECT_EQ(recordedPath().value_or("?"), second->path().string());
    // The first to end leaves the second's record alone.
    store.reset();
    EXPECT_FALSE(std::filesystem::exists(first));
    EXPECT_EQ(recordedPath().value_or("?"), second->path().string());
    const auto secondPath = second->path();
    second.reset();
    EXPECT_FALSE(std::filesystem::exists(secondPath));
    EXPECT_FALSE(recordedPath());
}

struct LeftoverCase {
    const char* what;
    std::function<std::filesystem::path(const std::filesystem::path& tmp, const std::filesystem::path& other)> make;
    bool deleted;
    bool needsRoot = false;  // the case gives a file to another user
};

// A file as the store makes its undo files: mode 0600, owned by us.
std::filesystem::path undoLike(const std::filesystem::path& p)
{
    testing::writeFile(p, {1, 2, 3});
    ::chmod(p.c_str(), 0600);
    return p;
}

// The leftover rule deletes only our own dead undo files: named "sru" and six letters or
// digits, regular, ours, mode 0600, one link, unlocked, in the temporary folder. It runs
// on the file the settings name and on every file of the temporary folder.
TEST_F(UndoStoreTest, OnlyOurOwnDeadLeftoversAreDeleted)
{
    store.reset();
    const auto other = dir / "elsewhere";
    std::filesystem::create_directory(other);
    int heldFd = -1;
    const LeftoverCase cases[] = {
        {"a dead file of ours", [](auto& t, auto&) { return undoLike(t / "sruAB12CD"); }, true},
        {"a user's notes with the prefix", [](auto& t, auto&) { return undoLike(t / "sru-notes.txt"); }, false},
        {"a longer name", [](auto& t, auto&) { return undoLike(t / "sruAB12CDE"); }, false},
        {"a name without the prefix", [](auto& t, auto&) { return undoLike(t / "notes-sru"); }, false},
        {"outside the temporary directory", [](auto&, auto& o) { return undoLike(o / "sruAB12CD"); }, false},
        {"a relative path", [](auto&, auto& o) {
             undoLike(o / "sruREL123");
             return std::filesystem::path("../elsewhere/sruREL123");
         }, false},
        {"readable by others", [](auto& t, auto&) {
             const auto p = undoLike(t / "sruMODE44");
             ::chmod(p.c_str(), 0644);
             return p;
         }, false},
        {"with a second link", [](auto& t, auto& o) {
             const auto p = undoLike(t / "sruLINKED");
             std::filesystem::create_hard_link(p, o / "kept");
             return p;
         }, false},
        {"a directory", [](auto& t, auto&) {
             std::filesystem::create_directory(t / "sruDIRECT");
             return t / "sruDIRECT";
         }, false},
        {"a symbolic link", [](auto& t, auto& o) {
             undoLike(o / "precious");
             std::filesystem::create_symlink(o / "precious", t / "sruSYMLNK");
             return t / "sruSYMLNK";
         }, false},
        {"a file another program holds", [&](auto& t, auto&) {
             const auto p = undoLike(t / "sruLIVE12");
             heldFd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC);
             ::flock(heldFd, LOCK_EX);
             return p;
         }, false},
        {"another user's file", [](auto& t, auto&) {
             const auto p = undoLike(t / "sruOTHER1");
             EXPECT_EQ(::chown(p.c_str(), 65534, 65534), 0);
             return p;
         }, false, true},
    };
    for (const LeftoverCase& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.needsRoot && ::geteuid() != 0) {
            std::printf("not run as a plain user (a file cannot be given to another user): %s\n", c.what);
            continue;
        }
        const auto named = c.make(tmp, other);
        const auto absolute = named.is_absolute() ? named : tmp / named;
        // Named by the settings, and not named at all: the same rule either way.
        for (const bool recorded : {true, false}) {
            settings.writeProfileString("Undo File", "Temp", recorded ? std::optional<std::string>(named.string())
                                                                      : std::nullopt);
            auto fresh = make();
            ASSERT_TRUE(fresh);
            EXPECT_EQ(!std::filesystem::exists(std::filesystem::symlink_status(absolute)), c.deleted) << recorded;
            fresh.reset();
            if (c.deleted) undoLike(absolute);
        }
        std::error_code ec;
        std::filesystem::remove(absolute, ec);
    }
    EXPECT_TRUE(std::filesystem::exists(other / "precious"));
    if (heldFd >= 0) ::close(heldFd);
}

// Snapshots whose path never reached the settings (a settings folder that cannot be
// written), or whose runs overlapped and died, are found in the temporary folder; a
// living store's file is left alone.
TEST_F(UndoStoreTest, OrphanedSnapshotsAreFoundWithoutTheSettings)
{
    store.reset();
    std::vector<std::filesystem::path> orphans;
    for (int i = 0; i < 3; ++i) {
        // A run that dies leaves its file; the settings name only the last one, or none.
        const pid_t child = ::fork();
        if (child == 0) {
            SettingsStore own{dir / ("child" + std::to_string(i) + ".ini"), SettingsStore::Defaults::Classic};
            auto dying = UndoStore::create(own, nullptr, UndoStore::Options{tmp, nullptr});
            if (!dying) ::_exit(2);
            testing::writeText(dir / ("orphan" + std::to_string(i)), dying->path().string());
            ::_exit(0);  // no destructor: the file stays, as after a crash
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        orphans.emplace_back(testing::readText(dir / ("orphan" + std::to_string(i))));
        ASSERT_TRUE(std::filesystem::exists(orphans.back()));
    }
    auto living = make();
    ASSERT_TRUE(living);
    auto second = make();  // a second program while the first still runs
    ASSERT_TRUE(second);
    for (const auto& orphan : orphans) EXPECT_FALSE(std::filesystem::exists(orphan)) << orphan;
    EXPECT_TRUE(std::filesystem::exists(living->path()));
    EXPECT_TRUE(std::filesystem::exists(second->path()));
}

TEST_F(UndoStoreTest, NoTemporaryDirectoryMeansNoStore)
{
    store.reset();
    auto none = UndoStore::create(settings, nullptr, UndoStore::Options{dir / "missing", nullptr});
    EXPECT_FALSE(none);
}

}  // namespace
}  // namespace sonorell
