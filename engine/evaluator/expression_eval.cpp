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

#include "program/services.h"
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

enum class Arity : uint8_t { Invalid, Push, Unary, Binary };

constexpr Arity arityOf(Op op)
{
    switch (op) {
    case Op::Push: case Op::VarN: case Op::VarT: case Op::VarF:
    case Op::ConstN: case Op::ConstT: case Op::Pi:
        return Arity::Push;
    case Op::Add: case Op::Subtract: case Op::Multiply: case Op::Divide:
    case Op::Remainder: case Op::Power:
        return Arity::Binary;
    case Op::Negate: case Op::Cos: case Op::Sin: case Op::Tan: case Op::Acos: case Op::Asin:
    case Op::Atan: case Op::Cosh: case Op::Sinh: case Op::Tanh: case Op::Sqrt: case Op::Abs:
    case Op::Log: case Op::Ln: case Op::Exp: case Op::Step: case Op::Int: case Op::Rand:
    case Op::Wave: case Op::Wave1: case Op::Wave2: case Op::Wave3: case Op::Wave4: case Op::Wave5:
        return Arity::Unary;
    case Op::None:
        break;
    }
    return Arity::Invalid;
}

// Every value an operation produces passes here: an infinity is an overflow, a NaN a
// general error.
inline EvalError faultOf(double r)
{
    if (!std::isfinite(r)) [[unlikely]]
        return std::isnan(r) ? EvalError::General : EvalError::Overflow;
    return EvalError::None;
}

inline double pushedValue(const Instruction& ins, const EvalContext& c)
{
    switch (ins.op) {
    case Op::VarN: return c.n;
    case Op::VarT: return c.t;
    case Op::VarF: return c.f;
    case Op::ConstN: return c.N;
    case Op::ConstT: return c.T;
    case Op::Pi: return kEvalPi;
    default: return ins.value;
    }
}

// The operators, a below b on the stack.
template <Op op>
inline EvalError binaryOp(double a, double b, double& r)
{
    if constexpr (op == Op::Add) {
        r = a + b;
    } else if constexpr (op == Op::Subtract) {
        r = a - b;
    } else if constexpr (op == Op::Multiply) {
        r = a * b;
    } else if constexpr (op == Op::Divide) {
        if (b == 0.0) return EvalError::DivideByZero;
        r = a / b;
    } else if constexpr (op == Op::Remainder) {
        if (b == 0.0) return EvalError::DivideByZero;
        r = std::fmod(a, b);
    } else {
        static_assert(op == Op::Power);
        if (a == 0.0 && b < 0.0) return EvalError::General;  // pole
        r = std::pow(a, b);
        // A non-zero base has no power that is exactly 0: a tiny result underflowed.
        if (std::isfinite(r) && a != 0.0 && std::fabs(r) < DBL_MIN) return EvalError::Underflow;
    }
    return faultOf(r);
}

// The functions of one argument. 'rand' draws from the context's generator; the wave
// reads take the channel being written.
template <Op op>
inline EvalError unaryOp(double a, EvalContext& c, int channel, double& r)
{
    if constexpr (op == Op::Negate) {
        r = a * -1.0;
    } else if constexpr (op == Op::Cos || op == Op::Sin || op == Op::Tan) {
        if (std::fabs(a) >= kTrigLimit) return EvalError::General;  // total loss of significance
        r = op == Op::Cos ? std::cos(a) : op == Op::Sin ? std::sin(a) : std::tan(a);
    } else if constexpr (op == Op::Acos || op == Op::Asin) {
        if (a < -1.0 || a > 1.0) return EvalError::General;
        r = op == Op::Acos ? std::acos(a) : std::asin(a);
    } else if constexpr (op == Op::Atan) {
        r = std::atan(a);
    } else if constexpr (op == Op::Cosh) {
        r = std::cosh(a);
    } else if constexpr (op == Op::Sinh) {
        r = std::sinh(a);
    } else if constexpr (op == Op::Tanh) {
        r = std::tanh(a);
    } else if constexpr (op == Op::Sqrt) {
        if (a < 0.0) return EvalError::General;
        r = std::sqrt(a);
    } else if constexpr (op == Op::Abs) {
        r = std::fabs(a);
    } else if constexpr (op == Op::Log || op == Op::Ln) {
        if (a <= 0.0) return EvalError::General;  // domain (a < 0) or singularity (a = 0)
        r = op == Op::Log ? std::log10(a) : std::log(a);
    } else if constexpr (op == Op::Exp) {
        r = std::exp(a);
        if (r < DBL_MIN) return EvalError::Underflow;
    } else if constexpr (op == Op::Step) {
        r = a < 0.0 ? 0.0 : 1.0;
    } else if constexpr (op == Op::Int) {
        r = std::floor(a);
    } else if constexpr (op == Op::Rand) {
        r = static_cast<double>(c.nextRandom()) * a / 32767.0;
    } else {
        Sound* source = op == Op::Wave    ? c.waveSource
                        : op == Op::Wave1 ? c.waveSources[0]
                        : op == Op::Wave2 ? c.waveSources[1]
                        : op == Op::Wave3 ? c.waveSources[2]
                        : op == Op::Wave4 ? c.waveSources[3]
                                          : c.waveSources[4];
        if (source == nullptr) return EvalError::NoSuchWave;
        r = readWave(*source, a, channel);
    }
    return faultOf(r);
}

