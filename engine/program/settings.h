#pragma once
// The settings file sonorell.ini: typed reads and writes (SettingsStore), the records that
// hold the values while the program runs, and the moments at which each part of the file
// is read and written (start-up, shutdown, the Settings dialog, the device setup).
//
// Numbers are read and written in the C form ('.' as the decimal point, no grouping)
// whatever the user's locale.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "program/field_checks.h"
#include "program/ini_file.h"

namespace sonorell {

// Where the settings file lives: $XDG_CONFIG_HOME/sonorell/sonorell.ini, or
// ~/.config/sonorell/sonorell.ini when XDG_CONFIG_HOME is unset or not absolute.
std::filesystem::path settingsDirectory();
std::filesystem::path defaultSettingsPath();
// The expression library, beside the settings file.
std::filesystem::path defaultExpressionLibraryPath();

struct ScreenRect {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
    bool operator==(const ScreenRect&) const = default;
};

struct ScreenPoint {
    int32_t x = 0;
    int32_t y = 0;
    bool operator==(const ScreenPoint&) const = default;
};

// A colour: red in bits 0-7, green in 8-15, blue in 16-23.
constexpr uint32_t rgbColour(uint32_t r, uint32_t g, uint32_t b)
{
    return (r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16);
}

// Typed access to one profile file. Every call reads or writes the file itself.
//
// Options added after the first release have two defaults. A settings file that this
// program creates takes the modern one: it did not exist when the store was made, and the
// store's first write into it also records "Settings"/"Modern Defaults"=1 so that later
// runs know. A file that was already there without that key keeps the first release's
// behaviour for every such key it lacks, so an old file behaves as its user knew it.
class SettingsStore {
public:
    // ByFile decides as above. Classic makes every newer option take its first default and
    // never records the mark (the tests of the first behaviour use it).
    enum class Defaults : uint8_t { ByFile, Classic };
    explicit SettingsStore(std::filesystem::path path = defaultSettingsPath(), Defaults defaults = Defaults::ByFile);

    const std::filesystem::path& path() const { return file_.path(); }

    // True when missing keys of the newer options take their modern defaults (see above).
    bool modernDefaults() const { return modern_; }
    static constexpr std::string_view kModernSection = "Settings";
    static constexpr std::string_view kModernKey = "Modern Defaults";

    // A newer option: the key's value when present, else `modern` or `classic` by the file.
    int32_t readOptionInt(std::string_view section, std::string_view key, int32_t classic, int32_t modern) const;
    bool readOptionFlag(std::string_view section, std::string_view key, bool classic, bool modern) const;
    double readOptionDouble(std::string_view section, std::string_view key, double classic, double modern) const;
    std::string readOptionString(std::string_view section, std::string_view key, std::string_view classic,
                                 std::string_view modern, std::size_t bufferSize) const;

    // Why the file is not read (not a regular file, larger than 1 MiB, unreadable), in a
    // sentence the program shows once; the defaults stand in for every value then. Or why
    // it is read but never written: a symbolic link that is not written through (see
    // IniFile). nullopt when the file is fine or missing.
    std::optional<std::string> problem() const;
    static constexpr std::string_view kProblemCaption = "Settings File";

    // The decimal integer at the start of the value (optionally signed; 0 when the value
    // does not start with one; saturated to 32 bits); the default when the key is missing.
    int32_t readProfileInt(std::string_view section, std::string_view key, int32_t fallback) const;
    // A flag: any non-zero integer is on.
    bool readProfileFlag(std::string_view section, std::string_view key, bool fallback) const;
    // The value (or the default when the key is missing), cut to bufferSize − 1 characters.
    std::string readProfileString(std::string_view section, std::string_view key,
                                  std::string_view fallback, std::size_t bufferSize) const;
    // At most 39 characters; empty or missing gives the default; otherwise the decimal
    // number at the start of the text (0 when there is none).
    double readProfileDouble(std::string_view section, std::string_view key, double fallback) const;
    // At most 39 characters holding exactly "r,g,b"; each part is reduced to 8 bits.
    uint32_t readProfileColour(std::string_view section, std::string_view key, uint32_t fallback) const;
    // Exactly four integers "left,top,right,bottom", else nullopt.
    std::optional<ScreenRect> readProfileRect(std::string_view section, std::string_view key) const;
    // Exactly two integers "x,y", else nullopt.
    std::optional<ScreenPoint> readProfilePoint(std::string_view section, std::string_view key) const;

