// The undo history of more than one level, driven through the real operations: every
// sequence of edits, undos and redos is checked against the sound's own states (Undo gives
// back the state before the edit, Redo the state before the undo), at both widths. Also
// the limit of levels, the disk budget, the cost of a level, the failures of the undo
// file, one history per sound, and what the one-level store keeps.

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "commands/command_table.h"
#include "core/sound.h"
#include "edit/clipboard_image.h"
#include "edit/edit_ops.h"
#include "edit/mouse_edit.h"
#include "edit/undo_store.h"
#include "effects/effects.h"
#include "evaluator/evaluate.h"
#include "program/settings.h"
#include "support/fakes.h"

namespace sonorell {
namespace {

using testing::RecordingMessages;
using testing::TempDir;

// ---------------------------------------------------------------- the sound's state

struct State {
    std::vector<uint8_t> bytes;
    int32_t frames, start, finish, viewStart, viewEnd, rate;
    uint16_t mode;
    bool modified;
    std::vector<std::pair<int32_t, std::string>> cues;
    bool operator==(const State&) const = default;
};

void PrintTo(const State& st, std::ostream* os)
{
    *os << st.frames << " frames, block " << st.start << ".." << st.finish << ", view " << st.viewStart << ".."
        << st.viewEnd << ", rate " << st.rate << ", mode " << st.mode << ", modified " << st.modified << ", "
        << st.cues.size() << " cues, " << st.bytes.size() << " bytes";
}

State stateOf(Sound& s)
{
    State st{testing::blockBytes(s), s.frameCount, s.startMarker, s.finishMarker, s.viewStart, s.viewEnd,
             s.sampleRate, s.channelMode, s.modified, {}};
    for (const CuePoint& c : s.cues) st.cues.emplace_back(c.position, c.name);
    return st;
}

std::unique_ptr<Sound> noisySound(SampleWidth width, int channels, int32_t frames, uint32_t seed = 12345)
{
    std::vector<int32_t> v;
    uint32_t x = seed;
    for (int32_t i = 0; i < frames * channels; ++i) {
        x = x * 1103515245u + 12345u;
        v.push_back(static_cast<int32_t>((x >> 16) & 0xFFFF) - 32768);
    }
    auto s = testing::makeTestSound(width, channels, 22050, v);
    s->viewStart = 0;
    s->viewEnd = frames - 1;
    s->modified = false;
    return s;
}

// A WAVE image of 25 frames of another sound, as the clipboard holds one.
std::vector<uint8_t> clipOf(SampleWidth width, int channels)
{
    auto source = noisySound(width, channels, 25, 777);
    const auto image = makeClipboardImage(*source);
    return std::vector<uint8_t>(image->data(), image->data() + image->size());
}

void mark(Sound& s, int mode, int32_t start, int32_t finish)
{
    s.setChannelMode(mode);
    s.startMarker = start;
    s.finishMarker = finish;
}

// ---------------------------------------------------------------- the edits

struct Edit {
    const char* name;
    std::function<void(Sound&)> run;
};

bool runEntry(int id, Sound& sound, std::vector<ParamValue> values)
{
    CommandContext context{sound, values};
    return executeCommand(*findCommand(id), context);
}

// The block is marked (not an edit) and the operation runs; each takes its own level.
const std::vector<Edit>& edits()
{
    static const std::vector<Edit> table = {
        {"volume", [](Sound& s) {
             mark(s, 0, 10, 39);
             changeVolume(s, 50);
         }},
        {"invert right", [](Sound& s) {
             mark(s, 2, 0, 59);
             invert(s);
         }},
        {"delete", [](Sound& s) {
             mark(s, 0, 20, 29);
             deleteBlock(s);
         }},
        {"delete left", [](Sound& s) {
             mark(s, 1, 5, 14);
             deleteBlock(s);
         }},
        {"trim", [](Sound& s) {
             mark(s, 0, 3, s.frameCount - 5);
             trimToBlock(s);
         }},
        {"trim right", [](Sound& s) {
             mark(s, 2, 10, 50);
             trimToBlock(s);
         }},
        {"insert", [](Sound& s) {
             mark(s, 0, 7, 8);
             insertSilence(s, 13);
         }},
        {"paste", [](Sound& s) {
             mark(s, 0, 4, 5);
             pasteClipboard(s, clipOf(s.width(), s.channels));
         }},
        {"paste left", [](Sound& s) {
             mark(s, 1, 4, 5);
             pasteClipboard(s, clipOf(s.width(), s.channels));
         }},
        {"mix past the end",
         [](Sound& s) {
             mark(s, 0, s.frameCount - 10, s.frameCount - 1);
             mixClipboard(s, clipOf(s.width(), s.channels), 80);
         }},
        {"echo past the end", [](Sound& s) {
             mark(s, 0, s.frameCount - 20, s.frameCount - 1);
             echo(s, 0.001, 60, false);
         }},
        {"resample", [](Sound& s) { resample(s, s.sampleRate * 3 / 2, true); }},
        {"playback rate", [](Sound& s) { runEntry(cmd::PlaybackRate, s, {int32_t{11025}}); }},
        {"transpose", [](Sound& s) { runEntry(cmd::Transpose, s, {int32_t{0}, int32_t{4}}); }},
        {"cue",
         [](Sound& s) {
             if (prepareValuesUndo("cue points", s)) s.cues.add("New", "", 33);
         }},
        {"cut", [](Sound& s) {
             mark(s, 0, 30, 44);
             cutBlock(s);
         }},
        {"pencil",
         [](Sound& s) {
             s.setChannelMode(0);
             if (beginMouseEdit(s, 2, 6))
                 for (int32_t f = 2; f <= 6; ++f) storeMouseSample(s, f, 0, 1000 * f);
         }},
        {"evaluate",
         [](Sound& s) {
             mark(s, 0, 0, 15);
             evaluateExpression("sin(n)", s);
         }},
        {"reverse left", [](Sound& s) {
             mark(s, 1, 12, 70);
             reverse(s);
         }},
    };
    return table;
}

const Edit& editNamed(const std::string& name)
{
    for (const Edit& e : edits())
        if (name == e.name) return e;
    ADD_FAILURE() << "no edit " << name;
    return edits().front();
}

// ---------------------------------------------------------------- the fixture

// Counts the bytes that go through the undo file; fails transfers on demand.
class CountingIo final : public UndoFileIo {
public:
    std::size_t write(int fd, const void* data, std::size_t size) override
    {
        const std::size_t n = UndoFileIo::write(fd, data, std::min(size, writeBudget));
        writeBudget -= n;
        written += n;
        return n;
    }
    std::size_t read(int fd, void* data, std::size_t size) override
    {
        const std::size_t n = UndoFileIo::read(fd, data, std::min(size, readBudget));
        readBudget -= n;
        read_ += n;
        return n;
    }
    std::size_t writeBudget = std::numeric_limits<std::size_t>::max();
    std::size_t readBudget = std::numeric_limits<std::size_t>::max();
    std::size_t written = 0;
    std::size_t read_ = 0;
};

class HistoryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::filesystem::create_directory(tmp);
        services().messages = &messages;
        makeStore({UndoStore::kMaxLevels, UndoStore::kDefaultDiskBudget});
    }
    void TearDown() override
    {
        services().undo = nullptr;
        store.reset();
    }

