// Every run function of the command table against the engine operation it stands for:
// the same samples, length, rate, markers and clipboard, at both widths, mono and stereo
// in every channel mode; and Undo, run as the table's own entry with the real undo store,
// gives the sound back exactly.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <set>

#include "commands/command_table.h"
#include "edit/clipboard_image.h"
#include "edit/edit_ops.h"
#include "edit/undo_store.h"
#include "effects/effect_commands.h"
#include "effects/effects.h"
#include "program/settings.h"
#include "support/fakes.h"
#include "support/table_commands.h"

namespace sonorell::testing {
namespace {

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

std::vector<uint8_t> bytesOf(const std::optional<ByteBlock>& image)
{
    if (!image) return {};
    return {image->data(), image->data() + image->size()};
}

const Envelope kShape{{{0, 0}, {300, 100}, {1000, 40}}};
const Envelope kPanning{{{0, 100}, {500, 20}, {1000, 70}}};

bool filterBy(Sound& s, FilterKind kind)
{
    const FilterTable& t = filterTable(kind);
    return filter(s, t.taps, t.feedback, t.feedForward, t.shift);
}

// One entry, its values, and the same change made through the engine. `engine` gets the
// clipboard image the entry was given and gives back the image the entry should leave on
// the clipboard.
struct Case {
    std::string_view name;  // the command-line name, or the caption of an entry without one
    int id;                 // the entry's id, 0 for a command-line-only entry
    std::vector<ParamValue> values;
    std::function<bool(Sound&, const std::vector<uint8_t>& image, std::vector<uint8_t>& left)> engine;
    bool undoable = true;   // the command takes a snapshot that Undo puts back
    bool stereoOnly = false;
};

bool plain(Sound& s, bool (*op)(Sound&)) { return op(s); }

std::vector<Case> cases()
{
    using I = const std::vector<uint8_t>&;
    using L = std::vector<uint8_t>&;
    return {
        {"cut", cmd::Cut, {}, [](Sound& s, I, L left) {
             auto image = cutBlock(s);
             left = bytesOf(image);
             return image.has_value();
         }},
        {"copy", cmd::Copy, {}, [](Sound& s, I, L left) {
             left = bytesOf(makeClipboardImage(s));
             return true;
         }, false},
        {"paste", cmd::Paste, {std::monostate{}}, [](Sound& s, I image, L left) {
             left = image;
             return pasteClipboard(s, image);
         }},
        {"mix", cmd::Mix, {int32_t{150}, std::monostate{}}, [](Sound& s, I image, L left) {
             left = image;
             return mixClipboard(s, image, 150);
         }},
        {"delete", cmd::Delete, {}, [](Sound& s, I, L) { return deleteBlock(s); }},
        {"trim", cmd::Trim, {}, [](Sound& s, I, L) { return trimToBlock(s); }},
        {"insert", cmd::InsertSpace, {0.01}, [](Sound& s, I, L) { return insertSilenceSeconds(s, 0.01); }},
        {"echo", cmd::Echo, {0.01, int32_t{60}, false}, [](Sound& s, I, L) { return echo(s, 0.01, 60, false); }},
        {"echo with reverb", cmd::Echo, {0.02, int32_t{70}, true}, [](Sound& s, I, L) { return echo(s, 0.02, 70, true); }},
        {"reverb", 0, {0.01, int32_t{60}}, [](Sound& s, I, L) { return echo(s, 0.01, 60, true); }},
        {"exchange", cmd::ExchangeChannels, {}, [](Sound& s, I, L) { return exchangeChannels(s); }, true, true},
        {"lowpass50", cmd::Lowpass50, {}, [](Sound& s, I, L) { return filterBy(s, FilterKind::Lowpass50); }},
        {"lowpass25", cmd::Lowpass25, {}, [](Sound& s, I, L) { return filterBy(s, FilterKind::Lowpass25); }},
        {"highpass10", cmd::Highpass10, {}, [](Sound& s, I, L) { return filterBy(s, FilterKind::Highpass10); }},
        {"highpass25", cmd::Highpass25, {}, [](Sound& s, I, L) { return filterBy(s, FilterKind::Highpass25); }},
        {"interpolate", cmd::Interpolate, {}, [](Sound& s, I, L) { return plain(s, interpolate); }},
        {"invert", cmd::Invert, {}, [](Sound& s, I, L) { return plain(s, invert); }},
        {"mechanize", cmd::Mechanize, {int32_t{12}}, [](Sound& s, I, L) { return mechanize(s, 12); }},
        {"offset", cmd::Offset, {0.25}, [](Sound& s, I, L) { return applyOffset(s, 0.25); }},
        {"offset measured", cmd::Offset, {std::monostate{}},
         [](Sound& s, I, L) { return applyOffset(s, measureOffset(s)); }},
        {"pan", cmd::Pan, {kPanning}, [](Sound& s, I, L) { return pan(s, kPanning); }, true, true},
        {"reverse", cmd::Reverse, {}, [](Sound& s, I, L) { return plain(s, reverse); }},
        {"silence", cmd::Silence, {}, [](Sound& s, I, L) { return plain(s, silenceBlock); }},
        {"volume", cmd::ChangeVolume, {int32_t{150}}, [](Sound& s, I, L) { return changeVolume(s, 150); }},
        {"fadein", cmd::FadeIn, {int32_t{10}}, [](Sound& s, I, L) { return fadeIn(s, 10); }},
        {"fadeout", cmd::FadeOut, {int32_t{75}}, [](Sound& s, I, L) { return fadeOut(s, 75); }},
        {"maximize", cmd::Maximize, {}, [](Sound& s, I, L) { return plain(s, maximize); }},
        {"shape", cmd::Shape, {kShape}, [](Sound& s, I, L) { return shapeVolume(s, kShape); }},
        // A relabelling only: no snapshot, nothing for Undo.
        {"playrate", cmd::PlaybackRate, {int32_t{11025}}, [](Sound& s, I, L) {
             s.setRate(11025);
             return true;
         }, false},
        {"resample", cmd::Resample, {int32_t{11025}, true}, [](Sound& s, I, L) { return resample(s, 11025, true); }},
        {"resample nointerp", cmd::Resample, {int32_t{4000}, false},
         [](Sound& s, I, L) { return resample(s, 4000, false); }},
        // C up to G: the rate of a fifth lower, resampled and labelled back.
        {"transpose", cmd::Transpose, {int32_t{0}, int32_t{7}}, [](Sound& s, I, L) {
             const int32_t rate = s.sampleRate;
             const auto lower = static_cast<int32_t>(std::trunc(rate * std::pow(2.0, -7.0 / 12.0) + 0.5));
             if (!resample(s, lower, true)) return false;
             s.setRate(rate);
             return true;
         }},
        // Button 15: both, left, right, both; not a change Undo knows of.
        {"Channels", cmd::CycleChannels, {}, [](Sound& s, I, L) {
             return s.setChannelMode((s.channelMode + 1) % 3);
         }, false, true},
    };
}

class CommandRuns : public ::testing::Test {
protected:
    void SetUp() override
    {
        services().messages = &messages;
        UndoStore::Options options;
        options.tempDirectory = dir.path();
        store = UndoStore::create(settings, nullptr, options);
        ASSERT_TRUE(store);
        services().undo = store.get();
        services().allowUndo = true;
    }
    void TearDown() override { EXPECT_TRUE(messages.messages.empty()) << messages.messages[0].text; }