    // nullopt removes the key. Failures to write are reported but callers may ignore them.
    bool writeProfileString(std::string_view section, std::string_view key,
                            std::optional<std::string_view> text);
    bool writeProfileFlag(std::string_view section, std::string_view key, bool flag);
    bool writeProfileInt(std::string_view section, std::string_view key, int32_t value);
    bool writeProfileDouble(std::string_view section, std::string_view key, double value);
    bool writeProfileRect(std::string_view section, std::string_view key, const ScreenRect& rect);
    bool writeProfilePoint(std::string_view section, std::string_view key, const ScreenPoint& point);

private:
    bool write(std::string_view section, std::string_view key, std::optional<std::string_view> value);

    IniFile file_;
    bool modern_ = false;
    bool modernRecorded_ = false;  // the file already says "Modern Defaults"=1
};

// ---------------------------------------------------------------- number forms
// "%lg" in the C locale: 5 → "5", 0.25 → "0.25".
std::string formatProfileDouble(double value);
// Scans exactly `count` comma-separated decimal integers (blanks allowed around each).
bool scanIntegerList(std::string_view text, int32_t* out, int count);

// ---------------------------------------------------------------- records
// The "Settings" section.
struct AppOptions {
    std::string soundPath;  // at most 79 characters
    bool quickSelect = true;
    bool saveWindowPositions = true;
    bool decodeTo8Bits = true;
    // "Full Precision": files of more than 16 bits, float and lossy files open at the width
    // that holds their samples (32 bits or float) instead of 8 or 16 bits.
    bool fullPrecision = false;
    // "Export Quality": the Export dialog's quality for Ogg, Opus and MP3, 0 .. 10, or −1
    // for the encoders' own (the first behaviour). Written when an export changes it.
    int exportQuality = -1;
    bool graphAveraging = true;
    bool allowUndo = true;
    int16_t uLawVolume = 150;
    double userZoom = 5.0;