    void makeStore(UndoStore::Limits limits)
    {
        services().undo = nullptr;
        store = UndoStore::create(settings, [this] { ++notices; }, UndoStore::Options{tmp, &io, limits});
        ASSERT_TRUE(store);
        services().undo = store.get();
        services().allowUndo = true;
    }

    TempDir dir;
    std::filesystem::path tmp = dir / "tmp";
    SettingsStore settings{dir / "sonorell.ini", SettingsStore::Defaults::Classic};
    RecordingMessages messages;
    ServicesOverride override_;
    CountingIo io;
    int notices = 0;
    std::unique_ptr<UndoStore> store;
};

// What the history must give back: undo returns the state before the edit, redo the
// state before the undo; a new edit clears the redos; at most `levels` undos are kept.
class Model {
public:
    explicit Model(std::size_t levels) : levels_(levels) {}
    void edited(State before)
    {
        undo_.push_back(std::move(before));
        if (undo_.size() > levels_) undo_.erase(undo_.begin());
        redo_.clear();
    }
    // The state expected after an undo (or redo), or nullopt when there is none to take.
    std::optional<State> step(bool undo, State now)
    {
        auto& from = undo ? undo_ : redo_;
        auto& to = undo ? redo_ : undo_;
        if (from.empty()) return std::nullopt;
        State expected = std::move(from.back());
        from.pop_back();
        to.push_back(std::move(now));
        return expected;
    }
    bool canUndo() const { return !undo_.empty(); }
    bool canRedo() const { return !redo_.empty(); }

private:
    std::size_t levels_;
    std::vector<State> undo_, redo_;
};

