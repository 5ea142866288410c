#include "core/adpcm.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <system_error>
#include <thread>
#include <utility>

#include "program/services.h"
#include "core/memory.h"
#include "core/sample_width.h"
#include "core/sound_types.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define SONORELL_ADPCM_AVX2 1
#include <immintrin.h>
#else
#define SONORELL_ADPCM_AVX2 0
#endif

namespace sonorell {

namespace {

std::atomic<bool> vectorAllowed{true};

// Whether the block encoder takes the vector trials: the processor has AVX2 and nobody
// switched them off.
bool vectorEncoding()
{
#if SONORELL_ADPCM_AVX2
    static const bool available = __builtin_cpu_supports("avx2") != 0;
    return available && vectorAllowed.load(std::memory_order_relaxed);
#else
    return false;
#endif
}

constexpr int32_t kMinDelta = 16;

// Error 5 stands for a short read and a short write alike.
constexpr int kShortTransfer = LoadError::ReadFailed;

// Samples each thread encodes per round of the two-thread encoder: large enough that
// starting a thread costs next to nothing against the work, small enough for a lively
// progress meter.
constexpr int64_t kRoundSamples = int64_t{1} << 18;

int32_t clampTo16(int64_t v)
{
    return static_cast<int32_t>(std::clamp<int64_t>(v, -32768, 32767));
}

int32_t toMeter(int64_t v)
{
    return static_cast<int32_t>(std::clamp<int64_t>(v, 0, INT32_MAX));
}

// Moves the meter to the frames done so far. Given as a position rather than as minus the
// frames remaining, so that the last block leaves the bar full (minus nought reads as 0).
// False once the work has been asked to stop.
bool advanceMeter(int64_t total, int64_t remaining)
{
    return updateProgress(toMeter(total) - toMeter(std::min(remaining, total)));
}

// The predictor of the next sample. The sum is taken in 64 bits so that hostile
// coefficients (any 16-bit pair a file may carry) cannot overflow; with the standard
// pairs it equals the 32-bit sum. The result always fits 32 bits.
inline int32_t predict(int32_t s1, int32_t s2, int32_t c1, int32_t c2)
{
    return static_cast<int32_t>((int64_t{s1} * c1 + int64_t{s2} * c2) >> 8);
}

// The step after a code (0..15): at least 16, at most kAdpcmMaxDelta, so the product
// never leaves 32 bits whatever the codes.
inline int32_t adaptDelta(int32_t delta, int code)
{
    const int32_t next = (kAdpcmAdaptation[static_cast<std::size_t>(code)] * delta) >> 8;
    return next < kMinDelta ? kMinDelta : (next > kAdpcmMaxDelta ? kAdpcmMaxDelta : next);
}

inline int32_t signedHeader16(const uint8_t* p)
{
    return static_cast<int16_t>(readLE16(p));
}

// ------------------------------------------------------------------ decoding

struct DecodeState {
    int32_t c1, c2, delta, s1, s2;
};

template <class W>
inline typename W::Sample decodeCode(DecodeState& st, int code)
{
    const int32_t q = code - ((code & 8) << 1);  // −8..7
    const int32_t predictor = predict(st.s1, st.s2, st.c1, st.c2);
    // st.delta <= kAdpcmMaxDelta, so q × delta and the sum stay within 32 bits.
    const int32_t s = clampTo16(int64_t{predictor} + q * st.delta);
    st.delta = adaptDelta(st.delta, code);
    st.s2 = st.s1;
    st.s1 = s;
    return W::from16(s);
}

// One block; the caller has checked the length and the channel count.
template <class W, int C>
bool decodeBlockT(const AdpcmCoefficient* coefficients, int coefficientCount, int frames,
                  const uint8_t* block, typename W::Sample* out)
{
    DecodeState st[C];
    for (int ch = 0; ch < C; ++ch) {
        const int index = block[ch];
        if (index >= coefficientCount) return false;
        st[ch].c1 = coefficients[index].coef1;
        st[ch].c2 = coefficients[index].coef2;
        // A negative step from a damaged header gives one odd sample, then 16.
        st[ch].delta = signedHeader16(block + C + 2 * ch);
        st[ch].s1 = signedHeader16(block + 3 * C + 2 * ch);
        st[ch].s2 = signedHeader16(block + 5 * C + 2 * ch);
    }
    for (int ch = 0; ch < C; ++ch) out[ch] = W::from16(st[ch].s2);
    if (frames < 2) return true;
    for (int ch = 0; ch < C; ++ch) out[C + ch] = W::from16(st[ch].s1);
    out += 2 * C;

    const uint8_t* p = block + 7 * C;
    const int codes = (frames - 2) * C;
    if constexpr (C == 1) {
        DecodeState s = st[0];
        int i = 0;
        for (; i + 1 < codes; i += 2) {
            const int byte = *p++;
            out[i] = decodeCode<W>(s, byte >> 4);
            out[i + 1] = decodeCode<W>(s, byte & 15);
        }
        if (i < codes) out[i] = decodeCode<W>(s, *p >> 4);
    } else {
        // Two channels: each byte is one frame, left in the high nibble.
        DecodeState l = st[0];
        DecodeState r = st[1];
        for (int i = 0; i < codes; i += 2) {
            const int byte = *p++;
            out[i] = decodeCode<W>(l, byte >> 4);
            out[i + 1] = decodeCode<W>(r, byte & 15);
        }
    }
    return true;
}

template <class W>
bool decodeBlockC(int channels, const AdpcmCoefficient* coefficients, int coefficientCount,
                  int frames, const uint8_t* block, void* destination)
{
    auto* out = static_cast<typename W::Sample*>(destination);
    if (channels == 1) return decodeBlockT<W, 1>(coefficients, coefficientCount, frames, block, out);
    return decodeBlockT<W, 2>(coefficients, coefficientCount, frames, block, out);
}

// ------------------------------------------------------------------ encoding

template <class W>
int32_t initialStepT(int32_t c1, int32_t c2, const typename W::Sample* x, int stride, int frames)
{
    const int last = frames - 1;
    auto at = [&](int i) { return W::to16(x[std::min(i, last) * stride]); };
    int32_t s2 = at(0);
    int32_t s1 = at(1);
    int64_t error = 0;
    for (int i = 2; i < 6; ++i) {
        const int32_t v = at(i);
        const int32_t d = v - predict(s1, s2, c1, c2);
        error += d < 0 ? -int64_t{d} : int64_t{d};
        s2 = s1;
        s1 = v;
    }
    const int32_t step = static_cast<int16_t>(static_cast<uint16_t>(error >> 4));
    return step < kMinDelta ? kMinDelta : step;
}

// One trial of one channel with one pair over frames 2 .. n − 1. Stops as soon as the
// accumulated error reaches `best` (the pair cannot win any more). The squared error is
// taken in 64 bits: (r − x)² reaches 2^32 − 2^17 + 1, and a long block sums many of them.
template <class W, int C>
uint64_t trialChannel(const typename W::Sample* x, int frames, int32_t c1, int32_t c2,
                      int32_t delta, uint64_t best, int8_t* codes)
{
    int32_t s2 = W::to16(x[0]);
    int32_t s1 = W::to16(x[C]);
    uint64_t error = 0;
    const typename W::Sample* px = x + 2 * C;
    for (int i = 2; i < frames; ++i, px += C) {
        if (error >= best) return error;
        const int32_t v = W::to16(*px);
        const int32_t predictor = predict(s1, s2, c1, c2);
        int32_t q = (v - predictor) / delta;
        q = q < -8 ? -8 : (q > 7 ? 7 : q);
        *codes++ = static_cast<int8_t>(q);
        const int32_t r = clampTo16(int64_t{predictor} + q * delta);
        delta = adaptDelta(delta, q & 15);
        s2 = s1;
        s1 = r;
        const int64_t e = r - v;
        error += static_cast<uint64_t>(e * e) >> 7;
    }
    return error;
}

// A block of fewer than 4 × channels frames: pair 0, step 16, the frames that exist as
// the two whole samples, and codes 0 (each further frame repeats the second).
template <class W, int C>
void encodeShortBlockT(const typename W::Sample* x, int frames, uint8_t* block)
{
    const int second = frames > 1 ? 1 : 0;
    for (int ch = 0; ch < C; ++ch) {
        block[ch] = 0;
        writeLE16(block + C + 2 * ch, kMinDelta);
        writeLE16(block + 3 * C + 2 * ch, static_cast<uint16_t>(W::to16(x[second * C + ch])));
        writeLE16(block + 5 * C + 2 * ch, static_cast<uint16_t>(W::to16(x[ch])));
    }
    const auto bytes = static_cast<std::size_t>(adpcmBlockBytes(C, frames));
    std::memset(block + 7 * C, 0, bytes - 7 * C);
}

#if SONORELL_ADPCM_AVX2
// Whether every pair's predictor sum fits the 32-bit lanes of the multiply-add: with 16-bit
// samples the sum is at most 32768 × (|coef1| + |coef2|).
bool pairsFitLanes(const AdpcmCoefficient* coefficients, int pairs)
{
    for (int k = 0; k < pairs; ++k)
        if (std::abs(int32_t{coefficients[k].coef1}) + std::abs(int32_t{coefficients[k].coef2}) > 65535)
            return false;
    return true;
}

// All pairs at once, one pair per 32-bit lane (up to eight), for C independent chains side
// by side: the channels of one block or of two blocks at once (the chains hide each
// other's latency). Chain j reads bases[j][i × Stride] for frame i. Runs every pair to the
// end (no early exit: the sums decide the same pair the early exit would) and leaves each
// lane's total squared error in `errors` [C][8] and its codes in `codes`, eight per frame
// and chain (codes[((i − 2) × C + j) × 8 + k]). Each lane computes exactly what
// trialChannel does: the truncating division becomes a count of the step multiples
// |x − predictor| reaches, capped at 7 above and 8 below.
template <class W, int C, int Stride>
__attribute__((target("avx2"))) void trialsAvx2(const typename W::Sample* const* bases, int frames,
                                                const AdpcmCoefficient* coefficients, int pairs,
                                                const int32_t* initialDelta, uint64_t* errors,
                                                int8_t* codes)
{
    alignas(32) int32_t packedCoef[8];
    for (int k = 0; k < 8; ++k) {
        const AdpcmCoefficient c = k < pairs ? coefficients[k] : AdpcmCoefficient{0, 0};
        packedCoef[k] = static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint16_t>(c.coef1)) |
                                             (static_cast<uint32_t>(static_cast<uint16_t>(c.coef2)) << 16));
    }
    const __m256i coef = _mm256_load_si256(reinterpret_cast<const __m256i*>(packedCoef));
    const __m256i table = _mm256_setr_epi32(230, 230, 230, 307, 409, 512, 614, 768);
    const __m256i ones = _mm256_set1_epi32(1);
    const __m256i k7 = _mm256_set1_epi32(7);
    const __m256i k8 = _mm256_set1_epi32(8);
    const __m256i kMinD = _mm256_set1_epi32(kMinDelta);
    const __m256i kMaxD = _mm256_set1_epi32(kAdpcmMaxDelta);
    const __m256i kLow = _mm256_set1_epi32(-32768);
    const __m256i kHigh = _mm256_set1_epi32(32767);
    const __m256i gather = _mm256_setr_epi8(0, 4, 8, 12, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
                                            0, 4, 8, 12, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1);
    const __m256i halves = _mm256_setr_epi32(0, 4, 1, 1, 1, 1, 1, 1);

