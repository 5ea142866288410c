// Running a compiled expression: the built-in operations, the detection of math faults
// and the per-frame, per-channel loop that writes into the destination's marked block.
//
// Math faults are found by looking at the arguments and the result of every operation:
// IEEE arithmetic gives infinities and NaN silently, so an infinite result is reported as
// an overflow and a NaN as a general error, and no non-finite value is ever written.

#include <algorithm>
#include <cfloat>
#include <chrono>
#include <cmath>
#include <new>

#include "app/services.h"
#include "core/memory.h"
#include "core/sound.h"
#include "evaluator/expression.h"

namespace sonorell {

namespace {

// Beyond this magnitude a trigonometric argument has lost every significant bit.
constexpr double kTrigLimit = 9007199254740992.0;  // 2^53

// A 'wave' read: the source's sample at trunc(a) frames after its start marker, 0.0
// outside its marked block. The position is checked as a real before any conversion.
inline double readWave(Sound& source, double a, int channel)
{
    const double position = std::trunc(a);
    const double span = static_cast<double>(int64_t{source.finishMarker} - source.startMarker);
    if (!(position >= 0.0 && position <= span)) return 0.0;
    return source.getSample(static_cast<int32_t>(position), channel);
}

}  // namespace

// ---------------------------------------------------------------- context

EvalContext& evalContext()
{
    static EvalContext instance;
    return instance;
}

void EvalContext::takeSources(const SoundRegistry& registry)
{
    // "wave1" ... "wave5" name the registry's slots 0 ... 4.
    for (int k = 0; k < kWaveSources; ++k) waveSources[k] = registry.windowInSlot(k);
}

void EvalContext::clearSources()
{
    for (Sound*& s : waveSources) s = nullptr;
}

void EvalContext::setFromDestination(Sound& destination)
{
    waveSource = &destination;
    n = 0.0;
    N = static_cast<double>(int64_t{destination.finishMarker} - destination.startMarker + 1);
    T = 1.0 / static_cast<double>(destination.sampleRate);
    t = static_cast<double>(destination.startMarker) * T;
}

// ---------------------------------------------------------------- program

ExpressionProgram::ExpressionProgram(EvalContext& context) : context_(context)
{
    context_.clearSources();
}

ExpressionProgram::~ExpressionProgram() = default;

void ExpressionProgram::progress(int32_t) {}

void ExpressionProgram::requestStop()
{
    if (running_) error_ = EvalError::Stopped;
}

void ExpressionProgram::setDestination(Sound* destination)
{
    destination_ = destination;
    context_.waveSource = destination;
}

EvalError ExpressionProgram::executeList(double* stack, double& value)
{
    EvalContext& c = context_;
    std::size_t top = 0;
    Sound* source = nullptr;

    for (const Instruction& ins : code_) {
        double r;
        switch (ins.op) {
        // ---- pushes
        case Op::Push: r = ins.value; stack[top++] = r; break;
        case Op::VarN: r = c.n; stack[top++] = r; break;
        case Op::VarT: r = c.t; stack[top++] = r; break;
        case Op::VarF: r = c.f; stack[top++] = r; break;
        case Op::ConstN: r = c.N; stack[top++] = r; break;
        case Op::ConstT: r = c.T; stack[top++] = r; break;
        case Op::Pi: r = kEvalPi; stack[top++] = r; break;

        // ---- binary operators: pop b, replace a
        case Op::Add:
            if (top < 2) return EvalError::Stack;
            --top;
            r = stack[top - 1] + stack[top];
            stack[top - 1] = r;
            break;
        case Op::Subtract:
            if (top < 2) return EvalError::Stack;
            --top;
            r = stack[top - 1] - stack[top];
            stack[top - 1] = r;
            break;
        case Op::Multiply:
            if (top < 2) return EvalError::Stack;
            --top;
            r = stack[top - 1] * stack[top];
            stack[top - 1] = r;
            break;
        case Op::Divide:
            if (top < 2) return EvalError::Stack;
            if (stack[top - 1] == 0.0) return EvalError::DivideByZero;
            --top;
            r = stack[top - 1] / stack[top];
            stack[top - 1] = r;
            break;
        case Op::Remainder:
            if (top < 2) return EvalError::Stack;
            if (stack[top - 1] == 0.0) return EvalError::DivideByZero;
            --top;
            r = std::fmod(stack[top - 1], stack[top]);
            stack[top - 1] = r;
            break;
        case Op::Power: {
            if (top < 2) return EvalError::Stack;
            const double a = stack[top - 2];
            const double b = stack[top - 1];
            if (a == 0.0 && b < 0.0) return EvalError::General;  // pole
            --top;
            r = std::pow(a, b);
            // A non-zero base has no power that is exactly 0: a tiny result underflowed.
            if (std::isfinite(r) && a != 0.0 && std::fabs(r) < DBL_MIN) return EvalError::Underflow;
            stack[top - 1] = r;
            break;
        }

        // ---- one argument: replace the top
        case Op::Negate:
            if (top < 1) return EvalError::Stack;
            r = stack[top - 1] * -1.0;
            stack[top - 1] = r;
            break;
        case Op::Cos:
        case Op::Sin:
        case Op::Tan: {
            if (top < 1) return EvalError::Stack;
            const double a = stack[top - 1];
            if (std::fabs(a) >= kTrigLimit) return EvalError::General;  // total loss of significance
            r = ins.op == Op::Cos ? std::cos(a) : ins.op == Op::Sin ? std::sin(a) : std::tan(a);
            stack[top - 1] = r;
            break;
        }
        case Op::Acos:
        case Op::Asin: {
            if (top < 1) return EvalError::Stack;
            const double a = stack[top - 1];
            if (a < -1.0 || a > 1.0) return EvalError::General;
            r = ins.op == Op::Acos ? std::acos(a) : std::asin(a);
            stack[top - 1] = r;
            break;
        }
        case Op::Atan:
            if (top < 1) return EvalError::Stack;
            r = std::atan(stack[top - 1]);
            stack[top - 1] = r;
            break;
        case Op::Cosh:
            if (top < 1) return EvalError::Stack;
            r = std::cosh(stack[top - 1]);
            stack[top - 1] = r;
            break;
        case Op::Sinh:
            if (top < 1) return EvalError::Stack;
            r = std::sinh(stack[top - 1]);
            stack[top - 1] = r;
            break;
        case Op::Tanh:
            if (top < 1) return EvalError::Stack;
            r = std::tanh(stack[top - 1]);
            stack[top - 1] = r;
            break;
        case Op::Sqrt:
            if (top < 1) return EvalError::Stack;
            if (stack[top - 1] < 0.0) return EvalError::General;
            r = std::sqrt(stack[top - 1]);
            stack[top - 1] = r;
            break;
        case Op::Abs:
            if (top < 1) return EvalError::Stack;
            r = std::fabs(stack[top - 1]);
            stack[top - 1] = r;
            break;
        case Op::Log:
        case Op::Ln: {
            if (top < 1) return EvalError::Stack;
            const double a = stack[top - 1];
            if (a <= 0.0) return EvalError::General;  // domain (a < 0) or singularity (a = 0)
            r = ins.op == Op::Log ? std::log10(a) : std::log(a);
            stack[top - 1] = r;
            break;
        }
        case Op::Exp:
            if (top < 1) return EvalError::Stack;
            r = std::exp(stack[top - 1]);
            if (r < DBL_MIN) return EvalError::Underflow;
            stack[top - 1] = r;
            break;
        case Op::Step:
            if (top < 1) return EvalError::Stack;
            r = stack[top - 1] < 0.0 ? 0.0 : 1.0;
            stack[top - 1] = r;
            break;
        case Op::Int:
            if (top < 1) return EvalError::Stack;
            r = std::floor(stack[top - 1]);
            stack[top - 1] = r;
            break;
        case Op::Rand:
            if (top < 1) return EvalError::Stack;
            r = static_cast<double>(c.nextRandom()) * stack[top - 1] / 32767.0;
            stack[top - 1] = r;
            break;

        // ---- wave reads
        case Op::Wave: source = c.waveSource; goto wave;
        case Op::Wave1: source = c.waveSources[0]; goto wave;
        case Op::Wave2: source = c.waveSources[1]; goto wave;
        case Op::Wave3: source = c.waveSources[2]; goto wave;
        case Op::Wave4: source = c.waveSources[3]; goto wave;
        case Op::Wave5:
            source = c.waveSources[4];
        wave:
            if (top < 1) return EvalError::Stack;
            if (source == nullptr) return EvalError::NoSuchWave;
            r = readWave(*source, stack[top - 1], c.channel);
            stack[top - 1] = r;
            break;

        case Op::None:
        default:
            return EvalError::Stack;
        }
        if (!std::isfinite(r)) [[unlikely]]
            return std::isnan(r) ? EvalError::General : EvalError::Overflow;
    }
    if (top != 1) return EvalError::Stack;
    value = stack[0];
    return EvalError::None;
}

EvalError ExpressionProgram::execute(double& value)
{
    if (code_.empty() || error_ != EvalError::None)
        return error_ != EvalError::None ? error_ : EvalError::MissingOperand;
    const std::size_t capacity = static_cast<std::size_t>(tokenCount_) + 2;
    if (!allocationAllowed(capacity * sizeof(double))) return EvalError::Memory;
    std::unique_ptr<double[]> stack(new (std::nothrow) double[capacity]);
    if (!stack) return EvalError::Memory;
    return executeList(stack.get(), value);
}

EvalError ExpressionProgram::run()
{
    if (error_ != EvalError::None) return error_;
    // A program that was never compiled is an empty expression: nothing to run.
    if (code_.empty()) return error_ = EvalError::MissingOperand;
    if (destination_ == nullptr) return error_ = EvalError::DestinationRange;
    Sound& dest = *destination_;
    EvalContext& c = context_;

    // One pass per frame on the edited channel, or one per channel (left, then right).
    int passes = 1;
    if (dest.channelMode == kLeftChannel || dest.channelMode == kRightChannel) {
        c.channel = dest.channelMode;
    } else if (dest.channels >= 2) {
        passes = 2;
        c.channel = kLeftChannel;
    } else {
        c.channel = kBothChannels;
    }

    const std::size_t capacity = static_cast<std::size_t>(tokenCount_) + 2;
    std::unique_ptr<double[]> stack;
    if (allocationAllowed(capacity * sizeof(double))) stack.reset(new (std::nothrow) double[capacity]);
    if (!stack) return error_ = EvalError::Memory;

    c.evaluating = true;
    running_ = true;
    if (c.fixedSeed) {
        c.reseed(c.seed);
    } else {
        c.reseed(static_cast<uint32_t>(
            std::chrono::system_clock::now().time_since_epoch().count()));
    }

    const int64_t start = dest.startMarker;
    const int64_t finish = dest.finishMarker;
    c.N = static_cast<double>(finish - start + 1);

    for (int64_t i = start; i <= finish && error_ == EvalError::None;) {
        for (int pass = 0; pass < passes && error_ == EvalError::None; ++pass) {
            double value = 0.0;
            const EvalError e = executeList(stack.get(), value);
            if (e != EvalError::None) {
                error_ = e;
                break;
            }
            if (i < 0 || i >= dest.frameCount ||
                !dest.setSample(static_cast<int32_t>(i), c.channel, value)) {
                error_ = EvalError::DestinationRange;
                break;
            }
            if (passes == 2) c.channel = c.channel == kLeftChannel ? kRightChannel : kLeftChannel;
        }
        c.t += c.T;
        c.n += 1.0;
        ++i;
        if ((i & 255) == 255) progress(static_cast<int32_t>(i - start));
    }

    c.evaluating = false;
    running_ = false;
    return error_;
}

}  // namespace sonorell
