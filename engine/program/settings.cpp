/*
 * Reads and writes the program's settings file and turns its text entries into typed options,
 * colours, rectangles and device settings. SettingsStore wraps the file: every typed read goes
 * through the file's string read, falls back to a default when the key is absent, and clamps or
 * rejects bad values instead of failing. Each write goes through SettingsStore::write, which puts
 * a mark into a file this program creates so that later runs keep choosing the modern defaults for
 * it. loadSettings and loadDeviceSettings fill the option structures at start-up; the accept and
 * save functions write edited values back and update the options and the services afterwards.
 */
#include "program/settings.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <new>

#include <pwd.h>
#include <unistd.h>

#include "program/services.h"

namespace sonorell {

namespace {

// Reads that go through this size keep at most 39 characters, so a longer stored number is cut
// before it is parsed.
constexpr std::size_t kNumberBuffer = 40;  // numbers and scanned values: at most 39 characters

bool isBlank(char c) { return c == ' ' || c == '\t'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Keeps at most bufferSize - 1 characters, as a fixed buffer with a terminator would: for example,
// a size of 40 keeps 39, a size of 1 keeps none, and a size of 0 gives an empty string.
std::string cutTo(std::string_view text, std::size_t bufferSize)
{
    if (bufferSize == 0) return {};
    return std::string(text.substr(0, bufferSize - 1));
}

// HOME is used when it is set and not empty; otherwise the password database entry of the current
// user; as a last resort the current directory.
std::string homeDirectory()
{
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') return home;
    if (const passwd* pw = getpwuid(getuid()); pw != nullptr && pw->pw_dir != nullptr) return pw->pw_dir;
    return ".";
}

// Reads a profile value through `read`, never letting an allocation failure escape.
template <class R, class F>
R guarded(F&& read, R fallback)
{
    // Only std::bad_alloc is turned into the fallback; any other exception passes through to the
    // caller.
    try {
        return read();
    } catch (const std::bad_alloc&) {
        return fallback;
    }
}

}  // namespace

// ---------------------------------------------------------------- where the file lives

std::filesystem::path settingsDirectory()
{
    // XDG_CONFIG_HOME counts only when it is an absolute path (it starts with '/'); a relative or
    // empty value falls back to ~/.config.
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    if (xdg != nullptr && *xdg == '/') return std::filesystem::path(xdg) / "sonorell";
    return std::filesystem::path(homeDirectory()) / ".config" / "sonorell";
}

std::filesystem::path defaultSettingsPath() { return settingsDirectory() / "sonorell.ini"; }

std::filesystem::path defaultExpressionLibraryPath() { return settingsDirectory() / "express.eqx"; }

// ---------------------------------------------------------------- number forms

std::string formatProfileDouble(double value)
{
    return formatRealForDisplay("%lg", value);
}

// Parses exactly `count` integers separated by commas, with blanks allowed around each one and an
// optional sign. "10, -20 ,30" with a count of 3 gives {10, -20, 30}. Fewer values, a missing
// digit, text left over at the end or a value outside int32 all give false, and out may then be
// partly written.
bool scanIntegerList(std::string_view text, int32_t* out, int count)
{
    std::size_t i = 0;
    for (int k = 0; k < count; ++k) {
        while (i < text.size() && isBlank(text[i])) ++i;
        bool negative = false;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
        if (i >= text.size() || !isDigit(text[i])) return false;
        int64_t v = 0;
        while (i < text.size() && isDigit(text[i])) {
            v = v * 10 + (text[i++] - '0');
            // Stops the digits before int64 could overflow; one more than INT32_MAX is still
            // allowed so that "-2147483648" fits after negation, while a positive 2147483648 is
            // rejected by the range check below.
            if (v > int64_t{std::numeric_limits<int32_t>::max()} + 1) return false;
        }
        if (negative) v = -v;
        if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max()) return false;
        out[k] = static_cast<int32_t>(v);
        while (i < text.size() && isBlank(text[i])) ++i;
        // A comma is required between values but not after the last one; after the last value only
        // blanks may follow, as the final check shows.
        if (k + 1 < count) {
            if (i >= text.size() || text[i] != ',') return false;
            ++i;
        }
    }
    return i == text.size();
}

// ---------------------------------------------------------------- SettingsStore

SettingsStore::SettingsStore(std::filesystem::path path, Defaults defaults) : file_(std::move(path))
{
    // Classic stores never take modern defaults, and their writes never add the mark.
    if (defaults == Defaults::Classic) return;
    std::error_code ec;
    // Any file type other than not_found counts as an existing file; symlink_status also counts a
    // link whose target is missing.
    const bool exists = std::filesystem::symlink_status(file_.path(), ec).type() != std::filesystem::file_type::not_found;
    // An existing file takes the modern defaults only when it already carries the mark; a file
    // that does not exist yet is new and gets them at once.
    modernRecorded_ = exists && readProfileFlag(kModernSection, kModernKey, false);
    modern_ = !exists || modernRecorded_;
}

bool SettingsStore::write(std::string_view section, std::string_view key, std::optional<std::string_view> value)
{
    // An existing file without the mark, or a file that already has it, gets a plain write.
    if (!modern_ || modernRecorded_) return file_.write(section, key, value);
    // The first write into a file this program makes: the key and the mark go together.
    return guarded(
        [&] {
            std::vector<IniFile::Change> changes;
            changes.push_back({std::string(kModernSection), std::string(kModernKey), std::string("1")});
            changes.push_back({std::string(section), std::string(key),
                               value ? std::optional<std::string>(std::string(*value)) : std::nullopt});
            // The mark and the first key go in one batch so that the file never holds a key
            // without the mark; when the batch fails, modernRecorded_ stays false and the next
            // write tries again.
            modernRecorded_ = file_.write(changes);
            return modernRecorded_;
        },
        false);
}

int32_t SettingsStore::readOptionInt(std::string_view section, std::string_view key, int32_t classic,
                                     int32_t modern) const
{
    // The modern flag only chooses the default; a value stored in the file always wins.
    return readProfileInt(section, key, modern_ ? modern : classic);
}

bool SettingsStore::readOptionFlag(std::string_view section, std::string_view key, bool classic, bool modern) const
{
    return readProfileFlag(section, key, modern_ ? modern : classic);
}

double SettingsStore::readOptionDouble(std::string_view section, std::string_view key, double classic,
                                       double modern) const
{
    return readProfileDouble(section, key, modern_ ? modern : classic);
}

std::string SettingsStore::readOptionString(std::string_view section, std::string_view key,
                                            std::string_view classic, std::string_view modern,
                                            std::size_t bufferSize) const
{
    return readProfileString(section, key, modern_ ? modern : classic, bufferSize);
}

std::optional<std::string> SettingsStore::problem() const
{
    return guarded(
        [&]() -> std::optional<std::string> {
            // A file problem gets a note saying that defaults are in use; when there is none, the
            // link refusal is reported instead. An empty text from either counts as no problem.
            auto text = file_.problem();
            if (text) *text += "  The default settings are used.";
            else text = file_.linkRefusal();  // read, but never written
            if (text && text->empty()) text.reset();
            return text;
        },
        std::optional<std::string>());
}

int32_t SettingsStore::readProfileInt(std::string_view section, std::string_view key, int32_t fallback) const
{
    // An absent key gives the fallback. A present key is parsed like atol: an optional sign, then
    // leading digits, with the rest ignored. "12abc" gives 12, and "abc" or an empty value gives
    // 0, not the fallback.
    const auto value = file_.read(section, key);
    if (!value) return fallback;
    std::string_view t = *value;
    std::size_t i = 0;
    bool negative = false;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) negative = t[i++] == '-';
    int64_t v = 0;
    while (i < t.size() && isDigit(t[i])) {
        // Capping at 2^32 keeps the product from overflowing int64 on a long run of digits. The
        // clamp below then pins the value: "5000000000" gives 2147483647, and "-5000000000" gives
        // -2147483648.
        v = std::min<int64_t>(v * 10 + (t[i++] - '0'), int64_t{1} << 32);
    }
    if (negative) v = -v;
    return static_cast<int32_t>(std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(),
                                                    std::numeric_limits<int32_t>::max()));
}