    TempDir dir;
    ServicesOverride scope;
    RecordingMessages messages;
    SettingsStore settings{dir / "sonorell.ini", SettingsStore::Defaults::Classic};
    std::unique_ptr<UndoStore> store;
};

std::unique_ptr<Sound> soundFor(SampleWidth width, int channels, int mode)
{
    // Different channels, and a mean well off silence, so that every effect (the measured
    // offset too) has something to change.
    std::vector<int32_t> samples;
    for (int i = 0; i < channels * 3000; ++i) samples.push_back((i * 7919) % 50000 - 25000 + 3000 + (i % channels) * 311);
    auto sound = makeTestSound(width, channels, 8000, samples);
    sound->startMarker = 500;
    sound->finishMarker = 2499;
    sound->viewStart = 100;
    sound->viewEnd = 2900;
    sound->modifyOutsideBlock = true;
    EXPECT_TRUE(sound->setChannelMode(mode));
    return sound;
}

// A stereo image at another rate and width, for Paste and Mix.
std::vector<uint8_t> clipImage()
{
    std::vector<int32_t> samples;
    for (int i = 0; i < 2 * 700; ++i) samples.push_back((i * 3331) % 40000 - 20000);
    auto clip = makeTestSound(SampleWidth::Bits16, 2, 11025, samples);
    return bytesOf(makeClipboardImage(*clip));
}

TEST_F(CommandRuns, EveryRunGivesTheEngineOperationsResultAndUndoGivesItBack)
{
    const std::vector<uint8_t> image = clipImage();
    ASSERT_FALSE(image.empty());
    struct Layout {
        int channels;
        int mode;
    };
    const Layout layouts[] = {{1, 0}, {2, 0}, {2, 1}, {2, 2}};
    for (const Case& c : cases()) {
        const CommandInfo& info = c.id != cmd::None ? entry(c.id) : entry(c.name);
        for (SampleWidth width : {SampleWidth::Bits8, SampleWidth::Bits16}) {
            for (const Layout& layout : layouts) {
                if (c.stereoOnly && layout.channels < 2) continue;
                SCOPED_TRACE(std::string(c.name) + (width == SampleWidth::Bits8 ? ", 8-bit" : ", 16-bit") +
                             ", " + std::to_string(layout.channels) + " channel(s), mode " +
                             std::to_string(layout.mode));
                auto expected = soundFor(width, layout.channels, layout.mode);
                auto sound = soundFor(width, layout.channels, layout.mode);
                const State before = stateOf(*sound);

                std::vector<uint8_t> expectedClipboard;
                ASSERT_TRUE(c.engine(*expected, image, expectedClipboard));
                MemoryClipboard clipboard;
                clipboard.held = image;
                if (info.id == cmd::Cut || info.id == cmd::Copy) clipboard.held.reset();
                ASSERT_TRUE(runEntry(info, *sound, c.values, &clipboard));

                EXPECT_EQ(stateOf(*sound), stateOf(*expected));
                if (!expectedClipboard.empty()) {
                    EXPECT_EQ(clipboard.held.value_or(std::vector<uint8_t>{}), expectedClipboard);
                }
                if (info.id != cmd::Copy && info.id != cmd::CycleChannels) {
                    EXPECT_NE(stateOf(*sound), before);
                }

                EXPECT_EQ(undoAvailable(*sound), c.undoable);
                const State after = stateOf(*sound);
                ASSERT_TRUE(runEntry(cmd::Undo, *sound));
                EXPECT_EQ(stateOf(*sound), c.undoable ? before : after);
                EXPECT_FALSE(undoAvailable(*sound));
            }
        }
    }
}

TEST_F(CommandRuns, EveryRunFunctionIsHeldToItsEngineOperation)
{
    std::set<const CommandInfo*> covered = {&entry(cmd::Undo)};  // the restorer above
    for (const Case& c : cases()) covered.insert(c.id != cmd::None ? &entry(c.id) : &entry(c.name));
    for (const CommandInfo& info : commandTable())
        if (info.run != nullptr) {
            EXPECT_EQ(covered.count(&info), 1u) << info.caption << " " << info.cliName;
        }
}

TEST_F(CommandRuns, ClipboardCommandsWithoutASoundOnTheClipboardChangeNothing)
{
    auto sound = soundFor(SampleWidth::Bits16, 2, 0);
    const State before = stateOf(*sound);
    MemoryClipboard empty;
    for (CommandClipboard* clipboard : {static_cast<CommandClipboard*>(nullptr), static_cast<CommandClipboard*>(&empty)}) {
        EXPECT_TRUE(runEntry(cmd::Paste, *sound, {std::monostate{}}, clipboard));
        EXPECT_TRUE(runEntry(cmd::Mix, *sound, {int32_t{100}, std::monostate{}}, clipboard));
    }
    EXPECT_TRUE(runEntry(cmd::Cut, *sound, {}, nullptr));
    EXPECT_TRUE(runEntry(cmd::Copy, *sound, {}, nullptr));
    EXPECT_EQ(stateOf(*sound), before);
    EXPECT_FALSE(undoAvailable(*sound));
}

TEST_F(CommandRuns, UndoWithoutASnapshotOfThisSoundDoesNothing)
{
    auto sound = soundFor(SampleWidth::Bits8, 1, 0);
    auto other = soundFor(SampleWidth::Bits8, 1, 0);
    ASSERT_TRUE(runEntry(cmd::Invert, *other));
    const State before = stateOf(*sound);
    EXPECT_TRUE(runEntry(cmd::Undo, *sound));
    EXPECT_EQ(stateOf(*sound), before);
    EXPECT_TRUE(undoAvailable(*other));  // the other sound's snapshot stays
    services().allowUndo = false;
    const State otherNow = stateOf(*other);
    EXPECT_TRUE(runEntry(cmd::Undo, *other));
    EXPECT_EQ(stateOf(*other), otherNow);
}

TEST_F(CommandRuns, ButtonFifteenCyclesTheChannelsOfAStereoSoundOnly)
{
    auto stereo = soundFor(SampleWidth::Bits16, 2, 0);
    std::vector<int> modes;
    for (int i = 0; i < 4; ++i) {
        ASSERT_TRUE(runEntry(cmd::CycleChannels, *stereo));
        modes.push_back(stereo->channelMode);
    }
    EXPECT_EQ(modes, (std::vector<int>{1, 2, 0, 1}));
    auto mono = soundFor(SampleWidth::Bits16, 1, 0);
    ASSERT_TRUE(runEntry(cmd::CycleChannels, *mono));
    EXPECT_EQ(mono->channelMode, 0);
}

}  // namespace
}  // namespace sonorell::testing