// Runs a sequence of steps ("undo", "redo" or an edit's name) on a fresh stereo sound and
// checks the sound, Undo and Redo after every step.
void runSequence(SampleWidth width, const std::vector<std::string>& steps, std::size_t levels)
{
    auto sound = noisySound(width, 2, 120);
    Model model(levels);
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const std::string& step = steps[i];
        SCOPED_TRACE("step " + std::to_string(i) + ": " + step);
        if (step == "undo" || step == "redo") {
            const bool undo = step == "undo";
            const State now = stateOf(*sound);
            const auto expected = model.step(undo, now);
            EXPECT_EQ(undo ? undoCommand(sound.get()) : redoCommand(sound.get()), expected.has_value());
            EXPECT_EQ(stateOf(*sound), expected ? *expected : now);
        } else {
            // The state the undo must give back is the one the level is taken of: after
            // the marking, before the change. A wrapper around the store notes it.
            struct Capture final : UndoService {
                UndoService* real;
                std::optional<State>* before;
                bool save(std::string_view n, Sound& so, UndoKind k, int32_t a, int32_t b) override
                {
                    if (!*before) *before = stateOf(so);
                    return real->save(n, so, k, a, b);
                }
                bool saveValues(std::string_view n, Sound& so) override
                {
                    if (!*before) *before = stateOf(so);
                    return real->saveValues(n, so);
                }
                void restore(Sound& so) override { real->restore(so); }
                void discard(Sound& so) override { real->discard(so); }
                void abandon(Sound& so) override { real->abandon(so); }
                bool ownsSnapshot(const Sound& so) const override { return real->ownsSnapshot(so); }
                bool keepsHistories() const override { return real->keepsHistories(); }
            };
            std::optional<State> captured;
            Capture capture;
            capture.real = services().undo;
            capture.before = &captured;
            services().undo = &capture;
            editNamed(step).run(*sound);
            services().undo = capture.real;
            ASSERT_TRUE(captured.has_value()) << "the edit took no level";
            EXPECT_NE(stateOf(*sound), *captured) << "the edit changed nothing";
            model.edited(*captured);
        }
        EXPECT_EQ(undoAvailable(*sound), model.canUndo());
        EXPECT_EQ(redoAvailable(*sound), model.canRedo());
        EXPECT_EQ(sound->lockCount(), 0);
    }
}

struct Sequence {
    const char* what;
    std::vector<std::string> steps;
    std::size_t levels = UndoStore::kMaxLevels;
};

