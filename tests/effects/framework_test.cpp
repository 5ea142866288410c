// What every effect shares: refusal of a block outside the sound, a refused snapshot,
// undo switched off, a block that cannot be locked, the progress meter's captions and
// counts; and the command layer's ranges, labels, remembered values and questions.

#include <clocale>
#include <functional>
#include <string>

#include "commands/command_table.h"
#include "effect_test_support.h"
#include "effects/effect_commands.h"
#include "effects/effects.h"
#include "support/table_commands.h"

namespace sonorell::testing {
namespace {

const Envelope kEnvelope{{{0, 20}, {400, 90}, {1000, 60}}};

struct Effect {
    const char* name;        // the undo name
    const char* caption;     // the progress caption, "" for none
    std::function<bool(Sound&)> run;
    bool checked;            // false on failure is reported by its command
};

const Effect kEffects[] = {
    {"volume", "Changing volume", [](Sound& s) { return changeVolume(s, 50); }, false},
    {"fade out", "Fading out", [](Sound& s) { return fadeOut(s, 50); }, false},
    {"fade in", "Fading in", [](Sound& s) { return fadeIn(s, 10); }, false},
    {"invert", "", [](Sound& s) { return invert(s); }, false},
    {"silence", "", [](Sound& s) { return silenceBlock(s); }, false},
    {"offset", "Setting offset", [](Sound& s) { return applyOffset(s, 0.1); }, false},
    {"shape", "Shaping envelope", [](Sound& s) { return shapeVolume(s, kEnvelope); }, false},
    {"pan", "Adjusting balance", [](Sound& s) { return pan(s, kEnvelope); }, false},
    {"reverse", "", [](Sound& s) { return reverse(s); }, false},
    {"exchange", "", [](Sound& s) { return exchangeChannels(s); }, false},
    {"echo", "Adding an echo", [](Sound& s) { return echo(s, 0.001, 60, false); }, true},
    {"mechanize", "Mechanizing", [](Sound& s) { return mechanize(s, 30); }, false},
    {"interpolate", "Interpolating", [](Sound& s) { return interpolate(s); }, false},
    {"filter", "Filtering", [](Sound& s) {
         const FilterTable& t = filterTable(FilterKind::Lowpass25);
         return filter(s, t.taps, t.feedback, t.feedForward, t.shift);
     }, true},
    {"resample", "Resampling", [](Sound& s) { return resample(s, 11025, true); }, true},
};

class Framework : public EffectTest {
protected:
    std::unique_ptr<Sound> stereo(int32_t frames = 40)
    {
        auto s = layoutSound(SampleWidth::Bits16, kLayouts[1], frames, 22050);
        s->startMarker = 3;
        s->finishMarker = frames - 5;
        return s;
    }
};

TEST_F(Framework, EachEffectTakesItsSnapshotAndShowsItsMeter)
{
    for (const auto& e : kEffects) {
        SCOPED_TRACE(e.name);
        auto s = stereo();
        progress.events.clear();
        ASSERT_TRUE(e.run(*s));
        EXPECT_EQ(undo.lastName, e.name);
        EXPECT_EQ(undo.lastKind, UndoKind::InPlace);
        EXPECT_TRUE(s->modified);
        EXPECT_EQ(s->lockCount(), 0);
        if (*e.caption != '\0') {
            ASSERT_EQ(progress.count('b'), 1);
            EXPECT_EQ(progress.events.front().caption, e.caption);
            EXPECT_EQ(progress.count('e'), 1);
        } else {
            EXPECT_TRUE(progress.events.empty());
        }
    }
}

TEST_F(Framework, ARefusedSnapshotChangesNothing)
{
    undo.refuse = true;
    for (const auto& e : kEffects) {
        SCOPED_TRACE(e.name);
        auto s = stereo();
        const auto before = stateOf(*s);
        // Refused: the effect goes no further and reports no failure of its own.
        EXPECT_TRUE(e.run(*s));
        EXPECT_EQ(stateOf(*s), before);
        EXPECT_EQ(s->lockCount(), 0);
    }
}

TEST_F(Framework, WithUndoOffNoSnapshotIsTaken)
{
    services().allowUndo = false;
    for (const auto& e : kEffects) {
        auto s = stereo();
        EXPECT_TRUE(e.run(*s)) << e.name;
    }
    EXPECT_EQ(undo.saves, 0);
}

TEST_F(Framework, BlocksOutsideTheSoundAreRefused)
{
    struct Markers {
        int32_t start, finish;
    };
    const Markers bad[] = {{-1, 10}, {5, 40}, {5, 100}, {20, 10}, {40, 40}, {INT32_MIN, INT32_MAX}};
    for (const auto& e : kEffects) {
        if (std::string_view(e.name) == "resample") continue;  // works on the whole sound
        for (const auto& m : bad) {
            auto s = stereo();
            s->startMarker = m.start;
            s->finishMarker = m.finish;
            const auto before = stateOf(*s);
            EXPECT_FALSE(e.run(*s)) << e.name << " " << m.start << ".." << m.finish;
            EXPECT_EQ(stateOf(*s), before) << e.name;
        }
    }
    EXPECT_EQ(undo.saves, 0);
    auto s = stereo();
    s->startMarker = 50;
    EXPECT_EQ(measureOffset(*s), 0.0);
    EXPECT_FALSE(maximize(*s));
}

TEST_F(Framework, ABlockThatCannotBeLockedIsReported)
{
    for (const auto& e : kEffects) {
        auto s = stereo();
        s->releaseBlock();
        EXPECT_FALSE(e.run(*s)) << e.name;
        EXPECT_EQ(s->lockCount(), 0);
    }
}

TEST_F(Framework, ProgressEveryFourThousandAndNinetySixSteps)
{
    // Counting down over S samples: after every step leaving a multiple of 4096, minus the
    // remainder. Counting up over L frames: after every 4096th step, the count done.
    auto s = makeTestSound(SampleWidth::Bits16, 2, 8000, testSignal(2 * 5000));
    ASSERT_TRUE(changeVolume(*s, 50));  // S = 10000, counting down
    std::vector<int32_t> updates;
    for (const auto& e : progress.events)
        if (e.kind == 'u') updates.push_back(e.value);
    EXPECT_EQ(progress.events.front().value, 10000);
    EXPECT_EQ(updates, (std::vector<int32_t>{10000 - 8192, 10000 - 4096, 10000}));

    progress.events.clear();
    ASSERT_TRUE(fadeOut(*s, 50));  // L = 5000, counting up
    updates.clear();
    for (const auto& e : progress.events)
        if (e.kind == 'u') updates.push_back(e.value);
    EXPECT_EQ(progress.events.front().value, 5000);
    EXPECT_EQ(updates, (std::vector<int32_t>{4096}));
}

TEST_F(Framework, NoMeterWithoutAFrame)
{
    services().progress = nullptr;
    auto s = stereo();
    EXPECT_TRUE(fadeOut(*s, 50));
    EXPECT_TRUE(s->modified);
}

// ---------------------------------------------------------------- command layer

// The labels and values of the real-number prompts are printed with a decimal point, as
// the field checks read them, whatever the user's locale.
TEST_F(Framework, PromptNumbersIgnoreTheUsersLocale)
{
    const std::string old = std::setlocale(LC_ALL, nullptr);
    bool comma = false;
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8"}) {
        if (std::setlocale(LC_ALL, name) != nullptr) {
            comma = true;
            break;
        }
    }
    if (!comma) GTEST_SKIP() << "no locale with a decimal comma installed";
    const std::string label = realPromptLabel("Time", "s", insertTimeRange);
    const std::string value = formatRealValue(-0.75);
    std::setlocale(LC_ALL, old.c_str());
    EXPECT_EQ(label, "Time (0.001 - 240.000s):");
    EXPECT_EQ(value, "-0.750");
}

TEST_F(Framework, RangesAndLabels)
{
    EXPECT_EQ(integerPromptLabel("Volume", "%", percentVolumeRange), "Volume (0 - 999%):");
    EXPECT_EQ(realPromptLabel("Delay", "s", echoDelayRange), "Delay (0.001 - 2.000s):");
    EXPECT_EQ(formatRealValue(-100.0 / 32768), "-0.003");
    EXPECT_TRUE(percentVolumeRange.accepts(999));
    EXPECT_FALSE(percentVolumeRange.accepts(1000));
    EXPECT_FALSE(fadeRange.accepts(0));
    EXPECT_FALSE(initialVolumeRange.accepts(100));
    EXPECT_FALSE(qualityRange.accepts(101));
    EXPECT_TRUE(offsetRange.accepts(-2.0));
    EXPECT_FALSE(echoDelayRange.accepts(0.0));
    EXPECT_EQ(rateRange.values[rateRange.defaultIndex], 22050);
    EXPECT_EQ(percentVolumeRange.values.size(), 12u);
    EXPECT_EQ(offsetRange.values.size(), 11u);

    const RememberedValues fresh;
    EXPECT_EQ(fresh.changeVolume, 150);
    EXPECT_EQ(fresh.mixVolume, 100);
    EXPECT_EQ(fresh.fadeOut, 100);
    EXPECT_EQ(fresh.fadeIn, 0);
    EXPECT_EQ(fresh.mechanizeQuality, 30);
    EXPECT_DOUBLE_EQ(fresh.echoDelay, 0.1);
    EXPECT_EQ(fresh.echoVolume, 40);
    EXPECT_FALSE(fresh.echoReverb);
    EXPECT_DOUBLE_EQ(fresh.insertTime, 5.0);
    EXPECT_DOUBLE_EQ(fresh.zoomAny, 5.0);
    EXPECT_EQ(fresh.transposeOriginal, 0);
    EXPECT_EQ(fresh.transposeNew, 0);
}

TEST_F(Framework, CommandsRefuseValuesOutsideTheirRanges)
{
    auto s = stereo();
    const auto before = stateOf(*s);
    const struct {
        int id;
        std::vector<ParamValue> values;
    } cases[] = {
        {cmd::ChangeVolume, {int32_t{1000}}},
        {cmd::FadeOut, {int32_t{0}}},
        {cmd::FadeIn, {int32_t{100}}},
        {cmd::Mechanize, {int32_t{0}}},
        {cmd::Offset, {2.5}},
        {cmd::Echo, {3.0, int32_t{50}, false}},
        {cmd::Resample, {int32_t{3999}, true}},
    };
    for (const auto& c : cases) {
        // The run function refuses on its own, as executeCommand does before it.
        const CommandInfo& info = entry(c.id);
        CommandContext context{*s, c.values};
        EXPECT_FALSE(info.run(context)) << info.caption;
        EXPECT_FALSE(executeCommand(info, context)) << info.caption;
    }
    EXPECT_EQ(stateOf(*s), before);
    EXPECT_TRUE(messages.messages.empty());
}

TEST_F(Framework, EchoReverbAboveOneHundredAsksFirst)
{
    auto s = stereo(200);
    const auto before = stateOf(*s);
    messages.answers.push_back(Answer::Cancel);
    EXPECT_FALSE(runEntry(cmd::Echo, *s, {0.001, int32_t{150}, true}));
    ASSERT_EQ(messages.messages.size(), 1u);
    EXPECT_EQ(messages.messages[0].caption, "Echo Reverb");
    EXPECT_EQ(messages.messages[0].text,
              "Using reverb with a volume greater than 100% may cause feedback overflow.");
    EXPECT_EQ(messages.messages[0].buttons, MessageButtons::OkCancel);
    EXPECT_EQ(stateOf(*s), before);

    messages.answers.push_back(Answer::Ok);
    EXPECT_TRUE(runEntry(cmd::Echo, *s, {0.001, int32_t{150}, true}));
    EXPECT_NE(stateOf(*s), before);
    // Without reverb, or at 100% or less, nothing is asked.
    messages.messages.clear();
    EXPECT_TRUE(runEntry(cmd::Echo, *s, {0.001, int32_t{150}, false}));
    EXPECT_TRUE(runEntry(cmd::Echo, *s, {0.001, int32_t{100}, true}));
    EXPECT_TRUE(messages.messages.empty());
}

TEST_F(Framework, EchoCommandReportsShortMemory)
{
    auto s = stereo(100);
    services().allocationLimit = s->blockBytes();
    EXPECT_FALSE(runEntry(cmd::Echo, *s, {0.01, int32_t{50}, false}));
    ASSERT_EQ(messages.messages.size(), 1u);
    EXPECT_EQ(messages.messages[0].caption, "Echo");
    EXPECT_EQ(messages.messages[0].text, "Insufficient memory for echo.");
}

TEST_F(Framework, OffsetCommandRemovesTheMeasuredOffset)
{
    auto s = makeTestSound(SampleWidth::Bits16, 1, 8000, {300, 100, 200, 200});
    ASSERT_TRUE(runEntry(cmd::Offset, *s, {std::monostate{}}));
    EXPECT_EQ(samplesOf(*s), (std::vector<int32_t>{100, -100, 0, 0}));
    EXPECT_EQ(undo.lastName, "offset");
}

}  // namespace
}  // namespace sonorell::testing
