/*
 * Builds the program's fixed command table, one entry per menu item, toolbar button, key or
 * command-line word. Each entry gives its menu place, its enabling rule, its keys and its
 * parameter specs, and, for commands the engine carries out itself, a run function. A front end
 * finds an entry with findCommand or commandOnButton and fills a CommandContext whose values line
 * up one for one with the entry's params. It then calls executeCommand, which checks every value
 * against its ParamSpec before the run function reads the values by index. Run functions work on
 * the context's sound and show failures in a message box through report, while entries without a
 * run function are carried out by the front ends.
 */
#include "commands/command_table.h"

#include <cmath>

#include "analysis/normalize.h"
#include "core/sound.h"
#include "edit/edit_ops.h"
#include "edit/undo_store.h"
#include "program/services.h"

namespace sonorell {

namespace {

// ---------------------------------------------------------------- values

bool valueFits(const ParamSpec& spec, const ParamValue& value)
{
    // A left-out value (monostate) fits only an optional spec, whatever its kind: the Offset spec
    // is optional, so an empty slot passes and runOffset then measures the offset instead of
    // adding one.
    if (std::holds_alternative<std::monostate>(value)) return spec.optional;
    // Each kind accepts exactly one alternative of the variant, and a value of another alternative
    // fails rather than being converted: an int32_t given to a Real spec does not fit, nor a
    // double given to an Integer one.
    switch (spec.kind) {
    case ParamKind::Integer: {
        const auto* v = std::get_if<int32_t>(&value);
        // A null range means every int32_t is accepted; otherwise the range alone decides, and the
        // remembered or initial value plays no part here.
        return v != nullptr && (spec.intRange == nullptr || spec.intRange->accepts(*v));
    }
    case ParamKind::Real: {
        const auto* v = std::get_if<double>(&value);
        // NaN and the infinities are refused before the range is asked, so a range never has to
        // handle them, and a Real with no range still rejects them.
        return v != nullptr && std::isfinite(*v) && (spec.realRange == nullptr || spec.realRange->accepts(*v));
    }
    case ParamKind::Flag: return std::holds_alternative<bool>(value);
    case ParamKind::Note: {
        const auto* v = std::get_if<int32_t>(&value);
        // A note is an index into kNoteNames, from 0 up to one less than its size; runTranspose
        // relies on this when it passes both indexes to transposedRate.
        return v != nullptr && *v >= 0 && *v < static_cast<int32_t>(kNoteNames.size());
    }
    case ParamKind::Envelope: {
        const auto* v = std::get_if<Envelope>(&value);
        // An envelope is accepted only when envelopeIsValid holds for it, so Pan and Shape never
        // receive one it rejects.
        return v != nullptr && envelopeIsValid(*v);
    }
    // File and Text take any string, the empty one included; neither a path nor a word is checked
    // here.
    case ParamKind::File:
    case ParamKind::Text: return std::holds_alternative<std::string>(value);
    }
    // Reached only for a kind the switch does not list; such a value never fits.
    return false;
}

bool paramsFit(std::span<const ParamSpec> params, std::span<const ParamValue> values)
{
    // The counts must match exactly, since every spec needs a slot even when optional:
    // kOffsetParams with no values fails, while a single monostate value fits.
    if (values.size() != params.size()) return false;
    // Stops at the first value that does not fit; the values after it are not looked at.
    for (std::size_t i = 0; i < params.size(); ++i)
        if (!valueFits(params[i], values[i])) return false;
    return true;
}

// Read only after paramsFit, which has checked each value's type.
int32_t integerAt(const CommandContext& c, std::size_t i) { return std::get<int32_t>(c.values[i]); }
double realAt(const CommandContext& c, std::size_t i) { return std::get<double>(c.values[i]); }
const Envelope& envelopeAt(const CommandContext& c, std::size_t i) { return std::get<Envelope>(c.values[i]); }
// Returns the flag, or the caller's leftOut default when the slot holds no bool, as with an
// optional flag that was not given.
bool flagAt(const CommandContext& c, std::size_t i, bool leftOut)
{
    const auto* v = std::get_if<bool>(&c.values[i]);
    return v != nullptr ? *v : leftOut;
}
// True when slot i was left out, whatever the spec's kind; runOffset uses it to choose between the
// measured and the given offset.
bool leftOut(const CommandContext& c, std::size_t i) { return std::holds_alternative<std::monostate>(c.values[i]); }

// Shows the command's own caption and text only on failure and passes ok through unchanged, so a
// run function can return report(...) directly.
bool report(bool ok, std::string_view caption, std::string_view text)
{
    if (!ok) showMessage(caption, text, MessageButtons::Ok, MessageIcon::Exclamation);
    return ok;
}

// A sound that would grow too long says so; other failures keep the command's own text.
bool report(Growth result, std::string_view caption, std::string_view text)
{
    // A result of Growth::TooLong shows the shared kSoundTooLongText instead of the command's own
    // text, so every growing effect words that failure alike.
    if (result == Growth::TooLong) {
        showMessage(caption, kSoundTooLongText, MessageButtons::Ok, MessageIcon::Exclamation);
        return false;
    }
    // Growth::Done counts as success; any other result shows the command's caption and text and
    // returns false.
    return report(result == Growth::Done, caption, text);
}

// ---------------------------------------------------------------- parameters

constexpr ParamSpec kWaveFileParam{.kind = ParamKind::File, .cliName = "WAVFILE", .optional = true, .cliOnly = true};

// Slot 0 is the volume in percent, limited by percentVolumeRange and read by runMix; the optional
// WAVFILE slot follows, so Mix's values always have two slots, even when no file is named.
constexpr ParamSpec kMixParams[] = {
    {.kind = ParamKind::Integer, .cliName = "PERCENT", .field = "Volume", .unit = "%",
     .intRange = &percentVolumeRange, .initial = Initial::Remembered,
     .rememberedInt = &RememberedValues::mixVolume},
    kWaveFileParam,
};
// Only the optional WAVFILE slot, so Paste's values hold one slot; runPaste checks it, and what it
// inserts comes from the clipboard image.
constexpr ParamSpec kPasteParams[] = {kWaveFileParam};
// Seconds of silence, a finite real within insertTimeRange, starting from the remembered insert
// time.
constexpr ParamSpec kInsertParams[] = {
    {.kind = ParamKind::Real, .cliName = "SECONDS", .field = "Time", .unit = "s", .realRange = &insertTimeRange,
     .initial = Initial::Remembered, .rememberedReal = &RememberedValues::insertTime},
};
// No cliName, so cliSynopsis would print nothing for it; the Zoom Any entry has no run function,
// and its value is read by the front end.
constexpr ParamSpec kZoomAnyParams[] = {
    {.kind = ParamKind::Real, .field = "Zoom", .realRange = &zoomRange, .initial = Initial::Remembered,
     .rememberedReal = &RememberedValues::zoomAny},
};

// Slot 0 of both Echo and the command-line reverb, so the two share one remembered delay.
constexpr ParamSpec kEchoDelayParam{.kind = ParamKind::Real, .cliName = "SECONDS", .field = "Delay", .unit = "s",
                                    .realRange = &echoDelayRange, .initial = Initial::Remembered,
                                    .rememberedReal = &RememberedValues::echoDelay};
// Slot 1 of both Echo and reverb; echoWith asks before a reverb above 100 percent.
constexpr ParamSpec kEchoVolumeParam{.kind = ParamKind::Integer, .cliName = "PERCENT", .field = "Volume",
                                     .unit = "%", .intRange = &percentVolumeRange, .initial = Initial::Remembered,
                                     .rememberedInt = &RememberedValues::echoVolume};
// The command line has no Reverb word: "reverb" is a command of its own there.
constexpr ParamSpec kEchoParams[] = {
    kEchoDelayParam,
    kEchoVolumeParam,
    {.kind = ParamKind::Flag, .field = "Reverb", .initial = Initial::Remembered,
     .rememberedFlag = &RememberedValues::echoReverb},
};
// Without the flag slot, so reverb's values have two slots; runReverb passes reverb as true
// itself.
constexpr ParamSpec kReverbParams[] = {kEchoDelayParam, kEchoVolumeParam};

// One quality percentage within qualityRange, from the remembered value, read by runMechanize.
constexpr ParamSpec kMechanizeParams[] = {
    {.kind = ParamKind::Integer, .cliName = "PERCENT", .field = "Quality", .unit = "%", .intRange = &qualityRange,
     .initial = Initial::Remembered, .rememberedInt = &RememberedValues::mechanizeQuality},
};
// Optional, so "offset" alone fits; its initial value is the measured offset
// (Initial::MeasuredOffset) rather than a remembered one.
constexpr ParamSpec kOffsetParams[] = {
    {.kind = ParamKind::Real, .cliName = "VALUE", .field = "Offset", .realRange = &offsetRange,
     .initial = Initial::MeasuredOffset, .optional = true},
};
// One envelope, shared by Pan and Shape, each reading it as slot 0.
constexpr ParamSpec kEnvelopeParams[] = {
    {.kind = ParamKind::Envelope, .cliName = "X:Y,...", .field = "Envelope"},
};
// Volume percentage for Change Volume, with its own remembered value apart from Mix's and Echo's.
constexpr ParamSpec kChangeVolumeParams[] = {
    {.kind = ParamKind::Integer, .cliName = "PERCENT", .field = "Volume", .unit = "%",
     .intRange = &percentVolumeRange, .initial = Initial::Remembered,
     .rememberedInt = &RememberedValues::changeVolume},
};
// The starting volume of Fade In, limited by initialVolumeRange rather than the general percent
// range.
constexpr ParamSpec kFadeInParams[] = {
    {.kind = ParamKind::Integer, .cliName = "PERCENT", .field = "Initial Volume", .unit = "%",
     .intRange = &initialVolumeRange, .initial = Initial::Remembered, .rememberedInt = &RememberedValues::fadeIn},
};
// The amount of Fade Out, limited by fadeRange.
constexpr ParamSpec kFadeOutParams[] = {
    {.kind = ParamKind::Integer, .cliName = "PERCENT", .field = "Fade", .unit = "%", .intRange = &fadeRange,
     .initial = Initial::Remembered, .rememberedInt = &RememberedValues::fadeOut},
};
// Starts from the sound's own rate (Initial::SoundRate) instead of a remembered value, and is slot
// 0 of both Playback Rate and Resample.
constexpr ParamSpec kRateParam{.kind = ParamKind::Integer, .cliName = "RATE", .field = "Rate", .unit = "Hz",
                               .intRange = &rateRange, .initial = Initial::SoundRate};
// Only the rate: Playback Rate has no Interpolate flag.
constexpr ParamSpec kPlaybackRateParams[] = {kRateParam};
// Slot 1 is optional; with a keyword and no cliName, cliSynopsis prints it in brackets, giving
// "resample RATE [nointerp]".
constexpr ParamSpec kResampleParams[] = {
    kRateParam,
    {.kind = ParamKind::Flag, .field = "Interpolate", .initial = Initial::Checked, .optional = true,
     .keyword = "nointerp", .keywordMeans = false},
};
// Two notes in FROM, TO order, each remembered apart; both are indexes checked against kNoteNames.
constexpr ParamSpec kTransposeParams[] = {
    {.kind = ParamKind::Note, .cliName = "FROM", .field = "Original pitch", .initial = Initial::Remembered,
     .rememberedInt = &RememberedValues::transposeOriginal},
    {.kind = ParamKind::Note, .cliName = "TO", .field = "New pitch", .initial = Initial::Remembered,
     .rememberedInt = &RememberedValues::transposeNew},
};

// What the front ends read for their own commands.
constexpr ParamSpec kSelectParams[] = {
    {.kind = ParamKind::Integer, .cliName = "START", .cliOnly = true},
    {.kind = ParamKind::Integer, .cliName = "FINISH", .cliOnly = true},
};
// One free word; the cliName lists the words the front end reads, and this table does not check
// which one was given.
constexpr ParamSpec kChannelParams[] = {
    {.kind = ParamKind::Text, .cliName = "both|left|right", .cliOnly = true},
};
// A required path; the entry has no run function, so the front end saves.
constexpr ParamSpec kSaveAsParams[] = {
    {.kind = ParamKind::File, .cliName = "PATH", .cliOnly = true},
};
// Four required text slots in this order; with no run function on the Export entry, executeCommand
// refuses it and a front end reads them.
constexpr ParamSpec kExportParams[] = {
    {.kind = ParamKind::File, .cliName = "PATH", .cliOnly = true},
    {.kind = ParamKind::Text, .cliName = "FORMAT", .cliOnly = true},
    {.kind = ParamKind::Text, .cliName = "ENCODING", .cliOnly = true},
    {.kind = ParamKind::Text, .cliName = "CHANNELS", .cliOnly = true},
};
// "cue add POSITION NAME [NOTE]" and "cue delete ID".
constexpr ParamSpec kCueParams[] = {
    {.kind = ParamKind::Integer, .cliName = "POSITION", .cliOnly = true},
    {.kind = ParamKind::Text, .cliName = "NAME", .cliOnly = true},
    {.kind = ParamKind::Text, .cliName = "NOTE", .optional = true, .cliOnly = true},
    {.kind = ParamKind::Integer, .cliName = "ID", .cliOnly = true},
};
// "normalize lufs TARGET [CEILING]" or "normalize peak TARGET": the word, then the target
// by its kind, then the ceiling (loudness targets only).
constexpr ParamSpec kNormalizeParams[] = {
    {.kind = ParamKind::Text, .cliName = "lufs|peak", .cliOnly = true},
    {.kind = ParamKind::Real, .cliName = "TARGET", .field = "Loudness", .unit = " LUFS",
     .realRange = &analysis::kLoudnessTargetRange, .cliOnly = true},
    {.kind = ParamKind::Real, .cliName = "TARGET", .field = "Peak", .unit = " dBFS",
     .realRange = &analysis::kPeakTargetRange, .cliOnly = true},
    {.kind = ParamKind::Real, .cliName = "CEILING", .field = "Ceiling", .unit = " dBTP",
     .realRange = &analysis::kCeilingRange, .optional = true, .cliOnly = true},
};
// The "f=" keyword marks the optional starting value; cliSynopsis prints "f=VALUE" in brackets,
// since a cliName wins over a keyword.
constexpr ParamSpec kEvalParams[] = {
    {.kind = ParamKind::Text, .cliName = "EXPRESSION", .cliOnly = true},
    {.kind = ParamKind::Real, .cliName = "f=VALUE", .optional = true, .cliOnly = true, .keyword = "f="},
};

// ---------------------------------------------------------------- run functions: edits

bool runUndo(CommandContext& c)
{
    // Always reports success; undoCommand gets a pointer to the sound, and its outcome is not
    // checked here.
    undoCommand(&c.sound);
    return true;
}

// Shared by Cut and Copy: no image means the command failed and has shown its own message, so
// false is returned without touching the clipboard.
bool keepOnClipboard(CommandContext& c, std::optional<ByteBlock> image)
{
    if (!image) return false;  // the command has said why
    // A stopped Cut or Copy leaves the clipboard as it was (the sound is put back too).
    if (!progressStopped()) c.clipboard->setImage(*image);
    // True after a stop as well, since a stopped Cut or Copy is not a failure.
    return true;
}

bool runCut(CommandContext& c)
{
    // With no clipboard in the context the command does nothing to the sound and still succeeds,
    // so no message is shown.
    if (c.clipboard == nullptr) return true;
    return keepOnClipboard(c, cutCommand(c.sound));
}

bool runCopy(CommandContext& c)
{
    // As in runCut: without a clipboard nothing is copied and the result is success.
    if (c.clipboard == nullptr) return true;
    return keepOnClipboard(c, copyCommand(c.sound));
}

bool runPaste(CommandContext& c)
{
    // The slot count and type are checked before the clipboard is read, so a wrong value fails
    // even when the clipboard is empty.
    if (!paramsFit(kPasteParams, c.values)) return false;
    auto image = c.clipboard != nullptr ? c.clipboard->image() : std::nullopt;
    // An empty clipboard, or none, is not a failure: nothing is pasted and true is returned.
    if (!image) return true;
    return pasteCommand(c.sound, *image);
}

bool runMix(CommandContext& c)
{
    if (!paramsFit(kMixParams, c.values)) return false;
    // The image to mix comes from the clipboard, as in runPaste, and value 0 gives its volume.
    auto image = c.clipboard != nullptr ? c.clipboard->image() : std::nullopt;
    if (!image) return true;
    return mixCommand(c.sound, *image, integerAt(c, 0));
}

bool runDelete(CommandContext& c) { return deleteCommand(c.sound); }

bool runTrim(CommandContext& c) { return trimCommand(c.sound); }

bool runInsertSpace(CommandContext& c)
{
    // Short-circuits, so realAt reads the seconds only after paramsFit has checked their type.
    return paramsFit(kInsertParams, c.values) && insertSpaceCommand(c.sound, realAt(c, 0));
}

// Both, left, right, both ... on a sound of two or more channels; a mono sound keeps its one.
bool runCycleChannels(CommandContext& c)
{
    // A sound with fewer than two channels keeps its mode, and the command still succeeds.
    if (c.sound.channels < 2) return true;
    // Modes run 0 (both), 1 (left), 2 (right) and back: from 2, (2 + 1) % 3 gives 0.
    c.sound.setChannelMode((c.sound.channelMode + 1) % 3);
    return true;
}

// ---------------------------------------------------------------- run functions: effects

bool echoWith(Sound& sound, double delay, int32_t volume, bool reverb)
{
    // Checked before the question, so an invalid block fails without asking anything.
    if (!effectBlockIsValid(sound)) return false;
    // Only a reverb above 100 percent asks: at 100 it goes ahead unasked, and at 101 any answer
    // but Ok ends the command with the sound unchanged.
    if (reverb && volume > 100 &&
        showMessage(effect_messages::reverbCaption, effect_messages::reverbQuestion, MessageButtons::OkCancel,
                    MessageIcon::Exclamation) != Answer::Ok) {
        return false;
    }
    // echoGrowth may lengthen the sound; a too long result gets the shared text, any other failure
    // the echo text.
    return report(echoGrowth(sound, delay, volume, reverb), effect_messages::echoCaption, effect_messages::echoText);
}

bool runEcho(CommandContext& c)
{
    // Values are read in kEchoParams order: delay, volume, then the Reverb flag.
    return paramsFit(kEchoParams, c.values) &&
           echoWith(c.sound, realAt(c, 0), integerAt(c, 1), flagAt(c, 2, false));
}

bool runReverb(CommandContext& c)
{
    // Same path as Echo, with reverb forced on, so the over-100-percent question applies here too.
    return paramsFit(kReverbParams, c.values) && echoWith(c.sound, realAt(c, 0), integerAt(c, 1), true);
}

bool runExchangeChannels(CommandContext& c) { return exchangeChannels(c.sound); }

template <FilterKind Kind>
bool runFilter(CommandContext& c)
{
    if (!effectBlockIsValid(c.sound)) return false;
    // The table for Kind supplies taps, feedback, feed-forward and shift; each instantiation
    // serves one Filter menu item, as the table's runFilter<...> entries show.
    const FilterTable& t = filterTable(Kind);
    return report(filter(c.sound, t.taps, t.feedback, t.feedForward, t.shift), effect_messages::filtersCaption,
                  effect_messages::filtersText);
}

bool runInterpolate(CommandContext& c) { return interpolate(c.sound); }

bool runInvert(CommandContext& c) { return invert(c.sound); }

bool runMechanize(CommandContext& c)
{
    return paramsFit(kMechanizeParams, c.values) && mechanize(c.sound, integerAt(c, 0));
}

// Without a value (the command line's "offset" alone) the measured offset is removed.
bool runOffset(CommandContext& c)
{
    // The block is validated before measureOffset reads it, so a bad block fails without
    // measuring.
    if (!paramsFit(kOffsetParams, c.values) || !effectBlockIsValid(c.sound)) return false;
    // A left-out value removes the measured offset; a given one is applied as it stands, on a full
    // scale of 1.
    return applyOffset(c.sound, leftOut(c, 0) ? measureOffset(c.sound) : realAt(c, 0));
}

// The envelope is read only after paramsFit, which has checked envelopeIsValid for it.
bool runPan(CommandContext& c) { return paramsFit(kEnvelopeParams, c.values) && pan(c.sound, envelopeAt(c, 0)); }

bool runReverse(CommandContext& c) { return reverse(c.sound); }

bool runSilence(CommandContext& c) { return silenceBlock(c.sound); }

bool runChangeVolume(CommandContext& c)
{
    return paramsFit(kChangeVolumeParams, c.values) && changeVolume(c.sound, integerAt(c, 0));
}

bool runFadeIn(CommandContext& c) { return paramsFit(kFadeInParams, c.values) && fadeIn(c.sound, integerAt(c, 0)); }

bool runFadeOut(CommandContext& c) { return paramsFit(kFadeOutParams, c.values) && fadeOut(c.sound, integerAt(c, 0)); }

bool runMaximize(CommandContext& c) { return maximize(c.sound); }

bool runShape(CommandContext& c)
{
    // Same envelope slot as Pan, applied to volume instead of balance.
    return paramsFit(kEnvelopeParams, c.values) && shapeVolume(c.sound, envelopeAt(c, 0));
}

// Only relabels the rate: the samples stay, and only a history of more than one level
// records the old rate.
bool runPlaybackRate(CommandContext& c)
{
    if (!paramsFit(kPlaybackRateParams, c.values)) return false;
    // When prepareValuesUndo declines, the rate stays and the command still reports success, so no
    // message is shown.
    if (!prepareValuesUndo("playback rate", c.sound)) return true;
    // Only the rate label changes; the sample data is not touched.
    c.sound.setRate(integerAt(c, 0));
    return true;
}

bool runResample(CommandContext& c)
{
    // A sound whose rate is below 1 fails before resampleGrowth is called.
    if (!paramsFit(kResampleParams, c.values) || c.sound.sampleRate < 1) return false;
    // flagAt's default of true makes a left-out Interpolate mean interpolating.
    return report(resampleGrowth(c.sound, integerAt(c, 0), flagAt(c, 1, true)), effect_messages::resampleCaption,
                  effect_messages::resampleText);
}

// Resamples by the interval between the two notes and keeps the old rate label, so that
// the sound plays higher or lower in the same time per frame.
bool runTranspose(CommandContext& c)
{
    if (!paramsFit(kTransposeParams, c.values)) return false;
    Sound& sound = c.sound;
    const int32_t oldRate = sound.sampleRate;
    // A rate below 1 fails here, before any note arithmetic or resampling.
    if (oldRate < 1) return false;
    // The new rate comes from the old rate and the two note indexes, in FROM, TO order.
    const int32_t rate = transposedRate(oldRate, integerAt(c, 0), integerAt(c, 1));
    // This label object lives until the function returns, across both the resample and setRate.
    const UndoLabel label("Transpose");
    // A failed resample has already shown its message; the rate label is then left as
    // resampleGrowth left it.
    if (!report(resampleGrowth(sound, rate, true), effect_messages::transposeCaption, effect_messages::transposeText))
        return false;
    // Put the old rate label back, only when Resample changed it: a change too small to
    // resample (or a refused snapshot) leaves the sound, and its modified flag, as it was.
    if (sound.sampleRate != oldRate) sound.setRate(oldRate);
    return true;
}

// ---------------------------------------------------------------- the table

using enum Menu;

// Group masks for the entries' groups field: kView on zoom, selection and Trim items, kEdit on the
// clipboard and edit items and the channel button, kEffects on effects, file and Options editing
// items.
constexpr uint8_t kView = group::View;
constexpr uint8_t kEdit = group::Edit;
constexpr uint8_t kEffects = group::Effects;

// In menu order within each menu; the command-line-only entries first, "reverb" next to Echo.
constexpr CommandInfo kCommands[] = {
    // ------------------------------------------------------------ command line only
    {.cliName = "info", .cliHelp = "print the sound's description as key: value lines", .caption = "Info",
     .dialog = Dialog::FrontEnd},
    {.cliName = "select", .cliSyntax = "START FINISH | select all",
     .cliHelp = "mark frames START to FINISH (inclusive), or the whole sound", .caption = "Select",
     .dialog = Dialog::FrontEnd, .params = kSelectParams},
    {.cliName = "channel", .cliHelp = "the channel editing mode", .caption = "Channel", .dialog = Dialog::FrontEnd,
     .params = kChannelParams},

    // ------------------------------------------------------------ File
    {.id = cmd::New, .menu = File, .menuText = "&New...", .caption = "New Wave", .dialog = Dialog::FrontEnd,
     .helpContext = 5000, .standardKey = "Ctrl+N"},
    {.id = cmd::Open, .menu = File, .menuText = "&Open...", .button = 1, .caption = "Open Sound File",
     .dialog = Dialog::FrontEnd, .standardKey = "Ctrl+O"},
    {.id = cmd::Close, .menu = File, .menuText = "&Close", .startsGrey = true, .enable = Enable::Window,
     .groups = kEffects, .caption = "Close", .dialog = Dialog::FrontEnd, .added = true, .standardKey = "Ctrl+W",
     .withStandardKeys = true},
    {.id = cmd::Save, .menu = File, .menuText = "&Save", .startsGrey = true, .enable = Enable::Samples, .groups = kEffects,
     .cliName = "save", .cliHelp = "save into the sound's own file, in its own format", .caption = "Save",
     .dialog = Dialog::FrontEnd, .standardKey = "Ctrl+S"},
    {.id = cmd::SaveAs, .menu = File, .menuText = "Save &as...", .startsGrey = true, .enable = Enable::Samples,
     .groups = kEffects, .cliName = "saveas", .cliHelp = "save under a new name, in the sound's own format",
     .caption = "Save Sound File", .dialog = Dialog::FrontEnd, .params = kSaveAsParams, .standardKey = "Ctrl+Shift+S"},
    {.id = cmd::Export, .menu = File, .menuText = "&Export", .startsGrey = true, .enable = Enable::Samples,
     .groups = kEffects, .cliName = "export", .cliHelp = "write a copy in another format (see EXPORT below)",
     .caption = "Export", .dialog = Dialog::FrontEnd, .params = kExportParams, .helpContext = 91},
    {.id = cmd::Exit, .menu = File, .separatorBefore = true, .menuText = "E&xit", .caption = "Exit",
     .dialog = Dialog::FrontEnd, .standardKey = "Ctrl+Q"},

    // ------------------------------------------------------------ Edit
    {.id = cmd::Undo, .menu = Edit, .menuText = "&Undo", .keys = {"Alt+Backspace"}, .addedKey = "Ctrl+Z", .button = 2,
     .startsGrey = true, .enable = Enable::Undo, .groups = kEdit, .cliName = "undo",
     .cliHelp = "give back what the last change took", .caption = "Undo", .run = runUndo},
    // Only while "Undo Levels" is above 1 (the editor hides it otherwise). Each front end
    // carries it out (redoCommand).
    {.id = cmd::Redo, .menu = Edit, .menuText = "&Redo", .keys = {"Ctrl+Y", "Ctrl+Shift+Z"}, .startsGrey = true,
     .enable = Enable::Redo, .groups = kEdit, .cliName = "redo", .cliHelp = "give back what the last undo took",
     .caption = "Redo", .dialog = Dialog::FrontEnd, .added = true},
    {.id = cmd::Cut, .menu = Edit, .menuText = "Cu&t", .keys = {"Shift+Del", "Ctrl+X"}, .button = 3,
     .startsGrey = true, .enable = Enable::Samples, .groups = kEdit, .cliName = "cut",
     .cliHelp = "move the block to the clipboard", .caption = "Cut", .run = runCut, .usesBlock = true},
    {.id = cmd::Copy, .menu = Edit, .menuText = "&Copy", .keys = {"Ctrl+Ins", "Ctrl+C"}, .button = 4,
     .startsGrey = true, .enable = Enable::Samples, .groups = kEdit, .cliName = "copy",
     .cliHelp = "copy the block to the clipboard", .caption = "Copy", .run = runCopy, .usesBlock = true},
    {.id = cmd::Paste, .menu = Edit, .menuText = "&Paste", .keys = {"Shift+Ins", "Ctrl+V"}, .button = 5,
     .startsGrey = true, .enable = Enable::Clipboard, .groups = kEdit, .cliName = "paste",
     .cliHelp = "insert the clipboard (or a WAVE file) at the start marker", .caption = "Paste",
     .params = kPasteParams, .run = runPaste},
    {.id = cmd::Mix, .menu = Edit, .menuText = "Mi&x...", .keys = {"Shift+Ctrl+Ins", "Ctrl+Return"}, .button = 8,
     .startsGrey = true, .enable = Enable::Clipboard, .groups = kEdit, .cliName = "mix",
     .cliHelp = "add the clipboard (or a WAVE file) at PERCENT from the start marker", .caption = "Mix Volume",
     .dialog = Dialog::Number, .params = kMixParams, .run = runMix},
    {.id = cmd::Delete, .menu = Edit, .menuText = "&Delete", .keys = {"Del"}, .button = 6, .startsGrey = true,
     .enable = Enable::Samples, .groups = kEdit, .cliName = "delete", .cliHelp = "remove the block", .caption = "Delete",
     .run = runDelete, .usesBlock = true},
    {.id = cmd::Trim, .menu = Edit, .menuText = "&Trim", .keys = {"Ctrl+T"}, .button = 7, .startsGrey = true,
     .enable = Enable::Trim, .groups = kView, .cliName = "trim", .cliHelp = "keep only the block",
     .caption = "Trim", .run = runTrim, .usesBlock = true},
    {.id = cmd::InsertSpace, .menu = Edit, .separatorBefore = true, .menuText = "&Insert space...", .button = 9,
     .startsGrey = true, .enable = Enable::Window, .groups = kEdit, .cliName = "insert",
     .cliHelp = "insert SECONDS of silence at the start marker", .caption = "Insert Space",
     .dialog = Dialog::Number, .params = kInsertParams, .run = runInsertSpace},
    {.id = cmd::SelectView, .menu = Edit, .menuText = "Select &view", .button = 10, .startsGrey = true,
     .enable = Enable::ZoomBlock, .groups = kView, .caption = "Select View", .dialog = Dialog::FrontEnd},
    {.id = cmd::SelectAll, .menu = Edit, .menuText = "Select &all", .keys = {"Ctrl+A"}, .startsGrey = true,
     .enable = Enable::Trim, .groups = kView, .caption = "Select All", .dialog = Dialog::FrontEnd, .added = true},
    {.id = cmd::Block, .menu = Edit, .menuText = "&Block...", .startsGrey = true, .enable = Enable::Samples,
     .groups = kView, .caption = "Block", .dialog = Dialog::FrontEnd, .added = true},
    {.id = cmd::CuePoints, .menu = Edit, .separatorBefore = true, .menuText = "C&ue points...", .startsGrey = true,
     .enable = Enable::Samples, .groups = kEffects, .cliName = "cue", .cliSyntax = "add POSITION NAME [NOTE] | cue delete ID",
     .cliHelp = "add a cue point at a frame, or delete the cue point with that id", .caption = "Cue Point",
     .dialog = Dialog::FrontEnd, .params = kCueParams, .helpContext = 5200},

    // ------------------------------------------------------------ View
    {.id = cmd::ZoomBlock, .menu = View, .menuText = "Zoom &block", .button = 11, .startsGrey = true,
     .enable = Enable::ZoomBlock, .groups = kView, .caption = "Zoom Block", .dialog = Dialog::FrontEnd},
    {.id = cmd::Unzoom, .menu = View, .menuText = "&Unzoom", .button = 14, .startsGrey = true,
     .enable = Enable::Unzoom, .groups = kView, .caption = "Unzoom", .dialog = Dialog::FrontEnd},
    {.id = cmd::ZoomUser, .menu = View, .menuText = "Zoom user &defined", .button = 13, .startsGrey = true,
     .enable = Enable::ZoomUser, .groups = kView, .caption = "Zoom User Defined", .dialog = Dialog::FrontEnd},
    {.id = cmd::ZoomAny, .menu = View, .menuText = "Zoom &any...", .startsGrey = true, .enable = Enable::Samples,
     .groups = kView, .caption = "Zoom Any", .dialog = Dialog::Number, .params = kZoomAnyParams},
    {.id = cmd::Zoom20To1, .menu = View, .separatorBefore = true, .menuText = "Zoom &20:1", .startsGrey = true,
     .enable = Enable::ZoomRatio, .groups = kView, .zoomRatio = 0.05, .caption = "Zoom 20:1", .dialog = Dialog::FrontEnd},
    {.id = cmd::Zoom5To1, .menu = View, .menuText = "Zoom &5:1", .startsGrey = true, .enable = Enable::ZoomRatio,
     .groups = kView, .zoomRatio = 0.2, .caption = "Zoom 5:1", .dialog = Dialog::FrontEnd},
    {.id = cmd::Zoom1To1, .menu = View, .menuText = "&Zoom 1:1", .button = 12, .startsGrey = true,
     .enable = Enable::ZoomRatio, .groups = kView, .zoomRatio = 1.0, .caption = "Zoom 1:1", .dialog = Dialog::FrontEnd},
    {.id = cmd::Zoom1To10, .menu = View, .menuText = "Zoom 1:&10", .startsGrey = true, .enable = Enable::ZoomRatio,
     .groups = kView, .zoomRatio = 10.0, .caption = "Zoom 1:10", .dialog = Dialog::FrontEnd},
    {.id = cmd::Zoom1To100, .menu = View, .menuText = "Zoom 1:1&00", .startsGrey = true, .enable = Enable::ZoomRatio,
     .groups = kView, .zoomRatio = 100.0, .caption = "Zoom 1:100", .dialog = Dialog::FrontEnd},
    // Added: zooming by halves around the view's middle, the amplitude zoom, the time
    // format of the status, the ruler and the Block dialog, and the cue jumps.
    {.id = cmd::ZoomIn, .menu = View, .separatorBefore = true, .menuText = "Zoom &in", .keys = {"Ctrl+=", "Ctrl++"},
     .startsGrey = true, .enable = Enable::Samples, .groups = kView, .caption = "Zoom In", .dialog = Dialog::FrontEnd,
     .added = true},
    {.id = cmd::ZoomOut, .menu = View, .menuText = "Zoom &out", .keys = {"Ctrl+-"}, .startsGrey = true,
     .enable = Enable::Unzoom, .groups = kView, .caption = "Zoom Out", .dialog = Dialog::FrontEnd, .added = true},
    {.id = cmd::Amplitude1, .menu = View, .submenu = "A&mplitude zoom", .menuText = "\u00D7&1", .startsGrey = true,
     .enable = Enable::Samples, .groups = kView, .caption = "Amplitude Zoom 1", .dialog = Dialog::FrontEnd,
     .check = Check::Radio, .added = true},
    {.id = cmd::Amplitude2, .menu = View, .submenu = "A&mplitude zoom", .menuText = "\u00D7&2", .startsGrey = true,
     .enable = Enable::Samples, .groups = kView, .caption = "Amplitude Zoom 2", .dialog = Dialog::FrontEnd,
     .check = Check::Radio, .added = true},
    {.id = cmd::Amplitude4, .menu = View, .submenu = "A&mplitude zoom", .menuText = "\u00D7&4", .startsGrey = true,
     .enable = Enable::Samples, .groups = kView, .caption = "Amplitude Zoom 4", .dialog = Dialog::FrontEnd,
     .check = Check::Radio, .added = true},
    {.id = cmd::Amplitude8, .menu = View, .submenu = "A&mplitude zoom", .menuText = "\u00D7&8", .startsGrey = true,
     .enable = Enable::Samples, .groups = kView, .caption = "Amplitude Zoom 8", .dialog = Dialog::FrontEnd,
     .check = Check::Radio, .added = true},
    {.id = cmd::Amplitude16, .menu = View, .submenu = "A&mplitude zoom", .menuText = "\u00D71&6", .startsGrey = true,
     .enable = Enable::Samples, .groups = kView, .caption = "Amplitude Zoom 16", .dialog = Dialog::FrontEnd,
     .check = Check::Radio, .added = true},
    {.id = cmd::TimeSeconds, .menu = View, .submenu = "&Time format", .menuText = "&Seconds", .caption = "Seconds",
     .dialog = Dialog::FrontEnd, .check = Check::Radio, .added = true},
    {.id = cmd::TimeClock, .menu = View, .submenu = "&Time format", .menuText = "&h:mm:ss.mmm",
     .caption = "h:mm:ss.mmm", .dialog = Dialog::FrontEnd, .check = Check::Radio, .added = true},
    {.id = cmd::TimeFrames, .menu = View, .submenu = "&Time format", .menuText = "&Frames", .caption = "Frames",
     .dialog = Dialog::FrontEnd, .check = Check::Radio, .added = true},
    {.id = cmd::NextCue, .menu = View, .separatorBefore = true, .menuText = "&Next cue", .keys = {"Ctrl+."},
     .startsGrey = true, .enable = Enable::Samples, .groups = kView, .caption = "Next Cue",
     .dialog = Dialog::FrontEnd, .added = true},
    {.id = cmd::PreviousCue, .menu = View, .menuText = "&Previous cue", .keys = {"Ctrl+,"}, .startsGrey = true,
     .enable = Enable::Samples, .groups = kView, .caption = "Previous Cue", .dialog = Dialog::FrontEnd,
     .added = true},
    {.id = cmd::Spectrogram, .menu = View, .separatorBefore = true, .menuText = "&Spectrogram", .startsGrey = true,
     .enable = Enable::Window, .groups = kView, .caption = "Spectrogram", .dialog = Dialog::FrontEnd,
     .check = Check::Toggle, .added = true},

    // ------------------------------------------------------------ Effects
    {.id = cmd::Echo, .menu = Effects, .menuText = "&Echo...", .startsGrey = true, .enable = Enable::Samples,
     .groups = kEffects, .cliName = "echo", .cliHelp = "add the block again SECONDS later at PERCENT",
     .caption = "Echo", .dialog = Dialog::Echo, .params = kEchoParams, .run = runEcho, .helpContext = 301,
     .usesBlock = true},
    {.enable = Enable::Samples, .cliName = "reverb",
     .cliHelp = "echo with feedback: every echo echoes again, twice SECONDS apart", .caption = "Echo",
     .params = kReverbParams, .run = runReverb, .usesBlock = true},
    {.id = cmd::ExchangeChannels, .menu = Effects, .menuText = "Exchan&ge channels", .startsGrey = true,
     .enable = Enable::Stereo, .groups = kEffects, .cliName = "exchange", .cliHelp = "swap left and right in the block",
     .caption = "Exchange Channels", .run = runExchangeChannels, .usesBlock = true},
    {.id = cmd::Lowpass50, .menu = Effects, .submenu = "&Filter", .menuText = "&Lowpass 50%", .startsGrey = true,
     .enable = Enable::Samples, .groups = kEffects, .cliName = "lowpass50",
     .cliHelp = "lowpass filter at half the highest frequency", .caption = "Lowpass 50%",
     .run = runFilter<FilterKind::Lowpass50>, .usesBlock = true},
    {.id = cmd::Lowpass25, .menu = Effects, .submenu = "&Filter", .menuText = "Lowpass &25%", .startsGrey = true,
     .enable = Enable::Samples, .groups = kEffects, .cliName = "lowpass25",
     .cliHelp = "lowpass filter at a quarter of the highest frequency", .caption = "Lowpass 25%",
     .run = runFilter<FilterKind::Lowpass25>, .usesBlock = true},
    {.id = cmd::Highpass10, .menu = Effects, .submenu = "&Filter", .menuText = "Highpass &10%", .startsGrey = true,
     .enable = Enable::Samples, .groups = kEffects, .cliName = "highpass10",
     .cliHelp = "highpass filter at a tenth of the highest frequency", .caption = "Highpass 10%",
     .run = runFilter<FilterKind::Highpass10>, .usesBlock = true},
    {.id = cmd::Highpass25, .menu = Effects, .submenu = "&Filter", .menuText = "&Highpass 25%", .startsGrey = true,
     .enable = Enable::Samples, .groups = kEffects, .cliName = "highpass25",
     .cliHelp = "highpass filter at a quarter of the highest frequency", .caption = "Highpass 25%",
     .run = runFilter<FilterKind::Highpass25>, .usesBlock = true},
    {.id = cmd::Interpolate, .menu = Effects, .menuText = "Interpo&late", .startsGrey = true, .enable = Enable::Samples,
     .groups = kEffects, .cliName = "interpolate",
     .cliHelp = "replace the block by a straight line from its first sample towards its last",
     .caption = "Interpolate", .run = runInterpolate, .usesBlock = true},
    {.id = cmd::Invert, .menu = Effects, .menuText = "&Invert", .startsGrey = true, .enable = Enable::Samples,
     .groups = kEffects, .cliName = "invert", .cliHelp = "turn the block's waveform upside down",
     .caption = "Invert", .run = runInvert, .usesBlock = true},
    {.id = cmd::Mechanize, .menu = Effects, .menuText = "Mechani&ze...", .startsGrey = true, .enable = Enable::Samples,
     .groups = kEffects, .cliName = "mechanize", .cliHelp = "ring-modulate the block; a higher PERCENT, slower",
     .caption = "Mechanize", .dialog = Dialog::Number, .params = kMechanizeParams, .run = runMechanize,
     .usesBlock = true},
    {.id = cmd::Offset, .menu = Effects, .menuText = "&Offset...", .startsGrey = true, .enable = Enable::Samples,
     .groups = kEffects, .cliName = "offset",
     .cliHelp = "add VALUE (full scale 1); without VALUE: apply the measured correction", .caption = "Offset",
     .dialog = Dialog::Number, .params = kOffsetParams, .run = runOffset, .usesBlock = true},
    {.id = cmd::Pan, .menu = Effects, .menuText = "Pa&n...", .startsGrey = true, .enable = Enable::Stereo,
     .groups = kEffects, .cliName = "pan",
     .cliHelp = "balance along an envelope: X 0 to 1000 along the block, Y 100 left, 50 as is, 0 right",
     .caption = "Pan", .dialog = Dialog::Envelope, .params = kEnvelopeParams, .run = runPan, .helpContext = 5501,
     .usesBlock = true},
    {.id = cmd::Reverse, .menu = Effects, .menuText = "&Reverse", .startsGrey = true, .enable = Enable::Samples,
     .groups = kEffects, .cliName = "reverse", .cliHelp = "play the block backwards", .caption = "Reverse",
     .run = runReverse, .usesBlock = true},
    {.id = cmd::Silence, .menu = Effects, .menuText = "&Silence", .startsGrey = true, .enable = Enable::Samples,
     .groups = kEffects, .cliName = "silence", .cliHelp = "silence the block", .caption = "Silence",
     .run = runSilence, .usesBlock = true},
    {.id = cmd::ChangeVolume, .menu = Effects, .submenu = "&Volume", .menuText = "&Change...", .startsGrey = true,
     .enable = Enable::Samples, .groups = kEffects, .cliName = "volume", .cliHelp = "set the block's volume to PERCENT",
     .caption = "Change Volume", .dialog = Dialog::Number, .params = kChangeVolumeParams, .run = runChangeVolume,
     .usesBlock = true},
    {.id = cmd::FadeIn, .menu = Effects, .submenu = "&Volume", .menuText = "Fade &in...", .startsGrey = true,
     .enable = Enable::Samples, .groups = kEffects, .cliName = "fadein",
     .cliHelp = "fade in from PERCENT to full volume across the block", .caption = "Fade In",
     .dialog = Dialog::Number, .params = kFadeInParams, .run = runFadeIn, .usesBlock = true},
    {.id = cmd::FadeOut, .menu = Effects, .submenu = "&Volume", .menuText = "Fade &out...", .startsGrey = true,
     .enable = Enable::Samples, .groups = kEffects, .cliName = "fadeout",
     .cliHelp = "fade out by PERCENT across the block", .caption = "Fade Out", .dialog = Dialog::Number,
     .params = kFadeOutParams, .run = runFadeOut, .usesBlock = true},
    {.id = cmd::Maximize, .menu = Effects, .submenu = "&Volume", .menuText = "&Maximize", .startsGrey = true,
     .enable = Enable::Samples, .groups = kEffects, .cliName = "maximize",
     .cliHelp = "raise the block's volume until its peak is at full scale", .caption = "Maximize",
     .run = runMaximize, .usesBlock = true},
    {.id = cmd::Normalize, .menu = Effects, .submenu = "&Volume", .menuText = "&Normalize...", .startsGrey = true,
     .enable = Enable::Samples, .groups = kEffects, .cliName = "normalize",
     .cliSyntax = "lufs TARGET [CEILING] | normalize peak TARGET",
     .cliHelp = "one gain to an integrated loudness (LUFS), under a true-peak CEILING (dBTP) when given, "
                "or to a sample peak (dBFS)",
     .caption = "Normalize", .dialog = Dialog::FrontEnd, .params = kNormalizeParams, .helpContext = 5503,
     .usesBlock = true, .added = true},
    {.id = cmd::Shape, .menu = Effects, .submenu = "&Volume", .menuText = "&Shape...", .startsGrey = true,
     .enable = Enable::Samples, .groups = kEffects, .cliName = "shape",
     .cliHelp = "volume along an envelope: X 0 to 1000 along the block, Y 0 to 100 (150%)",
     .caption = "Shape Volume", .dialog = Dialog::Envelope, .params = kEnvelopeParams, .run = runShape,
     .helpContext = 5502, .usesBlock = true},
    {.id = cmd::PlaybackRate, .menu = Effects, .separatorBefore = true, .menuText = "&Playback rate...",
     .startsGrey = true, .enable = Enable::Samples, .groups = kEffects, .cliName = "playrate",
     .cliHelp = "play at RATE frames per second; the samples stay", .caption = "Playback Rate",
     .dialog = Dialog::Number, .params = kPlaybackRateParams, .run = runPlaybackRate},
    {.id = cmd::Resample, .menu = Effects, .menuText = "Resa&mple...", .startsGrey = true, .enable = Enable::Samples,
     .groups = kEffects, .cliName = "resample",
     .cliHelp = "convert the whole sound to RATE; nointerp: without interpolating", .caption = "Resample",
     .dialog = Dialog::Resample, .params = kResampleParams, .run = runResample},
    {.id = cmd::Transpose, .menu = Effects, .menuText = "&Transpose...", .startsGrey = true, .enable = Enable::Samples,
     .groups = kEffects, .cliName = "transpose", .cliHelp = "change the pitch by the interval (notes C to C2)",
     .caption = "Transpose", .dialog = Dialog::Transpose, .params = kTransposeParams, .run = runTranspose,
     .helpContext = 307},
    {.id = cmd::Evaluator, .menu = Effects, .separatorBefore = true, .menuText = "E&xpression evaluator...",
     .startsGrey = true, .enable = Enable::Window, .groups = kEffects, .cliName = "eval",
     .cliHelp = "evaluate an expression into the block (f: the starting value of f)",
     .caption = "Expression Evaluator", .dialog = Dialog::FrontEnd, .params = kEvalParams, .helpContext = 5500},
    {.id = cmd::Statistics, .menu = Effects, .separatorBefore = true, .menuText = "St&atistics...",
     .startsGrey = true, .enable = Enable::Samples, .groups = kEffects, .cliName = "stats",
     .cliHelp = "print the block's peaks, RMS, DC offset and loudness (the whole sound when the block is one "
                "frame) as key: value lines",
     .caption = "Statistics", .dialog = Dialog::FrontEnd, .helpContext = 5504, .added = true},

    // ------------------------------------------------------------ Options
    {.id = cmd::InputDevice, .menu = Options, .menuText = "&Input device...", .caption = "Input Device",
     .dialog = Dialog::FrontEnd, .helpContext = 6100},
    {.id = cmd::OutputDevice, .menu = Options, .menuText = "&Output device...", .caption = "Output Device",
     .dialog = Dialog::FrontEnd, .helpContext = 6200},
    {.id = cmd::AuxVolume, .menu = Options, .menuText = "&Aux volume...", .caption = "Auxiliary Volume",
     .dialog = Dialog::FrontEnd, .helpContext = 6400},
    {.id = cmd::Settings, .menu = Options, .menuText = "&Settings...", .caption = "Settings",
     .dialog = Dialog::FrontEnd, .helpContext = 6300},
    {.id = cmd::Editing, .menu = Options, .menuText = "&Editing...", .startsGrey = true, .enable = Enable::Samples,
     .groups = kEffects, .caption = "Editing Options", .dialog = Dialog::FrontEnd, .helpContext = 6500},

    // ------------------------------------------------------------ Window
    {.id = cmd::Tile, .menu = Menu::Window, .menuText = "&Tile", .caption = "Tile", .dialog = Dialog::FrontEnd},
    {.id = cmd::Cascade, .menu = Menu::Window, .menuText = "&Cascade", .caption = "Cascade",
     .dialog = Dialog::FrontEnd},
    {.id = cmd::ArrangeIcons, .menu = Menu::Window, .menuText = "&Arrange icons", .caption = "Arrange Icons",
     .dialog = Dialog::FrontEnd},

    // ------------------------------------------------------------ Help
    {.id = cmd::HelpContents, .menu = Help, .menuText = "&Contents", .keys = {"F1"}, .caption = "Contents",
     .dialog = Dialog::FrontEnd, .helpContext = 65535},
    {.id = cmd::About, .menu = Help, .separatorBefore = true, .menuText = "&About...", .caption = "About Sonorell",
     .dialog = Dialog::FrontEnd},

    // ------------------------------------------------------------ button 15
    {.id = cmd::CycleChannels, .button = 15, .enable = Enable::Stereo, .groups = kEdit, .caption = "Channels",
     .run = runCycleChannels},

    // ------------------------------------------------------------ keys without a menu item
    // Ctrl+0 unzooms, beside the View menu's "&Unzoom".
    {.id = cmd::UnzoomKey, .menuText = "Unzoom", .keys = {"Ctrl+0"}, .startsGrey = true, .enable = Enable::Unzoom,
     .groups = kView,
     .caption = "Unzoom", .dialog = Dialog::FrontEnd, .added = true},

    // ------------------------------------------------------------ the transport
    // The Device Controls' buttons, on keys of the sound window that has the keyboard.
    // Nothing happens on an empty sound.
    {.id = cmd::Play, .menuText = "Play", .keys = {"Space", "F4"}, .enable = Enable::Samples, .caption = "Play",
     .dialog = Dialog::FrontEnd, .keyScope = KeyScope::SoundWindow, .added = true},
    {.id = cmd::Stop, .menuText = "Stop", .keys = {"Esc", "F8"}, .enable = Enable::Samples, .caption = "Stop",
     .dialog = Dialog::FrontEnd, .keyScope = KeyScope::SoundWindow, .added = true},
    {.id = cmd::Record, .menuText = "Record", .keys = {"Ctrl+R"}, .enable = Enable::Samples, .caption = "Record",
     .dialog = Dialog::FrontEnd, .keyScope = KeyScope::SoundWindow, .added = true},
    {.id = cmd::Rewind, .menuText = "Rewind", .keys = {"F5"}, .enable = Enable::Samples, .caption = "Rewind",
     .dialog = Dialog::FrontEnd, .keyScope = KeyScope::SoundWindow, .added = true},
    {.id = cmd::Pause, .menuText = "Pause", .keys = {"F6", "Pause"}, .enable = Enable::Samples, .caption = "Pause",
     .dialog = Dialog::FrontEnd, .keyScope = KeyScope::SoundWindow, .added = true},
    {.id = cmd::FastForward, .menuText = "Fast forward", .keys = {"F7"}, .enable = Enable::Samples,
     .caption = "Fast Forward", .dialog = Dialog::FrontEnd, .keyScope = KeyScope::SoundWindow, .added = true},
};

// Pairs each Menu value with its bar title and mnemonic, in bar order; the table's entries name
// these values in their menu field.
constexpr MenuTitle kMenuBar[] = {
    {File, "&File"},       {Edit, "&Edit"},         {View, "&View"}, {Effects, "Effe&cts"},
    {Options, "&Options"}, {Menu::Window, "&Window"}, {Help, "&Help"},
};

}  // namespace

// A span over the static array, valid for the whole run of the program.
std::span<const MenuTitle> menuBar() { return kMenuBar; }

// Every entry in table order, command-line-only ones first; a front end builds menus, buttons,
// keys and help from it.
std::span<const CommandInfo> commandTable() { return kCommands; }

const CommandInfo* findCommand(int id)
{
    // cmd::None is refused before the scan, so no entry is ever returned for it.
    if (id == cmd::None) return nullptr;
    // A linear scan in table order, where the first entry with the id wins.
    for (const CommandInfo& info : kCommands)
        if (info.id == id) return &info;
    return nullptr;
}

const CommandInfo* findCommand(std::string_view cliName)
{
    // An empty name matches nothing, so an entry with no command-line word, as most menu-only
    // items have, is never found by name.
    if (cliName.empty()) return nullptr;
    // Exact comparison: "reverb" finds its own entry, whose run forces the reverb, and not Echo's.
    for (const CommandInfo& info : kCommands)
        if (info.cliName == cliName) return &info;
    return nullptr;
}

const CommandInfo* commandOnButton(int button)
{
    // Buttons are numbered from 1; 0 or below means no button and finds nothing.
    if (button < 1) return nullptr;
    // The first entry on the button wins; button 15 is the channel cycle entry, which has no menu
    // item.
    for (const CommandInfo& info : kCommands)
        if (info.button == button) return &info;
    return nullptr;
}

std::string cliSynopsis(const CommandInfo& info)
{
    // The command word always comes first, even when cliSyntax is given.
    std::string text(info.cliName);
    // A written cliSyntax replaces the generated list: for "cue" the result is "cue add POSITION
    // NAME [NOTE] | cue delete ID".
    if (!info.cliSyntax.empty()) return text + " " + std::string(info.cliSyntax);
    for (const ParamSpec& p : info.params) {
        // The cliName is preferred, then the keyword; Echo's Reverb flag has neither and is
        // skipped.
        const std::string_view word = p.cliName.empty() ? p.keyword : p.cliName;
        if (word.empty()) continue;  // a flag the command line does not have
        // Flags are always bracketed, as are optional values, since either may be left out.
        const bool optional = p.optional || p.kind == ParamKind::Flag;
        // Mix gives "mix PERCENT [WAVFILE]" and Echo gives "echo SECONDS PERCENT", each word after
        // a single space.
        text += optional ? " [" + std::string(word) + "]" : " " + std::string(word);
    }
    return text;
}

bool valuesFit(const CommandInfo& info, std::span<const ParamValue> values)
{
    // The public form of paramsFit over the entry's own specs, for front ends that check values
    // before running.
    return paramsFit(info.params, values);
}

bool executeCommand(const CommandInfo& info, CommandContext& context)
{
    // An entry without a run function and values that do not fit both return false before anything
    // touches the sound.
    if (info.run == nullptr || !valuesFit(info, context.values)) return false;
    // Built from an empty first argument and the entry's id, and alive for the whole run call.
    const UndoLabel command({}, info.id);
    // The run function's result is the command's result; where a run uses report, the user has
    // already seen why it failed.
    return info.run(context);
}

}  // namespace sonorell