const Sequence kSequences[] = {
    {"effects and edits back and forth",
     {"volume", "delete", "undo", "undo", "redo", "redo", "undo", "redo"}},
    {"lengths: trim, insert, paste",
     {"trim", "insert", "paste", "undo", "undo", "undo", "redo", "redo", "redo", "undo"}},
    {"one channel at a time",
     {"delete left", "trim right", "paste left", "reverse left", "invert right", "undo", "undo", "undo", "undo",
      "undo", "redo", "redo", "redo", "redo", "redo"}},
    {"a new edit after undo clears the redos",
     {"volume", "cut", "undo", "cue", "redo", "undo", "undo", "redo", "redo"}},
    {"growth and rates",
     {"mix past the end", "echo past the end", "resample", "playback rate", "transpose", "undo", "undo", "undo",
      "undo", "undo", "redo", "redo", "redo", "redo", "redo"}},
    {"pencil and evaluator",
     {"pencil", "evaluate", "cue", "undo", "undo", "undo", "redo", "redo", "redo", "undo", "undo", "undo"}},
    {"the limit of levels",
     {"volume", "delete", "invert right", "insert", "trim", "undo", "undo", "undo", "undo", "redo", "redo", "redo",
      "redo"},
     3},
    {"nothing to take", {"undo", "redo", "volume", "redo", "undo", "undo", "redo", "redo"}},
};

class HistorySequences : public HistoryTest,
                         public ::testing::WithParamInterface<std::tuple<SampleWidth, int>> {};

TEST_P(HistorySequences, EveryStepGivesBackTheStateItShould)
{
    const auto [width, index] = GetParam();
    const Sequence& sequence = kSequences[index];
    SCOPED_TRACE(sequence.what);
    if (sequence.levels != UndoStore::kMaxLevels)
        makeStore({static_cast<int>(sequence.levels), UndoStore::kDefaultDiskBudget});
    runSequence(width, sequence.steps, sequence.levels);
    EXPECT_TRUE(messages.messages.empty());
}

INSTANTIATE_TEST_SUITE_P(Widths, HistorySequences,
                         ::testing::Combine(::testing::Values(SampleWidth::Bits8, SampleWidth::Bits16),
                                            ::testing::Range(0, static_cast<int>(std::size(kSequences)))));

// Every edit alone, undone and redone, at both widths and on mono sounds too.
class EveryEdit : public HistoryTest, public ::testing::WithParamInterface<std::tuple<SampleWidth, int>> {};

TEST_P(EveryEdit, UndoesAndRedoes)
{
    const auto [width, index] = GetParam();
    const Edit& edit = edits()[static_cast<std::size_t>(index)];
    SCOPED_TRACE(edit.name);
    runSequence(width, {edit.name, "undo", "redo", "undo", "redo"}, UndoStore::kMaxLevels);
    EXPECT_TRUE(messages.messages.empty());
}

INSTANTIATE_TEST_SUITE_P(Widths, EveryEdit,
                         ::testing::Combine(::testing::Values(SampleWidth::Bits8, SampleWidth::Bits16),
                                            ::testing::Range(0, static_cast<int>(edits().size()))));

// ---------------------------------------------------------------- menus and windows

TEST_F(HistoryTest, TheItemsSayWhatTheyGiveBack)
{
    auto sound = noisySound(SampleWidth::Bits16, 2, 100);
    EXPECT_EQ(undoText(*sound), "");
    editNamed("volume").run(*sound);
    EXPECT_EQ(undoText(*sound), "Volume");
    editNamed("cut").run(*sound);
    EXPECT_EQ(undoText(*sound), "Cut");
    ASSERT_TRUE(undoCommand(sound.get()));
    EXPECT_EQ(undoText(*sound), "Volume");
    EXPECT_EQ(redoText(*sound), "Cut");
    ASSERT_TRUE(undoCommand(sound.get()));
    EXPECT_EQ(undoText(*sound), "");
    EXPECT_EQ(redoText(*sound), "Volume");
    editNamed("transpose").run(*sound);
    EXPECT_EQ(undoText(*sound), "Transpose");
    EXPECT_EQ(redoText(*sound), "");
    editNamed("playback rate").run(*sound);
    EXPECT_EQ(undoText(*sound), "Playback Rate");
    // The one-level store keeps its own words.
    EXPECT_EQ(undoName(*sound), "");
}

