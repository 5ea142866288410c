#pragma once
// Sun/NeXT sound files (.au, .snd) in either byte order: µLaw, signed 8-bit and signed
// 16-bit linear. The annotation between the header and the data is kept.

#include <cstdint>
#include <string>

#include "core/memory.h"
#include "core/sound.h"
#include "formats/file_io.h"
#include "formats/save_status.h"

namespace sonorell {

struct SunPreserved final : PreservedInfo {
    int32_t annotationSize = 0;
    ByteBlock annotation;
};

struct SunFile {
    static constexpr int32_t kWrittenRate = 8000;

    static void read(Sound& sound, const std::string& path);
    // Writes encoding 1 (signed 8-bit), 6 or 8 (signed 16-bit) or 10 (µLaw) at 8000 Hz.
    static SaveStatus write(Sound& sound, int encoding, int channels, const std::string& path);
    static bool write(Sound& sound, int encoding, int channels, ByteSink& sink);
};

}  // namespace sonorell