bool SettingsStore::readProfileFlag(std::string_view section, std::string_view key, bool fallback) const
{
    // Any non-zero number reads as true; text without leading digits, such as "yes", reads as 0
    // and so as false.
    return readProfileInt(section, key, fallback ? 1 : 0) != 0;
}

std::string SettingsStore::readProfileString(std::string_view section, std::string_view key,
                                             std::string_view fallback, std::size_t bufferSize) const
{
    return guarded(
        [&] {
            const auto value = file_.read(section, key);
            return cutTo(value ? std::string_view(*value) : fallback, bufferSize);
        },
        std::string());
}

double SettingsStore::readProfileDouble(std::string_view section, std::string_view key, double fallback) const
{
    // An absent key and an empty value are treated alike and both give the fallback.
    const std::string text = readProfileString(section, key, "", kNumberBuffer);
    if (text.empty()) return fallback;
    double value = 0.0;
    // A value with no number at its head gives 0.0, not the fallback, so callers range-check the
    // result.
    if (parseDecimalPrefix(text, value) == 0) return 0.0;
    return value;
}

uint32_t SettingsStore::readProfileColour(std::string_view section, std::string_view key, uint32_t fallback) const
{
    const std::string text = readProfileString(section, key, "", kNumberBuffer);
    int32_t v[3];
    // Expects exactly three comma-separated integers (red, green, blue); any other form leaves the
    // fallback colour.
    if (!scanIntegerList(text, v, 3)) return fallback;
    return rgbColour(static_cast<uint32_t>(v[0]), static_cast<uint32_t>(v[1]), static_cast<uint32_t>(v[2]));
}

