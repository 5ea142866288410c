/*
 * Runs expression programs into sounds as an undoable edit. evaluateExpression builds a
 * CallbackProgram on the given context, gives the context the registry's sources, sets the
 * destination and the block length, parses, and seeds the variables. evaluateBlock then stops
 * playback, snapshots the marked block and runs. resultOf turns each outcome into an
 * EvaluationResult.
 */
#include "evaluator/evaluate.h"

#include <algorithm>

#include "program/services.h"
#include "core/sound.h"

namespace sonorell {

namespace {

// On success the status text is "Finished"; otherwise it is the program's text for the code.
EvaluationResult resultOf(EvalError code, int32_t position = -1)
{
    EvaluationResult r;
    r.code = code;
    r.errorPosition = position;
    r.text = code == EvalError::None ? std::string_view("Finished")
                                     : ExpressionProgram::errorText(code);
    return r;
}

// A program whose progress goes to a callback that may stop it.
class CallbackProgram final : public ExpressionProgram {
public:
    CallbackProgram(EvalContext& context, const EvalProgressFn& callback)
        : ExpressionProgram(context), callback_(callback)
    {
    }
    void progress(int32_t framesDone) override
    {
        // An empty callback never stops the run; one that returns false asks the program to stop.
        if (callback_ && !callback_(framesDone, total)) requestStop();
    }
    // Frames in the marked block, passed to the callback as its total.
    int32_t total = 0;

private:
    // Held by reference, so the callback must outlive the program; evaluateExpression keeps both
    // within one call.
    const EvalProgressFn& callback_;
};

}  // namespace

EvaluationResult evaluateBlock(ExpressionProgram& program)
{
    if (program.error() != EvalError::None) return resultOf(program.error());
    Sound* dest = program.destination();
    // Without a destination the program runs with no playback stop and no snapshot.
    if (dest == nullptr) return resultOf(program.run());

    stopIfPlaying(*dest);
    // The snapshot covers the frames the run can write: the marked block, cut at the end
    // of the sound. A block that starts outside the sound writes nothing and needs none.
    const int64_t first = dest->startMarker;
    const int64_t last = std::min<int64_t>(dest->finishMarker, int64_t{dest->frameCount} - 1);
    if (first >= 0 && first <= last &&
        !prepareUndo("evaluate", *dest, UndoKind::InPlace, static_cast<int32_t>(first),
                     static_cast<int32_t>(last - first + 1))) {
        // A declined snapshot gives code None with empty text; ok() is then false.
        EvaluationResult r = resultOf(EvalError::None);
        r.undoDeclined = true;
        r.text = {};
        return r;
    }
    return resultOf(program.run());
}

EvaluationResult evaluateExpression(std::string_view text, Sound& destination,
                                    const EvalVariables& variables,
                                    const EvalProgressFn& progress, EvalContext& context)
{
    CallbackProgram program(context, progress);
    context.takeSources(services().registry);
    program.setDestination(&destination);
    // Computed in 64 bits and then narrowed; a finish marker before the start marker gives zero or
    // less.
    program.total = static_cast<int32_t>(int64_t{destination.finishMarker} - destination.startMarker + 1);

    if (const EvalError e = program.parse(text); e != EvalError::None)
        return resultOf(e, program.errorPosition());

    // The variables start from the destination, then any given values override them, after parsing
    // has succeeded.
    context.setFromDestination(destination);
    if (variables.n) context.n = *variables.n;
    if (variables.t) context.t = *variables.t;
    if (variables.f) context.f = *variables.f;
    return evaluateBlock(program);
}

}  // namespace sonorell