TEST_F(HistoryTest, EachSoundHasItsOwnHistory)
{
    auto first = noisySound(SampleWidth::Bits16, 2, 100, 1);
    auto second = noisySound(SampleWidth::Bits8, 1, 100, 2);
    mark(*first, 0, 10, 39);
    const State firstBefore = stateOf(*first);
    changeVolume(*first, 50);
    const State firstAfter = stateOf(*first);
    editNamed("delete").run(*second);
    editNamed("insert").run(*second);
    // An edit in the second window leaves the first one's Undo alone.
    EXPECT_TRUE(undoAvailable(*first));
    EXPECT_EQ(undoText(*first), "Volume");
    ASSERT_TRUE(undoCommand(first.get()));
    EXPECT_EQ(stateOf(*first), firstBefore);
    EXPECT_EQ(undoText(*second), "Insert");
    ASSERT_TRUE(undoCommand(second.get()));
    EXPECT_EQ(undoText(*second), "Delete");
    ASSERT_TRUE(redoCommand(first.get()));
    EXPECT_EQ(stateOf(*first), firstAfter);
    // A closed window's history goes with it, and its frames with it.
    const uint64_t bytes = store->diskBytes();
    second.reset();
    EXPECT_LT(store->diskBytes(), bytes);
    EXPECT_TRUE(undoAvailable(*first));
    first.reset();
    EXPECT_EQ(store->diskBytes(), 0u);
}

// ---------------------------------------------------------------- cost

// A volume change on a short block of a long sound: the edit writes the block once, the
// undo writes what it overwrites (for the redo) and reads the block, the redo likewise.
TEST_F(HistoryTest, ALevelCostsWhatItsChangeChanged)
{
    auto sound = noisySound(SampleWidth::Bits16, 2, 200000);
    const std::size_t block = 100 * 4;
    mark(*sound, 0, 150000, 150099);
    ASSERT_TRUE(changeVolume(*sound, 50));
    EXPECT_EQ(io.written, block);
    EXPECT_EQ(store->diskBytes(), block);
    io.written = 0;
    ASSERT_TRUE(undoCommand(sound.get()));
    EXPECT_EQ(io.written, block);
    EXPECT_EQ(io.read_, block);
    EXPECT_EQ(store->diskBytes(), block);
    io.written = io.read_ = 0;
    ASSERT_TRUE(redoCommand(sound.get()));
    EXPECT_EQ(io.written, block);
    EXPECT_EQ(io.read_, block);
    // Insertions and values keep no frames at all; their undo keeps what it takes out.
    io.written = 0;
    mark(*sound, 0, 10, 11);
    ASSERT_TRUE(insertSilence(*sound, 1000));
    ASSERT_TRUE(runEntry(cmd::PlaybackRate, *sound, {int32_t{8000}}));
    EXPECT_EQ(io.written, 0u);
    ASSERT_TRUE(undoCommand(sound.get()));
    ASSERT_TRUE(undoCommand(sound.get()));
    EXPECT_EQ(io.written, 1000u * 4);
}

// ---------------------------------------------------------------- limits

TEST_F(HistoryTest, PastTheBudgetTheOldestLevelsGoFirst)
{
    // Room for two 30-frame stereo 16-bit levels (120 bytes each), not three.
    makeStore({UndoStore::kMaxLevels, 300});
    auto sound = noisySound(SampleWidth::Bits16, 2, 100);
    std::vector<State> before;
    for (int32_t i = 0; i < 4; ++i) {
        mark(*sound, 0, 10 * i, 10 * i + 29);
        before.push_back(stateOf(*sound));
        ASSERT_TRUE(changeVolume(*sound, 50 + i));
        EXPECT_LE(store->diskBytes(), 300u);
    }
    ASSERT_TRUE(undoCommand(sound.get()));
    EXPECT_EQ(stateOf(*sound), before[3]);
    ASSERT_TRUE(undoCommand(sound.get()));
    EXPECT_EQ(stateOf(*sound), before[2]);
    EXPECT_FALSE(undoAvailable(*sound));
    // The redo levels count too: the budget still holds.
    EXPECT_LE(store->diskBytes(), 300u);
    EXPECT_TRUE(redoAvailable(*sound));
}

