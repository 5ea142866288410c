#pragma once
// The spectral scope's transform: a radix-2 FFT of 256 or 512 points in fixed-point
// integers (2.30 twiddle factors), an optional Hamming window, and a table that turns
// the power of a bin into one of 256 levels on a logarithmic scale. Everything after
// construction is integer arithmetic on the tables, so the results are exact and the same
// on every machine.

#include <array>
#include <cstdint>
#include <vector>

namespace sonorell::device {

struct Complex32 {
    int32_t re = 0;
    int32_t im = 0;
    bool operator==(const Complex32&) const = default;
};

// The program-wide level table: T[i] = trunc(10^(1.01 + (log10(2^30 − 1) − 1.01) × i ÷ 256)
// + 0.5 − 10). Built on first use.
const std::array<int32_t, 256>& levelTable();

// The level 0 … 255 of a power: the index of the nearest table entry, found by the binary
// search (on a tie, the entry where the search stopped).
int levelOfPower(uint64_t power);

class SpectrumState {
public:
    // order 8 (256 points) or 9 (512 points). `unusable()` when any table could not be had.
    SpectrumState(int order, bool windowed);

    int order() const { return order_; }
    int size() const { return 1 << order_; }
    bool unusable() const { return unusable_; }

    // Rebuilds only the window table.
    void setWindowed(bool windowed);

    // Loads N frames of one channel, starting at `first`, `stride` samples apart, and runs
    // every stage. 16-bit samples are taken as they are; 8-bit ones (unsigned) as 128 − b
    // and shifted by 8 bits less, so both widths give the same levels.
    void loadAndTransform(const int16_t* first, int stride);
    void loadAndTransform(const uint8_t* first, int stride);
    // Samples of 32 bits or float, taken as their values rounded to 16 bits.
    void loadAndTransform(const int32_t* first, int stride);
    void loadAndTransform(const float* first, int stride);

    // The level 0 … 255 of bin k (0 … N ÷ 2 − 1).
    int level(int k) const;
    // The bin's value after the last transform (its place in natural order).
    Complex32 bin(int k) const { return work_[bitReverse_[static_cast<std::size_t>(k)]]; }

    const std::vector<int32_t>& sine() const { return sine_; }
    const std::vector<int32_t>& cosine() const { return cosine_; }
    const std::vector<int16_t>& window() const { return window_; }
    const std::vector<uint16_t>& bitReverse() const { return bitReverse_; }
    const std::vector<Complex32>& work() const { return work_; }

private:
    template <class Load>
    void transform(Load load, int shift);

    int order_;
    bool unusable_ = false;
    std::vector<int32_t> sine_;
    std::vector<int32_t> cosine_;
    std::vector<int16_t> window_;
    std::vector<uint16_t> bitReverse_;
    std::vector<Complex32> work_;
};

}  // namespace sonorell::device
