/*
 * Plans and applies the normalize gain. planNormalize turns a block's measured peaks and
 * integrated loudness into a gain in dB, gainText and planNote put the plan into words, and
 * applyGain multiplies the marked block by that gain after an undo snapshot. normalizeBlock runs
 * these in order: measure, plan, show any note, apply. Every sample passes through scaled, whose
 * branch is chosen at compile time by whether the width has fromValue.
 */
#include "analysis/normalize.h"

#include <cmath>

#include "core/sound.h"
#include "effects/effect_framework.h"
#include "program/services.h"

namespace sonorell::analysis {

using namespace effects;

namespace {

// One sample times the gain. The classic widths round to the nearest step and clip by
// their rule; a width that stores real values (fromValue) takes the product as it is.
template <class W>
typename W::Sample scaled(typename W::Sample s, double g)
{
    if constexpr (requires { W::fromValue(0.0); }) {
        return W::fromValue(static_cast<double>(s) * g);
    } else {
        // std::lrint rounds by the current rounding mode, by default to nearest with ties to even,
        // so 2.5 steps become 2.
        return store64<W>(std::lrint(static_cast<double>(valueOf<W>(s)) * g));
    }
}

template <class W>
bool gainImpl(Sound& sound, const BlockSpan& b, double g)
{
    using S = typename W::Sample;
    // Without the lock nothing is scaled and the effect reports false, though applyGain has
    // already taken its snapshot.
    BlockLock lock(sound);
    if (!lock) return false;
    S* first = lock.template samples<W>() + b.firstSample;
    Meter meter("Normalizing", b.samples, Count::Up);
    withStride(b, [&](auto strideTag) {
        constexpr int st = decltype(strideTag)::value;
        meter.run([&](int64_t from, int64_t to) {
            // The meter's range counts edited samples of the block, not frames; each one lies st
            // elements after the previous one in memory.
            S* __restrict q = first + from * st;
            const int64_t n = to - from;
            for (int64_t i = 0; i < n; ++i) q[i * st] = scaled<W>(q[i * st], g);
        });
    });
    return true;
}

std::string db(double value, bool sign = true) { return decibelText(value, sign); }

}  // namespace

// The widths that hold real values keep what lies beyond full scale.
bool clipsAtFullScale(const Sound& sound)
{
    return withWidth(sound, [](auto w) {
        using W = decltype(w);
        // A width clips unless it declares isFloat as true; a width without isFloat counts as
        // clipping.
        if constexpr (requires { W::isFloat; }) return !W::isFloat;
        return true;
    });
}

NormalizePlan planNormalize(const BlockStatistics& m, const NormalizeRequest& request, bool clipping)
{
    NormalizePlan plan;
    const double peak = decibels(m.samplePeak());
    const double truePeak = decibels(m.truePeak());
    if (request.target == NormalizeTarget::Peak) {
        // decibels gives -inf for a silent block, so possible stays false and no gain is planned.
        if (!std::isfinite(peak)) return plan;
        plan.wantedGain = request.level - peak;
    } else {
        if (!std::isfinite(m.integrated)) return plan;
        plan.wantedGain = request.level - m.integrated;
    }
    plan.possible = true;
    plan.gain = plan.wantedGain;
    // Example: target -14 LUFS, measured -20 LUFS, true peak -2 dBTP, ceiling -1: wanted gain +6
    // dB, but the largest allowed is -1 - (-2) = +1 dB, so the result is -19 LUFS.
    if (request.target == NormalizeTarget::Loudness && request.ceiling && std::isfinite(truePeak)) {
        const double largest = *request.ceiling - truePeak;
        if (plan.gain > largest) {
            plan.gain = largest;
            plan.ceilingDecides = true;
        }
    }
    plan.loudness = m.integrated + plan.gain;
    plan.truePeak = truePeak + plan.gain;
    plan.samplePeak = peak + plan.gain;
    // Beyond full scale by more than rounding to the last step.
    plan.clips = clipping && plan.samplePeak > 1e-4;
    return plan;
}

std::string gainText(const NormalizePlan& plan)
{
    if (!plan.possible) return "Gain: none";
    return "Gain: " + db(plan.gain) + " dB";
}

std::string planNote(const NormalizePlan& plan, const NormalizeRequest& request)
{
    if (!plan.possible) {
        return request.target == NormalizeTarget::Peak
                   ? "The block is silent: there is nothing to normalize."
                   : "The block is too quiet to measure its loudness (below -70 LUFS): there is nothing to normalize.";
    }
    std::string note;
    if (plan.ceilingDecides) {
        // plan.truePeak already includes the applied gain; adding wantedGain - gain gives the true
        // peak the full target would have reached.
        note = "At " + db(request.level, false) + " LUFS the true peak would reach " +
               db(plan.truePeak + plan.wantedGain - plan.gain) + " dBTP, above the ceiling of " +
               db(*request.ceiling) + " dBTP. The largest gain that keeps the ceiling is " + db(plan.gain) +
               " dB, which gives " + db(plan.loudness, false) + " LUFS.";
    }
    if (plan.clips) {
        if (!note.empty()) note += " ";
        note += "Samples beyond full scale will be clipped (sample peak " + db(plan.samplePeak) + " dBFS).";
    }
    return note;
}

bool applyGain(Sound& sound, double gainDb)
{
    const auto b = markedBlock(sound);
    if (!b || !std::isfinite(gainDb)) return false;
    const double g = std::pow(10.0, gainDb / 20.0);
    // A gain that works out to exactly 1 changes nothing, so it returns before any snapshot is
    // taken.
    if (g == 1.0) return true;
    if (!takeSnapshot("normalize", sound, b->start, b->frames)) return true;
    const bool ok = withWidth(sound, [&](auto w) { return gainImpl<decltype(w)>(sound, *b, g); });
    if (ok) sound.setModified(true);
    return ok;
}

bool normalizeBlock(Sound& sound, const NormalizeRequest& request)
{
    const Measurement measured = measureBlock(sound);
    // Only a failure is reported; a cancelled measurement also fails ok() and returns false
    // without a message.
    if (measured.status == MeasureStatus::Failed)
        showMessage(kNormalizeCaption, kMeasureFailedText, MessageButtons::Ok, MessageIcon::Exclamation);
    if (!measured.ok()) return false;
    const NormalizePlan plan = planNormalize(measured.stats, request, clipsAtFullScale(sound));
    const std::string note = planNote(plan, request);
    if (!note.empty()) showMessage(kNormalizeCaption, note, MessageButtons::Ok, MessageIcon::Information);
    // A plan that is not possible has already said why in its note and counts as success.
    if (!plan.possible) return true;
    return applyGain(sound, plan.gain);
}

}  // namespace sonorell::analysis