std::optional<ScreenRect> SettingsStore::readProfileRect(std::string_view section, std::string_view key) const
{
    const std::string text = readProfileString(section, key, "", kNumberBuffer);
    int32_t v[4];
    // The order is left, top, right, bottom, the same order in which writeProfileRect writes them.
    if (text.empty() || !scanIntegerList(text, v, 4)) return std::nullopt;
    return ScreenRect{v[0], v[1], v[2], v[3]};
}

std::optional<ScreenPoint> SettingsStore::readProfilePoint(std::string_view section, std::string_view key) const
{
    const std::string text = readProfileString(section, key, "", kNumberBuffer);
    int32_t v[2];
    if (text.empty() || !scanIntegerList(text, v, 2)) return std::nullopt;
    return ScreenPoint{v[0], v[1]};
}

bool SettingsStore::writeProfileString(std::string_view section, std::string_view key,
                                       std::optional<std::string_view> text)
{
    return write(section, key, text);
}

bool SettingsStore::writeProfileFlag(std::string_view section, std::string_view key, bool flag)
{
    return write(section, key, flag ? "1" : "0");
}

bool SettingsStore::writeProfileInt(std::string_view section, std::string_view key, int32_t value)
{
    char buf[16];
    // Sixteen characters hold any int32, whose longest form, "-2147483648", has 11.
    const auto r = std::to_chars(buf, buf + sizeof buf, value);
    return write(section, key, std::string_view(buf, static_cast<std::size_t>(r.ptr - buf)));
}

bool SettingsStore::writeProfileDouble(std::string_view section, std::string_view key, double value)
{
    return guarded([&] { return write(section, key, formatProfileDouble(value)); }, false);
}

bool SettingsStore::writeProfileRect(std::string_view section, std::string_view key, const ScreenRect& rect)
{
    return guarded(
        [&] {
            // Written as "left,top,right,bottom" with no blanks, which scanIntegerList reads back.
            const std::string text = std::to_string(rect.left) + "," + std::to_string(rect.top) + "," +
                                     std::to_string(rect.right) + "," + std::to_string(rect.bottom);
            return write(section, key, text);
        },
        false);
}

