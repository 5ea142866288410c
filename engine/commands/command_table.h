#pragma once
// The one list of the program's commands. Each entry names a command once: its number
// (the editor's menu and button id), its menu text and place, its name and arguments on
// the command line, what it asks the user for, when it is available, and, for the
// commands the engine carries out itself, how it runs. The editor builds its menus,
// shortcuts and buttons from this list, the command-line tool parses and documents its
// commands from it, and the tests walk it. Nothing here knows about any toolkit.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/memory.h"
#include "effects/effect_commands.h"
#include "effects/effects.h"
#include "program/range_spec.h"

namespace sonorell {

class Sound;

// ---------------------------------------------------------------- command numbers
namespace cmd {
inline constexpr int None = 0;
// File
inline constexpr int New = 101, Open = 102, Save = 103, SaveAs = 104, Export = 105, Exit = 24340;
// Closes the active sound window (asking about unsaved changes as closing it does).
inline constexpr int Close = 106;
// Edit
inline constexpr int Undo = 201, Redo = 212, Cut = 202, Copy = 203, Paste = 204, Delete = 206, Trim = 207,
                     Mix = 208, InsertSpace = 209, SelectView = 210, CuePoints = 211;
// View
inline constexpr int ZoomBlock = 301, Unzoom = 302, ZoomUser = 303, ZoomAny = 304, Zoom20To1 = 305,
                     Zoom5To1 = 306, Zoom1To1 = 307, Zoom1To10 = 308, Zoom1To100 = 309;
// The sound window shows a spectrogram instead of the waveform (a toggle of each window).
inline constexpr int Spectrogram = 320;
// Effects
inline constexpr int Echo = 402, Interpolate = 405, Invert = 406, Mechanize = 407, Pan = 408,
                     ExchangeChannels = 409, Offset = 410, PlaybackRate = 412, Resample = 413,
                     Reverse = 414, Silence = 415, Transpose = 417, Lowpass50 = 431, Lowpass25 = 432,
                     Highpass10 = 433, Highpass25 = 434, ChangeVolume = 460, FadeIn = 461,
                     FadeOut = 462, Maximize = 463, Shape = 464, Evaluator = 490;
// Loudness: one gain to a loudness or peak target, and the block's levels and loudness.
inline constexpr int Normalize = 465, Statistics = 491;
// Options
inline constexpr int InputDevice = 501, OutputDevice = 502, Settings = 503, AuxVolume = 504,
                     Editing = 505;
// Window
inline constexpr int ArrangeIcons = 24335, Tile = 24336, Cascade = 24337;
// Help
inline constexpr int HelpContents = 901, About = 909;
// Added since the first release: selecting, the zoom keys, the amplitude zoom, the time
// format and the cue jumps.
inline constexpr int SelectAll = 231, Block = 232;
inline constexpr int ZoomIn = 341, ZoomOut = 342, UnzoomKey = 343, Amplitude1 = 351, Amplitude2 = 352,
                     Amplitude4 = 353, Amplitude8 = 354, Amplitude16 = 355, TimeSeconds = 361, TimeClock = 362,
                     TimeFrames = 363, NextCue = 371, PreviousCue = 372;
// Button 15 only (no menu item): cycles the channel editing mode of a stereo sound
// (both, left, right, both ...).
inline constexpr int CycleChannels = 1740;
// The transport (the Device Controls' buttons), reached by keys in a sound window.
inline constexpr int Rewind = 1500, Pause = 1501, FastForward = 1502, Play = 1503, Stop = 1504, Record = 1505;
}  // namespace cmd

// ---------------------------------------------------------------- menus
enum class Menu : uint8_t { None, File, Edit, View, Effects, Options, Window, Help };

// The menus in the order of the menu bar, with their texts.
struct MenuTitle {
    Menu menu;
    std::string_view text;  // "&File"
};
std::span<const MenuTitle> menuBar();

// ---------------------------------------------------------------- enabling
// When a command is available. Every rule but Always needs an active sound window.
enum class Enable : uint8_t {
    Always,        // no sound window needed (New, Open, Exit, Options, Window, Help)
    Window,        // an active sound window, whatever it holds (Insert space, Evaluator)
    Samples,       // the sound holds at least one frame
    Stereo,        // frames and two or more channels
    Clipboard,     // the clipboard holds a sound
    Undo,          // the undo store holds a snapshot of this sound
    Redo,          // the sound's history holds what an undo took
    Trim,          // frames, and the block is not the whole sound
    ZoomBlock,     // frames, and the view is not the block (also Select view)
    Unzoom,        // frames, and the view is not the whole sound
    ZoomRatio,     // the ratio test of the view (the entry's zoomRatio)
    ZoomUser,      // the ratio test with the user zoom, which ignores the view's start
};

// The groups a window refreshes together (bits).
namespace group {
inline constexpr uint8_t View = 1;     // view and block commands
inline constexpr uint8_t Edit = 2;     // edit commands
inline constexpr uint8_t Effects = 4;  // effects and file commands
inline constexpr uint8_t All = 255;
}  // namespace group

// Where an entry's keys act. Frame: anywhere in the main window (the menu shortcuts).
// SoundWindow: only while a sound window's graph has the keyboard, before its own view
// keys (the transport: Space would otherwise press whatever button has the focus).
enum class KeyScope : uint8_t { Frame, SoundWindow };

// Entries that show a state: a toggle (ticked or not), or one of a group of choices
// (the entries of one submenu with Check::Radio; exactly one is ticked).
enum class Check : uint8_t { None, Toggle, Radio };

// ---------------------------------------------------------------- parameters
enum class ParamKind : uint8_t {
    Integer,   // a whole number in intRange (any 32-bit number without a range)
    Real,      // a real number in realRange (any finite number without a range)
    Flag,      // on or off: a check box in the editor, `keyword` on the command line
    Note,      // a note name of kNoteNames, stored as its index
    Envelope,  // the points of a drawn envelope; X:Y,... on the command line
    // A file name, command line only. Paste and mix read a WAVE file in place of the
    // clipboard: the front end hands that image to run as the context's clipboard, and
    // run itself ignores the name. Save as and Export write to it.
    File,
    Text,      // a word or text, command line only
};

// Where a prompt's starting value comes from in the editor.
enum class Initial : uint8_t {
    Remembered,      // the remembered value of this prompt (RememberedValues)
    SoundRate,       // the sound's own sampling rate (Playback rate, Resample)
    MeasuredOffset,  // measureOffset of the block (Offset)
    Checked,         // a flag that starts ticked every time (Resample's Interpolate)
    None,
};

struct ParamSpec {
    ParamKind kind = ParamKind::Integer;
    std::string_view cliName{};  // as --help shows it: "PERCENT", "SECONDS"
    std::string_view field{};    // the field's name in prompts and messages: "Volume"
    std::string_view unit{};     // "%", "s", "Hz" or empty
    const IntRangeSpec* intRange = nullptr;
    const RealRangeSpec* realRange = nullptr;
    Initial initial = Initial::None;
    int32_t RememberedValues::*rememberedInt = nullptr;  // Integer and Note
    double RememberedValues::*rememberedReal = nullptr;  // Real
    bool RememberedValues::*rememberedFlag = nullptr;    // Flag
    bool optional = false;       // may be left out on the command line
    bool cliOnly = false;        // the editor never asks for it
    // Flag on the command line: the word that sets the flag to `keywordMeans`; without
    // the word the flag takes the opposite value ("nointerp" means false). A flag without
    // a keyword is not on the command line and always takes the opposite value there
    // (Echo's Reverb; the command line has "reverb" as a command of its own).
    // Any other kind: the value is written right after the keyword in the same word
    // ("f=440"); an optional one is recognised by it.
    std::string_view keyword{};
    bool keywordMeans = true;
};

// The editor's dialog for a command's parameters.
enum class Dialog : uint8_t {
    None,       // no parameters
    Number,     // the one-number prompt (Integer or Real)
    Echo,       // delay, volume, reverb
    Resample,   // rate, interpolate
    Transpose,  // two notes
    Envelope,   // the envelope shape control (Shape or Pan, by the command)
    FrontEnd,   // the front end's own dialog or action (files, view, options, help ...)
};

// One value per parameter, in the entry's order: int32_t for Integer and Note (the index),
// double for Real, bool for Flag, Envelope, std::string for File and Text. monostate: an
// optional value left out (Offset without a value applies the measured offset).
using ParamValue = std::variant<std::monostate, int32_t, double, bool, Envelope, std::string>;

// ---------------------------------------------------------------- running
// The clipboard as a command sees it. The editor's is the system clipboard; the
// command-line tool keeps its own.
class CommandClipboard {
public:
    virtual ~CommandClipboard() = default;
    // A WAVE image, or nothing when the clipboard holds no sound.
    virtual std::optional<std::vector<uint8_t>> image() = 0;
    virtual void setImage(const ByteBlock& image) = 0;
};

struct CommandContext {
    Sound& sound;
    std::span<const ParamValue> values;  // as many as the entry has parameters
    CommandClipboard* clipboard = nullptr;
};

// True when the command did its work (or had nothing to do); false when it failed, in
// which case it has already said why through showMessage. Two failures say nothing, since
// the front ends check them first: values that do not fit the parameters (valuesFit), and
// a marked block outside the sound for an entry that `usesBlock` (effectBlockIsValid).
// Commands that need a clipboard do nothing without one (or when it holds no sound).
using RunCommand = bool (*)(CommandContext& context);

// ---------------------------------------------------------------- the entries
struct CommandInfo {
    int id = cmd::None;            // menu and button id; 0 for a command-line-only command
    Menu menu = Menu::None;        // where the editor lists it; None: not in a menu
    std::string_view submenu{};    // "&Filter" or "&Volume" inside Effects; empty otherwise
    bool separatorBefore = false;  // a separator stands before it in its menu
    std::string_view menuText{};   // "Cu&t" (the keys are shown by the editor)
    std::array<std::string_view, 2> keys{};  // "Shift+Del", "Ctrl+X"; the first is shown
    // A key added after the first release to an entry of the first release, after its
    // keys and never shown ("Ctrl+Z" for Undo).
    std::string_view addedKey{};
    int button = 0;                // 1 .. 15 on the button bar, 0 none
    bool startsGrey = false;       // greyed in the menu until a window enables it
    Enable enable = Enable::Always;
    uint8_t groups = 0;            // the refresh groups it belongs to
    double zoomRatio = 0.0;        // Enable::ZoomRatio and the ratio view commands
    std::string_view cliName{};    // "volume"; empty when the command line lacks it
    // The arguments as --help shows them when they are not the plain list of params
    // ("START FINISH | select all"); empty otherwise (cliSynopsis builds them).
    std::string_view cliSyntax{};
    std::string_view cliHelp{};    // one line for --help, after the arguments
    std::string_view caption{};    // the prompt's caption and the command's short name
    Dialog dialog = Dialog::None;
    std::span<const ParamSpec> params{};
    RunCommand run = nullptr;      // nullptr: each front end carries it out itself
    int helpContext = 0;           // the dialog's help topic, 0 none
    // It works on the marked block, which must lie inside the sound (the command line
    // refuses it with a word of its own otherwise; the editor never has such a block).
    bool usesBlock = false;
    KeyScope keyScope = KeyScope::Frame;
    Check check = Check::None;
    // Added after the first release: the first release's menus, keys and buttons do not
    // have it (its tests skip it; the newer entries have tests of their own).
    bool added = false;
    // The key today's desktops give this command ("Ctrl+O"), added after the first release
    // beside the classic keys: the editor binds it, and shows it in the menu, while its
    // "Standard Keys" option is on.
    std::string_view standardKey{};
    // The entry is in its menu only while the standard keys are on (Close, Ctrl+W).
    bool withStandardKeys = false;
};

// Every command, in menu order within each menu.
std::span<const CommandInfo> commandTable();

// nullptr when there is no such command.
const CommandInfo* findCommand(int id);
const CommandInfo* findCommand(std::string_view cliName);
// The command on button 1 .. 15, or nullptr. Button 15's command (CycleChannels) has no
// menu item.
const CommandInfo* commandOnButton(int button);

// The command-line synopsis of an entry: "echo SECONDS PERCENT", "resample RATE [nointerp]".
std::string cliSynopsis(const CommandInfo& info);

// True when `values` suit the entry's parameters: one per parameter, each of the kind's
// type and within its range or list; monostate only for an optional one.
bool valuesFit(const CommandInfo& info, std::span<const ParamValue> values);

// Runs the entry's run function when the values fit (valuesFit). False, without a
// message, when they do not or the entry has no run function; otherwise what run gives.
bool executeCommand(const CommandInfo& info, CommandContext& context);

}  // namespace sonorell
