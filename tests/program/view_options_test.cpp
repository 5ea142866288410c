// The view's newer options in the settings file: "Graph Peaks", "Drag Marks Block",
// "Marker Keys", "Time Format" and "Device"/"Follow Playback". A file the program makes
// turns them on; an older file keeps the first behaviour; and the Settings dialog and
// the Device Window Setup write them only when their user changes them.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "program/field_checks.h"
#include "program/settings.h"
#include "support/fakes.h"

namespace sonorell {
namespace {

// Gathers the five newer options into one value, so each case compares them all in a single check.
struct Newer {
    bool peaks, dragBlock, markerKeys, follow;
    int32_t timeFormat;
    bool operator==(const Newer&) const = default;
};
// Lets gtest print a failing Newer: the four flags as 0 or 1, then the time format.
std::ostream& operator<<(std::ostream& os, const Newer& n)
{
    return os << n.peaks << n.dragBlock << n.markerKeys << n.follow << " " << n.timeFormat;
}

// Loads into fresh objects, so only the file decides the result. Follow Playback comes from the
// device settings and the rest from the options.
Newer readNewer(const SettingsStore& store)
{
    FramePlacement placement;
    AppOptions options;
    double working = 0;
    DisplayColours colours;
    loadSettings(store, placement, options, working, colours);
    return {options.graphPeaks, options.dragMarksBlock, options.markerKeys, loadDeviceSettings(store).followPlayback,
            options.timeFormat};
}

TEST(ViewOptions, OnInAFileTheProgramMakesOffInAnOlderOne)
{
    testing::TempDir dir;
    // Time Format is 1 by modern default and -1 in an older file. A stored 7 also gives -1, even
    // in a file that carries the mark.
    const struct {
        const char* name;
        std::optional<std::string> before;
        Newer expected;
    } cases[] = {
        {"no file", std::nullopt, {true, true, true, true, 1}},
        {"a file this program made", std::string("[Settings]\nModern Defaults=1\n"), {true, true, true, true, 1}},
        {"an older file", std::string("[Settings]\nGraph Averaging=0\n"), {false, false, false, false, -1}},
        {"keys present", std::string("[Settings]\nGraph Peaks=1\nDrag Marks Block=1\nMarker Keys=0\nTime Format=2\n"
                                     "[Device]\nFollow Playback=1\n"),
         {true, true, false, true, 2}},
        {"a format out of range", std::string("[Settings]\nModern Defaults=1\nTime Format=7\n"),
         {true, true, true, true, -1}},
    };
    for (const auto& c : cases) {
        const auto path = dir / (std::string(c.name) + ".ini");
        if (c.before) testing::writeText(path, *c.before);
        // Each case uses its own file in the shared directory, so no case's text reaches another.
        EXPECT_EQ(readNewer(SettingsStore(path)), c.expected) << c.name;
    }
}

TEST(ViewOptions, TheDialogWritesThemOnlyWhenChanged)
{
    testing::TempDir dir;
    const auto path = dir / "sonorell.ini";
    // The file already exists, so the store picks classic defaults and adds no mark when writing.
    testing::writeText(path, "");  // an older file: everything off
    SettingsStore store(path);
    FramePlacement placement;
    AppOptions options;
    double working = 0;
    DisplayColours colours;
    loadSettings(store, placement, options, working, colours);

    AppOptions edited = options;
    ValidatingDialog dialog("Settings", 6300);
    bindSettingsDialog(dialog, edited, true);
    // The newer options are bound beside the seven base controls on the same dialog.
    NewerSettingsControls newer = bindNewerSettings(dialog, edited);
    EXPECT_FALSE(newer.graphPeaks.checked);
    newer.graphPeaks.checked = true;
    newer.markerKeys.checked = true;
    ASSERT_EQ(dialog.ok(), DialogResult::Ok);
    // Only the newer keys that changed, Graph Peaks and Marker Keys, are appended after the seven
    // base keys; Drag Marks Block stays unwritten.
    EXPECT_TRUE(acceptSettingsDialog(store, options, edited, working)) << "peaks changed: redraw";
    EXPECT_EQ(testing::readText(path), "[Settings]\nSound Path=\nSelect=1\nDecode 8-Bits=1\nWinXY Save=1\n"
                                       "Graph Averaging=1\nUndo=1\nUser Zoom=5\nGraph Peaks=1\nMarker Keys=1\n");
    EXPECT_TRUE(options.graphPeaks);
    EXPECT_FALSE(options.dragMarksBlock);
    EXPECT_TRUE(options.markerKeys);
    EXPECT_EQ(readNewer(SettingsStore(path)), (Newer{true, false, true, false, -1}));

    // Unchanged: nothing more; a change back is written as off.
    AppOptions again = options;
    // A second accept with nothing changed writes nothing and needs no redraw.
    EXPECT_FALSE(acceptSettingsDialog(store, options, again, working));
    again.graphPeaks = false;
    // Changing back counts as a change: it asks for a redraw and writes the option as off.
    EXPECT_TRUE(acceptSettingsDialog(store, options, again, working));
    EXPECT_EQ(readNewer(SettingsStore(path)), (Newer{false, false, true, false, -1}));
}

TEST(ViewOptions, TheSetupWritesFollowPlaybackOnlyWhenItDiffers)
{
    testing::TempDir dir;
    const auto path = dir / "sonorell.ini";
    testing::writeText(path, "");
    SettingsStore store(path);
    DeviceSettings s = loadDeviceSettings(store);
    EXPECT_FALSE(s.followPlayback);
    // Saving the value the file already gives, off from an older file, leaves the key out.
    saveDeviceSetup(store, s);
    EXPECT_EQ(testing::readText(path).find("Follow Playback"), std::string::npos) << "as the file gives it";
    s.followPlayback = true;
    // A value that differs from the file's is written.
    saveDeviceSetup(store, s);
    EXPECT_NE(testing::readText(path).find("Follow Playback=1\n"), std::string::npos);
    EXPECT_TRUE(loadDeviceSettings(store).followPlayback);
}

}  // namespace
}  // namespace sonorell
