#pragma once
// Microsoft ADPCM: 4-bit adaptive differential PCM in independent blocks, each starting
// with a per-channel header (predictor index, initial step, two whole samples).

#include <array>
#include <cstdint>
#include <vector>

#include "core/byte_io.h"

namespace sonorell {

struct AdpcmCoefficient {
    int16_t coef1;
    int16_t coef2;
};

// The seven standard pairs the encoder writes and every file must carry.
inline constexpr std::array<AdpcmCoefficient, 7> kAdpcmCoefficients{{
    {256, 0}, {512, -256}, {0, 0}, {192, 64}, {240, 0}, {460, -208}, {392, -232}}};

inline constexpr std::array<int32_t, 16> kAdpcmAdaptation{
    230, 230, 230, 230, 307, 409, 512, 614, 768, 614, 512, 409, 307, 230, 230, 230};

// The format parameters of an ADPCM "fmt " chunk.
struct AdpcmFormat {
    int channels = 1;
    int blockAlign = 0;       // bytes per block
    int samplesPerBlock = 0;  // frames per block
    std::vector<AdpcmCoefficient> coefficients;
};

// Bytes of a block holding n frames: (channels × (n − 2) + 1) / 2 + 7 × channels.
int64_t adpcmBlockBytes(int channels, int64_t frames);
// Frames a block of `blockAlign` bytes holds: (blockAlign − 7 × channels) × 2 / channels + 2.
int64_t adpcmFramesPerBlock(int channels, int64_t blockAlign);

// Decodes one block of n frames into working samples (8 or 16 bits). False when the block
// is too short for n frames or a predictor index is not below the coefficient count.
bool decodeAdpcmBlock(int workingBits, int channels, const AdpcmCoefficient* coefficients,
                      int coefficientCount, int frames, const uint8_t* block,
                      std::size_t blockBytes, void* destination);

// Encodes n frames of working samples into one block (adpcmBlockBytes bytes).
bool encodeAdpcmBlock(int workingBits, int channels, const AdpcmCoefficient* coefficients,
                      int coefficientCount, int frames, const void* source, uint8_t* block);

// The initial step for one channel and one coefficient pair, from its first six samples
// (16-bit working values, `stride` apart).
int adpcmInitialStep(int coef1, int coef2, const int32_t* samples, int count);

// Decodes `dataBytes` of block data holding `factFrames` frames from `source` into
// `destination` (room for factFrames frames). 0, or load error 4 or 5.
int decodeAdpcmData(const AdpcmFormat& format, int64_t factFrames, int64_t dataBytes,
                    ByteSource& source, int workingBits, void* destination);
// Encodes `frames` frames of working samples to `sink`. 0, or 4 or 5.
int encodeAdpcmData(const AdpcmFormat& format, int64_t frames, ByteSink& sink,
                    int workingBits, const void* source);

}  // namespace sonorell
