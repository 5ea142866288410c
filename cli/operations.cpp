// The edit, effect, evaluator, undo and cue commands of the command-line tool.

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>

#include "program/services.h"
#include "cli/commands.h"
#include "cli/input.h"
#include "edit/edit_ops.h"
#include "effects/effect_commands.h"
#include "evaluator/evaluate.h"

namespace sonorell::cli {

namespace {

bool notCommand(const std::string& word) { return !isCommandName(word); }

// A command that reports its own failure through a message ends the run with status 1.
void check(bool ok)
{
    if (!ok) Session::fail();
}

// Refuses a block the effects would refuse, with a word for the user.
Sound& blockSound(Session& s)
{
    Sound& sound = *s.sound;
    if (!effectBlockIsValid(sound)) Session::fail("the marked block does not lie inside the sound");
    return sound;
}

Sound& stereoSound(Session& s, const char* command)
{
    Sound& sound = blockSound(s);
    if (sound.channels != 2) Session::fail(std::string(command) + " needs a stereo sound");
    return sound;
}

int32_t intArg(Session& s, const char* field, const IntRangeSpec& range)
{
    return checkedLong(field, s.take(field), range.minimum, range.maximum);
}

double realArg(Session& s, const char* field, const RealRangeSpec& range)
{
    return checkedReal(field, s.take(field), range.minimum, range.maximum);
}

// The clipboard image: a WAVE file given on the command line, or what copy/cut left.
std::vector<uint8_t> imageFor(Session& s)
{
    if (auto path = s.takeIf(notCommand)) {
        std::ifstream in(*path, std::ios::binary);
        if (!in) Session::fail("cannot read " + *path);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    if (s.clipboard.empty()) Session::fail("the clipboard is empty");
    return s.clipboard;
}

void keepImage(Session& s, std::optional<ByteBlock> image)
{
    if (!image) Session::fail();
    s.clipboard.assign(image->data(), image->data() + image->size());
}

// "X:Y,X:Y,..." with X 0 .. 1000 along the block and Y 0 .. 100.
Envelope envelopeArg(Session& s)
{
    const std::string text = s.take("X:Y,...");
    Envelope envelope;
    std::size_t at = 0;
    while (at <= text.size()) {
        const std::size_t comma = std::min(text.find(',', at), text.size());
        const std::string point = text.substr(at, comma - at);
        const std::size_t colon = point.find(':');
        const auto x = parseInteger(point.substr(0, colon));
        const auto y = colon == std::string::npos ? std::nullopt : parseInteger(point.substr(colon + 1));
        if (!x || !y || *x < 0 || *x > 1000 || *y < 0 || *y > 100)
            Session::usage("envelope points are X:Y with X 0 to 1000 and Y 0 to 100: " + point);
        envelope.points.push_back({static_cast<int16_t>(*x), static_cast<int16_t>(*y)});
        at = comma + 1;
    }
    if (!envelopeIsValid(envelope))
        Session::usage("an envelope needs at least two points, from X 0 to X 1000, X never decreasing");
    return envelope;
}

int noteArg(Session& s, const char* what)
{
    const std::string name = s.take(what);
    for (std::size_t i = 0; i < kNoteNames.size(); ++i)
        if (kNoteNames[i] == name) return static_cast<int>(i);
    Session::usage(std::string(what) + " must be a note name from C to C2: " + name);
}

void evaluate(Session& s)
{
    Sound& sound = *s.sound;
    const std::string expression = s.take("EXPRESSION");
    EvalVariables variables;
    if (auto f = s.takeIf([](const std::string& w) { return w.rfind("f=", 0) == 0; })) {
        const auto value = parseReal(f->substr(2));
        if (!value) Session::usage("f= takes a number: " + *f);
        variables.f = *value;
    }
    // The registry lets wave1 .. wave5 name open sounds; here the one sound is wave1.
    SoundRegistry& registry = services().registry;
    const int slot = registry.slotOf(&sound) >= 0 ? -1 : registry.registerWindow(&sound);
    const EvaluationResult result = evaluateExpression(expression, sound, variables);
    if (slot >= 0) registry.unregisterWindow(slot);
    if (result.undoDeclined) Session::fail();
    if (!result.ok()) {
        std::string where;
        if (result.errorPosition >= 0) where = " at position " + std::to_string(result.errorPosition);
        showMessage("Evaluator", std::string(result.text) + where);
        Session::fail();
    }
}

void undo(Session& s)
{
    UndoService* store = services().undo;
    if (!services().allowUndo || store == nullptr || !store->ownsSnapshot(*s.sound)) {
        Session::fail("nothing to undo");
    }
    stopIfPlaying(*s.sound);
    store->restore(*s.sound);
}

void cue(Session& s)
{
    Sound& sound = *s.sound;
    const std::string what = s.take("add|delete");
    if (what == "add") {
        const int32_t position = s.takeInt("POSITION");
        if (position < 0) Session::usage("a cue position is a frame number from 0");
        const std::string name = s.take("NAME");
        const std::string note = s.takeIf(notCommand).value_or("");
        if (!sound.cues.add(name, note, position)) Session::fail("cannot add the cue point");
        sound.setModified(true);
    } else if (what == "delete") {
        const int index = sound.cues.indexOf(s.takeInt("ID"));
        if (index < 0) Session::fail("no cue point has that id");
        sound.cues.remove(index);
        sound.setModified(true);
    } else {
        Session::usage("cue takes add or delete");
    }
}

}  // namespace

void addOperationCommands(CommandTable& t)
{
    // Edits.
    t["copy"] = [](Session& s) { keepImage(s, copyCommand(blockSound(s))); };
    t["cut"] = [](Session& s) { keepImage(s, cutCommand(blockSound(s))); };
    t["paste"] = [](Session& s) {
        const auto image = imageFor(s);
        check(pasteCommand(*s.sound, image));
    };
    t["mix"] = [](Session& s) {
        const int32_t percent = checkedLong("Volume", s.take("PERCENT"), kMixVolumeMin, kMixVolumeMax);
        const auto image = imageFor(s);
        check(mixCommand(*s.sound, image, percent));
    };
    t["delete"] = [](Session& s) { check(deleteCommand(blockSound(s))); };
    t["trim"] = [](Session& s) { check(trimCommand(blockSound(s))); };
    t["insert"] = [](Session& s) {
        check(insertSpaceCommand(*s.sound, realArg(s, "Time", insertTimeRange)));
    };

    // Amplitude.
    t["volume"] = [](Session& s) { check(changeVolumeCommand(blockSound(s), intArg(s, "Volume", percentVolumeRange))); };
    t["maximize"] = [](Session& s) { check(maximizeCommand(blockSound(s))); };
    t["fadein"] = [](Session& s) { check(fadeInCommand(blockSound(s), intArg(s, "Volume", initialVolumeRange))); };
    t["fadeout"] = [](Session& s) { check(fadeOutCommand(blockSound(s), intArg(s, "Fade", fadeRange))); };
    t["invert"] = [](Session& s) { check(invertCommand(blockSound(s))); };
    t["silence"] = [](Session& s) { check(silenceCommand(blockSound(s))); };
    t["offset"] = [](Session& s) {
        Sound& sound = blockSound(s);
        if (auto v = s.takeIf([](const std::string& w) { return parseReal(w).has_value(); })) {
            check(offsetCommand(sound, checkedReal("Offset", *v, offsetRange.minimum, offsetRange.maximum)));
        } else {
            check(offsetCommand(sound));
        }
    };
    t["shape"] = [](Session& s) {
        Sound& sound = blockSound(s);
        check(shapeCommand(sound, envelopeArg(s)));
    };
    t["pan"] = [](Session& s) {
        Sound& sound = stereoSound(s, "pan");
        check(panCommand(sound, envelopeArg(s)));
    };

    // Time domain.
    t["reverse"] = [](Session& s) { check(reverseCommand(blockSound(s))); };
    t["exchange"] = [](Session& s) { check(exchangeChannelsCommand(stereoSound(s, "exchange"))); };
    auto echoLike = [](bool reverb) {
        return [reverb](Session& s) {
            Sound& sound = blockSound(s);
            const double delay = realArg(s, "Delay", echoDelayRange);
            const int32_t volume = intArg(s, "Volume", percentVolumeRange);
            check(echoCommand(sound, delay, volume, reverb));
        };
    };
    t["echo"] = echoLike(false);
    t["reverb"] = echoLike(true);
    t["mechanize"] = [](Session& s) { check(mechanizeCommand(blockSound(s), intArg(s, "Quality", qualityRange))); };
    t["interpolate"] = [](Session& s) { check(interpolateCommand(blockSound(s))); };

    // Filters and rate.
    t["lowpass50"] = [](Session& s) { check(filterCommand(blockSound(s), FilterKind::Lowpass50)); };
    t["lowpass25"] = [](Session& s) { check(filterCommand(blockSound(s), FilterKind::Lowpass25)); };
    t["highpass10"] = [](Session& s) { check(filterCommand(blockSound(s), FilterKind::Highpass10)); };
    t["highpass25"] = [](Session& s) { check(filterCommand(blockSound(s), FilterKind::Highpass25)); };
    t["resample"] = [](Session& s) {
        const int32_t rate = intArg(s, "Rate", rateRange);
        const bool interpolate = !s.takeIf([](const std::string& w) { return w == "nointerp"; });
        check(resampleCommand(*s.sound, rate, interpolate));
    };
    t["playrate"] = [](Session& s) { check(playbackRateCommand(*s.sound, intArg(s, "Rate", rateRange))); };
    t["transpose"] = [](Session& s) {
        const int from = noteArg(s, "FROM");
        const int to = noteArg(s, "TO");
        check(transposeCommand(*s.sound, from, to));
    };

    t["eval"] = evaluate;
    t["undo"] = undo;
    t["cue"] = cue;
}

}  // namespace sonorell::cli
