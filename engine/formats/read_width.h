#pragma once
// At which width a file's samples are read.

#include <cstdint>

namespace sonorell {

// Preferred: the first behaviour. Every file is held at 8 or 16 bits: files of 8 or
// 16-bit samples at their own width, everything else at the preferred width (samples of
// more bits, float and lossy ones "(lower quality)").
// Exact: the width that holds the samples exactly. PCM of 17 to 32 bits at 32 bits, float
// and the lossy codecs (whose decoders give floats) as float, 64-bit float as float
// "(lower quality)". The preferred width then only chooses between 8 and 16 bits for the
// µLaw and ADPCM of our own formats; no other file is held at 8 bits unless its samples
// have 8 bits.
enum class ReadWidth : uint8_t { Preferred, Exact };

}  // namespace sonorell
