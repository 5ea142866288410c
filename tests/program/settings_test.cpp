/*
 * Tests how the settings layer turns an INI file into window placement, options, working zoom,
 * colours and device settings, and how it writes them back. Each SettingsTest case gets its own
 * temporary directory and a SettingsStore forced to classic defaults on a file that does not yet
 * exist, so load() reads defaults until a case puts text there. Reading goes through loadSettings
 * or loadDeviceSettings. Writing goes through the store's writeProfile calls, saveWindowPlacement,
 * acceptSettingsDialog and saveDeviceSetup. The checks read the file back with IniFile or as raw
 * text, so key order, the text of written numbers and the absence of keys are all part of what is
 * tested.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <string>

#include "program/field_checks.h"
#include "program/settings.h"
#include "support/fakes.h"

namespace sonorell {
namespace {

using testing::TempDir;

// Short local names for the helpers that read and write a whole file's text.
std::string textOf(const std::filesystem::path& p) { return testing::readText(p); }
void putText(const std::filesystem::path& p, const std::string& text) { testing::writeText(p, text); }

class SettingsTest : public ::testing::Test {
protected:
    TempDir dir;
    std::filesystem::path path = dir / "sonorell.ini";
    // With classic defaults the store writes no "Modern Defaults" mark into a new file, so the
    // accepted dialog's file text below holds only the Settings keys.
    SettingsStore store{path, SettingsStore::Defaults::Classic};
    FramePlacement placement;
    AppOptions options;
    // The zoom the view works with; loadSettings and acceptSettingsDialog set it from User Zoom,
    // and the tests compare it with options.userZoom.
    double working = 0.0;
    DisplayColours colours;

    // Fills all four outputs in one call, the same set the program loads at start.
    void load() { loadSettings(store, placement, options, working, colours); }
};

TEST_F(SettingsTest, WithoutAFileEveryValueIsItsDefault)
{
    options.quickSelect = false;  // loading must overwrite whatever was there
    options.userZoom = 1.0;
    load();
    // With no MainRect the placement is left to the system, and the rect's top holds
    // kDefaultWindowPosition.
    EXPECT_TRUE(placement.systemPlaced());
    EXPECT_EQ(placement.rect.top, kDefaultWindowPosition);
    EXPECT_FALSE(placement.maximized);
    EXPECT_EQ(options.soundPath, "");
    EXPECT_TRUE(options.quickSelect);
    EXPECT_TRUE(options.saveWindowPositions);
    EXPECT_TRUE(options.decodeTo8Bits);
    EXPECT_TRUE(options.graphAveraging);
    EXPECT_TRUE(options.allowUndo);
    EXPECT_EQ(options.uLawVolume, 150);
    EXPECT_EQ(options.userZoom, 5.0);
    EXPECT_EQ(working, 5.0);
    EXPECT_EQ(colours.startMarker, 0xFFFF00u);  // cyan: red 0, green 255, blue 255
    EXPECT_EQ(colours.finishMarker, 0xFFFF00u);
    EXPECT_EQ(colours.graphBackground, 0u);
    EXPECT_EQ(colours.scopeBackground, 0u);
    EXPECT_EQ(colours.amplitudeScope, 0xFFFFFFu);
    EXPECT_EQ(colours.spectralScope, 0x0000FFu);
    EXPECT_EQ(colours.scopeGrid, 0x808080u);
    EXPECT_FALSE(std::filesystem::exists(path));  // reading never creates the file
}

TEST_F(SettingsTest, StoredValuesAreTaken)
{
    // Every stored value differs from its default, so any key that loading skipped would show up
    // as its default.
    putText(path,
            "[Window]\nMainRect=10,20,300,400\nMainMax=1\n"
            "[Settings]\nSound Path=/data/sounds\nSelect=0\nWinXY Save=0\nDecode 8-Bits=0\n"
            "Graph Averaging=0\nUndo=0\nuLaw Volume=90\nUser Zoom=0.25\n"
            "[Colour]\nScope Grid=1,2,3\n");
    load();
    EXPECT_EQ(placement.rect, (ScreenRect{10, 20, 300, 400}));
    EXPECT_TRUE(placement.maximized);
    EXPECT_EQ(options.soundPath, "/data/sounds");
    EXPECT_FALSE(options.quickSelect || options.saveWindowPositions || options.decodeTo8Bits ||
                 options.graphAveraging || options.allowUndo);
    EXPECT_EQ(options.uLawVolume, 90);
    EXPECT_EQ(options.userZoom, 0.25);
    EXPECT_EQ(working, 0.25);
    // Only Scope Grid is stored in the Colour section; the other colours keep their defaults.
    EXPECT_EQ(colours.scopeGrid, rgbColour(1, 2, 3));
}

// One key's stored text and what loading makes of it.
struct ValueCase {
    const char* section;
    const char* key;
    const char* stored;
    // Checks only the outputs its key affects, so one table can mix placement, option, zoom and
    // colour cases.
    std::function<bool(const FramePlacement&, const AppOptions&, double, const DisplayColours&)> holds;
};

TEST_F(SettingsTest, MalformedValuesGiveTheDefaults)
{
    // 100 characters, more than the 79 that Sound Path keeps in the last case.
    const std::string longPath(100, 'p');
    // Colour components keep their low eight bits: 300 becomes 300 − 256 = 44, and −1 becomes 255
    // in the red place, giving 0xFF. User Zoom must lie in 0.01 to 100 and takes the number its
    // text starts with, so "2.5 samples" gives 2.5 and "1e1" gives 10, while the other malformed
    // or out-of-range texts fall back to 5. MainRect needs exactly four integers, with spaces
    // around them allowed.
    const ValueCase cases[] = {
        {"Window", "MainRect", "10,20,30", [](auto& p, auto&, double, auto&) { return p.systemPlaced(); }},
        {"Window", "MainRect", "10,20,30,40,50", [](auto& p, auto&, double, auto&) { return p.systemPlaced(); }},
        {"Window", "MainRect", "a,b,c,d", [](auto& p, auto&, double, auto&) { return p.systemPlaced(); }},
        {"Window", "MainRect", " 1 , -2 ,3,4 ",
         [](auto& p, auto&, double, auto&) { return p.rect == ScreenRect{1, -2, 3, 4}; }},
        {"Colour", "Start Marker", "300,0,255",
         [](auto&, auto&, double, auto& c) { return c.startMarker == rgbColour(44, 0, 255); }},
        {"Colour", "Start Marker", "-1,0,0", [](auto&, auto&, double, auto& c) { return c.startMarker == 0xFFu; }},
        {"Colour", "Graph Background", "1,2",
         [](auto&, auto&, double, auto& c) { return c.graphBackground == 0u; }},
        {"Colour", "Amplitude Scope", "1;2;3",
         [](auto&, auto&, double, auto& c) { return c.amplitudeScope == 0xFFFFFFu; }},
        {"Settings", "User Zoom", "0.001", [](auto&, auto& o, double w, auto&) { return o.userZoom == 5 && w == 5; }},
        {"Settings", "User Zoom", "zoom", [](auto&, auto& o, double w, auto&) { return o.userZoom == 5 && w == 5; }},
        {"Settings", "User Zoom", "101", [](auto&, auto& o, double, auto&) { return o.userZoom == 5; }},
        {"Settings", "User Zoom", "nan", [](auto&, auto& o, double, auto&) { return o.userZoom == 5; }},
        {"Settings", "User Zoom", "0x10", [](auto&, auto& o, double, auto&) { return o.userZoom == 5; }},
        {"Settings", "User Zoom", "", [](auto&, auto& o, double, auto&) { return o.userZoom == 5; }},
        {"Settings", "User Zoom", "2.5 samples", [](auto&, auto& o, double, auto&) { return o.userZoom == 2.5; }},
        {"Settings", "User Zoom", "1e1", [](auto&, auto& o, double, auto&) { return o.userZoom == 10; }},
        // Integers take the number the value starts with; no number reads as 0 (off).
        {"Settings", "Select", "abc", [](auto&, auto& o, double, auto&) { return !o.quickSelect; }},
        {"Settings", "Select", "2", [](auto&, auto& o, double, auto&) { return o.quickSelect; }},
        {"Settings", "uLaw Volume", "120 %", [](auto&, auto& o, double, auto&) { return o.uLawVolume == 120; }},
        {"Settings", "Sound Path", longPath.c_str(),
         [](auto&, auto& o, double, auto&) { return o.soundPath == std::string(79, 'p'); }},
    };
    // Each case rewrites the whole file with only its own key, so no earlier key can carry over.
    for (const ValueCase& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " = " + c.stored);
        putText(path, std::string("[") + c.section + "]\n" + c.key + "=" + c.stored + "\n");
        // The placement is set away from its system default first, so the cases that expect
        // systemPlaced() show that loading reset it rather than keeping what was there.
        placement = FramePlacement{};
        placement.rect = {1, 1, 1, 1};
        load();
        // options is not reset between cases; the check relies on load overwriting every option,
        // as the first test shows.
        EXPECT_TRUE(c.holds(placement, options, working, colours));
    }
}

TEST_F(SettingsTest, NumbersAreWrittenInTheCForm)
{
    // Doubles come out as printf's %g writes them, with six significant digits: 1234567 becomes
    // 1.23457e+06, and whole values carry no ".0".
    const std::pair<double, const char*> cases[] = {{5.0, "5"}, {0.25, "0.25"}, {100.0, "100"}, {0.01, "0.01"},
                                                    {1234567.0, "1.23457e+06"}};
    for (const auto& [value, text] : cases) {
        // Each write replaces the earlier value of the same key, so each round reads only the
        // latest.
        ASSERT_TRUE(store.writeProfileDouble("Settings", "User Zoom", value));
        EXPECT_EQ(IniFile(path).read("Settings", "User Zoom").value_or("?"), text);
    }
    ASSERT_TRUE(store.writeProfileInt("Device", "Fast Speed", -768));
    EXPECT_EQ(IniFile(path).read("Device", "Fast Speed").value_or("?"), "-768");
    EXPECT_EQ(store.readProfileInt("Device", "Fast Speed", 0), -768);
    // A missing key returns the caller's default.
    EXPECT_EQ(store.readProfileInt("Device", "Missing", 42), 42);
}

TEST_F(SettingsTest, NumbersIgnoreTheUsersLocale)
{
    // setlocale returns a pointer that later setlocale calls may overwrite, so the current name is
    // copied into a string before switching.
    const std::string old = std::setlocale(LC_ALL, nullptr);
    const char* comma = nullptr;
    // Takes the first of these names that setlocale accepts.
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8"}) {
        if (std::setlocale(LC_ALL, name) != nullptr) {
            comma = name;
            break;
        }
    }
    // Without a decimal-comma locale, locale-bound formatting could not be told apart from the C
    // form, so the test is skipped.
    if (comma == nullptr) GTEST_SKIP() << "no locale with a decimal comma installed";
    store.writeProfileDouble("Settings", "User Zoom", 0.25);
    const double back = store.readProfileDouble("Settings", "User Zoom", 5.0);
    const std::string shown = formatRealForDisplay("%3.3lf", 2.5);
    // The locale is restored before any check, so the expectations and the remaining tests run in
    // the original locale whatever the results.
    std::setlocale(LC_ALL, old.c_str());
    EXPECT_EQ(IniFile(path).read("Settings", "User Zoom").value_or("?"), "0.25");
    EXPECT_EQ(back, 0.25);
    // Display text ignores the locale too: %3.3lf of 2.5 gives "2.500" with a point, not a comma.
    EXPECT_EQ(shown, "2.500");
}

// ---------------------------------------------------------------- window placement

struct PlacementCase {
    const char* what;
    bool saveWindowPositions;
    bool wasMaximized;
    FrameState now;
    const char* mainMax;   // expected text, or nullptr when not written
    // Expected MainRect and ScopePos text, each nullptr when the key must not be written.
    const char* mainRect;
    const char* scopePos;
};

TEST_F(SettingsTest, WindowPlacementIsWrittenByItsRules)
{
    // ScopePos is written as the scope rect's third and second numbers, so {800, 500, 950, 700}
    // gives "950,500".
    const ScreenRect started{10, 20, 610, 420};
    const ScreenRect moved{50, 60, 650, 460};
    const ScreenRect scope{800, 500, 950, 700};
    // The cases encode these rules. Nothing is written when positions are not saved or when the
    // frame and the scope are minimized. MainRect is written only when the rect moved and the
    // frame is not maximized. MainMax is written only when the maximized state changed. ScopePos
    // is written whenever saving happens.
    const PlacementCase cases[] = {
        {"positions not saved", false, false, {false, false, moved, false, scope}, nullptr, nullptr, nullptr},
        {"moved", true, false, {false, false, moved, false, scope}, nullptr, "50,60,650,460", "950,500"},
        {"unchanged", true, false, {false, false, started, false, scope}, nullptr, nullptr, "950,500"},
        {"moved then maximized", true, false, {true, false, moved, false, scope}, "1", nullptr, "950,500"},
        {"maximized throughout", true, true, {true, false, moved, false, scope}, nullptr, nullptr, "950,500"},
        {"restored from maximized", true, true, {false, false, moved, false, scope}, "0", "50,60,650,460",
         "950,500"},
        {"minimized frame and scope", true, false, {false, true, moved, true, scope}, nullptr, nullptr, nullptr},
    };
    for (const PlacementCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts with no file, since a key left by an earlier case would fail the
        // absence checks.
        std::filesystem::remove(path);
        options.saveWindowPositions = c.saveWindowPositions;
        placement.maximized = c.wasMaximized;
        // The stored rect is what the frame's rect is compared with, so the "unchanged" case
        // passes this same rect back.
        placement.rect = started;
        saveWindowPlacement(store, options, placement, c.now);
        const IniFile file(path);
        // A nullptr expectation asserts the key is absent; otherwise the key's text must match.
        auto expect = [&](const char* key, const char* want) {
            const auto got = file.read("Window", key);
            if (want == nullptr) EXPECT_FALSE(got) << key;
            else EXPECT_EQ(got.value_or("(missing)"), want) << key;
        };
        expect("MainMax", c.mainMax);
        expect("MainRect", c.mainRect);
        expect("ScopePos", c.scopePos);
    }
}

// ---------------------------------------------------------------- the Settings dialog

TEST_F(SettingsTest, AcceptedDialogWritesEveryKeyInOrder)
{
    // No file exists, so this loads the defaults: zoom 5 and undo allowed.
    load();
    AppOptions edited = options;
    ValidatingDialog dialog("Settings", 6300);
    // The last argument decides whether the Allow Undo control is enabled, as the next test's
    // false shows.
    SettingsDialogControls c = bindSettingsDialog(dialog, edited, true);
    EXPECT_EQ(dialog.controlCount(), 7u);
    EXPECT_TRUE(c.allowUndo.enabled);
    // The zoom is shown in %3.3lf form, with three decimals.
    EXPECT_EQ(c.userZoom.text, "5.000");
    c.soundPath.type("/music");
    c.graphAveraging.checked = false;
    c.decodeTo8Bits.checked = false;
    c.userZoom.type("0.25");
    ASSERT_EQ(dialog.ok(), DialogResult::Ok);
    // Returns true because Graph Averaging changed, which needs a redraw. Every key is then
    // written in the fixed order shown, including the unchanged ones.
    EXPECT_TRUE(acceptSettingsDialog(store, options, edited, working));  // averaging changed: redraw
    EXPECT_EQ(textOf(path),
              "[Settings]\nSound Path=/music\nSelect=1\nDecode 8-Bits=0\nWinXY Save=1\nGraph Averaging=0\n"
              "Undo=1\nUser Zoom=0.25\n");
    EXPECT_EQ(options.soundPath, "/music");
    EXPECT_EQ(working, 0.25);
}

TEST_F(SettingsTest, DialogRefusesABadZoomAndCancelWritesNothing)
{
    // Message boxes go to this recorder through the overridden services.
    testing::RecordingMessages messages;
    ServicesOverride s;
    s->messages = &messages;
    load();
    AppOptions edited = options;
    ValidatingDialog dialog("Settings", 6300);
    SettingsDialogControls c = bindSettingsDialog(dialog, edited, false);
    EXPECT_FALSE(c.allowUndo.enabled);
    c.soundPath.type("/elsewhere");
    // 1e3 = 1000, above the 100 limit, so ok() refuses.
    c.userZoom.type("1e3");
    // Open means the dialog stays up after refusing.
    EXPECT_EQ(dialog.ok(), DialogResult::Open);
    ASSERT_EQ(messages.messages.size(), 1u);
    EXPECT_EQ(messages.messages[0].caption, "Range Error");
    EXPECT_EQ(messages.messages[0].text, "Zoom is out of range.\nValid range:  0.01 -   100");
    // Refused: nothing was written back, not even the valid path.
    EXPECT_EQ(edited.soundPath, "");
    EXPECT_EQ(edited.userZoom, 5.0);
    // Cancelling writes nothing back, so the options, the working zoom and the file stay
    // untouched.
    EXPECT_EQ(dialog.cancel(), DialogResult::Cancel);
    EXPECT_EQ(options.userZoom, 5.0);
    EXPECT_EQ(working, 5.0);
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST_F(SettingsTest, AcceptingAZoomChangesTheWorkingZoomAndTheUndoSetting)
{
    ServicesOverride s;
    load();
    AppOptions edited = options;
    edited.userZoom = 0.5;
    edited.allowUndo = false;
    // False: neither zoom nor undo needs a redraw, yet the zoom reaches working and the undo
    // choice reaches services at once.
    EXPECT_FALSE(acceptSettingsDialog(store, options, edited, working));
    EXPECT_EQ(working, 0.5);
    EXPECT_FALSE(services().allowUndo);
    AppOptions reread;
    double reworking = 0;
    // Fresh outputs show that both values reached the file, not just memory.
    loadSettings(store, placement, reread, reworking, colours);
    EXPECT_EQ(reread.userZoom, 0.5);
    EXPECT_FALSE(reread.allowUndo);
}

TEST(UndoSetting, FollowsTheOptionOnlyWithAStore)
{
    ServicesOverride s;
    AppOptions options;
    // With no undo service, undo stays off even though the option defaults to on.
    s->undo = nullptr;
    applyUndoSetting(options);
    EXPECT_FALSE(services().allowUndo);
    // A minimal UndoService, present only so that a service exists; none of its methods is
    // exercised.
    struct NullUndo final : UndoService {
        bool save(std::string_view, Sound&, UndoKind, int32_t, int32_t) override { return true; }
        void restore(Sound&) override {}
        void discard(Sound&) override {}
        bool ownsSnapshot(const Sound&) const override { return false; }
    } undo;
    s->undo = &undo;
    applyUndoSetting(options);
    EXPECT_TRUE(services().allowUndo);
    // Both the option and a service are needed: turning the option off disables undo again.
    options.allowUndo = false;
    applyUndoSetting(options);
    EXPECT_FALSE(services().allowUndo);
}

// ---------------------------------------------------------------- the "Device" section

TEST_F(SettingsTest, DeviceValuesOutsideTheirMeaningGiveTheDefaults)
{
    // Every Device value lies outside what its key accepts, and Out Device is 70 characters long.
    putText(path,
            "[Device]\nGraph Type=3\nFast Speed=0\nRewind Speed=99999\nPlay Region=-1\nPositioning=3\n"
            "Out Device=" + std::string(70, 'o') + "\n");
    DeviceSettings d = loadDeviceSettings(store);
    // A Graph Type of 3 is refused when read directly; a stored 3 comes back only through the
    // Loudness Graph key, tested below.
    EXPECT_EQ(d.graphType, 0);
    EXPECT_EQ(d.fastSpeed, 768);
    EXPECT_EQ(d.rewindSpeed, 256);
    EXPECT_EQ(d.playRegion, 2);
    // Positioning 3 is refused, while 8 is kept in the second half.
    EXPECT_EQ(d.positioning, 4);
    EXPECT_EQ(d.outDevice, std::string(70, 'o'));  // names are kept whole
    EXPECT_TRUE(d.windowedFft);
    EXPECT_TRUE(d.grid);
    EXPECT_FALSE(d.longGraph);

    // Values inside their meaning survive a write and a read.
    DeviceSettings chosen;
    // These values differ from the defaults, so a read that fell back would show.
    chosen.graphType = 2;
    chosen.longGraph = true;
    chosen.fastSpeed = 2560;
    chosen.rewindSpeed = 3;
    chosen.loopPlay = true;
    chosen.playRegion = 0;
    chosen.windowedFft = false;
    chosen.positioning = 8;
    saveDeviceSetup(store, chosen);
    d = loadDeviceSettings(store);
    EXPECT_EQ(d.graphType, 2);
    EXPECT_TRUE(d.longGraph);
    EXPECT_EQ(d.fastSpeed, 2560);
    EXPECT_EQ(d.rewindSpeed, 3);
    EXPECT_TRUE(d.loopPlay);
    EXPECT_FALSE(d.loopRecord);
    EXPECT_EQ(d.playRegion, 0);
    EXPECT_FALSE(d.windowedFft);
    EXPECT_EQ(d.positioning, 8);
}

// The Device Window Setup accepts 0.01 s, which it stores as trunc(0.01 × 256) = 2; the
// next start must read 2 back, not the default.
TEST_F(SettingsTest, EverySeekSpeedTheSetupCanStoreReadsBack)
{
    // The bounds 2 and 2560, and a value between them, all read back.
    for (int16_t speed : {int16_t{2}, int16_t{3}, int16_t{2560}}) {
        DeviceSettings chosen;
        chosen.fastSpeed = speed;
        chosen.rewindSpeed = speed;
        saveDeviceSetup(store, chosen);
        const DeviceSettings d = loadDeviceSettings(store);
        EXPECT_EQ(d.fastSpeed, speed);
        EXPECT_EQ(d.rewindSpeed, speed);
    }
    // One below and one above those bounds fall back to the defaults 768 and 256.
    putText(path, "[Device]\nFast Speed=1\nRewind Speed=2561\n");
    const DeviceSettings d = loadDeviceSettings(store);
    EXPECT_EQ(d.fastSpeed, 768);
    EXPECT_EQ(d.rewindSpeed, 256);
}

TEST_F(SettingsTest, LongDeviceNamesAreKeptWhole)
{
    // Both names are longer than the 79 characters Sound Path keeps.
    const std::string a = "alsa_output.pci-0000_00_1f.3.analog-stereo.monitor-left";
    const std::string b = "alsa_output.pci-0000_00_1f.3.analog-stereo.monitor-right";
    putText(path, "[Device]\nOut Device=" + a + "\nIn Device=" + b + "\n");
    const DeviceSettings d = loadDeviceSettings(store);
    EXPECT_EQ(d.outDevice, a);
    EXPECT_EQ(d.inDevice, b);
}

TEST_F(SettingsTest, ScopePositionNeedsExactlyTwoNumbers)
{
    // ScopePos is optional: with no key there is no position.
    EXPECT_FALSE(readScopePosition(store));
    store.writeProfilePoint("Window", "ScopePos", {950, 500});
    EXPECT_EQ(readScopePosition(store), (ScreenPoint{950, 500}));
    // A value with one number is refused rather than half read.
    store.writeProfileString("Window", "ScopePos", "950");
    EXPECT_FALSE(readScopePosition(store));
}

// ---------------------------------------------------------------- where the file lives

class EnvVar {
public:
    // Saves the variable's current value, if it has one, so the destructor can put it back.
    explicit EnvVar(const char* name) : name_(name)
    {
        if (const char* v = std::getenv(name)) old_ = v;
    }
    // Restores or removes the variable, so a test's changes do not reach later tests.
    ~EnvVar()
    {
        if (old_) setenv(name_, old_->c_str(), 1);
        else unsetenv(name_);
    }
    // nullptr removes the variable instead of setting it.
    void set(const char* v) { v ? setenv(name_, v, 1) : unsetenv(name_); }

private:
    // The name is not copied, so it must outlive the object, as the string literals used here do.
    const char* name_;
    // Empty when the variable was unset at construction.
    std::optional<std::string> old_;
};

TEST(SettingsPath, FollowsXdgConfigHomeElseHome)
{
    EnvVar xdg("XDG_CONFIG_HOME");
    EnvVar home("HOME");
    home.set("/home/tester");
    xdg.set("/cfg");
    EXPECT_EQ(defaultSettingsPath(), std::filesystem::path("/cfg/sonorell/sonorell.ini"));
    // The expression library sits in the same directory as the settings file.
    EXPECT_EQ(defaultExpressionLibraryPath(), std::filesystem::path("/cfg/sonorell/express.eqx"));
    xdg.set(nullptr);
    EXPECT_EQ(defaultSettingsPath(), std::filesystem::path("/home/tester/.config/sonorell/sonorell.ini"));
    xdg.set("relative/dir");  // not absolute: ignored
    EXPECT_EQ(defaultSettingsPath(), std::filesystem::path("/home/tester/.config/sonorell/sonorell.ini"));
}

// Newer options: a file the program makes takes the modern default and says so in the
// file, so later runs agree; a file that was there before keeps the first behaviour for
// every key it lacks; a key that is present always decides.
TEST(SettingsDefaults, ModernInFilesTheProgramMakesClassicInOlderOnes)
{
    testing::TempDir dir;
    struct Case {
        const char* name;
        std::optional<std::string> before;  // the file's text before the run; nullopt: none
        // Whether the store should pick modern defaults for this file.
        bool modern;
        // What Undo Levels reads, given 1 as its classic default and 100 as its modern one.
        int32_t expected;
    };
    const Case cases[] = {
        {"no file", std::nullopt, true, 100},
        {"an older file", std::string("[Settings]\nUndo=1\n"), false, 1},
        {"an empty file", std::string(""), false, 1},
        {"a file this program made", std::string("[Settings]\nModern Defaults=1\n"), true, 100},
        {"the key present", std::string("[Settings]\nUndo Levels=7\n"), false, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::filesystem::path path = dir / (std::string(c.name) + ".ini");
        if (c.before) putText(path, *c.before);
        // Without a Defaults argument the store decides from the file itself.
        SettingsStore store(path);
        EXPECT_EQ(store.modernDefaults(), c.modern);
        EXPECT_EQ(store.readOptionInt("Settings", "Undo Levels", 1, 100), c.expected);
        // A store forced to classic gives 1 where the modern default would give 100, but a key
        // that is present decides for both stores.
        EXPECT_EQ(SettingsStore(path, SettingsStore::Defaults::Classic).readOptionInt("Settings", "Undo Levels", 1, 100),
                  c.expected == 100 ? 1 : c.expected);
    }

    // The first write into a new file records the mark beside the key, once; the next run
    // of the program reads the modern defaults from it.
    const std::filesystem::path fresh = dir / "fresh.ini";
    SettingsStore first(fresh);
    ASSERT_TRUE(first.writeProfileFlag("Settings", "Select", false));
    ASSERT_TRUE(first.writeProfileInt("Settings", "uLaw Volume", 120));
    // The mark goes in once, ahead of the first key written; the second write adds no second mark.
    EXPECT_EQ(textOf(fresh), "[Settings]\nModern Defaults=1\nSelect=0\nuLaw Volume=120\n");
    EXPECT_TRUE(SettingsStore(fresh).modernDefaults());

    // A file that was there keeps no mark after the program writes into it.
    const std::filesystem::path older = dir / "older.ini";
    putText(older, "[Window]\nMainMax=0\n");
    ASSERT_TRUE(SettingsStore(older).writeProfileFlag("Settings", "Select", false));
    // The new section is appended after the existing text, with no mark.
    EXPECT_EQ(textOf(older), "[Window]\nMainMax=0\n[Settings]\nSelect=0\n");
    EXPECT_FALSE(SettingsStore(older).modernDefaults());
}

// The loudness graph is written as the amplitude graph with "Loudness Graph"=1 beside it,
// so that the first release reads a graph it has; choosing another graph removes the key.
TEST_F(SettingsTest, TheLoudnessGraphIsKeptBesideGraphType)
{
    DeviceSettings chosen;
    chosen.graphType = 3;
    // Stored as Graph Type 0 plus Loudness Graph=1, then read back as 3.
    saveDeviceSetup(store, chosen);
    EXPECT_EQ(store.readProfileInt("Device", "Graph Type", -1), 0);
    EXPECT_TRUE(store.readProfileFlag("Device", "Loudness Graph", false));
    EXPECT_EQ(loadDeviceSettings(store).graphType, 3);
    // Beside a spectral or no graph the key means nothing.
    store.writeProfileInt("Device", "Graph Type", 1);
    EXPECT_EQ(loadDeviceSettings(store).graphType, 1);
    chosen.graphType = 0;
    saveDeviceSetup(store, chosen);
    // Saving graph type 0 removes the flag, so the read returns the caller's default.
    EXPECT_EQ(store.readProfileString("Device", "Loudness Graph", "gone", 16), "gone");
    EXPECT_EQ(loadDeviceSettings(store).graphType, 0);
}

}  // namespace
}  // namespace sonorell