TEST_F(HistoryTest, TheNewestLevelStaysEvenPastTheBudget)
{
    makeStore({UndoStore::kMaxLevels, 100});
    auto sound = noisySound(SampleWidth::Bits16, 2, 200);
    auto other = noisySound(SampleWidth::Bits16, 2, 200);
    editNamed("volume").run(*other);
    mark(*sound, 0, 0, 149);  // 600 bytes
    const State before = stateOf(*sound);
    ASSERT_TRUE(changeVolume(*sound, 50));
    EXPECT_FALSE(undoAvailable(*other)) << "the older level of another sound went first";
    ASSERT_TRUE(undoCommand(sound.get()));
    EXPECT_EQ(stateOf(*sound), before);
    EXPECT_TRUE(redoAvailable(*sound));
}

TEST_F(HistoryTest, FewerLevelsCutTheHistoriesAndOneLevelIsTheSnapshotAgain)
{
    auto sound = noisySound(SampleWidth::Bits16, 2, 100);
    for (int i = 0; i < 5; ++i) editNamed("volume").run(*sound);
    store->setLimits({2, UndoStore::kDefaultDiskBudget});
    EXPECT_TRUE(undoCommand(sound.get()));
    EXPECT_TRUE(undoCommand(sound.get()));
    EXPECT_FALSE(undoAvailable(*sound));
    store->setLimits({1, UndoStore::kDefaultDiskBudget});
    EXPECT_FALSE(redoAvailable(*sound));
    EXPECT_EQ(store->diskBytes(), 0u);
    // One level: the classic snapshot, with its name, shared by all sounds.
    auto other = noisySound(SampleWidth::Bits8, 1, 100);
    editNamed("volume").run(*sound);
    EXPECT_EQ(undoName(*sound), "volume");
    EXPECT_EQ(undoText(*sound), "volume");
    editNamed("delete").run(*other);
    EXPECT_FALSE(undoAvailable(*sound));
    EXPECT_EQ(store->kind(), UndoKind::Removed);
    EXPECT_TRUE(undoCommand(other.get()));
    EXPECT_FALSE(redoAvailable(*other));
    EXPECT_FALSE(redoCommand(other.get()));
}

TEST_F(HistoryTest, ValuesChangesTakeNoLevelFromTheOneLevelStore)
{
    makeStore({1, UndoStore::kDefaultDiskBudget});
    auto sound = noisySound(SampleWidth::Bits16, 2, 100);
    editNamed("volume").run(*sound);
    editNamed("playback rate").run(*sound);
    editNamed("cue").run(*sound);
    EXPECT_EQ(undoName(*sound), "volume");
}

// ---------------------------------------------------------------- failures

TEST_F(HistoryTest, AFailedWriteAsksWhetherToGoOnWithoutTheLevel)
{
    auto sound = noisySound(SampleWidth::Bits16, 2, 100);
    editNamed("volume").run(*sound);
    io.writeBudget = 10;

    // No: the edit is not made, and the history still gives back the volume change.
    messages.answers.push_back(Answer::No);
    mark(*sound, 0, 50, 59);
    const State marked = stateOf(*sound);
    invert(*sound);
    EXPECT_EQ(stateOf(*sound), marked);
    ASSERT_EQ(messages.messages.size(), 1u);
    EXPECT_EQ(messages.messages[0].caption, "Undo Error");
    EXPECT_EQ(messages.messages[0].text, "Could not write to Undo file.  Continue?");
    EXPECT_EQ(messages.messages[0].buttons, MessageButtons::YesNo);
    EXPECT_EQ(undoText(*sound), "Volume");

    // Yes: the edit is made; the older levels no longer lead anywhere and go.
    messages.answers.push_back(Answer::Yes);
    invert(*sound);
    EXPECT_NE(stateOf(*sound), marked);
    EXPECT_FALSE(undoAvailable(*sound));
}