bool SettingsStore::writeProfilePoint(std::string_view section, std::string_view key, const ScreenPoint& point)
{
    return guarded(
        [&] { return write(section, key, std::to_string(point.x) + "," + std::to_string(point.y)); },
        false);
}

// ---------------------------------------------------------------- start-up and shutdown

void loadSettings(const SettingsStore& store, FramePlacement& placement, AppOptions& options,
                  double& workingUserZoom, DisplayColours& colours)
{
    // Only left and top get a default position; right and bottom keep what the caller passed
    // unless a whole rectangle is stored.
    placement.rect.left = kDefaultWindowPosition;
    placement.rect.top = kDefaultWindowPosition;
    if (const auto rect = store.readProfileRect("Window", "MainRect")) placement.rect = *rect;
    placement.maximized = store.readProfileFlag("Window", "MainMax", false);

    options.soundPath = store.readProfileString("Settings", "Sound Path", "", kSoundPathBuffer);
    options.quickSelect = store.readProfileFlag("Settings", "Select", true);
    options.saveWindowPositions = store.readProfileFlag("Settings", "WinXY Save", true);
    // A settings file this program makes starts with both at their modern values: every
    // file at the width that holds it, none decoded to 8 bits.
    options.decodeTo8Bits = store.readOptionFlag("Settings", "Decode 8-Bits", true, false);
    options.fullPrecision = store.readOptionFlag("Settings", "Full Precision", false, true);
    // -1 is the lowest value accepted; anything stored above 10 becomes 10.
    options.exportQuality = std::clamp<int32_t>(store.readProfileInt("Settings", "Export Quality", -1), -1, 10);
    options.graphAveraging = store.readProfileFlag("Settings", "Graph Averaging", true);
    options.allowUndo = store.readProfileFlag("Settings", "Undo", true);
    // Clamped to int16 before the narrowing cast, so that a large stored value saturates instead
    // of wrapping.
    options.uLawVolume = static_cast<int16_t>(
        std::clamp<int32_t>(store.readProfileInt("Settings", "uLaw Volume", 150), INT16_MIN, INT16_MAX));
    options.detailedMessages = store.readOptionFlag("Settings", "Detailed Messages", false, true);
    options.correctedTexts = store.readOptionFlag("Settings", "Corrected Texts", false, true);

    // A classic file defaults to one undo level, a modern one to kDefaultUndoLevels; either way
    // the result is clamped to the allowed range.
    options.undoLevels = std::clamp(store.readOptionInt("Settings", "Undo Levels", 1, kDefaultUndoLevels),
                                    kMinUndoLevels, kMaxUndoLevels);
    options.undoBudgetMiB =
        std::clamp(store.readOptionInt("Settings", "Undo Disk Budget", kDefaultUndoBudgetMiB, kDefaultUndoBudgetMiB),
                   kMinUndoBudgetMiB, kMaxUndoBudgetMiB);
    options.askBeforeRecording = store.readOptionFlag("Settings", "Ask Before Recording", false, true);

    options.recentFiles = std::clamp<int32_t>(store.readOptionInt("Settings", "Recent Files", 0, kMaxRecentFiles), 0,
                                              kMaxRecentFiles);
    options.standardKeys = store.readOptionFlag("Settings", "Standard Keys", false, true);
    options.modernFileDialogs = store.readOptionFlag("Settings", "Modern File Dialogs", false, true);
    options.cancelButton = store.readOptionFlag("Settings", "Cancel Button", false, true);
    options.fillFreeArea = store.readOptionFlag("Settings", "Fill Free Area", false, true);
    options.graphPeaks = store.readOptionFlag("Settings", "Graph Peaks", false, true);
    options.dragMarksBlock = store.readOptionFlag("Settings", "Drag Marks Block", false, true);
    options.markerKeys = store.readOptionFlag("Settings", "Marker Keys", false, true);
    // Only -1 to 2 are accepted; anything else resets to -1, even in a modern file, whose default
    // is 1.
    options.timeFormat = store.readOptionInt("Settings", "Time Format", -1, 1);
    if (options.timeFormat < -1 || options.timeFormat > 2) options.timeFormat = -1;

    double zoom = store.readProfileDouble("Settings", "User Zoom", kDefaultUserZoom);
    // Written as a negated test so that a NaN read from the file is also replaced by the default.
    if (!(zoom >= kMinUserZoom && zoom <= kMaxUserZoom)) zoom = kDefaultUserZoom;
    options.userZoom = zoom;
    workingUserZoom = zoom;

    // A default-constructed DisplayColours supplies the fallback for each colour that is missing
    // or malformed.
    const DisplayColours d;
    colours.startMarker = store.readProfileColour("Colour", "Start Marker", d.startMarker);
    colours.finishMarker = store.readProfileColour("Colour", "Finish Marker", d.finishMarker);
    colours.graphBackground = store.readProfileColour("Colour", "Graph Background", d.graphBackground);
    colours.scopeBackground = store.readProfileColour("Colour", "Scope Background", d.scopeBackground);
    colours.amplitudeScope = store.readProfileColour("Colour", "Amplitude Scope", d.amplitudeScope);
    colours.spectralScope = store.readProfileColour("Colour", "Spectral Scope", d.spectralScope);
    colours.scopeGrid = store.readProfileColour("Colour", "Scope Grid", d.scopeGrid);
}

