/*
 * Builds the tables the spectral scope's fixed-point FFT runs on, and turns a bin's power into a
 * level. The constructor fills the sine, cosine and bit-reverse tables once, and setWindowed fills
 * the window table. Each loadAndTransform overload reads samples of its own width as 16-bit-scale
 * values and passes them to transform, which works in place in work_. The results are left at
 * bit-reversed places, which bin and level read back in natural order. A failed allocation sets
 * unusable_: from then on every load returns at once and level gives 0.
 */
#include "device/spectrum.h"

#include <cmath>
#include <new>
#include <numbers>

#include "core/sample_width.h"

namespace sonorell::device {

const std::array<int32_t, 256>& levelTable()
{
    // The table is built by this lambda on the first call only; later calls return the same array.
    static const std::array<int32_t, 256> table = [] {
        std::array<int32_t, 256> t{};
        const double top = std::log10(1073741823.0);
        for (int i = 0; i < 256; ++i) {
            // The exponent runs from 1.01 at i = 0 up toward log10(2^30 − 1), which it never
            // reaches because i stops at 255. At i = 0, 10^1.01 ≈ 10.23, plus 0.5 minus 10 gives
            // 0.73, which truncates to 0, so T[0] = 0.
            const double exponent = 1.01 + (top - 1.01) * i / 256.0;
            t[static_cast<std::size_t>(i)] = static_cast<int32_t>(std::trunc(std::pow(10.0, exponent) + 0.5 - 10.0));
        }
        return t;
    }();
    return table;
}

int levelOfPower(uint64_t power)
{
    const auto& t = levelTable();
    const auto T = [&](int i) { return static_cast<uint64_t>(t[static_cast<std::size_t>(i)]); };
    int lo = 0;
    int hi = 255;
    int m = 0;
    // This binary search relies on the table rising with i, which holds because pow rises with its
    // exponent. An exact match returns at once.
    while (lo <= hi) {
        m = (lo + hi) / 2;
        if (power < T(m)) hi = m - 1;
        else if (power > T(m)) lo = m + 1;
        else return m;
    }
    // After a miss, m is the last entry probed, and it lies next to power. The neighbour on
    // power's side replaces m only when it is strictly nearer, so a tie keeps m. A power above
    // T[255] stays at 255.
    if (power < T(m) && m > 0 && T(m) - power > power - T(m - 1)) return m - 1;
    if (power > T(m) && m < 255 && power - T(m) > T(m + 1) - power) return m + 1;
    return m;
}

// Any order other than 9 is taken as 8.
SpectrumState::SpectrumState(int order, bool windowed) : order_(order == 9 ? 9 : 8)
{
    // Forces the shared level table to be built here rather than on the first call to level.
    levelTable();
    const std::size_t n = static_cast<std::size_t>(size());
    // On bad_alloc the tables may be left partly sized. unusable_ guards every later use, and the
    // window is never filled.
    try {
        sine_.resize(n);
        cosine_.resize(n);
        window_.resize(n);
        bitReverse_.resize(n);
        work_.resize(n);
    } catch (const std::bad_alloc&) {
        unusable_ = true;
        return;
    }
    constexpr double scale = 1073741824.0;  // 2^30
    for (std::size_t i = 0; i < n; ++i) {
        const double angle = 2.0 * std::numbers::pi * static_cast<double>(i) / static_cast<double>(n);
        // The sine is stored negated, so the factors are e^(−2πik/N) in 2.30 fixed point. cos(0) ×
        // 2^30 = 1073741824 still fits an int32.
        sine_[i] = static_cast<int32_t>(std::trunc(-std::sin(angle) * scale));
        cosine_[i] = static_cast<int32_t>(std::trunc(std::cos(angle) * scale));
        // This reverses the low order_ bits of i. For order 8, i = 1 gives 128 and i = 3 gives
        // 192.
        uint16_t r = 0;
        for (int b = 0; b < order_; ++b)
            if (i & (std::size_t{1} << b)) r = static_cast<uint16_t>(r | (1u << (order_ - 1 - b)));
        bitReverse_[i] = r;
    }
    setWindowed(windowed);
}

void SpectrumState::setWindowed(bool windowed)
{
    if (unusable_) return;
    const int n = size();
    for (int i = 0; i < n; ++i) {
        if (windowed) {
            // This is a Hamming window, 0.54 + 0.46·cos, centred on n/2. At i = n/2 the factor is
            // 32767; at i = 0 it falls to about 0.08 of that.
            const double c = std::cos(static_cast<double>(i - n / 2) * 2.0 * std::numbers::pi / static_cast<double>(n - 1));
            window_[static_cast<std::size_t>(i)] = static_cast<int16_t>(std::trunc((0.46 * c + 0.54) * 32767.0));
        } else {
            // Without the window, every factor is 32767, just under 1.0 in Q15.
            window_[static_cast<std::size_t>(i)] = 32767;
        }
    }
}

template <class Load>
void SpectrumState::transform(Load load, int shift)
{
    const int n = size();
    const int half = n / 2;
    // First stage: sum and difference of the two halves, scaled down.
    for (int i = 0; i < half; ++i) {
        // A window factor of at most 32767 times a sample of at most 32768 in magnitude fits an
        // int32. Their sum or difference can exceed it, hence the 64-bit sum and difference.
        const int32_t e = int32_t{window_[static_cast<std::size_t>(i)]} * load(i);
        const int32_t f = int32_t{window_[static_cast<std::size_t>(i + half)]} * load(i + half);
        const int64_t sum = int64_t{e} + f;
        const int64_t difference = int64_t{e} - f;
        // The shift is order_ for 16-bit input and order_ − 8 for 8-bit input. With N = 256 and
        // 16-bit samples, this stage divides by 256.
        work_[static_cast<std::size_t>(i)] = {static_cast<int32_t>(sum >> shift), 0};
        work_[static_cast<std::size_t>(i + half)] = {static_cast<int32_t>(difference >> shift), 0};
    }
    // The other stages, twiddle factors taken in bit-reversed group order.
    for (int groups = 2, h = n / 4; h >= 1; groups *= 2, h /= 2) {
        for (int j = 0; j < groups; ++j) {
            const int g = 2 * j * h;
            const std::size_t t = bitReverse_[static_cast<std::size_t>(2 * j)];
            const int64_t wr = cosine_[t];
            const int64_t wi = sine_[t];
            for (int p = g; p < g + h; ++p) {
                Complex32& x = work_[static_cast<std::size_t>(p)];
                Complex32& y = work_[static_cast<std::size_t>(p + h)];
                // The 32-bit value times the 2.30 factor is formed in 64 bits and shifted back by
                // 30.
                const int32_t tr = static_cast<int32_t>((int64_t{y.re} * wr - int64_t{y.im} * wi) >> 30);
                const int32_t ti = static_cast<int32_t>((int64_t{y.re} * wi + int64_t{y.im} * wr) >> 30);
                // Adding and subtracting through uint32_t makes any overflow wrap modulo 2^32
                // instead of being signed overflow.
                y = {static_cast<int32_t>(static_cast<uint32_t>(x.re) - static_cast<uint32_t>(tr)),
                     static_cast<int32_t>(static_cast<uint32_t>(x.im) - static_cast<uint32_t>(ti))};
                x = {static_cast<int32_t>(static_cast<uint32_t>(x.re) + static_cast<uint32_t>(tr)),
                     static_cast<int32_t>(static_cast<uint32_t>(x.im) + static_cast<uint32_t>(ti))};
            }
        }
    }
}

void SpectrumState::loadAndTransform(const int16_t* first, int stride)
{
    if (unusable_) return;
    transform([&](int i) { return int32_t{first[static_cast<std::ptrdiff_t>(i) * stride]}; }, order_);
}

void SpectrumState::loadAndTransform(const uint8_t* first, int stride)
{
    if (unusable_) return;
    // Bytes are centred at 128, so they are 256 times smaller than 16-bit samples. Shifting 8 bits
    // less brings both widths to the same scale.
    transform([&](int i) { return 128 - int32_t{first[static_cast<std::ptrdiff_t>(i) * stride]}; }, order_ - 8);
}

void SpectrumState::loadAndTransform(const int32_t* first, int stride)
{
    if (unusable_) return;
    transform([&](int i) { return Width32::to16(first[static_cast<std::ptrdiff_t>(i) * stride]); }, order_);
}

void SpectrumState::loadAndTransform(const float* first, int stride)
{
    if (unusable_) return;
    transform([&](int i) { return WidthF::to16(first[static_cast<std::ptrdiff_t>(i) * stride]); }, order_);
}

int SpectrumState::level(int k) const
{
    // Only bins 0 … N ÷ 2 − 1 have a level; any other k gives 0.
    if (unusable_ || k < 0 || k >= size() / 2) return 0;
    const Complex32 x = bin(k);
    // Each square is at most 2^62, so the two are added as uint64 without overflow; the sum is
    // then scaled down by 2^30.
    const uint64_t power = (static_cast<uint64_t>(int64_t{x.re} * x.re) + static_cast<uint64_t>(int64_t{x.im} * x.im)) >> 30;
    return levelOfPower(power);
}

}  // namespace sonorell::device
