// What an accepted Device Window Setup changes, and the seek times that must survive a
// round through the dialog and the settings file.

#include <gtest/gtest.h>

#include "device/device_setup.h"
#include "support/fake_audio_device.h"
#include "support/fakes.h"

namespace sonorell::testing {
namespace {

using namespace device;

// The stored value counts 256 per second, as 3.00 → 768 and 1.00 → 256 show; the second argument
// is the value stored before the edit.
TEST(SeekTimes, StoredInSixteenthsOfAQuarterMillisecond)
{
    EXPECT_EQ(seekSpeedFor(3.00, 256), 768);
    EXPECT_EQ(seekSpeedFor(1.00, 768), 256);
    EXPECT_EQ(seekSpeedFor(0.015, 768), 3);  // trunc(3.84)
    // 0.01 × 256 = 2.56 truncates to 2 when the stored value, 768, is far from it.
    EXPECT_EQ(seekSpeedFor(0.01, 768), 2);
    EXPECT_EQ(seekSpeedFor(10.0, 768), 2560);
    // 3 / 256 ≈ 0.0117 shows with two decimals as "0.01", so typing the shown text back gives 0.01
    // × 256 = 2.56, not 3.
    EXPECT_EQ(seekTimeText(3 / 256.0), "0.01");
    EXPECT_EQ(seekTimeText(768 / 256.0), "3.00");
}

// A time shown as "0.01" comes back as 0.01 when OK is pressed without a change; it must
// not turn a stored 3 into 2.
TEST(SeekTimes, OkWithoutAChangeKeepsEveryValue)
{
    // Every stored value from 2 (about 0.01 s) to 2560 (10.00 s) is shown, parsed back and
    // converted with itself as the stored value; the result must be that same value.
    for (int speed = 2; speed <= 2560; ++speed) {
        const std::string shown = seekTimeText(speed / 256.0);
        const double typedBack = std::stod(shown);
        ASSERT_EQ(seekSpeedFor(typedBack, static_cast<int16_t>(speed)), speed) << shown;
    }
}

// Each test starts from an engine with default settings; device is declared before engine, so it
// is built first and handed to engine's constructor.
class SetupTest : public ::testing::Test {
protected:
    SetupTest() { engine.applySettings(DeviceSettings{}); }
    FakeAudioDevice device;
    DeviceEngine engine{device};
};

TEST_F(SetupTest, CopiesTakeEffectOnlyThroughAccept)
{
    SetupCopies c = setupCopiesOf(engine);
    EXPECT_EQ(c.fastTime, 3.0);
    EXPECT_EQ(c.rewindTime, 1.0);
    EXPECT_FALSE(c.save);
    // Unchanged copies accepted without a spectrum ask for no work, and fastSpeed stays 768, that
    // is 3.0 × 256.
    const SetupEffects none = acceptSetup(engine, c, false);
    EXPECT_FALSE(none.relayout || none.createSpectrum || none.resetScopes || none.setWindowed || none.save);
    EXPECT_EQ(engine.fastSpeed, 768);
}

TEST_F(SetupTest, WhatEachChangeRedoes)
{
    struct Row {
        const char* what;
        int16_t graphType;   // before: amplitude, short, grid, windowed
        int16_t longGraph;
        bool grid;
        bool windowed;
        bool hasSpectrum;
        bool relayout, createSpectrum, resetScopes, setWindowed;
    };
    // Each row changes one thing from graph 0, short, grid on, windowed on: graph 1 at the same
    // length only recreates the spectrum and resets the scopes, a length change or graph 2 needs a
    // relayout, grid off only resets the scopes, and a window change calls setWindowed only when a
    // spectrum exists.
    const Row rows[] = {
        {"nothing", 0, 0, true, true, false, false, false, false, false},
        {"spectral, same length", 1, 0, true, true, false, false, true, true, false},
        {"spectral and long", 1, 1, true, true, false, true, false, true, false},
        {"none", 2, 0, true, true, false, true, false, true, false},
        {"grid off", 0, 0, false, true, false, false, false, true, false},
        {"window only, with a spectrum", 0, 0, true, false, true, false, false, false, true},
        {"window only, without", 0, 0, true, false, false, false, false, false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // acceptSetup writes the copies back into the engine, so the starting state is set again
        // before every row.
        engine.graphType = 0;
        engine.longGraph = false;
        engine.grid = true;
        engine.windowedFft = true;
        SetupCopies c = setupCopiesOf(engine);
        c.graphType = row.graphType;
        c.longGraph = row.longGraph;
        c.grid = row.grid;
        c.windowedFft = row.windowed;
        const SetupEffects fx = acceptSetup(engine, c, row.hasSpectrum);
        EXPECT_EQ(fx.relayout, row.relayout);
        EXPECT_EQ(fx.createSpectrum, row.createSpectrum);
        EXPECT_EQ(fx.resetScopes, row.resetScopes);
        EXPECT_EQ(fx.setWindowed, row.setWindowed);
        EXPECT_EQ(engine.graphType, row.graphType);
        EXPECT_EQ(engine.longGraph, row.longGraph != 0);
        EXPECT_EQ(engine.grid, row.grid);
        EXPECT_EQ(engine.windowedFft, row.windowed);
    }
}

}  // namespace
}  // namespace sonorell::testing
