#include "analysis/spectrum.h"

#include <fftw3.h>

#include <cmath>
#include <mutex>
#include <new>
#include <numbers>

namespace sonorell::analysis {

namespace {

std::mutex& plannerLock()
{
    static std::mutex lock;
    return lock;
}

}  // namespace

bool isSpectrumSize(int points)
{
    return points >= kMinSpectrumPoints && points <= kMaxSpectrumPoints && (points & (points - 1)) == 0;
}

PowerSpectrum::PowerSpectrum(int points) : points_(points)
{
    if (!isSpectrumSize(points)) return;
    window_.reset(new (std::nothrow) float[static_cast<std::size_t>(points)]);
    input_ = static_cast<float*>(fftwf_malloc(sizeof(float) * static_cast<std::size_t>(points)));
    output_ = fftwf_malloc(sizeof(fftwf_complex) * static_cast<std::size_t>(bins()));
    if (window_ == nullptr || input_ == nullptr || output_ == nullptr) return;
    // The periodic Hann window, scaled so that a full-scale sine on a bin reads 1.0: its
    // coherent gain is one half, and the bin of a real sine holds half its amplitude.
    const double scale = 4.0 / points;
    for (int n = 0; n < points; ++n)
        window_[static_cast<std::size_t>(n)] =
            static_cast<float>(scale * (0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * n / points)));
    const std::lock_guard<std::mutex> hold(plannerLock());
    // Planned once per size and kept by FFTW's wisdom: ESTIMATE costs microseconds.
    plan_ = fftwf_plan_dft_r2c_1d(points, input_, static_cast<fftwf_complex*>(output_), FFTW_ESTIMATE);
}

PowerSpectrum::~PowerSpectrum()
{
    if (plan_ != nullptr) {
        const std::lock_guard<std::mutex> hold(plannerLock());
        fftwf_destroy_plan(static_cast<fftwf_plan>(plan_));
    }
    fftwf_free(input_);
    fftwf_free(output_);
}

void PowerSpectrum::transform(std::span<float> power)
{
    if (plan_ == nullptr || power.size() < static_cast<std::size_t>(bins())) return;
    for (int n = 0; n < points_; ++n) input_[n] *= window_[static_cast<std::size_t>(n)];
    fftwf_execute(static_cast<fftwf_plan>(plan_));
    const auto* out = static_cast<const fftwf_complex*>(output_);
    for (int k = 0; k < bins(); ++k) power[static_cast<std::size_t>(k)] = out[k][0] * out[k][0] + out[k][1] * out[k][1];
}

}  // namespace sonorell::analysis