void applyTextSettings(const AppOptions& options)
{
    services().detailedMessages = options.detailedMessages;
    services().correctedTexts = options.correctedTexts;
}

void applyUndoSetting(const AppOptions& options)
{
    Services& s = services();
    // Undo stays off without an undo store, whatever the setting says.
    s.allowUndo = options.allowUndo && s.undo != nullptr;
}

UndoOptionsControls bindUndoOptions(ValidatingDialog& dialog, AppOptions& edited)
{
    // Each control edits a field of `edited` within the given bounds; options change only in
    // acceptUndoOptions.
    auto& levels = dialog.add<BoundLongEdit>(edited.undoLevels, "Undo levels", kMinUndoLevels, kMaxUndoLevels, 4);
    auto& budget =
        dialog.add<BoundLongEdit>(edited.undoBudgetMiB, "Undo disk budget", kMinUndoBudgetMiB, kMaxUndoBudgetMiB, 8);
    auto& ask = dialog.add<BoundCheckBox>(edited.askBeforeRecording);
    return {levels, budget, ask};
}

bool acceptUndoOptions(SettingsStore& store, AppOptions& options, const AppOptions& edited)
{
    // All three values are written every time, even when unchanged.
    store.writeProfileInt("Settings", "Undo Levels", edited.undoLevels);
    store.writeProfileInt("Settings", "Undo Disk Budget", edited.undoBudgetMiB);
    store.writeProfileFlag("Settings", "Ask Before Recording", edited.askBeforeRecording);
    // True only when the levels or the budget changed; a change to Ask Before Recording alone
    // returns false.
    const bool changed = options.undoLevels != edited.undoLevels || options.undoBudgetMiB != edited.undoBudgetMiB;
    options.undoLevels = edited.undoLevels;
    options.undoBudgetMiB = edited.undoBudgetMiB;
    options.askBeforeRecording = edited.askBeforeRecording;
    return changed;
}

void saveWindowPlacement(SettingsStore& store, const AppOptions& options, const FramePlacement& placement,
                         const FrameState& now)
{
    // Only values that differ from the placement loaded at start-up are written.
    if (!options.saveWindowPositions) return;
    if (now.maximized != placement.maximized) store.writeProfileFlag("Window", "MainMax", now.maximized);
    // The rectangle is saved only while the window is in its normal state, so a minimized or
    // maximized frame never replaces the stored normal geometry.
    if (now.rect != placement.rect && !now.minimized && !now.maximized)
        store.writeProfileRect("Window", "MainRect", now.rect);
    // The scope is stored by its top-right corner (right, top), which readScopePosition gives
    // back; nothing is stored while it is minimized.
    if (!now.scopeMinimized)
        store.writeProfilePoint("Window", "ScopePos", ScreenPoint{now.scopeRect.right, now.scopeRect.top});
}

