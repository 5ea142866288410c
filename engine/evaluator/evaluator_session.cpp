/*
 * Formats evaluator values for display and holds one evaluator session: the sounds in its wave
 * slots, the chosen destination, and the variable values last shown. The constructor copies the
 * registry's slot sounds into the shared EvalContext. evaluate copies them in again before each
 * parse, because another program can clear them. The destructor and forgetSlot clear only the
 * context entries that still hold this session's sounds. evaluate parses, checks the typed
 * variable fields, seeds the context and hands the program to evaluateBlock, then maps the result
 * to an Outcome. chooseDestination, forgetSlot and evaluate do nothing while a run is in progress.
 */
#include "evaluator/evaluator_session.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "core/sound.h"
#include "evaluator/evaluate.h"
#include "program/field_checks.h"
#include "program/services.h"

namespace sonorell {

namespace {

// Whether the whole text reads back as exactly this number.
bool readsBackAs(const std::string& text, double value)
{
    double back = 0.0;
    // The parse must consume the whole text and give back exactly the same double.
    return !text.empty() && parseDecimalPrefix(text, back) == text.size() && back == value;
}

// The shortest text that reads back as the number ("-1e+20", "0.1").
std::string shortestText(double value)
{
    char buffer[64];
    // to_chars with no precision gives the shortest text that round-trips.
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    if (ec != std::errc()) return {};
    return std::string(buffer, end);
}

// The number in scientific form with as many digits as `room` characters allow, the digits
// cut rather than rounded: "-1.797693e308" in 13, "-1.7976e308" in 11.
std::string cutScientific(double value, std::size_t room)
{
    const std::string full = formatRealForDisplay("%.16e", value);  // "-1.7976930000000000e+308"
    const auto e = full.find('e');
    if (e == std::string::npos) return full.substr(0, room);
    // atoi drops the plus sign and leading zeros: "e+308" becomes "e308", "e-05" becomes "e-5".
    const std::string exponent = "e" + std::to_string(std::atoi(full.c_str() + e + 1));
    std::string mantissa = full.substr(0, e);
    const std::size_t sign = mantissa.front() == '-' ? 1 : 0;
    // With room 11 and "e308" (4 characters), 7 are left for the mantissa: "-1.7976".
    const std::size_t fits = room > exponent.size() ? room - exponent.size() : 0;
    // Too little room for even the sign and one digit: the full text is simply cut.
    if (fits < sign + 1) return full.substr(0, room);
    // "d" alone, or "d." followed by at least one digit.
    mantissa.resize(std::min(mantissa.size(), fits == sign + 2 ? sign + 1 : fits));
    if (mantissa.find('.') != std::string::npos) {
        while (mantissa.back() == '0') mantissa.pop_back();
        if (mantissa.back() == '.') mantissa.pop_back();
    }
    return mantissa + exponent;
}

}  // namespace

std::string formatVariableValue(double value, std::size_t limit)
{
    // One character of the limit is kept spare; a limit of 0 or 1 still allows 1.
    const std::size_t room = limit > 1 ? limit - 1 : 1;
    // Fixed-point form is used for values below 0.0001, which includes every negative value.
    const std::string usual = formatRealForDisplay(value >= 0.0001 || value == 0.0 ? "%.7lg" : "%.7lf", value);
    // In order of preference: the usual form if it fits and reads back exactly, then the shortest
    // exact form, then the usual form even if inexact. After that, non-finite values are cut and
    // everything else is cut in scientific form.
    if (usual.size() <= room && readsBackAs(usual, value)) return usual;
    if (const std::string shortest = shortestText(value); shortest.size() <= room && readsBackAs(shortest, value))
        return shortest;
    if (usual.size() <= room) return usual;
    if (!std::isfinite(value)) return usual.substr(0, room);
    return cutScientific(value, room);
}

std::string progressText(int32_t framesDone, double frameTotal)
{
    // A total of zero or less shows 0%.
    const double percent = frameTotal > 0.0 ? static_cast<double>(framesDone) / frameTotal * 100.0 : 0.0;
    return formatRealForDisplay("%1.1lf", percent) + "%";
}

std::string slotName(int slot) { return "wave" + std::to_string(slot + 1); }

std::optional<int> slotFromName(std::string_view text)
{
    if (text.size() != 5 || text.substr(0, 4) != "wave") return std::nullopt;
    const char digit = text[4];
    // Accepts "wave1" up to the slot count and returns a zero-based slot, undoing slotName:
    // "wave1" gives 0.
    if (digit < '1' || digit > '0' + EvalContext::kWaveSources) return std::nullopt;
    return digit - '1';
}

// ---------------------------------------------------------------- the session

EvaluatorSession::EvaluatorSession(const SoundRegistry& registry, EvalContext& context)
    : context_(context), program_(context, *this)
{
    // The program has cleared the context's sources; the session's are the registry's now.
    for (int k = 0; k < EvalContext::kWaveSources; ++k) sources_[k] = registry.windowInSlot(k);
    // This copy must follow program_'s construction, which clears the context's sources.
    std::copy(std::begin(sources_), std::end(sources_), context_.waveSources);
}

EvaluatorSession::~EvaluatorSession()
{
    // The context outlives the session; it must not keep sounds that may go away.
    for (int k = 0; k < EvalContext::kWaveSources; ++k)
        if (context_.waveSources[k] == sources_[k]) context_.waveSources[k] = nullptr;
    // The context's own wave source is cleared only if it is this session's destination.
    if (Sound* d = destination(); d != nullptr && context_.waveSource == d) context_.waveSource = nullptr;
}

std::vector<int> EvaluatorSession::occupiedSlots() const
{
    std::vector<int> occupied;
    for (int k = 0; k < EvalContext::kWaveSources; ++k)
        if (sources_[k] != nullptr) occupied.push_back(k);
    return occupied;
}

Sound* EvaluatorSession::soundInSlot(int slot) const
{
    return slot >= 0 && slot < EvalContext::kWaveSources ? sources_[slot] : nullptr;
}

Sound* EvaluatorSession::destination() const { return soundInSlot(destinationSlot_); }

bool EvaluatorSession::chooseDestination(int slot)
{
    // The slot must hold a sound.
    if (running() || soundInSlot(slot) == nullptr) return false;
    destinationSlot_ = slot;
    program_.setDestination(soundInSlot(slot));
    showVariables();
    return true;
}

void EvaluatorSession::forgetSlot(int slot)
{
    if (running() || slot < 0 || slot >= EvalContext::kWaveSources) return;
    if (context_.waveSources[slot] == sources_[slot]) context_.waveSources[slot] = nullptr;
    sources_[slot] = nullptr;
    if (slot == destinationSlot_) {
        destinationSlot_ = -1;
        program_.setDestination(nullptr);
    }
}

void EvaluatorSession::showVariables()
{
    Sound* d = destination();
    if (d == nullptr) return;
    context_.setFromDestination(*d);
    // The exact doubles behind the shown text are kept, so an untouched field gives back the exact
    // value, not the rounded one.
    shownT_ = context_.t;
    shownF_ = context_.f;
    shown_.n = formatRealForDisplay("%.0f", context_.n);
    shown_.t = formatVariableValue(shownT_);
    shown_.f = formatVariableValue(shownF_);
}

bool EvaluatorSession::readVariables(const Fields& typed, double& n, double& t, double& f) const
{
    // Requires a destination; evaluate checks for one before calling.
    const Sound& d = *destination();
    // An empty sound still takes n = 0; its run then reports the destination's range.
    int32_t whole = 0;
    // n must lie in 0 .. frameCount − 1, and only 0 is allowed for an empty sound.
    if (!checkLongEntry(std::string_view("Variable 'n'"), typed.n, 0, std::max<int32_t>(0, d.frameCount - 1), whole))
        return false;
    if (!checkRealEntry(std::string_view("Variable 't'"), typed.t, kMinStartTime, kMaxStartTime, t)) return false;
    if (!checkRealEntry(std::string_view("Variable 'f'"), typed.f, -kMaxFreeValue, kMaxFreeValue, f)) return false;
    n = whole;
    // The typed text equals what was shown, so the exact stored value replaces the parsed, rounded
    // one.
    if (typed.t == shown_.t) t = shownT_;
    if (typed.f == shown_.f) f = shownF_;
    return true;
}

EvaluatorSession::Outcome EvaluatorSession::evaluate(std::string_view text, const Fields& typed)
{
    Outcome outcome;
    Sound* dest = destination();
    if (running() || dest == nullptr) return outcome;
    // Another program made meanwhile clears the context's sources: these are the session's.
    std::copy(std::begin(sources_), std::end(sources_), context_.waveSources);

    if (const EvalError e = program_.parse(text); e != EvalError::None) {
        outcome.kind = Outcome::Kind::ParseError;
        outcome.code = e;
        outcome.errorPosition = program_.errorPosition();
        outcome.status = std::string(ExpressionProgram::errorText(e));
        return outcome;
    }
    double n = 0.0;
    double t = 0.0;
    double f = 0.0;
    if (!readVariables(typed, n, t, f)) {
        outcome.kind = Outcome::Kind::FieldRefused;
        return outcome;
    }
    // The destination is set again and its defaults loaded before the checked n, t and f override
    // them.
    program_.setDestination(dest);
    context_.setFromDestination(*dest);
    context_.n = n;
    context_.t = t;
    context_.f = f;  // f keeps the last value entered

    if (onRunStart) onRunStart();
    const EvaluationResult result = evaluateBlock(program_);
    outcome.code = result.code;
    // A declined snapshot carries no status text.
    if (result.undoDeclined) {
        outcome.kind = Outcome::Kind::UndoDeclined;
        return outcome;
    }
    outcome.kind = result.code == EvalError::None ? Outcome::Kind::Finished : Outcome::Kind::RunError;
    outcome.status = std::string(result.text);
    return outcome;
}

void EvaluatorSession::stop() { program_.requestStop(); }

void EvaluatorSession::Program::progress(int32_t framesDone)
{
    // The total shown is the context's N.
    if (session_.onProgress) session_.onProgress(progressText(framesDone, context().N));
    // Whatever ran meanwhile, the block is never written while it plays.
    if (Sound* d = destination()) stopIfPlaying(*d);
}

}  // namespace sonorell
