/*
 * Turns the run's remaining words into commands. runCommand looks a name up in the command table
 * and reads its arguments with takeValue, which works by each parameter's kind and keyword. It
 * then calls either a handler from the lazily built name map or runEngineCommand, which gives the
 * engine a clipboard over the session's bytes, or a read-only file image when a File argument was
 * given. Every refusal ends the run through Session::usage or Session::fail, so a caller never
 * sees a partial result.
 */
#include "cli/commands.h"

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <optional>
#include <vector>

#include "cli/input.h"
#include "core/encodings.h"
#include "edit/undo_store.h"
#include "effects/effect_commands.h"
#include "effects/effects.h"

namespace sonorell::cli {

namespace {

// The fixed opening of --help; usageText appends one line per named command after it, so it must
// end with the COMMANDS heading.
const char* const kUsageHead = R"(Usage: sonorell-cli [OPTIONS] INPUT [COMMAND [ARGS...]]...

Runs the editor's commands on one sound, left to right, with an in-process clipboard.

INPUT
  PATH                          a sound file; its format is detected as the editor's Open does
  new:RATE,SECONDS,BITS,CHANNELS
                                a new silent WAVE sound (BITS 8, 16, 24, 32 or 32f for
                                float; CHANNELS 1 or 2)

OPTIONS
  --width 8|16                  preferred working width (default 16); with the "Full
                                Precision" setting it chooses only between 8 and 16 bits
                                for the µLaw and ADPCM of WAVE, VOC and Sun files
  --quality 0..10               quality of Ogg Vorbis, Opus and MP3 exports (default:
                                libsndfile's own)
  --raw ENCODING,CHANNELS,RATE  how to read a file that no format recognises
  --quiet                       no progress bar
  --yes                         answer Yes/OK to every question (default: No/Cancel)
  --help                        this text
  --                            the options end; INPUT may begin with "-"

COMMANDS
)";

const char* const kUsageTail = R"(
Messages the editor would show go to stderr as "CAPTION: text".
Exit status: 0 success, 1 an operation or file failed (the run stops there), 2 usage
error, 128 + N when signal N (SIGINT, SIGTERM, SIGHUP, SIGQUIT) ended the run.
)";

// ---------------------------------------------------------------- reading arguments

bool notCommand(const std::string& word) { return !isCommandName(word); }

// Looks at the next word without taking it; false when no words are left, so an optional argument
// at the end of a run reads as absent.
template <class Accept>
bool nextIs(const Session& s, Accept accept)
{
    return !s.atEnd() && accept(s.peek());
}

// The name a missing argument is called by: the prompt's field for a number checked as
// the prompt checks it, else the argument's name on the command line.
std::string argumentName(const ParamSpec& p)
{
    // Only a number whose range goes through the prompt's check is named by its prompt field,
    // because that check's messages use the field; any other argument is named by cliName, or by
    // keyword when cliName is empty.
    const bool prompted = (p.kind == ParamKind::Integer && p.intRange != nullptr) ||
                          (p.kind == ParamKind::Real && p.realRange != nullptr);
    if (prompted && !p.field.empty()) return std::string(p.field);
    return std::string(p.cliName.empty() ? p.keyword : p.cliName);
}

int32_t integerValue(const ParamSpec& p, const std::string& name, const std::string& text)
{
    // With a range, the prompt's own check parses and bounds the text and gives its message;
    // without one, any whole number within int32_t is taken, so 3000000000 is refused.
    if (p.intRange != nullptr)
        return checkedLong(std::string(p.field).c_str(), text, p.intRange->minimum, p.intRange->maximum);
    const auto v = parseInteger(text);
    if (!v || *v < std::numeric_limits<int32_t>::min() || *v > std::numeric_limits<int32_t>::max())
        Session::usage(name + " must be a whole number: " + text);
    return static_cast<int32_t>(*v);
}

double realValue(const ParamSpec& p, const std::string& name, const std::string& text)
{
    // The same split as integerValue: a range sends the text through the prompt's check, otherwise
    // any number parseReal accepts is taken without bounds.
    if (p.realRange != nullptr)
        return checkedReal(std::string(p.field).c_str(), text, p.realRange->minimum, p.realRange->maximum);
    const auto v = parseReal(text);
    if (!v) Session::usage(name + " must be a number: " + text);
    return *v;
}

int32_t noteValue(const std::string& name, const std::string& text)
{
    for (std::size_t i = 0; i < kNoteNames.size(); ++i)
        if (kNoteNames[i] == text) return static_cast<int32_t>(i);
    Session::usage(name + " must be a note name from " + std::string(kNoteNames.front()) + " to " +
                   std::string(kNoteNames.back()) + ": " + text);
}

// "X:Y,X:Y,..." with X 0 .. 1000 along the block and Y 0 .. 100.
Envelope envelopeValue(const std::string& text)
{
    Envelope envelope;
    std::size_t at = 0;
    // Each pass reads up to the next comma, or to the end when none is left; moving at past the
    // end after the last point stops the loop. For "0:0,1000:100" the passes read "0:0" and then
    // "1000:100". A trailing comma leaves an empty last point, which is checked like any other.
    while (at <= text.size()) {
        const std::size_t comma = std::min(text.find(',', at), text.size());
        const std::string point = text.substr(at, comma - at);
        const std::size_t colon = point.find(':');
        const auto x = parseInteger(point.substr(0, colon));
        const auto y = colon == std::string::npos ? std::nullopt : parseInteger(point.substr(colon + 1));
        // Each point is bounded on its own here; the order of the points and the two end points
        // are left to envelopeIsValid once all are read.
        if (!x || !y || *x < 0 || *x > 1000 || *y < 0 || *y > 100)
            Session::usage("envelope points are X:Y with X 0 to 1000 and Y 0 to 100: " + point);
        envelope.points.push_back({static_cast<int16_t>(*x), static_cast<int16_t>(*y)});
        at = comma + 1;
    }
    if (!envelopeIsValid(envelope))
        Session::usage("an envelope needs at least two points, from X 0 to X 1000, X never decreasing");
    return envelope;
}

// A value written after its keyword in the same word: "f=440".
ParamValue prefixedValue(Session& s, const ParamSpec& p, const std::string& name)
{
    const std::string keyword(p.keyword);
    const auto hasKeyword = [&](const std::string& w) { return w.starts_with(keyword); };
    // An optional prefixed argument is present only when the next word starts with the keyword;
    // otherwise nothing is taken and it reads as monostate.
    if (p.optional && !nextIs(s, hasKeyword)) return std::monostate{};
    const std::string word = s.take(name.c_str());
    if (!hasKeyword(word)) Session::usage(name + " must be written " + keyword + "VALUE: " + word);
    // For "f=440" with keyword "f=" the text is "440"; a bare "f=" leaves an empty text for the
    // kind's check to judge.
    const std::string text = word.substr(keyword.size());
    switch (p.kind) {
    case ParamKind::Integer:
        // Without a range the word is checked here, so that the message quotes the whole word with
        // its keyword; with a range, the prompt's check speaks instead.
        if (p.intRange == nullptr && !parseInteger(text)) Session::usage(keyword + " takes a whole number: " + word);
        return integerValue(p, name, text);
    case ParamKind::Real:
        if (p.realRange == nullptr && !parseReal(text)) Session::usage(keyword + " takes a number: " + word);
        return realValue(p, name, text);
    default: return text;
    }
}

// ---------------------------------------------------------------- the clipboards

// The run's own clipboard, which copy and cut fill.
class SessionClipboard final : public CommandClipboard {
public:
    explicit SessionClipboard(Session& session) : session_(session) {}
    // Gives a copy of the session's bytes, or nullopt while nothing has been copied or cut, so an
    // empty buffer and no clipboard look the same to a command.
    std::optional<std::vector<uint8_t>> image() override
    {
        if (session_.clipboard.empty()) return std::nullopt;
        return session_.clipboard;
    }
    void setImage(const ByteBlock& image) override
    {
        session_.clipboard.assign(image.data(), image.data() + image.size());
    }

private:
    Session& session_;
};

// A WAVE file named on the command line, read in place of the clipboard.
class FileImage final : public CommandClipboard {
public:
    // The file is read when this is built, so an unreadable file ends the run before the command
    // starts; setImage drops writes, which leaves the run's clipboard unchanged.
    explicit FileImage(const std::string& path) : bytes_(readImageFile(path)) {}
    std::optional<std::vector<uint8_t>> image() override { return bytes_; }
    void setImage(const ByteBlock&) override {}

private:
    std::vector<uint8_t> bytes_;
};

// ---------------------------------------------------------------- running

// Undo and Redo: refused with a word when undo is off for the run or there is nothing
// to give back.
void refuseUnlessUndoable(const Session& s, const Sound& sound, bool redo)
{
    // The reason is checked first, so with undo off the user learns why rather than hearing
    // "nothing to undo".
    if (!s.undoOffReason.empty()) Session::fail("undo is off: " + s.undoOffReason);
    if (!redo && !undoAvailable(sound)) Session::fail("nothing to undo");
    if (redo && !redoAvailable(sound)) Session::fail("nothing to redo");
}

// An engine command: what the editor would have greyed, the tool refuses with a word;
// a failure the command has reported ends the run with status 1.
void runEngineCommand(Session& s, const CommandInfo& info, std::span<const ParamValue> values)
{
    // The checks follow the editor's enabling rules in this order: a sound, a block inside it,
    // stereo, then undo history, each ending the run with its own message.
    if (!s.sound) Session::fail("no sound");
    Sound& sound = *s.sound;
    if (info.usesBlock && !effectBlockIsValid(sound)) Session::fail("the marked block does not lie inside the sound");
    if (info.enable == Enable::Stereo && sound.channels < 2)
        Session::fail(std::string(info.cliName) + " needs a stereo sound");
    if (info.enable == Enable::Undo) refuseUnlessUndoable(s, sound, false);

    SessionClipboard own(s);
    std::optional<FileImage> file;
    // A File argument that was given replaces the clipboard for this command; an optional one left
    // out is monostate and is skipped. With several, the last one read is used.
    for (std::size_t i = 0; i < info.params.size(); ++i) {
        const auto* path = std::get_if<std::string>(&values[i]);
        if (info.params[i].kind == ParamKind::File && path != nullptr) file.emplace(*path);
    }
    CommandClipboard& clipboard = file ? static_cast<CommandClipboard&>(*file) : own;
    // Checked only against the session's buffer, so a named file serves even when copy has never
    // run.
    if (info.enable == Enable::Clipboard && !file && s.clipboard.empty()) Session::fail("the clipboard is empty");

    CommandContext context{sound, values, &clipboard};
    // No message here, because the command has already reported its failure.
    if (!executeCommand(info, context)) Session::fail();
}

// Declared ahead so that the handler map can be defined after the functions it lists.
const FrontEndHandlers& frontEndHandlers();

// ---------------------------------------------------------------- the tool's own commands

std::string trimmed(std::string text)
{
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

// A text between double quotes on one line: control characters, quotes and backslashes
// escaped, so that no text can forge a line of its own.
std::string quotedText(std::string_view text)
{
    std::string out;
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        switch (c) {
        case '\n': out += "\\n"; break;
        case '\t': out += "\\t"; break;
        case '\r': out += "\\r"; break;
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        default:
            // Any other control byte, and DEL, becomes \x with two lowercase hex digits, so byte
            // 0x1b becomes "\x1b"; bytes from 0x80 up pass through unchanged.
            if (c < 0x20 || c == 0x7F) {
                static constexpr char kHex[] = "0123456789abcdef";
                out += "\\x";
                out += kHex[c >> 4];
                out += kHex[c & 15];
            } else {
                out += ch;
            }
        }
    }
    return out;
}

Sound& soundOf(Session& s)
{
    if (!s.sound) Session::fail("no sound");
    return *s.sound;
}

void info(Session& s, const CommandInfo&, std::span<const ParamValue>)
{
    Sound& sound = soundOf(s);
    std::printf("file: %s\n", sound.fileName ? sound.fileName->c_str() : "");
    // As the status line shows it, with the note for µLaw or ADPCM decoded to 8 bits.
    std::string format = describeFormat(sound.fileType, sound.format, sound.width());
    if (sound.lowerQuality) format += "(lower quality) ";
    std::printf("format: %s\n", trimmed(format).c_str());
    std::printf("type: %d\n", sound.fileType);
    std::printf("encoding: %d\n", sound.format);
    std::printf("rate: %" PRId32 "\n", sound.sampleRate);
    std::printf("channels: %d\n", sound.channels);
    // A float sound's bits are marked "f" ("32f").
    std::printf("bits: %d%s\n", sound.bitsPerSample, sound.isFloat() ? "f" : "");
    std::printf("frames: %" PRId32 "\n", sound.frameCount);
    // A zero rate gives 0 seconds rather than a division by zero; 88200 frames at 44100 Hz print
    // 2.000.
    const double seconds = sound.sampleRate > 0 ? static_cast<double>(sound.frameCount) / sound.sampleRate : 0.0;
    std::printf("seconds: %.3f\n", seconds);
    std::printf("start: %" PRId32 "\n", sound.startMarker);
    std::printf("finish: %" PRId32 "\n", sound.finishMarker);
    std::printf("modified: %d\n", sound.modified ? 1 : 0);
    // Names and notes pass through quotedText so that each cue stays on one line.
    for (const CuePoint& cue : sound.cues)
        std::printf("cue: %" PRId32 " %" PRId32 " \"%s\" \"%s\"\n", cue.id, cue.position, quotedText(cue.name).c_str(),
                    quotedText(cue.note).c_str());
    // What could not be written ends the run before any later command.
    if (std::fflush(stdout) != 0 || std::ferror(stdout))
        Session::fail(std::string("cannot write to standard output: ") + std::strerror(errno));
}

// "select START FINISH" or "select all".
void select(Session& s, const CommandInfo& entry, std::span<const ParamValue>)
{
    Sound& sound = soundOf(s);
    // The word all is taken only when it comes next; otherwise both markers are read through the
    // entry's parameters, because select reads its own arguments. An empty sound gets both markers
    // at 0.
    if (nextIs(s, [](const std::string& w) { return w == "all"; })) {
        s.take("all");
        sound.startMarker = 0;
        sound.finishMarker = sound.frameCount > 0 ? sound.frameCount - 1 : 0;
        return;
    }
    const int32_t start = std::get<int32_t>(takeValue(s, entry.params[0]));
    const int32_t finish = std::get<int32_t>(takeValue(s, entry.params[1]));
    // Finish is inclusive, so with 1000 frames the largest finish is 999, and an empty sound
    // refuses every explicit block.
    if (start < 0 || finish < start || finish >= sound.frameCount)
        Session::usage("select: the block must lie inside the sound (0 to " +
                       std::to_string(sound.frameCount - 1) + ")");
    sound.startMarker = start;
    sound.finishMarker = finish;
}

void redo(Session& s, const CommandInfo&, std::span<const ParamValue>)
{
    Sound& sound = soundOf(s);
    refuseUnlessUndoable(s, sound, true);
    redoCommand(&sound);
}

void channel(Session& s, const CommandInfo&, std::span<const ParamValue> values)
{
    Sound& sound = soundOf(s);
    const std::string& which = std::get<std::string>(values[0]);
    // both, left and right become modes 0, 1 and 2; any other word is a usage error before the
    // sound is touched.
    const int mode = which == "both" ? 0 : which == "left" ? 1 : which == "right" ? 2 : -1;
    if (mode < 0) Session::usage("channel takes both, left or right");
    if (!sound.setChannelMode(mode)) Session::fail("channel: a mono sound has only both channels");
}

const FrontEndHandlers& frontEndHandlers()
{
    // Built once, on the first call, from the four tool commands here and each group's additions;
    // a group that assigns a name already present replaces that handler.
    static const FrontEndHandlers handlers = [] {
        FrontEndHandlers h{
            {"info", info},
            {"select", select},
            {"channel", channel},
            {"redo", redo},
        };
        addFileCommands(h);
        addOperationCommands(h);
        addAnalysisCommands(h);
        return h;
    }();
    return handlers;
}

void appendCommand(std::string& out, const CommandInfo& info)
{
    // Help starts in column 32, two spaces of indent plus 30, as the option help does in
    // kUsageHead; a 12-character synopsis gets 18 spaces, while one of 30 or more pushes the help
    // onto an indented next line.
    constexpr std::size_t kColumn = 30;
    const std::string synopsis = cliSynopsis(info);
    out += "  " + synopsis;
    if (synopsis.size() < kColumn) out.append(kColumn - synopsis.size(), ' ');
    else out += "\n" + std::string(kColumn + 2, ' ');
    out += info.cliHelp;
    out += '\n';
}

std::string joined(std::span<const std::string_view> words)
{
    std::string text;
    for (std::string_view w : words) text += (text.empty() ? "" : ", ") + std::string(w);
    return text;
}

}  // namespace