    __m256i s12[C], delta[C], acc[C], wideLow[C], wideHigh[C];
    const typename W::Sample* px[C];
    for (int ch = 0; ch < C; ++ch) {
        // Low half of each lane sample 1, high half sample 2, as the multiply-add wants.
        const uint32_t s1 = static_cast<uint16_t>(W::to16(bases[ch][Stride]));
        const uint32_t s2 = static_cast<uint16_t>(W::to16(bases[ch][0]));
        px[ch] = bases[ch] + 2 * Stride;
        s12[ch] = _mm256_set1_epi32(static_cast<int32_t>(s1 | (s2 << 16)));
        delta[ch] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(initialDelta + 8 * ch));
        acc[ch] = _mm256_setzero_si256();
        wideLow[ch] = _mm256_setzero_si256();
        wideHigh[ch] = _mm256_setzero_si256();
    }
    int8_t* out = codes;
    int sinceFlush = 0;
    for (int i = 2; i < frames; ++i) {
        for (int ch = 0; ch < C; ++ch) {
            const __m256i v = _mm256_set1_epi32(W::to16(*px[ch]));
            px[ch] += Stride;
            const __m256i p = _mm256_srai_epi32(_mm256_madd_epi16(s12[ch], coef), 8);
            const __m256i d = _mm256_sub_epi32(v, p);
            const __m256i a = _mm256_abs_epi32(d);
            const __m256i neg = _mm256_srai_epi32(d, 31);
            const __m256i d1 = delta[ch];
            const __m256i d2 = _mm256_add_epi32(d1, d1);
            const __m256i d3 = _mm256_add_epi32(d2, d1);
            const __m256i d4 = _mm256_add_epi32(d2, d2);
            const __m256i d5 = _mm256_add_epi32(d4, d1);
            const __m256i d6 = _mm256_add_epi32(d4, d2);
            const __m256i d7 = _mm256_add_epi32(d4, d3);
            const __m256i d8 = _mm256_add_epi32(d4, d4);
            // below_k: |d| < k × delta (all ones).
            const __m256i b1 = _mm256_cmpgt_epi32(d1, a);
            const __m256i b2 = _mm256_cmpgt_epi32(d2, a);
            const __m256i b3 = _mm256_cmpgt_epi32(d3, a);
            const __m256i b4 = _mm256_cmpgt_epi32(d4, a);
            const __m256i b5 = _mm256_cmpgt_epi32(d5, a);
            const __m256i b6 = _mm256_cmpgt_epi32(d6, a);
            const __m256i b7 = _mm256_cmpgt_epi32(d7, a);
            const __m256i b8 = _mm256_cmpgt_epi32(d8, a);
            // m = |d| / delta capped at 8: 8 minus the multiples not reached.
            const __m256i below = _mm256_add_epi32(
                _mm256_add_epi32(_mm256_add_epi32(b1, b2), _mm256_add_epi32(b3, b4)),
                _mm256_add_epi32(_mm256_add_epi32(b5, b6), _mm256_add_epi32(b7, b8)));
            const __m256i m = _mm256_add_epi32(k8, below);
            // |q| = m capped at 7 for a positive code, 8 for a negative one.
            const __m256i mag = _mm256_min_epi32(m, _mm256_sub_epi32(k7, neg));
            const __m256i q = _mm256_sub_epi32(_mm256_xor_si256(mag, neg), neg);
            const __m256i qDelta = _mm256_mullo_epi32(q, d1);
            const __m256i r = _mm256_min_epi32(_mm256_max_epi32(_mm256_add_epi32(p, qDelta), kLow), kHigh);
            // The adaptation factor depends on |q| alone: table[q & 15] is 230 for |q| 0 … 3,
            // then 307, 409, 512, 614 and, for −8 only, 768; indexed by |q| − 1 (0 for 0).
            const __m256i factor = _mm256_permutevar8x32_epi32(table, _mm256_subs_epu16(mag, ones));
            __m256i next = _mm256_srai_epi32(_mm256_mullo_epi32(factor, d1), 8);
            delta[ch] = _mm256_min_epi32(_mm256_max_epi32(next, kMinD), kMaxD);
            s12[ch] = _mm256_blend_epi16(_mm256_slli_epi32(s12[ch], 16), r, 0x55);
            const __m256i e = _mm256_sub_epi32(r, v);
            acc[ch] = _mm256_add_epi32(acc[ch], _mm256_srli_epi32(_mm256_mullo_epi32(e, e), 7));
            const __m256i bytes = _mm256_permutevar8x32_epi32(_mm256_shuffle_epi8(q, gather), halves);
            _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm256_castsi256_si128(bytes));
            out += 8;
        }
        // Each term is below 2^25: 64 of them cannot overflow the 32-bit lanes.
        if (++sinceFlush == 64 || i + 1 == frames) {
            sinceFlush = 0;
            for (int ch = 0; ch < C; ++ch) {
                wideLow[ch] = _mm256_add_epi64(wideLow[ch], _mm256_cvtepu32_epi64(_mm256_castsi256_si128(acc[ch])));
                wideHigh[ch] = _mm256_add_epi64(wideHigh[ch], _mm256_cvtepu32_epi64(_mm256_extracti128_si256(acc[ch], 1)));
                acc[ch] = _mm256_setzero_si256();
            }
        }
    }
    for (int ch = 0; ch < C; ++ch) {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(errors + 8 * ch), wideLow[ch]);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(errors + 8 * ch + 4), wideHigh[ch]);
    }
}
#endif