// Calls `f.template operator()<op>()` for a binary or unary operation.
template <class F>
inline EvalError dispatch(Op op, F&& f)
{
    switch (op) {
    case Op::Add: return f.template operator()<Op::Add>();
    case Op::Subtract: return f.template operator()<Op::Subtract>();
    case Op::Multiply: return f.template operator()<Op::Multiply>();
    case Op::Divide: return f.template operator()<Op::Divide>();
    case Op::Remainder: return f.template operator()<Op::Remainder>();
    case Op::Power: return f.template operator()<Op::Power>();
    case Op::Negate: return f.template operator()<Op::Negate>();
    case Op::Cos: return f.template operator()<Op::Cos>();
    case Op::Sin: return f.template operator()<Op::Sin>();
    case Op::Tan: return f.template operator()<Op::Tan>();
    case Op::Acos: return f.template operator()<Op::Acos>();
    case Op::Asin: return f.template operator()<Op::Asin>();
    case Op::Atan: return f.template operator()<Op::Atan>();
    case Op::Cosh: return f.template operator()<Op::Cosh>();
    case Op::Sinh: return f.template operator()<Op::Sinh>();
    case Op::Tanh: return f.template operator()<Op::Tanh>();
    case Op::Sqrt: return f.template operator()<Op::Sqrt>();
    case Op::Abs: return f.template operator()<Op::Abs>();
    case Op::Log: return f.template operator()<Op::Log>();
    case Op::Ln: return f.template operator()<Op::Ln>();
    case Op::Exp: return f.template operator()<Op::Exp>();
    case Op::Step: return f.template operator()<Op::Step>();
    case Op::Int: return f.template operator()<Op::Int>();
    case Op::Rand: return f.template operator()<Op::Rand>();
    case Op::Wave: return f.template operator()<Op::Wave>();
    case Op::Wave1: return f.template operator()<Op::Wave1>();
    case Op::Wave2: return f.template operator()<Op::Wave2>();
    case Op::Wave3: return f.template operator()<Op::Wave3>();
    case Op::Wave4: return f.template operator()<Op::Wave4>();
    case Op::Wave5: return f.template operator()<Op::Wave5>();
    default: return EvalError::Stack;
    }
}

constexpr bool binary(Op op)
{
    return arityOf(op) == Arity::Binary;
}

// ---------------------------------------------------------------- batches

// Runs the list over many executions at once: each instruction is applied to every lane
// before the next instruction, so the dispatch is paid once per batch instead of once per
// value. A lane is one execution: a frame and a channel, in the order a frame-by-frame
// run would take them. Values the same for every lane (literals, f, N, T and what is made
// of them) are computed once per batch.
//
// The values are exactly those of a frame-by-frame run, as long as no lane depends on
// another; prepare() refuses the programs where one could (a second 'rand', or a wave
// read of the sound being written). A fault in any lane gives up the whole batch: the
// caller then runs those frames one at a time, which finds the fault where it happens.
class BatchRunner {
public:
    static constexpr int kMaxFrames = 256;
    static constexpr int kMaxLanes = 2 * kMaxFrames;

    // False when the program cannot run in batches, or the room for them is not there.
    bool prepare(const std::vector<Instruction>& code, const EvalContext& c, const Sound* destination)
    {
        int depth = 0;
        int highest = 0;
        int rands = 0;
        for (const Instruction& ins : code) {
            switch (arityOf(ins.op)) {
            case Arity::Invalid: return false;
            case Arity::Push: ++depth; break;
            case Arity::Binary:
                if (depth < 2) return false;
                --depth;
                break;
            case Arity::Unary:
                if (depth < 1) return false;
                break;
            }
            highest = std::max(highest, depth);
            if (ins.op == Op::Rand) ++rands;
            const Sound* source = waveSourceOf(ins.op, c);
            if (source != nullptr && source == destination) return false;
            if (source == nullptr && isWave(ins.op)) return false;
        }
        if (depth != 1 || rands > 1) return false;
        channelFree_ = rands == 0 && std::none_of(code.begin(), code.end(),
                                                  [](const Instruction& ins) { return isWave(ins.op); });
        const std::size_t count = static_cast<std::size_t>(highest) * kMaxLanes;
        if (!allocationAllowed(count * sizeof(double))) return false;
        area_.reset(new (std::nothrow) double[count]);
        slots_.reset(new (std::nothrow) Slot[static_cast<std::size_t>(highest)]);
        code_ = &code;
        return area_ && slots_;
    }