TEST_F(HistoryTest, AnUndoThatCannotKeepItsRedoAsksFirst)
{
    auto sound = noisySound(SampleWidth::Bits16, 2, 100);
    mark(*sound, 0, 10, 39);
    const State original = stateOf(*sound);
    changeVolume(*sound, 50);
    const State changed = stateOf(*sound);
    io.writeBudget = 0;
    messages.answers.push_back(Answer::No);
    ASSERT_TRUE(undoCommand(sound.get()));
    EXPECT_EQ(stateOf(*sound), changed);
    EXPECT_TRUE(undoAvailable(*sound));
    messages.answers.push_back(Answer::Yes);
    ASSERT_TRUE(undoCommand(sound.get()));
    EXPECT_EQ(stateOf(*sound), original);
    EXPECT_FALSE(redoAvailable(*sound));
    EXPECT_EQ(messages.messages.size(), 2u);
}

TEST_F(HistoryTest, AShortReadLeavesTheSoundModifiedAndTheHistoryGone)
{
    auto sound = noisySound(SampleWidth::Bits8, 2, 100);
    editNamed("volume").run(*sound);
    editNamed("delete").run(*sound);
    io.readBudget = 3;
    ASSERT_TRUE(undoCommand(sound.get()));
    ASSERT_EQ(messages.messages.size(), 1u);
    EXPECT_EQ(messages.messages[0].text, "Could not read from Undo file.");
    EXPECT_TRUE(sound->modified);
    EXPECT_EQ(sound->frameCount, 100);
    EXPECT_FALSE(undoAvailable(*sound));
    EXPECT_FALSE(redoAvailable(*sound));
}

TEST_F(HistoryTest, MemoryShortageKeepsTheLevelForLater)
{
    auto sound = noisySound(SampleWidth::Bits16, 2, 100);
    mark(*sound, 0, 20, 29);
    const State before = stateOf(*sound);
    deleteBlock(*sound);
    const State changed = stateOf(*sound);
    const std::size_t limit = services().allocationLimit;
    services().allocationLimit = sound->blockBytes();
    ASSERT_TRUE(undoCommand(sound.get()));
    ASSERT_EQ(messages.messages.size(), 1u);
    EXPECT_EQ(messages.messages[0].text, "Insufficient memory for Undo.");
    EXPECT_EQ(stateOf(*sound), changed);
    services().allocationLimit = limit;
    ASSERT_TRUE(undoCommand(sound.get()));
    EXPECT_EQ(stateOf(*sound), before);
}

// A state recorded as unchanged matched its file; after a save it no longer does, so the
// undo marks the sound changed (and Save then writes it) instead of claiming it unchanged.
TEST_F(HistoryTest, UndoPastASaveLeavesTheSoundChanged)
{
    for (const int levels : {1, UndoStore::kMaxLevels}) {
        SCOPED_TRACE(levels);
        makeStore({levels, UndoStore::kDefaultDiskBudget});
        auto sound = noisySound(SampleWidth::Bits16, 2, 100);
        sound->fileStamp = FileStamp{"a.wav", 1, 2, 3, 4, 5, 6, 7};
        editNamed("volume").run(*sound);
        sound->setModified(false);
        sound->fileStamp = FileStamp{"a.wav", 1, 2, 403, 4, 9, 6, 9};  // saved
        ASSERT_TRUE(undoCommand(sound.get()));
        EXPECT_TRUE(sound->modified);
        if (levels > 1) {
            ASSERT_TRUE(redoCommand(sound.get()));
            EXPECT_FALSE(sound->modified) << "back to what the file holds";
        }
    }
}

// ---------------------------------------------------------------- for a journal