// Trial bytes per frame and chain: one code for each of up to eight pairs. The buffer
// holds four chains' worth (two blocks of two channels at once).
constexpr int kTrialBytesPerFrame = 8;
constexpr int kTrialChains = 4;

// Whether the vector trials can take this table.
bool vectorTrials(bool vector, const AdpcmCoefficient* coefficients, int pairs)
{
#if SONORELL_ADPCM_AVX2
    return vector && pairs <= 8 && pairsFitLanes(coefficients, pairs);
#else
    (void)vector;
    (void)coefficients;
    (void)pairs;
    return false;
#endif
}

// The steps of every pair for each chain (eight lanes each; unused lanes 16).
template <class W>
void laneSteps(const typename W::Sample* x, int stride, int frames, const AdpcmCoefficient* coefficients,
               int pairs, int32_t* deltas)
{
    for (int k = 0; k < 8; ++k)
        deltas[k] = k < pairs ? initialStepT<W>(coefficients[k].coef1, coefficients[k].coef2, x, stride, frames)
                              : kMinDelta;
}

// The pair with the least error for one chain of the vector trials (the higher index on
// equal errors, as in the trials one pair after the other).
int pickLane(const uint64_t* errors, int pairs)
{
    uint64_t best = std::numeric_limits<uint64_t>::max();
    int bestPair = pairs - 1;
    for (int k = pairs - 1; k >= 0; --k) {
        if (errors[k] < best) {
            best = errors[k];
            bestPair = k;
        }
    }
    return bestPair;
}

