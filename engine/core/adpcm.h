#pragma once
// Microsoft ADPCM: 4-bit adaptive differential PCM in independent blocks, each starting
// with a per-channel header (predictor index, initial step, two whole samples).
//
// Working samples are 8-bit unsigned (128 silence) or 16-bit signed; inside the codec
// they are handled as 16-bit values (an 8-bit byte b enters as (b − 128) × 256, a decoded
// value s leaves as (s >> 8) + 128).

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/byte_io.h"
#include "core/sample_width.h"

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

// The largest step size the codec carries. Every product of the adaptation then stays
// inside 32 bits, so a hostile stream of codes cannot overflow the step; a sane encoder
// never comes near it (its steps stay well below 2^17), so valid files decode the same.
inline constexpr int32_t kAdpcmMaxDelta = INT32_MAX / 768;

// The format parameters of an ADPCM "fmt " chunk.
struct AdpcmFormat {
    int channels = 1;
    int blockAlign = 0;       // bytes per block
    int samplesPerBlock = 0;  // frames per block
    std::vector<AdpcmCoefficient> coefficients;
};

// The format the writer uses: the seven standard pairs, the given block size and as many
// frames per block as it holds.
AdpcmFormat standardAdpcmFormat(int channels, int blockAlign);

// True when the codec can work with the format: one or two channels, at least seven
// coefficient pairs, at least two frames per block and room in a block for them
// (adpcmBlockBytes(channels, samplesPerBlock) <= blockAlign). A reader reports a format
// that fails this as a corrupt file (error 3).
bool adpcmFormatValid(const AdpcmFormat& format);

// Bytes of a block holding n frames: (channels × (n − 2) + 1) / 2 + 7 × channels
// (7 × channels for a block of one frame).
int64_t adpcmBlockBytes(int channels, int64_t frames);
// Frames a block of `blockAlign` bytes holds: (blockAlign − 7 × channels) × 2 / channels + 2;
// 0 when the block cannot hold a header.
int64_t adpcmFramesPerBlock(int channels, int64_t blockAlign);
// Bytes encodeAdpcmData writes for `frames` frames: full blocks of blockAlign bytes and a
// shorter last block.
int64_t adpcmEncodedBytes(const AdpcmFormat& format, int64_t frames);

// Decodes one block of n frames (n >= 1) into working samples (8 or 16 bits). False, with
// nothing written, when the block is shorter than adpcmBlockBytes(channels, n), a
// predictor index is not below the coefficient count, or an argument is out of range.
bool decodeAdpcmBlock(int workingBits, int channels, const AdpcmCoefficient* coefficients,
                      int coefficientCount, int frames, const uint8_t* block,
                      std::size_t blockBytes, void* destination);

// Encodes n frames of working samples into one block of adpcmBlockBytes(channels, n)
// bytes. Each channel gets the coefficient pair with the smallest squared error (on a tie
// the higher index). A block of fewer than 4 × channels frames is written with pair 0,
// step 16, its first two frames (the first twice when there is only one) and codes 0.
// False when the trial buffer cannot be had or an argument is out of range.
bool encodeAdpcmBlock(int workingBits, int channels, const AdpcmCoefficient* coefficients,
                      int coefficientCount, int frames, const void* source, uint8_t* block);

// Whether the block encoder may use the processor's vector unit when it has one (on by
// default). The bytes written are the same either way; tests switch it off to exercise
// the portable trials.
void setAdpcmVectorEncoding(bool allowed);

// The initial step for one channel and one coefficient pair, from the channel's first six
// samples (`firstSample` points at the channel's sample of the block's first frame; the
// block holds `frames` frames of `channels` working samples). When the block has fewer
// than six frames its last frame stands in for the missing ones.
int adpcmInitialStep(int coef1, int coef2, int workingBits, int channels,
                     const void* firstSample, int frames);

// Decodes `dataBytes` of block data holding `factFrames` frames from `source` into
// `destination` (room for factFrames frames of the working width), showing "Decoding
// ADPCM". Never reads more than dataBytes; a partial last block gives the frames it holds.
// Long runs of full blocks are decoded on two threads, with the same result as one.
// An undecodable block ends decoding without an error; every frame decoding did not reach
// is silence. 0; 3 for a format adpcmFormatValid rejects or a working width not 8 or 16;
// 4 when the block buffer cannot be had; 5 on a short read.
int decodeAdpcmData(const AdpcmFormat& format, int64_t factFrames, int64_t dataBytes,
                    ByteSource& source, int workingBits, void* destination);

// Encodes `frames` frames of working samples to `sink` in adpcmEncodedBytes bytes,
// showing "Encoding ADPCM". Large sounds are encoded on two threads; the bytes written
// are the same as with one. 0; 3 for a format adpcmFormatValid rejects or a working width
// not 8 or 16; 4 when a buffer cannot be had; 5 on a short write.
int encodeAdpcmData(const AdpcmFormat& format, int64_t frames, ByteSink& sink,
                    int workingBits, const void* source);
// The same for a sound of any width; the wider widths are encoded from their samples
// rounded to 16 bits.
int encodeAdpcmData(const AdpcmFormat& format, int64_t frames, ByteSink& sink, SampleWidth width,
                    const void* source);

}  // namespace sonorell
