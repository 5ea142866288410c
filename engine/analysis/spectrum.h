#pragma once
// The power spectrum of one window of samples, through FFTW: a periodic Hann window of N
// points (a power of two, 256 to 8192), a real transform, and the power of each bin from
// 0 to N ÷ 2 relative to a full-scale sine (a sine of amplitude 1 that falls on a bin reads
// 1.0 there, 0 dB).
//
// Plans are made once per size for the whole run, on the first thread that asks (FFTW's
// planner is not thread-safe; a lock keeps it to one at a time). A transform itself may
// run on any thread, each with an object of its own.

#include <cstdint>
#include <memory>
#include <span>

namespace sonorell::analysis {

inline constexpr int kMinSpectrumPoints = 256;
inline constexpr int kMaxSpectrumPoints = 8192;
// The sizes offered: 256, 512, ... 8192.
bool isSpectrumSize(int points);

class PowerSpectrum {
public:
    // `usable()` is false when the size is not one of the offered ones or memory ran short.
    explicit PowerSpectrum(int points);
    ~PowerSpectrum();
    PowerSpectrum(const PowerSpectrum&) = delete;
    PowerSpectrum& operator=(const PowerSpectrum&) = delete;

    bool usable() const { return plan_ != nullptr; }
    int points() const { return points_; }
    int bins() const { return points_ / 2 + 1; }

    // The window's input: `points()` samples (full scale 1.0), filled by the caller.
    float* input() { return input_; }
    // Windows and transforms the input; `power` receives bins() values. The input is
    // consumed (windowed in place).
    void transform(std::span<float> power);

private:
    int points_;
    void* plan_ = nullptr;  // fftwf_plan
    float* input_ = nullptr;
    void* output_ = nullptr;  // fftwf_complex[bins]
    std::unique_ptr<float[]> window_;
};

}  // namespace sonorell::analysis