// Writes a block's header and its codes (codes[ch][i × stride] for frame i + 2).
template <class W, int C>
void writeBlockT(const typename W::Sample* x, int frames, const int* pair, const int32_t* delta,
                 const int8_t* const* codes, int stride, uint8_t* block)
{
    for (int ch = 0; ch < C; ++ch) {
        block[ch] = static_cast<uint8_t>(pair[ch]);
        writeLE16(block + C + 2 * ch, static_cast<uint16_t>(delta[ch]));
        writeLE16(block + 3 * C + 2 * ch, static_cast<uint16_t>(W::to16(x[C + ch])));
        writeLE16(block + 5 * C + 2 * ch, static_cast<uint16_t>(W::to16(x[ch])));
    }
    uint8_t* p = block + 7 * C;
    const int n = frames - 2;
    if constexpr (C == 1) {
        const int8_t* q = codes[0];
        int i = 0;
        for (; i + 1 < n; i += 2)
            *p++ = static_cast<uint8_t>(((q[i * stride] & 15) << 4) | (q[(i + 1) * stride] & 15));
        if (i < n) *p = static_cast<uint8_t>((q[i * stride] & 15) << 4);
    } else {
        const int8_t* l = codes[0];
        const int8_t* r = codes[1];
        for (int i = 0; i < n; ++i)
            *p++ = static_cast<uint8_t>(((l[i * stride] & 15) << 4) | (r[i * stride] & 15));
    }
}

// One block of n frames; `trial` holds kTrialBytesPerFrame × kTrialChains × n bytes.
// `vector`: the vector trials may be used.
template <class W, int C>
void encodeBlockT(const typename W::Sample* x, const AdpcmCoefficient* coefficients,
                  int coefficientCount, int frames, uint8_t* block, int8_t* trial, bool vector)
{
    if (frames < 4 * C) {
        encodeShortBlockT<W, C>(x, frames, block);
        return;
    }
    // The predictor index is one byte.
    const int pairs = std::min(coefficientCount, 256);
    int bestPair[C];
    int32_t bestDelta[C];
    const int8_t* codes[C];
#if SONORELL_ADPCM_AVX2
    if (vectorTrials(vector, coefficients, pairs)) {
        int32_t deltas[C * 8];
        uint64_t errors[C * 8];
        const typename W::Sample* bases[C];
        for (int ch = 0; ch < C; ++ch) {
            bases[ch] = x + ch;
            laneSteps<W>(x + ch, C, frames, coefficients, pairs, deltas + 8 * ch);
        }
        trialsAvx2<W, C, C>(bases, frames, coefficients, pairs, deltas, errors, trial);
        for (int ch = 0; ch < C; ++ch) {
            bestPair[ch] = pickLane(errors + 8 * ch, pairs);
            bestDelta[ch] = deltas[8 * ch + bestPair[ch]];
            codes[ch] = trial + 8 * ch + bestPair[ch];
        }
        writeBlockT<W, C>(x, frames, bestPair, bestDelta, codes, 8 * C, block);
        return;
    }
#endif
    uint64_t best[C];
    int8_t* current[C];
    int8_t* kept[C];
    for (int ch = 0; ch < C; ++ch) {
        best[ch] = std::numeric_limits<uint64_t>::max();
        bestPair[ch] = pairs - 1;
        bestDelta[ch] = kMinDelta;
        current[ch] = trial + 2 * ch * frames;
        kept[ch] = current[ch] + frames;
    }
    // Highest index first: on equal errors the pair tried first is kept.
    for (int k = pairs - 1; k >= 0; --k) {
        const int32_t c1 = coefficients[k].coef1;
        const int32_t c2 = coefficients[k].coef2;
        for (int ch = 0; ch < C; ++ch) {
            const int32_t delta = initialStepT<W>(c1, c2, x + ch, C, frames);
            const uint64_t error =
                trialChannel<W, C>(x + ch, frames, c1, c2, delta, best[ch], current[ch]);
            if (error < best[ch]) {
                best[ch] = error;
                bestPair[ch] = k;
                bestDelta[ch] = delta;
                std::swap(current[ch], kept[ch]);
            }
        }
    }
    for (int ch = 0; ch < C; ++ch) codes[ch] = kept[ch];
    writeBlockT<W, C>(x, frames, bestPair, bestDelta, codes, 1, block);
}