ParamValue takeValue(Session& s, const ParamSpec& p)
{
    const std::string name = argumentName(p);
    // A Flag is never an error: its keyword, when present, gives keywordMeans; when it is absent,
    // or the flag has no keyword at all, the result is the opposite.
    if (p.kind == ParamKind::Flag) {
        if (p.keyword.empty()) return !p.keywordMeans;  // not on the command line
        const std::string keyword(p.keyword);
        if (!nextIs(s, [&](const std::string& w) { return w == keyword; })) return !p.keywordMeans;
        s.take(keyword.c_str());
        return p.keywordMeans;
    }
    if (!p.keyword.empty()) return prefixedValue(s, p, name);
    switch (p.kind) {
    case ParamKind::Integer:
        // An optional number is taken only when the next word parses as one, so a following
        // command name is not swallowed.
        if (p.optional && !nextIs(s, [](const std::string& w) { return parseInteger(w).has_value(); }))
            return std::monostate{};
        return integerValue(p, name, s.take(name.c_str()));
    case ParamKind::Real:
        if (p.optional && !nextIs(s, [](const std::string& w) { return parseReal(w).has_value(); }))
            return std::monostate{};
        return realValue(p, name, s.take(name.c_str()));
    case ParamKind::Note: return noteValue(name, s.take(name.c_str()));
    case ParamKind::Envelope: return envelopeValue(s.take(name.c_str()));
    case ParamKind::File:
    case ParamKind::Text:
        // An optional text or file is absent when the next word is a command name, so such an
        // argument cannot itself be a command's name.
        if (p.optional && !nextIs(s, notCommand)) return std::monostate{};
        return s.take(name.c_str());
    case ParamKind::Flag: break;
    }
    return std::monostate{};
}

