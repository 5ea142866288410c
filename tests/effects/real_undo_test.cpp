// Every effect, then Undo through the real undo store (its temporary file), gives the
// sound back exactly: bytes, length, rate, markers, view and modified flag.

#include <gtest/gtest.h>

#include <functional>

#include "program/settings.h"
#include "edit/undo_store.h"
#include "support/fakes.h"
#include "support/table_commands.h"

using namespace sonorell;
using namespace sonorell::testing;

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

}  // namespace

TEST(EffectsWithTheUndoStore, EveryEffectIsUndoneExactly)
{
    TempDir dir;
    ServicesOverride scope;
    RecordingMessages messages;
    services().messages = &messages;
    SettingsStore settings(dir / "sonorell.ini", SettingsStore::Defaults::Classic);
    UndoStore::Options options;
    options.tempDirectory = dir.path();
    auto store = UndoStore::create(settings, nullptr, options);
    ASSERT_TRUE(store);
    services().undo = store.get();
    services().allowUndo = true;

    const Envelope shape{{{0, 0}, {300, 100}, {1000, 40}}};
    const std::pair<const char*, std::function<bool(Sound&)>> effects[] = {
        {"volume", [](Sound& s) { return runEntry("volume", s, {int32_t{150}}); }},
        {"maximize", [](Sound& s) { return runEntry("maximize", s); }},
        {"fade out", [](Sound& s) { return runEntry("fadeout", s, {int32_t{75}}); }},
        {"fade in", [](Sound& s) { return runEntry("fadein", s, {int32_t{10}}); }},
        {"invert", [](Sound& s) { return runEntry("invert", s); }},
        {"silence", [](Sound& s) { return runEntry("silence", s); }},
        {"offset", [](Sound& s) { return runEntry("offset", s, {0.25}); }},
        {"shape", [&](Sound& s) { return runEntry("shape", s, {shape}); }},
        {"reverse", [](Sound& s) { return runEntry("reverse", s); }},
        {"echo", [](Sound& s) { return runEntry("echo", s, {0.01, int32_t{60}, false}); }},
        {"reverb", [](Sound& s) { return runEntry("reverb", s, {0.01, int32_t{60}}); }},
        {"mechanize", [](Sound& s) { return runEntry("mechanize", s, {int32_t{12}}); }},
        {"interpolate", [](Sound& s) { return runEntry("interpolate", s); }},
        {"lowpass", [](Sound& s) { return runEntry("lowpass50", s); }},
        {"highpass", [](Sound& s) { return runEntry("highpass25", s); }},
        {"resample", [](Sound& s) { return runEntry("resample", s, {int32_t{11025}, true}); }},
        {"resample plain", [](Sound& s) { return runEntry("resample", s, {int32_t{4000}, false}); }},
        {"transpose", [](Sound& s) { return runEntry("transpose", s, {int32_t{0}, int32_t{7}}); }},
    };
    std::vector<int32_t> samples;
    for (int i = 0; i < 2 * 3000; ++i) samples.push_back((i * 7919) % 50000 - 25000);
    for (SampleWidth width : {SampleWidth::Bits8, SampleWidth::Bits16}) {
        for (int mode : {0, 1, 2}) {
            for (const auto& [name, apply] : effects) {
                auto sound = makeTestSound(width, 2, 8000, samples);
                sound->startMarker = 500;
                sound->finishMarker = 2499;
                sound->viewStart = 100;
                sound->viewEnd = 2900;
                sound->modifyOutsideBlock = true;
                ASSERT_TRUE(sound->setChannelMode(mode));
                const State before = stateOf(*sound);
                ASSERT_TRUE(apply(*sound)) << name;
                ASSERT_TRUE(store->ownsSnapshot(*sound)) << name;
                store->restore(*sound);
                EXPECT_EQ(stateOf(*sound), before) << name << " at mode " << mode;
            }
        }
    }
    EXPECT_TRUE(messages.messages.empty());
}