// Two full blocks of n frames (n >= 4 × C) at once, the first from `x` into `block`, the
// second from the next n frames into block + blockAlign: the same bytes as two calls of
// encodeBlockT, in less time with the vector trials (twice the chains in flight).
template <class W, int C>
void encodeBlockPairT(const typename W::Sample* x, const AdpcmCoefficient* coefficients,
                      int coefficientCount, int frames, uint8_t* block, std::size_t blockAlign,
                      int8_t* trial, bool vector)
{
    const int pairs = std::min(coefficientCount, 256);
    const typename W::Sample* second = x + static_cast<std::ptrdiff_t>(frames) * C;
#if SONORELL_ADPCM_AVX2
    if (vectorTrials(vector, coefficients, pairs)) {
        constexpr int chains = 2 * C;
        int32_t deltas[chains * 8];
        uint64_t errors[chains * 8];
        const typename W::Sample* bases[chains];
        for (int j = 0; j < chains; ++j) {
            bases[j] = (j < C ? x : second) + j % C;
            laneSteps<W>(bases[j], C, frames, coefficients, pairs, deltas + 8 * j);
        }
        trialsAvx2<W, chains, C>(bases, frames, coefficients, pairs, deltas, errors, trial);
        for (int b = 0; b < 2; ++b) {
            int pair[C];
            int32_t delta[C];
            const int8_t* codes[C];
            for (int ch = 0; ch < C; ++ch) {
                const int j = b * C + ch;
                pair[ch] = pickLane(errors + 8 * j, pairs);
                delta[ch] = deltas[8 * j + pair[ch]];
                codes[ch] = trial + 8 * j + pair[ch];
            }
            writeBlockT<W, C>(b == 0 ? x : second, frames, pair, delta, codes, 8 * chains,
                              block + b * blockAlign);
        }
        return;
    }
#endif
    encodeBlockT<W, C>(x, coefficients, coefficientCount, frames, block, trial, vector);
    encodeBlockT<W, C>(second, coefficients, coefficientCount, frames, block + blockAlign, trial, vector);
}

template <class W>
void encodeBlockC(int channels, const AdpcmCoefficient* coefficients, int coefficientCount,
                  int frames, const void* source, uint8_t* block, int8_t* trial, bool vector)
{
    const auto* x = static_cast<const typename W::Sample*>(source);
    if (channels == 1) encodeBlockT<W, 1>(x, coefficients, coefficientCount, frames, block, trial, vector);
    else encodeBlockT<W, 2>(x, coefficients, coefficientCount, frames, block, trial, vector);
}

// Encodes `count` consecutive full blocks starting at `x` into `out` (count × blockAlign
// bytes, padding already zero).
template <class W, int C>
void encodeRun(const typename W::Sample* x, const AdpcmFormat& format, int64_t count,
               uint8_t* out, int8_t* trial, bool vector)
{
    const int spb = format.samplesPerBlock;
    const auto coefficientCount = static_cast<int>(format.coefficients.size());
    int64_t b = 0;
    for (; b + 1 < count; b += 2) {
        encodeBlockPairT<W, C>(x, format.coefficients.data(), coefficientCount, spb,
                               out + b * format.blockAlign, static_cast<std::size_t>(format.blockAlign),
                               trial, vector);
        x += 2 * static_cast<std::ptrdiff_t>(spb) * C;
    }
    for (; b < count; ++b) {
        encodeBlockT<W, C>(x, format.coefficients.data(), coefficientCount, spb,
                           out + b * format.blockAlign, trial, vector);
        x += static_cast<std::ptrdiff_t>(spb) * C;
    }
}

// Buffers of the two-thread encoder; empty when they could not be had.
struct ParallelBuffers {
    ByteBlock out[2];
    ByteBlock trial;  // the worker's; the calling thread uses the serial one
    bool make(std::size_t outBytes, std::size_t trialBytes)
    {
        if (!out[0].resize(outBytes) || !out[1].resize(outBytes) || !trial.resize(trialBytes))
            return false;
        std::memset(out[0].data(), 0, outBytes);
        std::memset(out[1].data(), 0, outBytes);
        return true;
    }
};

