#pragma once
// The expression evaluator's core: a formula such as 'sin(2*pi*f*t)' compiled into a
// postfix list of instructions (ExpressionProgram::parse), and that list run once per
// frame and channel over the marked block of a destination sound (ExpressionProgram::run).
//
// Values are reals in which 1.0 is full scale. Every failure comes back as an EvalError
// code; nothing is thrown across this interface.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace sonorell {

class Sound;
class SoundRegistry;

// Error codes of parsing (1-6), evaluation (7-14) and either (15).
enum class EvalError : uint16_t {
    None = 0,
    Syntax = 1,              // "Syntax error"
    MissingOperand = 2,      // "Missing operand"
    MissingOperator = 3,     // "Missing operator"
    UnmatchedClose = 4,      // "Unmatched ')'"
    UnmatchedOpen = 5,       // "Unmatched '('"
    FunctionNeedsParen = 6,  // "Function needs '('"
    DivideByZero = 7,        // "Eval: Divide by zero"
    General = 8,             // "Eval: General error"
    Stack = 9,               // "Eval: Internal stack error!"
    Overflow = 10,           // "Eval: Overflow error"
    Underflow = 11,          // "Eval: Underflow error"
    DestinationRange = 12,   // "Destination range error"
    NoSuchWave = 13,         // "'wave?' does not exist"
    Stopped = 14,            // "Stopped by user"
    Memory = 15,             // "Memory error"
};

// The nine kinds of token.
enum class TokenKind : uint8_t {
    Operator,
    Number,
    Constant,
    Function,
    Variable,
    OpenParen,
    CloseParen,
    Minus,
    Invalid,
};

// The built-in operation an instruction calls (Push: push the literal's value).
enum class Op : uint8_t {
    None,  // parentheses; never in a compiled list
    Push,
    Add,
    Subtract,
    Divide,
    Multiply,
    Remainder,
    Power,
    Negate,
    VarN,   // n
    VarT,   // t
    VarF,   // f
    ConstN, // N
    ConstT, // T
    Pi,
    Cos,
    Sin,
    Tan,
    Acos,
    Asin,
    Atan,
    Cosh,
    Sinh,
    Tanh,
    Sqrt,
    Abs,
    Log,
    Ln,
    Exp,
    Step,
    Int,
    Rand,
    Wave,
    Wave1,
    Wave2,
    Wave3,
    Wave4,
    Wave5,
};

// The value pushed by 'pi'.
inline constexpr double kEvalPi = 3.14159265358978;

// One entry of the token table: the names the scanner knows, in search order.
struct TokenTableEntry {
    std::string_view name;  // at most 10 characters; empty for the number entry
    TokenKind kind;
    uint16_t precedence;
    Op op;
};

// The fixed token table (39 entries, in search order).
const std::vector<TokenTableEntry>& tokenTable();

// One element of a compiled list. Kind and precedence matter only while parsing.
struct Instruction {
    TokenKind kind = TokenKind::Number;
    uint16_t precedence = 0;
    Op op = Op::Push;
    double value = 0.0;  // the literal, for Op::Push
};

// The run-time state the built-ins share. One instance serves the whole program
// (evalContext()); tests may make their own.
class EvalContext {
public:
    static constexpr int kWaveSources = 5;

    // The variables. f keeps the last value entered (500 at program start).
    double n = 0.0;    // frame counter, +1 per frame
    double t = 0.0;    // time in seconds, +T per frame
    double f = 500.0;  // free parameter
    double N = 0.0;    // frames in the destination's marked block
    double T = 0.0;    // sample period, 1 / rate

    // What 'wave' reads: always the current destination.
    Sound* waveSource = nullptr;
    // What 'wave1' ... 'wave5' read: the sounds of registry slots 0 ... 4, or none.
    Sound* waveSources[kWaveSources] = {};

    // 0 both channels (mono destinations), 1 left, 2 right. Set by the runner.
    int channel = 0;
    // Set for the duration of a run.
    bool evaluating = false;

    // When set, every run seeds the random generator with this instead of the clock.
    bool fixedSeed = false;
    uint32_t seed = 1;

    // Runs take many frames at a time where the program allows it, with the same values
    // and errors as one frame at a time; false forces frame by frame.
    bool batchFrames = true;

    // Takes the wave1 ... wave5 sources from the registry of open sounds.
    void takeSources(const SoundRegistry& registry);
    void clearSources();
    // The starting values for a destination: n = 0, N = finish - start + 1, T = 1 / rate,
    // t = start * T. Also makes the destination the 'wave' source.
    void setFromDestination(Sound& destination);

    // The random generator: a whole number 0 ... 32767.
    void reseed(uint32_t value) { randomState_ = value; }
    uint32_t randomState() const { return randomState_; }
    int nextRandom()
    {
        randomState_ = randomState_ * 1103515245u + 12345u;
        return static_cast<int>((randomState_ >> 16) & 0x7fffu);
    }

private:
    uint32_t randomState_ = 1;
};

// The program-wide context.
EvalContext& evalContext();

// A compiled expression and its run over a destination's marked block.
class ExpressionProgram {
public:
    // Uses the given context (the program-wide one by default) and clears its
    // wave1 ... wave5 sources.
    explicit ExpressionProgram(EvalContext& context = evalContext());
    virtual ~ExpressionProgram();
    ExpressionProgram(const ExpressionProgram&) = delete;
    ExpressionProgram& operator=(const ExpressionProgram&) = delete;

    // Compiles the text (a NUL ends it). Discards any previous list, clears the error
    // and the token count first. On failure the list is empty and error() and
    // errorPosition() tell the first error and where its token begins.
    EvalError parse(std::string_view text);

    // The message of a code; "Internal - Unknown Error!" for 0 and unknown codes.
    static std::string_view errorText(int code);
    static std::string_view errorText(EvalError code) { return errorText(static_cast<int>(code)); }

    // Runs the list once for every frame of the destination's marked block and within a
    // frame once per channel written. Returns the program's error code (None on
    // success). Frames written before an error or a stop stay written.
    EvalError run();

    // One execution of the list with the context's current values and channel, without
    // writing anything; the value comes back in `value`. For previews and checks.
    EvalError execute(double& value);

    // Called every 256 frames of a run with the frames done; may call requestStop().
    virtual void progress(int32_t framesDone);
    // During a run: sets the error to Stopped; the run ends after the current frame.
    void requestStop();

    void setDestination(Sound* destination);
    Sound* destination() const { return destination_; }
    EvalContext& context() { return context_; }

    bool running() const { return running_; }
    EvalError error() const { return error_; }
    int32_t errorPosition() const { return errorPosition_; }
    int32_t tokenCount() const { return tokenCount_; }
    const std::vector<Instruction>& instructions() const { return code_; }
    // The list as text, e.g. "2 2 ^ neg"; for diagnostics.
    std::string postfixText() const;

private:
    EvalError fail(EvalError code, std::size_t position);
    // One walk of the list over a stack of at least tokenCount() + 2 values.
    EvalError executeList(double* stack, double& value);

    EvalContext& context_;
    std::vector<Instruction> code_;
    EvalError error_ = EvalError::None;
    int32_t errorPosition_ = 0;
    int32_t tokenCount_ = 0;
    Sound* destination_ = nullptr;
    bool running_ = false;
};

}  // namespace sonorell
