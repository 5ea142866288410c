#include "core/adpcm.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <system_error>
#include <thread>
#include <utility>

#include "app/services.h"
#include "core/memory.h"
#include "core/sample_width.h"
#include "core/sound_types.h"

namespace sonorell {

namespace {

constexpr int32_t kMinDelta = 16;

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
void advanceMeter(int64_t total, int64_t remaining)
{
    updateProgress(toMeter(total) - toMeter(std::min(remaining, total)));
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

// One block of n frames; `trial` holds 2 × C × n bytes.
template <class W, int C>
void encodeBlockT(const typename W::Sample* x, const AdpcmCoefficient* coefficients,
                  int coefficientCount, int frames, uint8_t* block, int8_t* trial)
{
    if (frames < 4 * C) {
        encodeShortBlockT<W, C>(x, frames, block);
        return;
    }
    // The predictor index is one byte.
    const int pairs = std::min(coefficientCount, 256);
    uint64_t best[C];
    int bestPair[C];
    int32_t bestDelta[C];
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
    for (int ch = 0; ch < C; ++ch) {
        block[ch] = static_cast<uint8_t>(bestPair[ch]);
        writeLE16(block + C + 2 * ch, static_cast<uint16_t>(bestDelta[ch]));
        writeLE16(block + 3 * C + 2 * ch, static_cast<uint16_t>(W::to16(x[C + ch])));
        writeLE16(block + 5 * C + 2 * ch, static_cast<uint16_t>(W::to16(x[ch])));
    }
    uint8_t* p = block + 7 * C;
    const int n = frames - 2;
    if constexpr (C == 1) {
        const int8_t* q = kept[0];
        int i = 0;
        for (; i + 1 < n; i += 2) *p++ = static_cast<uint8_t>(((q[i] & 15) << 4) | (q[i + 1] & 15));
        if (i < n) *p = static_cast<uint8_t>((q[i] & 15) << 4);
    } else {
        const int8_t* l = kept[0];
        const int8_t* r = kept[1];
        for (int i = 0; i < n; ++i) *p++ = static_cast<uint8_t>(((l[i] & 15) << 4) | (r[i] & 15));
    }
}

template <class W>
void encodeBlockC(int channels, const AdpcmCoefficient* coefficients, int coefficientCount,
                  int frames, const void* source, uint8_t* block, int8_t* trial)
{
    const auto* x = static_cast<const typename W::Sample*>(source);
    if (channels == 1) encodeBlockT<W, 1>(x, coefficients, coefficientCount, frames, block, trial);
    else encodeBlockT<W, 2>(x, coefficients, coefficientCount, frames, block, trial);
}

// Encodes `count` consecutive full blocks starting at `x` into `out` (count × blockAlign
// bytes, padding already zero).
template <class W, int C>
void encodeRun(const typename W::Sample* x, const AdpcmFormat& format, int64_t count,
               uint8_t* out, int8_t* trial)
{
    const int spb = format.samplesPerBlock;
    const auto coefficientCount = static_cast<int>(format.coefficients.size());
    for (int64_t b = 0; b < count; ++b) {
        encodeBlockT<W, C>(x, format.coefficients.data(), coefficientCount, spb,
                           out + b * format.blockAlign, trial);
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
    const auto trialBytes = static_cast<std::size_t>(2 * C) * static_cast<std::size_t>(spb);

    ByteBlock block;
    ByteBlock trialBlock;
    if (!block.resize(blockAlign) || !trialBlock.resize(trialBytes)) return LoadError::NoMemory;
    std::memset(block.data(), 0, blockAlign);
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
                    encodeRun<W, C>(first, format, perThread, par.out[0].data(), workerTrial);
                });
            } catch (const std::system_error&) {
                // No thread to be had: this round runs here.
                encodeRun<W, C>(first, format, perThread, par.out[0].data(), trial);
            }
            encodeRun<W, C>(second, format, perThread, par.out[1].data(), trial);
            if (worker.joinable()) worker.join();
            for (const ByteBlock& out : par.out) {
                if (sink.write(out.data(), runBytes) != runBytes) {
                    result = LoadError::ReadFailed;
                    break;
                }
            }
            done += 2 * perThread * spb;
            advanceMeter(frames, frames - done);
        }
    }

    while (result == 0 && done < frames) {
        const int n = static_cast<int>(std::min<int64_t>(spb, frames - done));
        const auto bytes = n == spb ? blockAlign : static_cast<std::size_t>(adpcmBlockBytes(C, n));
        encodeBlockT<W, C>(source + done * C, format.coefficients.data(), coefficientCount, n,
                           block.data(), trial);
        if (sink.write(block.data(), bytes) != bytes) result = LoadError::ReadFailed;
        done += n;
        advanceMeter(frames, frames - done);
    }
    endProgress();
    return result;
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

    ByteBlock buffer;
    if (!buffer.resize(blockAlign)) {
        std::fill(out, end, W::silence);
        return LoadError::NoMemory;
    }
    beginProgress("Decoding ADPCM", toMeter(total));
    int result = 0;
    int64_t remaining = total;
    int64_t data = std::max<int64_t>(dataBytes, 0);
    while (remaining > 0 && data > 0) {
        // Never beyond the data: a block shorter than its frames need (a truncated file)
        // gives the frames it holds.
        const auto bytes = static_cast<std::size_t>(std::min<int64_t>(data, format.blockAlign));
        int64_t n = std::min<int64_t>(format.samplesPerBlock, remaining);
        if (adpcmBlockBytes(C, n) > static_cast<int64_t>(bytes))
            n = std::min(n, adpcmFramesPerBlock(C, static_cast<int64_t>(bytes)));
        if (source.read(buffer.data(), bytes) != bytes) {
            result = LoadError::ReadFailed;
            break;
        }
        data -= static_cast<int64_t>(bytes);
        if (n < 1 || !decodeBlockT<W, C>(format.coefficients.data(), coefficientCount,
                                         static_cast<int>(n), buffer.data(), out))
            break;
        out += n * C;
        remaining -= n;
        advanceMeter(total, remaining);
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
    const auto trialBytes = checkedBytes(int64_t{2} * channels, frames);
    ByteBlock trial;
    if (!trialBytes || !trial.resize(*trialBytes)) return false;
    auto* codes = reinterpret_cast<int8_t*>(trial.data());
    if (workingBits == 16)
        encodeBlockC<Width16>(channels, coefficients, coefficientCount, frames, source, block, codes);
    else
        encodeBlockC<Width8>(channels, coefficients, coefficientCount, frames, source, block, codes);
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

}  // namespace sonorell
