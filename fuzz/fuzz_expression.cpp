// The expression parser on any text, and a short evaluation of what parses into a small
// sound (the sound itself registered as 'wave1').

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "program/services.h"
#include "core/sound.h"
#include "evaluator/evaluate.h"
#include "evaluator/expression.h"
#include "formats/open_sound.h"
#include "fuzz_support.h"

using namespace sonorell;
using sonorell::fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    if (size > 4096) return 0;
    // The first byte picks the destination; the rest is the text.
    const unsigned pick = size > 0 ? data[0] : 0;
    // An empty input gives pick 0 and empty text; otherwise the text is every byte after the
    // first.
    const std::string_view text(reinterpret_cast<const char*>(data) + (size > 0 ? 1 : 0),
                                size > 0 ? size - 1 : 0);

    EvalContext context;
    context.fixedSeed = true;
    context.seed = 7;
    {
        ExpressionProgram program(context);
        const EvalError e = program.parse(text);
        const auto code = static_cast<unsigned>(e);
        // Any parse code but 0 to 6 or 15 aborts, so libFuzzer keeps the input.
        check(code <= 6 || code == 15, "parse error code", code);
        if (e != EvalError::None) {
            // The error position may equal the text's length, pointing just past its end.
            check(program.errorPosition() >= 0 &&
                      static_cast<std::size_t>(program.errorPosition()) <= text.size(),
                  "error position", program.errorPosition());
            return 0;
        }
    }

    // The pick's bits set the sound: bit 0 picks 16 or 8 bits, bit 1 stereo, bits 2 to 4 the start
    // marker (0 to 7), bits 5 to 7 how many frames the finish marker sits before the last frame;
    // pick 45 gives 16-bit mono, start 3, finish at frameCount − 2.
    auto sound = newSound(8000, 0.006, (pick & 1) ? 16 : 8, (pick & 2) != 0);
    check(sound && sound->error == 0, "new sound");
    sound->startMarker = static_cast<int32_t>((pick >> 2) & 7);
    sound->finishMarker = sound->frameCount - 1 - static_cast<int32_t>((pick >> 5) & 7);
    if ((pick & 2) != 0 && (pick & 4) != 0) sound->setChannelMode(2);
    const int32_t frames = sound->frameCount;
    const int slot = services().registry.registerWindow(sound.get());
    const EvaluationResult result = evaluateExpression(text, *sound, {}, {}, context);
    // A negative slot means nothing was registered, so there is nothing to unregister.
    if (slot >= 0) services().registry.unregisterWindow(slot);
    check(static_cast<unsigned>(result.code) <= 15, "evaluation error code",
          static_cast<long>(result.code));
    // Evaluation may change samples but never the frame count.
    check(sound->frameCount == frames, "evaluation changed the length", sound->frameCount);
    return 0;
}