template <class W, int C>
int encodeDataT(const AdpcmFormat& format, int64_t frames, ByteSink& sink,
                const typename W::Sample* source)
{
    const int spb = format.samplesPerBlock;
    const auto blockAlign = static_cast<std::size_t>(format.blockAlign);
    const auto coefficientCount = static_cast<int>(format.coefficients.size());
    const auto trialBytes = static_cast<std::size_t>(kTrialBytesPerFrame * kTrialChains) * static_cast<std::size_t>(spb);
    const bool vector = vectorEncoding();

    ByteBlock block;
    ByteBlock trialBlock;
    // Room for two blocks: full blocks go in pairs.
    if (!block.resize(2 * blockAlign) || !trialBlock.resize(trialBytes)) return LoadError::NoMemory;
    std::memset(block.data(), 0, 2 * blockAlign);
    auto* trial = reinterpret_cast<int8_t*>(trialBlock.data());

    beginProgress("Encoding ADPCM", toMeter(frames));
    int result = 0;
    int64_t done = 0;

    // Rounds of 2 × perThread full blocks: the first half on a worker thread, the second
    // here, both into memory, then written in order. Every block is encoded exactly as the
    // serial loop would, so the bytes are the same.
    const int64_t blockSamples = int64_t{spb} * C;
    const int64_t perThread = std::max<int64_t>(1, kRoundSamples / blockSamples);
    const int64_t fullBlocks = frames / spb;
    ParallelBuffers par;
    if (std::thread::hardware_concurrency() >= 2 && fullBlocks >= 2 * perThread &&
        par.make(static_cast<std::size_t>(perThread) * blockAlign, trialBytes)) {
        auto* workerTrial = reinterpret_cast<int8_t*>(par.trial.data());
        const std::size_t runBytes = static_cast<std::size_t>(perThread) * blockAlign;
        while (result == 0 && frames - done >= 2 * perThread * spb) {
            const typename W::Sample* first = source + done * C;
            const typename W::Sample* second = first + perThread * blockSamples;
            std::thread worker;
            try {
                worker = std::thread([&, first] {
                    encodeRun<W, C>(first, format, perThread, par.out[0].data(), workerTrial, vector);
                });
            } catch (const std::system_error&) {
                // No thread to be had: this round runs here.
                encodeRun<W, C>(first, format, perThread, par.out[0].data(), trial, vector);
            }
            encodeRun<W, C>(second, format, perThread, par.out[1].data(), trial, vector);
            if (worker.joinable()) worker.join();
            for (const ByteBlock& out : par.out) {
                if (sink.write(out.data(), runBytes) != runBytes) {
                    result = kShortTransfer;
                    break;
                }
            }
            done += 2 * perThread * spb;
            if (!advanceMeter(frames, frames - done)) result = kShortTransfer;  // stopped: unfinished
        }
    }

    while (result == 0 && done < frames) {
        if (frames - done >= 2 * int64_t{spb}) {
            encodeBlockPairT<W, C>(source + done * C, format.coefficients.data(), coefficientCount, spb,
                                   block.data(), blockAlign, trial, vector);
            if (sink.write(block.data(), 2 * blockAlign) != 2 * blockAlign) result = kShortTransfer;
            done += 2 * int64_t{spb};
            if (!advanceMeter(frames, frames - done)) result = kShortTransfer;
            continue;
        }
        const int n = static_cast<int>(std::min<int64_t>(spb, frames - done));
        const auto bytes = n == spb ? blockAlign : static_cast<std::size_t>(adpcmBlockBytes(C, n));
        encodeBlockT<W, C>(source + done * C, format.coefficients.data(), coefficientCount, n,
                           block.data(), trial, vector);
        if (sink.write(block.data(), bytes) != bytes) result = kShortTransfer;
        done += n;
        if (!advanceMeter(frames, frames - done)) result = kShortTransfer;
    }
    endProgress();
    return result;
}

// Full blocks read and decoded at a time, split between two threads; every block starts
// afresh from its header, so the halves know nothing of each other.
constexpr int64_t kDecodeChunkBlocks = 1024;
constexpr std::size_t kDecodeChunkBytes = std::size_t{4} << 20;

// Decodes blocks [first, last) of a chunk of full blocks. The index of the first block
// that cannot be decoded, or `last`.
template <class W, int C>
int64_t decodeBlocks(const AdpcmFormat& format, const uint8_t* chunk, int64_t first, int64_t last,
                     typename W::Sample* out)
{
    const auto coefficientCount = static_cast<int>(format.coefficients.size());
    const auto frames = static_cast<int>(format.samplesPerBlock);
    for (int64_t j = first; j < last; ++j) {
        if (!decodeBlockT<W, C>(format.coefficients.data(), coefficientCount, frames,
                                chunk + j * format.blockAlign, out + j * frames * C))
            return j;
    }
    return last;
}