bool isCommandName(const std::string& word)
{
    return findCommand(word) != nullptr;
}

bool runCommand(const std::string& name, Session& session)
{
    const CommandInfo* info = findCommand(name);
    if (info == nullptr) return false;
    FrontEndHandler handler = nullptr;
    // An entry without an engine run is carried out by the tool; if no handler is registered for
    // it, the name counts as unknown.
    if (info->run == nullptr) {
        const auto it = frontEndHandlers().find(info->cliName);
        if (it == frontEndHandlers().end()) return false;
        handler = it->second;
    }
    std::vector<ParamValue> values;
    // Entries with cliSyntax read their own arguments, so values stays empty for them.
    if (info->cliSyntax.empty()) {
        for (const ParamSpec& p : info->params) values.push_back(takeValue(session, p));
    }
    if (handler != nullptr) handler(session, *info, values);
    else runEngineCommand(session, *info, values);
    return true;
}

std::string usageText()
{
    std::string text = kUsageHead;
    for (const CommandInfo& info : commandTable())
        if (!info.cliName.empty()) appendCommand(text, info);
    text += "\nEXPORT\n";
    const auto formats = formatNames();
    const std::size_t firstLine = 10;  // the Export dialog's first list; the containers follow
    // Needs at least ten format names; any that remain go on the second line.
    text += "  FORMAT: " + joined({formats.begin(), formats.begin() + firstLine}) + "\n";
    text += "          " + joined({formats.begin() + firstLine, formats.end()}) + "\n";
    text += "  ENCODING: " + joined(encodingNames()) + "\n";
    text += "    (wav also takes s24, s32 and float; flac takes s8, s16 and s24; aiff and caf\n"
            "    s8, s16, s24, s32 and float, w64 and rf64 the same with u8 for s8; ogg vorbis,\n"
            "    opus opus at 8000, 12000, 16000, 24000 or 48000 Hz, mp3 mp3)\n";
    text += "  CHANNELS: 1, 2 or same\n";
    text += kUsageTail;
    return text;
}

}  // namespace sonorell::cli