TEST_F(HistoryTest, AListenerHearsOfEveryLevel)
{
    struct Log final : HistoryListener {
        std::vector<std::pair<HistoryEvent, std::string>> events;
        void historyChanged(uint64_t, HistoryEvent event, const UndoLevel* level) override
        {
            events.emplace_back(event, level != nullptr ? level->name : "-");
        }
    } log;
    store->setListener(&log);
    auto sound = noisySound(SampleWidth::Bits16, 2, 100);
    editNamed("volume").run(*sound);
    const UndoLevel& level = store->history(*sound)->undo.back();
    EXPECT_EQ(level.kind, UndoKind::InPlace);
    EXPECT_EQ(level.rangeStart, 10);
    EXPECT_EQ(level.rangeCount, 30);
    EXPECT_EQ(level.runs, (std::vector<FrameRun>{{10, 30}}));
    ASSERT_TRUE(level.data);
    EXPECT_EQ(level.data->diskBytes(), 120u);
    undoCommand(sound.get());
    redoCommand(sound.get());
    editNamed("insert").run(*sound);
    EXPECT_FALSE(store->history(*sound)->undo.back().data);
    sound.reset();
    store->setListener(nullptr);
    using E = HistoryEvent;
    EXPECT_EQ(log.events, (std::vector<std::pair<E, std::string>>{{E::Saved, "volume"},
                                                                  {E::Undone, "volume"},
                                                                  {E::Redone, "volume"},
                                                                  {E::Saved, "insert"},
                                                                  {E::Forgotten, "-"}}));
}

// ---------------------------------------------------------------- settings

TEST(UndoSettings, ANewSettingsFileKeepsAHistoryAnOldOneTheSnapshot)
{
    TempDir dir;
    struct Case {
        const char* what;
        std::string contents;  // empty: no file
        int32_t levels, budget;
        bool ask;
    } cases[] = {
        {"no settings file", "", 100, 2048, true},
        {"an old settings file", "[Settings]\nUndo=1\n", 1, 2048, false},
        {"levels and budget given", "[Settings]\nUndo Levels=7\nUndo Disk Budget=64\nAsk Before Recording=0\n", 7, 64,
         false},
        {"out of range", "[Settings]\nUndo Levels=1000\nUndo Disk Budget=0\n", 100, 1, false},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto path = dir / ("s" + std::to_string(n++) + ".ini");
        if (!c.contents.empty()) testing::writeText(path, c.contents);
        SettingsStore store(path);
        FramePlacement placement;
        AppOptions options;
        double zoom = 0;
        DisplayColours colours;
        loadSettings(store, placement, options, zoom, colours);
        EXPECT_EQ(options.undoLevels, c.levels);
        EXPECT_EQ(options.undoBudgetMiB, c.budget);
        EXPECT_EQ(options.askBeforeRecording, c.ask);
        EXPECT_EQ(undoLimitsOf(options).diskBudget, static_cast<uint64_t>(c.budget) << 20);
    }
}

TEST(UndoSettings, TheDialogChecksAndWritesTheOptions)
{
    TempDir dir;
    SettingsStore store(dir / "sonorell.ini", SettingsStore::Defaults::Classic);
    RecordingMessages messages;
    ServicesOverride override_;
    services().messages = &messages;
    AppOptions options;
    AppOptions edited = options;
    ValidatingDialog dialog;
    UndoOptionsControls controls = bindUndoOptions(dialog, edited);
    EXPECT_EQ(controls.levels.text, "1");
    EXPECT_EQ(controls.budget.text, "2048");
    controls.levels.type("101");
    EXPECT_EQ(dialog.ok(), DialogResult::Open);
    ASSERT_EQ(messages.messages.size(), 1u);
    controls.levels.type("25");
    controls.budget.type("512");
    controls.askBeforeRecording.checked = true;
    EXPECT_EQ(dialog.ok(), DialogResult::Ok);
    EXPECT_TRUE(acceptUndoOptions(store, options, edited));
    EXPECT_EQ(options.undoLevels, 25);
    EXPECT_EQ(store.readProfileInt("Settings", "Undo Levels", 0), 25);
    EXPECT_EQ(store.readProfileInt("Settings", "Undo Disk Budget", 0), 512);
    EXPECT_TRUE(store.readProfileFlag("Settings", "Ask Before Recording", false));
    EXPECT_FALSE(acceptUndoOptions(store, options, edited)) << "nothing changed";
}

}  // namespace
}  // namespace sonorell
