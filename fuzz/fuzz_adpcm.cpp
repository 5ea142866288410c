// The Microsoft ADPCM block decoder with a format taken from the input's first bytes:
//   byte 0      bit 0: 16-bit working width; bit 1: two channels
//   byte 1      coefficient pairs (0 .. 255)
//   bytes 2-3   frames in the block, little-endian
//   then        the pairs (4 bytes each), then the block itself.
// Then the whole-stream decoder over the same block repeated, with a fact count from the
// header.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/adpcm.h"
#include "formats/file_io.h"
#include "fuzz_support.h"

using namespace sonorell;
using sonorell::fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    if (size < 4) return 0;
    const int bits = (data[0] & 1) ? 16 : 8;
    const int channels = (data[0] & 2) ? 2 : 1;
    const int pairs = data[1];
    const int frames = data[2] | (data[3] << 8);
    std::size_t at = 4;
    if (size - at < static_cast<std::size_t>(pairs) * 4) return 0;
    std::vector<AdpcmCoefficient> coefficients(pairs);
    for (int i = 0; i < pairs; ++i, at += 4) {
        coefficients[i].coef1 = static_cast<int16_t>(data[at] | (data[at + 1] << 8));
        coefficients[i].coef2 = static_cast<int16_t>(data[at + 2] | (data[at + 3] << 8));
    }
    const uint8_t* block = data + at;
    const std::size_t blockBytes = size - at;

    const std::size_t outBytes = static_cast<std::size_t>(frames) * channels * (bits / 8);
    std::vector<uint8_t> out(outBytes + 1, 0xA5);
    const bool ok = decodeAdpcmBlock(bits, channels, coefficients.data(), pairs, frames, block,
                                     blockBytes, out.data());
    if (ok) {
        check(frames >= 1, "decoded a block of no frames");
        check(static_cast<int64_t>(blockBytes) >= adpcmBlockBytes(channels, frames), "block too short");
    }
    check(out[outBytes] == 0xA5, "wrote past the frames");

    // The stream decoder: blocks of the given size (when the format is valid), the fact
    // count at most a few blocks.
    AdpcmFormat format;
    format.channels = channels;
    format.blockAlign = static_cast<int>(blockBytes);
    format.samplesPerBlock = frames;
    format.coefficients = coefficients;
    if (!adpcmFormatValid(format)) return 0;
    const int64_t factFrames = (data[0] >> 2) * static_cast<int64_t>(frames) / 16;
    std::vector<uint8_t> stream;
    for (int i = 0; i < 4; ++i) stream.insert(stream.end(), block, block + blockBytes);
    if (data[0] & 0x80) stream.resize(stream.size() - 1 - (stream.size() / 3));
    MemoryInput input(stream.data(), stream.size());
    RangeSource source(input, 0, stream.size());
    std::vector<uint8_t> decoded(static_cast<std::size_t>(factFrames) * channels * (bits / 8) + 1, 0x5A);
    const int code = decodeAdpcmData(format, factFrames, static_cast<int64_t>(stream.size()), source,
                                     bits, decoded.data());
    check(code == 0 || code == 3 || code == 4 || code == 5, "stream decoder code", code);
    check(decoded.back() == 0x5A, "stream decoder wrote past the frames");
    return 0;
}