template <class W, int C>
int decodeDataT(const AdpcmFormat& format, int64_t factFrames, int64_t dataBytes,
                ByteSource& source, typename W::Sample* destination)
{
    const int64_t total = std::max<int64_t>(factFrames, 0);
    typename W::Sample* out = destination;
    typename W::Sample* const end = destination + total * C;
    const auto blockAlign = static_cast<std::size_t>(format.blockAlign);
    const auto coefficientCount = static_cast<int>(format.coefficients.size());
    const int64_t spb = format.samplesPerBlock;

    // Runs of full blocks (each blockAlign bytes giving samplesPerBlock frames) go by
    // chunks when there are enough of them and the room for a chunk is there.
    const int64_t fullBlocks = std::min(total / std::max<int64_t>(spb, 1),
                                        std::max<int64_t>(dataBytes, 0) / format.blockAlign);
    const int64_t chunkBlocks =
        std::min<int64_t>(kDecodeChunkBlocks, static_cast<int64_t>(kDecodeChunkBytes / blockAlign));
    ByteBlock buffer;
    const bool chunked = fullBlocks >= 2 && chunkBlocks >= 2 &&
                         buffer.resize(static_cast<std::size_t>(std::min(fullBlocks, chunkBlocks)) * blockAlign);
    if (!chunked && !buffer.resize(blockAlign)) {
        std::fill(out, end, W::silence);
        return LoadError::NoMemory;
    }
    const bool twoThreads = chunked && std::thread::hardware_concurrency() >= 2;
    beginProgress("Decoding ADPCM", toMeter(total));
    int result = 0;
    int64_t remaining = total;
    int64_t data = std::max<int64_t>(dataBytes, 0);
    bool failed = false;
    for (int64_t done = 0; chunked && done < fullBlocks && !failed;) {
        const int64_t m = std::min(chunkBlocks, fullBlocks - done);
        const auto bytes = static_cast<std::size_t>(m) * blockAlign;
        const std::size_t got = source.read(buffer.data(), bytes);
        data -= static_cast<int64_t>(got);
        // A read that falls short (the file ended early) still gives its whole blocks.
        const int64_t usable = got == bytes ? m : static_cast<int64_t>(got / blockAlign);
        const int64_t half = usable / 2;
        int64_t secondStop = usable;
        std::thread worker;
        if (twoThreads && half >= 1) {
            try {
                worker = std::thread([&] { secondStop = decodeBlocks<W, C>(format, buffer.data(), half, usable, out); });
            } catch (const std::system_error&) {
                // No thread to be had: the second half runs here below.
            }
        }
        const bool split = worker.joinable();
        const int64_t firstEnd = split ? half : usable;
        const int64_t firstStop = decodeBlocks<W, C>(format, buffer.data(), 0, firstEnd, out);
        if (split) worker.join();
        // The first block that failed ends the decoding, whatever came after it.
        const int64_t stop = firstStop < firstEnd || !split ? firstStop : secondStop;
        out += stop * spb * C;
        remaining -= stop * spb;
        done += m;
        failed = stop < m;
        if (got != bytes) result = kShortTransfer;
        if (!advanceMeter(total, remaining)) failed = true;  // stopped: the sound is not kept
    }
    while (!failed && remaining > 0 && data > 0) {
        // Never beyond the data: a block shorter than its frames need (a truncated file)
        // gives the frames it holds.
        const auto bytes = static_cast<std::size_t>(std::min<int64_t>(data, format.blockAlign));
        int64_t n = std::min<int64_t>(spb, remaining);
        if (adpcmBlockBytes(C, n) > static_cast<int64_t>(bytes))
            n = std::min(n, adpcmFramesPerBlock(C, static_cast<int64_t>(bytes)));
        if (source.read(buffer.data(), bytes) != bytes) {
            result = kShortTransfer;
            break;
        }
        data -= static_cast<int64_t>(bytes);
        if (n < 1 || !decodeBlockT<W, C>(format.coefficients.data(), coefficientCount,
                                         static_cast<int>(n), buffer.data(), out))
            break;
        out += n * C;
        remaining -= n;
        if (!advanceMeter(total, remaining)) break;
    }
    // Frames decoding did not reach are silence.
    std::fill(out, end, W::silence);
    endProgress();
    return result;
}

bool argumentsValid(int workingBits, int channels, const AdpcmCoefficient* coefficients,
                    int coefficientCount, int frames)
{
    return (workingBits == 8 || workingBits == 16) && (channels == 1 || channels == 2) &&
           frames >= 1 && coefficientCount >= 0 && (coefficients != nullptr || coefficientCount == 0);
}

}  // namespace

void setAdpcmVectorEncoding(bool allowed)
{
    vectorAllowed.store(allowed, std::memory_order_relaxed);
}

AdpcmFormat standardAdpcmFormat(int channels, int blockAlign)
{
    AdpcmFormat format;
    format.channels = channels;
    format.blockAlign = blockAlign;
    format.samplesPerBlock = static_cast<int>(
        std::clamp<int64_t>(adpcmFramesPerBlock(channels, blockAlign), 0, INT32_MAX));
    format.coefficients.assign(kAdpcmCoefficients.begin(), kAdpcmCoefficients.end());
    return format;
}

bool adpcmFormatValid(const AdpcmFormat& format)
{
    if (format.channels != 1 && format.channels != 2) return false;
    if (format.coefficients.size() < 7) return false;
    if (format.samplesPerBlock < 2 || format.blockAlign < 1) return false;
    return adpcmBlockBytes(format.channels, format.samplesPerBlock) <= format.blockAlign;
}

int64_t adpcmBlockBytes(int channels, int64_t frames)
{
    const int64_t codes = int64_t{channels} * std::max<int64_t>(frames - 2, 0);
    return (codes + 1) / 2 + int64_t{7} * channels;
}

int64_t adpcmFramesPerBlock(int channels, int64_t blockAlign)
{
    if (channels < 1 || blockAlign < int64_t{7} * channels) return 0;
    return (blockAlign - int64_t{7} * channels) * 2 / channels + 2;
}