    // Newer options ("Settings" section; a settings file the program makes turns them on,
    // an older file keeps the first behaviour). The editor's desktop habits:
    int32_t recentFiles = 0;         // "Recent Files": how many File > Recent files lists; 0 none
    bool standardKeys = false;       // "Standard Keys": Ctrl+N, Ctrl+O ..., shown in the menus
    bool modernFileDialogs = false;  // "Modern File Dialogs": Open takes several files and
                                     // remembers its folder and filter, Export suggests a name
    bool cancelButton = false;       // "Cancel Button": long operations can be stopped
    bool fillFreeArea = false;       // "Fill Free Area": a new sound window takes the free room
    // Newer options (readOption*: on in a settings file the program makes, off in an
    // older one, as the first release behaved).
    bool graphPeaks = false;      // "Graph Peaks": columns from each one's smallest to largest sample
    bool dragMarksBlock = false;  // "Drag Marks Block": the left button dragged marks a block
    bool markerKeys = false;      // "Marker Keys": Shift (+Ctrl) with the arrows, Home, End move a marker
    int32_t timeFormat = -1;      // "Time Format": -1 none chosen, 0 seconds, 1 h:mm:ss.mmm, 2 frames
    // Newer options (off in an older settings file, on in one this program makes):
    // "Detailed Messages": a file message names the file and the cause, the memory and
    // disk-space advice comes only when memory or space is the cause, and a clipboard
    // that holds no usable sound says what is wrong with it.
    bool detailedMessages = false;
    // "Corrected Texts": texts put right ("Amiga 8SVX (.iff)", the help window's title
    // once, free memory in a fitting unit, the active sound marked by a radio mark in the
    // Window menu, the zoom field's text for a one-frame view and in a narrow field).
    bool correctedTexts = false;
    // Options added since the first release (see SettingsStore): "Undo Levels" (1 is the
    // one snapshot for the whole program), "Undo Disk Budget" in MiB, and "Ask Before
    // Recording" over a block.
    int32_t undoLevels = 1;
    int32_t undoBudgetMiB = 2048;
    bool askBeforeRecording = false;
};

inline constexpr int32_t kMaxRecentFiles = 8;

inline constexpr std::size_t kSoundPathBuffer = 80;
inline constexpr int32_t kMinUndoLevels = 1;
inline constexpr int32_t kMaxUndoLevels = 100;
inline constexpr int32_t kDefaultUndoLevels = 100;  // in a settings file the program makes
inline constexpr int32_t kMinUndoBudgetMiB = 1;
inline constexpr int32_t kMaxUndoBudgetMiB = 1 << 20;  // 1 TiB
inline constexpr int32_t kDefaultUndoBudgetMiB = 2048;
inline constexpr double kDefaultUserZoom = 5.0;
inline constexpr double kMinUserZoom = 0.01;
inline constexpr double kMaxUserZoom = 100.0;

// The "Colour" section.
struct DisplayColours {
    uint32_t startMarker = rgbColour(0, 255, 255);
    uint32_t finishMarker = rgbColour(0, 255, 255);
    uint32_t graphBackground = rgbColour(0, 0, 0);
    uint32_t scopeBackground = rgbColour(0, 0, 0);
    uint32_t amplitudeScope = rgbColour(255, 255, 255);
    uint32_t spectralScope = rgbColour(255, 0, 0);
    uint32_t scopeGrid = rgbColour(128, 128, 128);
};

// Left and top of the frame's rectangle hold this when the system is to place the frame.
inline constexpr int32_t kDefaultWindowPosition = 0x8000;

// The main frame's placement as read at start-up.
struct FramePlacement {
    bool maximized = false;
    ScreenRect rect{kDefaultWindowPosition, kDefaultWindowPosition, 0, 0};
    bool systemPlaced() const { return rect.left == kDefaultWindowPosition; }
};

// Fills the records from the file, in the order the file is read at start-up. A missing
// file, section or key gives the defaults; a "User Zoom" outside 0.01 to 100 (or not a
// number) gives 5 in both zoom values.
void loadSettings(const SettingsStore& store, FramePlacement& placement, AppOptions& options,
                  double& workingUserZoom, DisplayColours& colours);

// Makes the "Undo" setting the program-wide one; it stays off without an undo store.
void applyUndoSetting(const AppOptions& options);
// Makes "Detailed Messages" and "Corrected Texts" the program-wide ones.
void applyTextSettings(const AppOptions& options);

// The undo options of the Editing Options dialog: "Undo Levels" (1 to 100), "Undo Disk
// Budget" (MiB, 1 to 1048576) and "Ask Before Recording".
struct UndoOptionsControls {
    BoundLongEdit& levels;
    BoundLongEdit& budget;
    BoundCheckBox& askBeforeRecording;
};
UndoOptionsControls bindUndoOptions(ValidatingDialog& dialog, AppOptions& edited);
// Writes the three keys and makes them the program's options. True when the levels or the
// budget changed (the caller hands them to the undo store).
bool acceptUndoOptions(SettingsStore& store, AppOptions& options, const AppOptions& edited);

// The frame's state at shutdown.
struct FrameState {
    bool maximized = false;
    bool minimized = false;
    ScreenRect rect;                 // outer rectangle, screen coordinates
    bool scopeMinimized = false;     // the Device Controls window
    ScreenRect scopeRect;
};

// Writes the "Window" section at shutdown (nothing when window positions are not saved).
void saveWindowPlacement(SettingsStore& store, const AppOptions& options,
                         const FramePlacement& placement, const FrameState& now);

// ---------------------------------------------------------------- the Settings dialog
// The Settings dialog's bound controls, for the window layer to attach to its own
// controls.
struct SettingsDialogControls {
    BoundTextEdit& soundPath;
    BoundCheckBox& saveWindowPositions;
    BoundCheckBox& decodeTo8Bits;
    BoundCheckBox& quickSelect;
    BoundCheckBox& graphAveraging;
    BoundCheckBox& allowUndo;
    BoundRealEdit& userZoom;
};

// Binds the dialog's controls (in the dialog's order) to `edited`, a copy of the options
// the caller keeps while the dialog is open. "Allow undo" is disabled without an undo store.
SettingsDialogControls bindSettingsDialog(ValidatingDialog& dialog, AppOptions& edited, bool undoAvailable);

// The newer options' check boxes, bound apart from the first release's seven so that
// the classic controls keep their order: "Graph peaks", "Drag marks a block", "Marker keys".
struct NewerSettingsControls {
    BoundCheckBox& graphPeaks;
    BoundCheckBox& dragMarksBlock;
    BoundCheckBox& markerKeys;
};
NewerSettingsControls bindNewerSettings(ValidatingDialog& dialog, AppOptions& edited);

// What the accepted dialog writes: "Sound Path", the flags "Select", "Decode 8-Bits",
// "WinXY Save", "Graph Averaging", "Undo", then "User Zoom"; then the newer options'
// keys, each only when it changed (a file of the first release keeps its keys as they
// were unless its user changes a newer option); then the new options become the
// program's and the working zoom follows. True when "Graph Averaging" or "Graph Peaks"
// changed, so that the caller redraws every sound window.
bool acceptSettingsDialog(SettingsStore& store, AppOptions& options, const AppOptions& edited,
                          double& workingUserZoom);

// ---------------------------------------------------------------- the "Device" section
struct DeviceSettings {
    std::string outDevice;  // product names, whole
    std::string inDevice;
    int16_t graphType = 0;      // 0 amplitude, 1 spectral, 2 none, 3 loudness (see saveDeviceSetup)
    bool longGraph = false;
    int16_t fastSpeed = 768;    // 1/256 s
    int16_t rewindSpeed = 256;  // 1/256 s
    bool loopPlay = false;
    bool loopRecord = false;
    int16_t playRegion = 2;     // 0 all, 1 window, 2 selected
    bool windowedFft = true;
    bool grid = true;
    int16_t positioning = 4;    // 1 milliseconds, 2 samples, 4 bytes, 8 estimate
    // Newer: "Follow Playback", the view pages along with the play cursor (on in a
    // settings file the program makes).
    bool followPlayback = false;
};

// Device names are read whole: cut to 31 characters, two long names (PipeWire's) that
// differ only at their ends would name the same device.
inline constexpr std::size_t kDeviceNameBuffer = SIZE_MAX;
// The seek speeds the Device Window Setup can store: trunc(0.01 × 256) … 10 × 256.
inline constexpr int32_t kMinDeviceSpeed = 2;
inline constexpr int32_t kMaxDeviceSpeed = 2560;

// Reads the section; a value outside its meaning gives that key's default.
DeviceSettings loadDeviceSettings(const SettingsStore& store);
// Writes the Device Window Setup keys in the dialog's order (not the device names); the
// newer "Follow Playback" after them, only when it differs from what the file gives. The
// loudness graph is written as "Graph Type"=0 with "Loudness Graph"=1 beside it; any other
// graph removes "Loudness Graph".
void saveDeviceSetup(SettingsStore& store, const DeviceSettings& settings);
// "Window"/"ScopePos": right edge and top of the Device Controls window, or nullopt.
std::optional<ScreenPoint> readScopePosition(const SettingsStore& store);

}  // namespace sonorell