    // Runs `lanes` executions whose t, n and channel are given. True when every lane
    // gave a value: result(k) then tells lane k's.
    bool run(EvalContext& c, int lanes, const double* t, const double* n, const int* channel)
    {
        int top = 0;
        for (const Instruction& ins : *code_) {
            const Arity arity = arityOf(ins.op);
            if (arity == Arity::Push) {
                Slot& s = slots_[top++];
                if (ins.op == Op::VarT || ins.op == Op::VarN) {
                    s = {false, 0.0, ins.op == Op::VarT ? t : n};
                } else {
                    s = {true, pushedValue(ins, c), nullptr};
                    if (faultOf(s.value) != EvalError::None) return false;
                }
                continue;
            }
            double* out = area_.get() + static_cast<std::size_t>(top - (arity == Arity::Binary ? 2 : 1)) * kMaxLanes;
            EvalError e;
            if (arity == Arity::Binary) {
                Slot& a = slots_[top - 2];
                const Slot& b = slots_[top - 1];
                e = dispatch(ins.op, [&]<Op op>() {
                    if constexpr (binary(op)) return binaryLanes<op>(a, b, out, lanes);
                    else return EvalError::Stack;
                });
                --top;
            } else {
                Slot& a = slots_[top - 1];
                e = dispatch(ins.op, [&]<Op op>() {
                    if constexpr (binary(op)) return EvalError::Stack;
                    else return unaryLanes<op>(a, out, c, lanes, channel);
                });
            }
            if (e != EvalError::None) return false;
        }
        result_ = slots_[0];
        return true;
    }

    double result(int lane) const { return result_.uniform ? result_.value : result_.lanes[lane]; }

    // True when a lane's value depends on its t and n alone, not on its channel nor on
    // the lanes before it (no 'rand', no wave read): both channels of a frame then get the
    // same value, which one lane per frame can compute for both.
    bool channelFree() const { return channelFree_; }

private:
    // A stack entry: one value for every lane, or a value per lane.
    struct Slot {
        bool uniform;
        double value;
        const double* lanes;
    };

    static bool isWave(Op op)
    {
        return op == Op::Wave || op == Op::Wave1 || op == Op::Wave2 || op == Op::Wave3 ||
               op == Op::Wave4 || op == Op::Wave5;
    }
    static const Sound* waveSourceOf(Op op, const EvalContext& c)
    {
        if (op == Op::Wave) return c.waveSource;
        if (op >= Op::Wave1 && op <= Op::Wave5)
            return c.waveSources[static_cast<int>(op) - static_cast<int>(Op::Wave1)];
        return nullptr;
    }

    template <Op op>
    static EvalError binaryLanes(Slot& a, const Slot& b, double* out, int lanes)
    {
        if (a.uniform && b.uniform) {
            const EvalError e = binaryOp<op>(a.value, b.value, a.value);
            return e;
        }
        EvalError e = EvalError::None;
        if (a.uniform) {
            for (int k = 0; k < lanes && e == EvalError::None; ++k) e = binaryOp<op>(a.value, b.lanes[k], out[k]);
        } else if (b.uniform) {
            for (int k = 0; k < lanes && e == EvalError::None; ++k) e = binaryOp<op>(a.lanes[k], b.value, out[k]);
        } else {
            for (int k = 0; k < lanes && e == EvalError::None; ++k) e = binaryOp<op>(a.lanes[k], b.lanes[k], out[k]);
        }
        a = {false, 0.0, out};
        return e;
    }

    template <Op op>
    static EvalError unaryLanes(Slot& a, double* out, EvalContext& c, int lanes, const int* channel)
    {
        // 'rand' and the wave reads differ from lane to lane even for one argument.
        constexpr bool perLane = op == Op::Rand || op == Op::Wave || op == Op::Wave1 || op == Op::Wave2 ||
                                 op == Op::Wave3 || op == Op::Wave4 || op == Op::Wave5;
        if (a.uniform && !perLane) return unaryOp<op>(a.value, c, channel[0], a.value);
        EvalError e = EvalError::None;
        for (int k = 0; k < lanes && e == EvalError::None; ++k)
            e = unaryOp<op>(a.uniform ? a.value : a.lanes[k], c, channel[k], out[k]);
        a = {false, 0.0, out};
        return e;
    }

