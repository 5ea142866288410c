// The fixed-point spectrum: the level table, the nearest-level search, the transform
// compared exactly with a second implementation written from the same arithmetic (and
// within rounding with a floating-point DFT), and the levels the scope shows.

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <random>
#include <vector>

#include "device/spectrum.h"

namespace sonorell::testing {
namespace {

using namespace device;

// The table has 256 entries that never fall, start 0, 1, 2 and end just under 10^9; the tests
// below check levelOfPower against it.
TEST(LevelTable, RisesFromZeroToAlmostTenToTheNine)
{
    const auto& t = levelTable();
    EXPECT_EQ(t[0], 0);
    EXPECT_EQ(t[1], 1);
    EXPECT_EQ(t[2], 2);
    for (int i = 1; i < 256; ++i) EXPECT_LE(t[i - 1], t[i]) << i;
    EXPECT_GT(t[255], 990'000'000);
    EXPECT_LT(t[255], 1'000'000'000);
    // About 0.31 dB of power per step.
    const double ratio = double(t[201] + 10) / double(t[200] + 10);
    EXPECT_NEAR(10.0 * std::log10(ratio), 0.313, 0.001);
}

// Building states of orders 8 and 9, windowed or not, must leave the table's contents and address
// alone, so every state reads one shared table.
TEST(LevelTable, StaysTheSameForEveryState)
{
    const auto before = levelTable();
    const int32_t* address = levelTable().data();
    SpectrumState a(8, true);
    SpectrumState b(9, false);
    EXPECT_EQ(levelTable(), before);
    EXPECT_EQ(levelTable().data(), address);
}

TEST(LevelOfPower, TheNearestEntry)
{
    const auto& t = levelTable();
    // Zero maps to level 0, and 2^40, above the last entry, to 255.
    EXPECT_EQ(levelOfPower(0), 0);
    EXPECT_EQ(levelOfPower(uint64_t{1} << 40), 255);  // above the table
    for (int i = 0; i < 256; ++i) EXPECT_EQ(levelOfPower(static_cast<uint64_t>(t[i])), i);
    for (int i = 1; i < 256; ++i) {
        const uint64_t lo = static_cast<uint64_t>(t[i - 1]);
        const uint64_t hi = static_cast<uint64_t>(t[i]);
        // Gaps under 4 are skipped; every entry itself was checked by the loop above.
        if (hi - lo < 4) continue;
        const uint64_t mid = (lo + hi) / 2;
        // With lo 10 and hi 14, mid 12 is a tie, 11 must give i − 1 and 13 give i; with lo 10 and
        // hi 15, mid 12 is 2 from lo and 3 from hi, so i − 1, and 13 is nearer hi, so i.
        if ((hi - lo) % 2 == 0) {
            // Halfway: either neighbour, whichever the search stopped at.
            const int l = levelOfPower(mid);
            EXPECT_TRUE(l == i - 1 || l == i) << i;
            EXPECT_EQ(levelOfPower(mid - 1), i - 1) << i;
            EXPECT_EQ(levelOfPower(mid + 1), i) << i;
        } else {
            EXPECT_EQ(levelOfPower(mid), i - 1) << i;
            EXPECT_EQ(levelOfPower(mid + 1), i) << i;
        }
    }
}

TEST(SpectrumTables, TwiddlesWindowAndBitReversal)
{
    // Order 8 gives 256 points; twiddles are scaled by 2^30, so 1 << 30 is 1.0, and the sine table
    // holds −sin, so entry 64, at angle π/2, is −2^30.
    SpectrumState s(8, true);
    ASSERT_FALSE(s.unusable());
    EXPECT_EQ(s.size(), 256);
    EXPECT_EQ(s.cosine()[0], 1 << 30);
    EXPECT_EQ(s.sine()[0], 0);
    EXPECT_EQ(s.sine()[64], -(1 << 30));  // −sin(π/2)
    EXPECT_EQ(s.cosine()[64], 0);
    EXPECT_EQ(s.cosine()[128], -(1 << 30));
    // Reversal is over 8 bits: 1 becomes 128, 0x0F becomes 0xF0, and 255 stays.
    EXPECT_EQ(s.bitReverse()[1], 128);
    EXPECT_EQ(s.bitReverse()[2], 64);
    EXPECT_EQ(s.bitReverse()[255], 255);
    EXPECT_EQ(s.bitReverse()[0x0F], 0xF0);
    // Hamming, peak at N ÷ 2.
    EXPECT_EQ(s.window()[128], 32767);
    // The weight is 0.54 + 0.46 cos((i − 128) · 2π / 255), scaled by 32767 and truncated; at i = 0
    // the cosine is about −1, giving about 0.08 × 32767 ≈ 2622.
    EXPECT_EQ(s.window()[0], static_cast<int16_t>(std::trunc((0.46 * std::cos(-128 * 2 * std::numbers::pi / 255) + 0.54) * 32767)));
    EXPECT_LT(s.window()[0], 3000);
    // Only the window changes.
    const auto sine = s.sine();
    s.setWindowed(false);
    for (int16_t w : s.window()) EXPECT_EQ(w, 32767);
    EXPECT_EQ(s.sine(), sine);
}

// The transform written again from its arithmetic, in a different shape: twiddle factors
// computed per use, the bit reversal by repeated halving, the stages counted by their span.
std::vector<Complex32> referenceTransform(const std::vector<int32_t>& x, int order, bool windowed, int shift)
{
    const int n = 1 << order;
    // The weights use the same Hamming formula and truncation checked against the state's table
    // above, or 32767 unwindowed.
    auto window = [&](int i) -> int32_t {
        if (!windowed) return 32767;
        return static_cast<int32_t>(std::trunc((0.46 * std::cos((i - n / 2) * 2.0 * std::numbers::pi / (n - 1)) + 0.54) * 32767.0));
    };
    auto reverse = [&](int v) {
        int r = 0;
        // The lowest bit of v goes to n / 2, the next to n / 4 and so on; for n = 256, 1 becomes
        // 128 and 2 becomes 64.
        for (int bit = n / 2; bit >= 1; bit /= 2, v >>= 1) r += (v & 1) * bit;
        return r;
    };
    std::vector<Complex32> w(static_cast<std::size_t>(n));
    // The first stage combines points i and i + n/2 with a twiddle of 1, so it needs no
    // multiplication; the 64-bit products of weight and sample are shifted right by shift only
    // here, and the imaginary parts stay zero because the input is real.
    for (int i = 0; i < n / 2; ++i) {
        const int64_t e = int64_t{window(i)} * x[static_cast<std::size_t>(i)];
        const int64_t f = int64_t{window(i + n / 2)} * x[static_cast<std::size_t>(i + n / 2)];
        w[static_cast<std::size_t>(i)].re = static_cast<int32_t>((e + f) >> shift);
        w[static_cast<std::size_t>(i + n / 2)].re = static_cast<int32_t>((e - f) >> shift);
    }
    // The later stages halve the span down to 2; each group of span points shares one twiddle, and
    // the Q30 products are shifted right by 30 in 64 bits before adding.
    for (int span = n / 2; span >= 2; span /= 2) {
        const int half = span / 2;
        for (int g = 0; g < n; g += span) {
            const int t = reverse(g / half);  // = bit-reverse of 2j for group j = g / span
            const double angle = 2.0 * std::numbers::pi * t / n;
            const int64_t wr = static_cast<int64_t>(std::trunc(std::cos(angle) * 1073741824.0));
            const int64_t wi = static_cast<int64_t>(std::trunc(-std::sin(angle) * 1073741824.0));
            for (int p = g; p < g + half; ++p) {
                Complex32& a = w[static_cast<std::size_t>(p)];
                Complex32& b = w[static_cast<std::size_t>(p + half)];
                const int64_t tr = (int64_t{b.re} * wr - int64_t{b.im} * wi) >> 30;
                const int64_t ti = (int64_t{b.re} * wi + int64_t{b.im} * wr) >> 30;
                const Complex32 top{static_cast<int32_t>(a.re + tr), static_cast<int32_t>(a.im + ti)};
                const Complex32 bottom{static_cast<int32_t>(a.re - tr), static_cast<int32_t>(a.im - ti)};
                a = top;
                b = bottom;
            }
        }
    }
    // The stages leave bin k at its bit-reversed place, so it is copied back into natural order.
    std::vector<Complex32> natural(static_cast<std::size_t>(n));
    for (int k = 0; k < n; ++k) natural[static_cast<std::size_t>(k)] = w[static_cast<std::size_t>(reverse(k))];
    return natural;
}

TEST(Transform, ExactlyAsTheArithmeticSays)
{
    std::mt19937 random(7);
    for (int order : {8, 9}) {
        for (bool windowed : {false, true}) {
            const int n = 1 << order;
            SCOPED_TRACE(::testing::Message() << "order " << order << " windowed " << windowed);
            // 16 bits, in the odd places of a stereo frame (stride 2).
            std::vector<int16_t> stereo(static_cast<std::size_t>(2 * n));
            std::vector<int32_t> x(static_cast<std::size_t>(n));
            std::uniform_int_distribution<int> any16(-32768, 32767);
            for (int i = 0; i < n; ++i) {
                stereo[static_cast<std::size_t>(2 * i)] = static_cast<int16_t>(any16(random));
                stereo[static_cast<std::size_t>(2 * i + 1)] = static_cast<int16_t>(any16(random));
                x[static_cast<std::size_t>(i)] = stereo[static_cast<std::size_t>(2 * i + 1)];
            }
            SpectrumState s(order, windowed);
            s.loadAndTransform(stereo.data() + 1, 2);
            // For 16 bits the shift equals the order, dividing by n; the comparison is exact, bin
            // by bin.
            const auto expected = referenceTransform(x, order, windowed, order);
            for (int k = 0; k < n; ++k) ASSERT_EQ(s.bin(k), expected[static_cast<std::size_t>(k)]) << "bin " << k;

            // 8 bits, mono: x = 128 − b, shifted by 8 bits less.
            std::vector<uint8_t> bytes(static_cast<std::size_t>(n));
            std::uniform_int_distribution<int> any8(0, 255);
            for (int i = 0; i < n; ++i) {
                bytes[static_cast<std::size_t>(i)] = static_cast<uint8_t>(any8(random));
                x[static_cast<std::size_t>(i)] = 128 - bytes[static_cast<std::size_t>(i)];
            }
            s.loadAndTransform(bytes.data(), 1);
            const auto expected8 = referenceTransform(x, order, windowed, order - 8);
            for (int k = 0; k < n; ++k) ASSERT_EQ(s.bin(k), expected8[static_cast<std::size_t>(k)]) << "bin " << k;
        }
    }
}

TEST(Transform, IsTheDiscreteFourierTransformScaledDown)
{
    std::mt19937 random(11);
    std::uniform_int_distribution<int> any16(-32768, 32767);
    const int order = 9;
    const int n = 1 << order;
    std::vector<int16_t> x(static_cast<std::size_t>(n));
    for (int16_t& v : x) v = static_cast<int16_t>(any16(random));
    // With no window every weight is 32767 and the shift divides by n = 512, so each bin should be
    // near 32767 × DFT / n; every 7th bin is checked within 512.
    SpectrumState s(order, false);
    s.loadAndTransform(x.data(), 1);
    for (int k = 0; k < n; k += 7) {
        std::complex<double> sum = 0;
        for (int i = 0; i < n; ++i)
            sum += 32767.0 * x[static_cast<std::size_t>(i)] * std::polar(1.0, -2.0 * std::numbers::pi * k * i / n);
        sum /= n;
        // Each of the nine stages truncates once per butterfly.
        EXPECT_NEAR(s.bin(k).re, sum.real(), 512.0) << k;
        EXPECT_NEAR(s.bin(k).im, sum.imag(), 512.0) << k;
    }
}

std::vector<int16_t> sine16(int n, double cycles, double amplitude = 32767.0)
{
    std::vector<int16_t> x(static_cast<std::size_t>(n));
    // A whole number of cycles puts the tone on the bin of that number; a half makes it fall
    // between two bins.
    for (int i = 0; i < n; ++i) x[static_cast<std::size_t>(i)] = static_cast<int16_t>(std::lround(amplitude * std::sin(2 * std::numbers::pi * cycles * i / n)));
    return x;
}

TEST(Levels, SilenceIsLevelZeroEverywhere)
{
    for (int order : {8, 9}) {
        SpectrumState s(order, true);
        std::vector<int16_t> zero(static_cast<std::size_t>(s.size()), 0);
        s.loadAndTransform(zero.data(), 1);
        // Only the lower half is checked, since a real input's spectrum mirrors around n / 2; an
        // 8-bit 128 is zero once loaded as 128 − b.
        for (int k = 0; k < s.size() / 2; ++k) EXPECT_EQ(s.level(k), 0);
        std::vector<uint8_t> quiet(static_cast<std::size_t>(s.size()), 128);
        s.loadAndTransform(quiet.data(), 1);
        for (int k = 0; k < s.size() / 2; ++k) EXPECT_EQ(s.level(k), 0);
    }
}

TEST(Levels, ASineOnABinPeaksThere)
{
    const int n = 256;
    for (bool windowed : {true, false}) {
        SpectrumState s(8, windowed);
        const auto x = sine16(n, 20);
        s.loadAndTransform(x.data(), 1);
        // The search starts at bin 0 and takes a bin only when strictly louder, so the first of
        // equal bins wins.
        int loudest = 0;
        for (int k = 1; k < n / 2; ++k)
            if (s.level(k) > s.level(loudest)) loudest = k;
        EXPECT_EQ(loudest, 20) << windowed;
        EXPECT_GT(s.level(20), 200);
    }
}

TEST(Levels, TheWindowKeepsLeakageNearTheTone)
{
    // Between two bins a tone leaks into every bin; the window makes the far bins quiet.
    const auto x = sine16(256, 20.5);
    SpectrumState windowed(8, true);
    SpectrumState plain(8, false);
    windowed.loadAndTransform(x.data(), 1);
    plain.loadAndTransform(x.data(), 1);
    // A gap of more than 20 levels is, at about 0.31 dB per level, over 6 dB less leakage in each
    // far bin with the window.
    for (int k : {5, 10, 30, 40, 60, 100}) EXPECT_LT(windowed.level(k) + 20, plain.level(k)) << k;
    EXPECT_GT(windowed.level(20), 200);
}

TEST(Levels, EightBitsAndSixteenBitsAgree)
{
    // The same sound at both widths: the 8-bit input is shifted by 8 bits less.
    const int n = 512;
    std::vector<uint8_t> bytes(static_cast<std::size_t>(n));
    std::vector<int16_t> words(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        const int v = static_cast<int>(std::lround(100 * std::sin(2 * std::numbers::pi * 33 * i / n) + 20 * std::sin(2 * std::numbers::pi * 90.3 * i / n)));
        // Both widths carry the same v, the byte as 128 + v and the word as 256 × v; the 8-bit
        // load takes 128 − b, that is −v, which has the same power in every bin.
        bytes[static_cast<std::size_t>(i)] = static_cast<uint8_t>(128 + v);
        words[static_cast<std::size_t>(i)] = static_cast<int16_t>(v * 256);
    }
    SpectrumState a(9, true);
    SpectrumState b(9, true);
    a.loadAndTransform(bytes.data(), 1);
    b.loadAndTransform(words.data(), 1);
    int same = 0;
    for (int k = 0; k < n / 2; ++k) {
        EXPECT_LE(std::abs(a.level(k) - b.level(k)), 1) << k;  // the shifts round apart by one
        same += a.level(k) == b.level(k);
    }
    // More than 230 of the 256 lower bins must be equal, not just within one.
    EXPECT_GT(same, n / 2 * 9 / 10);
}

}  // namespace
}  // namespace sonorell::testing