// ---------------------------------------------------------------- the Settings dialog

SettingsDialogControls bindSettingsDialog(ValidatingDialog& dialog, AppOptions& edited, bool undoAvailable)
{
    auto& soundPath = dialog.add<BoundTextEdit>(edited.soundPath, kSoundPathBuffer);
    auto& saveWindowPositions = dialog.add<BoundCheckBox>(edited.saveWindowPositions);
    auto& decodeTo8Bits = dialog.add<BoundCheckBox>(edited.decodeTo8Bits);
    auto& quickSelect = dialog.add<BoundCheckBox>(edited.quickSelect);
    auto& graphAveraging = dialog.add<BoundCheckBox>(edited.graphAveraging);
    // The check box is also given undoAvailable, whether an undo store exists.
    auto& allowUndo = dialog.add<BoundCheckBox>(edited.allowUndo, undoAvailable);
    auto& userZoom = dialog.add<BoundRealEdit>(edited.userZoom, "Zoom", "%3.3lf", kMinUserZoom, kMaxUserZoom, 5);
    return {soundPath, saveWindowPositions, decodeTo8Bits, quickSelect, graphAveraging, allowUndo, userZoom};
}

NewerSettingsControls bindNewerSettings(ValidatingDialog& dialog, AppOptions& edited)
{
    auto& graphPeaks = dialog.add<BoundCheckBox>(edited.graphPeaks);
    auto& dragMarksBlock = dialog.add<BoundCheckBox>(edited.dragMarksBlock);
    auto& markerKeys = dialog.add<BoundCheckBox>(edited.markerKeys);
    return {graphPeaks, dragMarksBlock, markerKeys};
}

bool acceptSettingsDialog(SettingsStore& store, AppOptions& options, const AppOptions& edited,
                          double& workingUserZoom)
{
    // The older settings are written every time; the three newer flags are written only when they
    // change, so an untouched one stays absent and keeps following its classic or modern default.
    store.writeProfileString("Settings", "Sound Path", edited.soundPath);
    store.writeProfileFlag("Settings", "Select", edited.quickSelect);
    store.writeProfileFlag("Settings", "Decode 8-Bits", edited.decodeTo8Bits);
    store.writeProfileFlag("Settings", "WinXY Save", edited.saveWindowPositions);
    store.writeProfileFlag("Settings", "Graph Averaging", edited.graphAveraging);
    store.writeProfileFlag("Settings", "Undo", edited.allowUndo);
    store.writeProfileDouble("Settings", "User Zoom", edited.userZoom);
    if (edited.graphPeaks != options.graphPeaks) store.writeProfileFlag("Settings", "Graph Peaks", edited.graphPeaks);
    if (edited.dragMarksBlock != options.dragMarksBlock)
        store.writeProfileFlag("Settings", "Drag Marks Block", edited.dragMarksBlock);
    if (edited.markerKeys != options.markerKeys) store.writeProfileFlag("Settings", "Marker Keys", edited.markerKeys);
    // Tells the caller whether averaging or peaks changed; comparing before options is overwritten
    // is what makes this work.
    const bool averagingChanged =
        options.graphAveraging != edited.graphAveraging || options.graphPeaks != edited.graphPeaks;
    // Copies every field of edited, including ones this dialog does not write, then brings the
    // working zoom and the undo service into line.
    options = edited;
    workingUserZoom = options.userZoom;
    applyUndoSetting(options);
    return averagingChanged;
}

// ---------------------------------------------------------------- the "Device" section