    const std::vector<Instruction>* code_ = nullptr;
    std::unique_ptr<double[]> area_;
    std::unique_ptr<Slot[]> slots_;
    Slot result_{true, 0.0, nullptr};
    bool channelFree_ = false;
};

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

    for (const Instruction& ins : code_) {
        const Arity arity = arityOf(ins.op);
        if (arity == Arity::Invalid) return EvalError::Stack;
        if (arity == Arity::Push) {
            const double r = pushedValue(ins, c);
            if (const EvalError e = faultOf(r); e != EvalError::None) return e;
            stack[top++] = r;
            continue;
        }
        if (top < (arity == Arity::Binary ? 2u : 1u)) return EvalError::Stack;
        double r;
        const EvalError e =
            arity == Arity::Binary
                ? dispatch(ins.op, [&]<Op op>() {
                      if constexpr (binary(op)) return binaryOp<op>(stack[top - 2], stack[top - 1], r);
                      else return EvalError::Stack;
                  })
                : dispatch(ins.op, [&]<Op op>() {
                      if constexpr (binary(op)) return EvalError::Stack;
                      else return unaryOp<op>(stack[top - 1], c, c.channel, r);
                  });
        if (e != EvalError::None) return e;
        if (arity == Arity::Binary) --top;
        stack[top - 1] = r;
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
    const int firstChannel = c.channel;

    // One frame: the list once per pass, each value stored as soon as it is made.
    auto oneFrame = [&](int64_t i) {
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
    };

    // Frames first..end-1 (inside the sound) as one batch. False, with the context as it
    // was, when any lane faulted; nothing was written then.
    BatchRunner batch;
    const bool batched = c.batchFrames && batch.prepare(code_, c, &dest);
    double laneT[BatchRunner::kMaxLanes];
    double laneN[BatchRunner::kMaxLanes];
    int laneChannel[BatchRunner::kMaxLanes];
    auto runBatch = [&](int64_t first, int64_t end) {
        if (first < 0 || end > dest.frameCount) return false;
        const double savedT = c.t;
        const double savedN = c.n;
        const uint32_t savedRandom = c.randomState();
        // Both channels from one lane per frame when the program gives them the same value.
        const bool shared = passes == 2 && batch.channelFree();
        const int lanesPerFrame = shared ? 1 : passes;
        int lanes = 0;
        for (int64_t i = first; i < end; ++i) {
            for (int pass = 0; pass < lanesPerFrame; ++pass, ++lanes) {
                laneT[lanes] = c.t;
                laneN[lanes] = c.n;
                laneChannel[lanes] = shared ? kBothChannels
                                     : passes == 2 ? (pass == 0 ? kLeftChannel : kRightChannel)
                                                   : firstChannel;
            }
            c.t += c.T;
            c.n += 1.0;
        }
        bool ok = std::isfinite(c.t) && std::isfinite(c.n) && std::isfinite(savedT) && std::isfinite(savedN) &&
                  batch.run(c, lanes, laneT, laneN, laneChannel);
        if (ok) {
            // Stored as setSample stores, the block locked once for the batch.
            ok = withWidth(dest, [&](auto width) {
                using W = decltype(width);
                SampleChangeGuard hold(dest);
                BlockLock block(dest);
                if (!block) return false;
                auto* frames = block.template samples<W>() + first * dest.channels;
                for (int k = 0; k < lanes; ++k) {
                    auto* p = frames + (k / lanesPerFrame) * dest.channels;
                    const auto s = sampleFromReal<W>(batch.result(k));
                    if (laneChannel[k] != kRightChannel) p[0] = s;
                    if (dest.channels > 1 && (laneChannel[k] == kBothChannels || laneChannel[k] == kRightChannel)) p[1] = s;
                }
                dest.setModified(true);
                return true;
            });
        }
        if (!ok) {
            c.t = savedT;
            c.n = savedN;
            c.reseed(savedRandom);
        }
        return ok;
    };

    for (int64_t i = start; i <= finish && error_ == EvalError::None;) {
        // Batches end where progress is told, so that it comes at the same frames.
        int64_t end = i + 1;
        if (batched) {
            end = (i | 255) == i ? i + 256 : (i | 255);
            end = std::min(end, finish + 1);
            if (runBatch(i, end)) {
                i = end;
                if ((i & 255) == 255) progress(static_cast<int32_t>(i - start));
                continue;
            }
        }
        // Frame by frame: a batch that faulted runs again this way to fault where it does.
        for (; i < end && error_ == EvalError::None;) {
            oneFrame(i);
            ++i;
            if ((i & 255) == 255) progress(static_cast<int32_t>(i - start));
        }
    }

    c.evaluating = false;
    running_ = false;
    return error_;
}

}  // namespace sonorell
