#pragma once
// Evaluating an expression into a sound as one editing operation: playback of the
// destination stops, the marked block is saved for Undo under "evaluate", then the
// program runs. Used by the Evaluator dialog (evaluateBlock, with its own program) and
// by the command-line tool (evaluateExpression, from text to result in one call).

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include "evaluator/expression.h"

namespace sonorell {

class Sound;

// What an evaluation came to.
struct EvaluationResult {
    EvalError code = EvalError::None;
    // For parse errors (codes 1-6): index in the text where the offending token begins.
    int32_t errorPosition = -1;
    // The undo snapshot was refused: nothing was written and code is None.
    bool undoDeclined = false;
    // The status text: errorText(code), or "Finished" after a successful run.
    std::string_view text;

    bool ok() const { return code == EvalError::None && !undoDeclined; }
};

// Runs a parsed program whose destination is set: stops playback of the destination,
// takes the "evaluate" snapshot of its marked block (a refusal changes nothing), runs.
EvaluationResult evaluateBlock(ExpressionProgram& program);

// Starting values of the variables; those not given take their defaults
// (n = 0, t = start marker × T, f = the last value used, 500 at first).
struct EvalVariables {
    std::optional<double> n;
    std::optional<double> t;
    std::optional<double> f;
};

// Told every 256 frames: frames done and frames in the block. Returning false stops the
// run after the current frame with "Stopped by user".
using EvalProgressFn = std::function<bool(int32_t framesDone, int32_t frameTotal)>;

// Compiles `text` and evaluates it into the marked block of `destination`. 'wave' reads
// the destination; 'wave1' ... 'wave5' read the sounds of the registry of open sounds.
EvaluationResult evaluateExpression(std::string_view text, Sound& destination,
                                    const EvalVariables& variables = {},
                                    const EvalProgressFn& progress = {},
                                    EvalContext& context = evalContext());

}  // namespace sonorell