DeviceSettings loadDeviceSettings(const SettingsStore& store)
{
    DeviceSettings s;
    const DeviceSettings d;
    // A value outside lo to hi is replaced by the fallback, not clamped.
    auto inRange = [&](const char* key, int32_t fallback, int32_t lo, int32_t hi) {
        const int32_t v = store.readProfileInt("Device", key, fallback);
        return static_cast<int16_t>(v >= lo && v <= hi ? v : fallback);
    };
    s.outDevice = store.readProfileString("Device", "Out Device", "", kDeviceNameBuffer);
    s.inDevice = store.readProfileString("Device", "In Device", "", kDeviceNameBuffer);
    s.graphType = inRange("Graph Type", d.graphType, 0, 2);
    // The loudness graph is kept as Graph Type 0 plus a separate flag; a stored 3 lies outside 0
    // to 2 and falls back to the default.
    if (s.graphType == 0 && store.readProfileFlag("Device", "Loudness Graph", false)) s.graphType = 3;
    s.longGraph = store.readProfileFlag("Device", "Long", d.longGraph);
    s.fastSpeed = inRange("Fast Speed", d.fastSpeed, kMinDeviceSpeed, kMaxDeviceSpeed);
    s.rewindSpeed = inRange("Rewind Speed", d.rewindSpeed, kMinDeviceSpeed, kMaxDeviceSpeed);
    s.loopPlay = store.readProfileFlag("Device", "Loop Play", d.loopPlay);
    s.loopRecord = store.readProfileFlag("Device", "Loop Record", d.loopRecord);
    s.playRegion = inRange("Play Region", d.playRegion, 0, 2);
    s.windowedFft = store.readProfileFlag("Device", "Windowed FFT", d.windowedFft);
    s.grid = store.readProfileFlag("Device", "Grid", d.grid);
    const int32_t positioning = store.readProfileInt("Device", "Positioning", d.positioning);
    // Only the single values 1, 2, 4 and 8 are accepted; anything else takes the default.
    s.positioning = (positioning == 1 || positioning == 2 || positioning == 4 || positioning == 8)
                        ? static_cast<int16_t>(positioning)
                        : d.positioning;
    s.followPlayback = store.readOptionFlag("Device", "Follow Playback", false, true);
    return s;
}

void saveDeviceSetup(SettingsStore& store, const DeviceSettings& s)
{
    // Graph type 3 is written as 0 plus the Loudness Graph flag, the pair loadDeviceSettings turns
    // back into 3, so Graph Type itself only ever holds 0 to 2.
    store.writeProfileInt("Device", "Graph Type", s.graphType == 3 ? 0 : s.graphType);
    if (s.graphType == 3) store.writeProfileFlag("Device", "Loudness Graph", true);
    else if (store.readProfileFlag("Device", "Loudness Graph", false))
        store.writeProfileString("Device", "Loudness Graph", std::nullopt);
    store.writeProfileFlag("Device", "Long", s.longGraph);
    store.writeProfileInt("Device", "Fast Speed", s.fastSpeed);
    store.writeProfileInt("Device", "Rewind Speed", s.rewindSpeed);
    store.writeProfileFlag("Device", "Loop Play", s.loopPlay);
    store.writeProfileFlag("Device", "Loop Record", s.loopRecord);
    store.writeProfileInt("Device", "Play Region", s.playRegion);
    store.writeProfileFlag("Device", "Windowed FFT", s.windowedFft);
    store.writeProfileFlag("Device", "Grid", s.grid);
    store.writeProfileInt("Device", "Positioning", s.positioning);
    // Written only when it differs from what would be read back, so an unchanged value adds no key
    // and keeps following the default.
    if (store.readOptionFlag("Device", "Follow Playback", false, true) != s.followPlayback)
        store.writeProfileFlag("Device", "Follow Playback", s.followPlayback);
}

// Gives the scope's top-right corner as saved by saveWindowPlacement, or nothing when the key is
// missing or malformed.
std::optional<ScreenPoint> readScopePosition(const SettingsStore& store)
{
    return store.readProfilePoint("Window", "ScopePos");
}

}  // namespace sonorell
