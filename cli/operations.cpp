// The evaluator and cue commands of the command-line tool; every other operation runs
// through the command table (cli/commands.cpp).

#include <string>

#include "cli/commands.h"
#include "evaluator/evaluate.h"
#include "program/services.h"

namespace sonorell::cli {

namespace {

// "eval EXPRESSION [f=VALUE]".
void evaluate(Session& s, const CommandInfo&, std::span<const ParamValue> values)
{
    Sound& sound = *s.sound;
    const std::string& expression = std::get<std::string>(values[0]);
    EvalVariables variables;
    if (const auto* f = std::get_if<double>(&values[1])) variables.f = *f;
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

// "cue add POSITION NAME [NOTE]" or "cue delete ID"; the entry's parameters are, in order,
// POSITION, NAME, NOTE and ID.
void cue(Session& s, const CommandInfo& entry, std::span<const ParamValue>)
{
    Sound& sound = *s.sound;
    const std::string what = s.take("add|delete");
    if (what == "add") {
        const int32_t position = std::get<int32_t>(takeValue(s, entry.params[0]));
        if (position < 0 || position >= sound.frameCount)
            Session::usage("cue add: the position must lie inside the sound (0 to " +
                           std::to_string(sound.frameCount - 1) + ")");
        const std::string name = std::get<std::string>(takeValue(s, entry.params[1]));
        const ParamValue note = takeValue(s, entry.params[2]);
        const auto* noteText = std::get_if<std::string>(&note);
        if (!prepareValuesUndo("cue points", sound)) Session::fail();
        if (!sound.cues.add(name, noteText != nullptr ? *noteText : std::string(), position)) {
            abandonUndo(sound);
            Session::fail("cannot add the cue point");
        }
        sound.setModified(true);
    } else if (what == "delete") {
        const int index = sound.cues.indexOf(std::get<int32_t>(takeValue(s, entry.params[3])));
        if (index < 0) Session::fail("no cue point has that id");
        if (!prepareValuesUndo("cue points", sound)) Session::fail();
        sound.cues.remove(index);
        sound.setModified(true);
    } else {
        Session::usage("cue takes add or delete");
    }
}

}  // namespace

void addOperationCommands(FrontEndHandlers& handlers)
{
    handlers["eval"] = evaluate;
    handlers["cue"] = cue;
}

}  // namespace sonorell::cli