int64_t adpcmEncodedBytes(const AdpcmFormat& format, int64_t frames)
{
    if (frames <= 0 || format.samplesPerBlock < 1) return 0;
    const int64_t full = frames / format.samplesPerBlock;
    const int64_t rest = frames % format.samplesPerBlock;
    return full * format.blockAlign + (rest > 0 ? adpcmBlockBytes(format.channels, rest) : 0);
}

bool decodeAdpcmBlock(int workingBits, int channels, const AdpcmCoefficient* coefficients,
                      int coefficientCount, int frames, const uint8_t* block,
                      std::size_t blockBytes, void* destination)
{
    if (!argumentsValid(workingBits, channels, coefficients, coefficientCount, frames)) return false;
    if (block == nullptr || destination == nullptr) return false;
    if (static_cast<uint64_t>(adpcmBlockBytes(channels, frames)) > blockBytes) return false;
    if (workingBits == 16)
        return decodeBlockC<Width16>(channels, coefficients, coefficientCount, frames, block,
                                     destination);
    return decodeBlockC<Width8>(channels, coefficients, coefficientCount, frames, block,
                                destination);
}

bool encodeAdpcmBlock(int workingBits, int channels, const AdpcmCoefficient* coefficients,
                      int coefficientCount, int frames, const void* source, uint8_t* block)
{
    if (!argumentsValid(workingBits, channels, coefficients, coefficientCount, frames)) return false;
    if (source == nullptr || block == nullptr) return false;
    if (coefficientCount < 1 && frames >= 4 * channels) return false;
    const auto trialBytes = checkedBytes(int64_t{kTrialBytesPerFrame} * kTrialChains, frames);
    const bool vector = vectorEncoding();
    ByteBlock trial;
    if (!trialBytes || !trial.resize(*trialBytes)) return false;
    auto* codes = reinterpret_cast<int8_t*>(trial.data());
    if (workingBits == 16)
        encodeBlockC<Width16>(channels, coefficients, coefficientCount, frames, source, block, codes, vector);
    else
        encodeBlockC<Width8>(channels, coefficients, coefficientCount, frames, source, block, codes, vector);
    return true;
}

int adpcmInitialStep(int coef1, int coef2, int workingBits, int channels,
                     const void* firstSample, int frames)
{
    if (firstSample == nullptr || frames < 1 || channels < 1) return kMinDelta;
    if (workingBits == 16)
        return initialStepT<Width16>(coef1, coef2, static_cast<const int16_t*>(firstSample),
                                     channels, frames);
    return initialStepT<Width8>(coef1, coef2, static_cast<const uint8_t*>(firstSample), channels,
                                frames);
}

int decodeAdpcmData(const AdpcmFormat& format, int64_t factFrames, int64_t dataBytes,
                    ByteSource& source, int workingBits, void* destination)
{
    if (!adpcmFormatValid(format) || (workingBits != 8 && workingBits != 16))
        return LoadError::Corrupt;
    if (factFrames > 0 && destination == nullptr) return LoadError::Corrupt;
    if (workingBits == 16) {
        auto* out = static_cast<int16_t*>(destination);
        return format.channels == 1 ? decodeDataT<Width16, 1>(format, factFrames, dataBytes, source, out)
                                    : decodeDataT<Width16, 2>(format, factFrames, dataBytes, source, out);
    }
    auto* out = static_cast<uint8_t*>(destination);
    return format.channels == 1 ? decodeDataT<Width8, 1>(format, factFrames, dataBytes, source, out)
                                : decodeDataT<Width8, 2>(format, factFrames, dataBytes, source, out);
}

int encodeAdpcmData(const AdpcmFormat& format, int64_t frames, ByteSink& sink,
                    int workingBits, const void* source)
{
    if (!adpcmFormatValid(format) || (workingBits != 8 && workingBits != 16))
        return LoadError::Corrupt;
    if (frames <= 0) return 0;
    if (source == nullptr) return LoadError::Corrupt;
    if (workingBits == 16) {
        const auto* in = static_cast<const int16_t*>(source);
        return format.channels == 1 ? encodeDataT<Width16, 1>(format, frames, sink, in)
                                    : encodeDataT<Width16, 2>(format, frames, sink, in);
    }
    const auto* in = static_cast<const uint8_t*>(source);
    return format.channels == 1 ? encodeDataT<Width8, 1>(format, frames, sink, in)
                                : encodeDataT<Width8, 2>(format, frames, sink, in);
}

int encodeAdpcmData(const AdpcmFormat& format, int64_t frames, ByteSink& sink, SampleWidth width,
                    const void* source)
{
    auto wide = [&](auto w) {
        using W = decltype(w);
        if (!adpcmFormatValid(format)) return int{LoadError::Corrupt};
        if (frames <= 0) return 0;
        if (source == nullptr) return int{LoadError::Corrupt};
        const auto* in = static_cast<const typename W::Sample*>(source);
        return format.channels == 1 ? encodeDataT<W, 1>(format, frames, sink, in)
                                    : encodeDataT<W, 2>(format, frames, sink, in);
    };
    switch (width) {
    case SampleWidth::Bits32: return wide(Width32{});
    case SampleWidth::Float32: return wide(WidthF{});
    case SampleWidth::Bits16: return encodeAdpcmData(format, frames, sink, 16, source);
    case SampleWidth::Bits8: break;
    }
    return encodeAdpcmData(format, frames, sink, 8, source);
}

}  // namespace sonorell
