#pragma once
// What the Evaluator dialog does, without its widgets: the choice of destination among the
// open sounds, the starting values of n, t and f shown in their fields and read back from
// them, and Evaluate (parse, check the fields, stop playback of the destination, take the
// "evaluate" undo snapshot, run) with the status line's texts. The dialog shows what this
// says and pumps its events in onProgress.
//
// The wave1 ... wave5 sources are the sounds of the registry's slots when the session
// begins; they stay fixed while it lasts, except that a sound that goes away is forgotten.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "evaluator/expression.h"

namespace sonorell {

class Sound;
class SoundRegistry;

// The n, t and f fields: 12 characters with the terminator, so 11 shown or typed.
inline constexpr std::size_t kVariableFieldLimit = 12;
inline constexpr double kMinStartTime = -100000.0;
inline constexpr double kMaxStartTime = 100000.0;
inline constexpr double kMaxFreeValue = 1.797693e308;

// The text of a t or f value in a field of `limit` (terminator included): "%.7lg" for
// values from 0.0001 up and for 0, "%.7lf" below (0.00001 shows as 0.0000100) — as long as
// that fits and reads back as the same number. Otherwise the shortest text that reads back
// as the number, when that fits; otherwise the first form that fits, or the number with as
// many digits as fit, cut toward zero (so that it never reads back larger than it is).
std::string formatVariableValue(double value, std::size_t limit = kVariableFieldLimit);
// The status line during a run: "%1.1lf%%" of framesDone / frameTotal × 100 ("41.2%").
std::string progressText(int32_t framesDone, double frameTotal);
// "wave1" ... "wave5" for slots 0 ... 4; the slot of such a text (the number after its
// first four characters), or nullopt.
std::string slotName(int slot);
std::optional<int> slotFromName(std::string_view text);

class EvaluatorSession {
public:
    // Takes the wave1 ... wave5 sources from the registry.
    explicit EvaluatorSession(const SoundRegistry& registry, EvalContext& context = evalContext());
    ~EvaluatorSession();
    EvaluatorSession(const EvaluatorSession&) = delete;
    EvaluatorSession& operator=(const EvaluatorSession&) = delete;

    // The slots that hold a sound, lowest first.
    std::vector<int> occupiedSlots() const;
    Sound* soundInSlot(int slot) const;

    // Makes the sound of the slot the destination and the 'wave' source and shows the
    // variables for it. False (nothing changes) when the slot is empty or a run is going on.
    bool chooseDestination(int slot);
    int destinationSlot() const { return destinationSlot_; }
    Sound* destination() const;
    // A sound that goes away: its slot is empty from now on (never during a run).
    void forgetSlot(int slot);

    struct Fields {
        std::string n;
        std::string t;
        std::string f;
        bool operator==(const Fields&) const = default;
    };
    // What the fields show after the last choice of destination.
    const Fields& shownFields() const { return shown_; }

    struct Outcome {
        enum class Kind {
            Ignored,       // a run is going on, or there is no destination
            ParseError,    // codes 1 to 6; errorPosition tells where
            FieldRefused,  // a field's message was shown; nothing ran
            UndoDeclined,  // the undo snapshot was refused; nothing was written
            Finished,
            RunError,      // codes 7 to 15; what ran before the error stays written
        };
        Kind kind = Kind::Ignored;
        EvalError code = EvalError::None;
        int32_t errorPosition = -1;  // byte index in the text, for parse errors
        std::string status;          // the status line's new text; empty: it stays
    };
    // Evaluate with the expression and the fields' texts. A field still showing what the
    // session put there stands for the exact value behind it (t = start × T is rarely a
    // number of eleven characters); a typed one is read with the field checks.
    Outcome evaluate(std::string_view text, const Fields& typed);
    bool running() const { return program_.running(); }
    // During a run: ends it after the current frame with "Stopped by user".
    void stop();

    // Called when the fields have passed their checks and the run begins (before the
    // undo snapshot), and every 256 frames of the run with the status text; onProgress
    // may call stop().
    std::function<void()> onRunStart;
    std::function<void(const std::string& status)> onProgress;

    ExpressionProgram& program() { return program_; }
    EvalContext& context() { return context_; }

private:
    class Program final : public ExpressionProgram {
    public:
        Program(EvalContext& context, EvaluatorSession& session) : ExpressionProgram(context), session_(session) {}
        void progress(int32_t framesDone) override;

    private:
        EvaluatorSession& session_;
    };

    void showVariables();
    bool readVariables(const Fields& typed, double& n, double& t, double& f) const;

    EvalContext& context_;
    Program program_;
    Sound* sources_[EvalContext::kWaveSources] = {};
    int destinationSlot_ = -1;
    Fields shown_;
    double shownT_ = 0.0;
    double shownF_ = 0.0;
};

}  // namespace sonorell
