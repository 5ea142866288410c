#pragma once
// Amiga IFF 8SVX files: signed 8-bit samples, always held at 8 bits; mono, or stereo when
// a "CHAN" chunk of 6 says the body holds the left channel's samples and then the right's.
// The "VHDR" record and the first "NAME", "AUTH", "ANNO", "COPY" and "CHAN" chunks are
// kept and written back.

#include <array>
#include <cstdint>
#include <string>

#include "core/memory.h"
#include "core/sound.h"
#include "formats/file_io.h"
#include "formats/save_status.h"

namespace sonorell {

struct Svx8Preserved final : PreservedInfo {
    static constexpr int kKeptKinds = 5;  // "NAME", "AUTH", "ANNO", "COPY", "CHAN"
    std::array<uint8_t, 20> header{};     // the "VHDR" record as read (big-endian)
    std::array<ByteBlock, kKeptKinds> chunks;
    std::array<int32_t, kKeptKinds> sizes{};
    std::array<bool, kKeptKinds> present{};
};

struct Svx8File {
    static constexpr int32_t kHighestRate = 65535;

    // Reads the file into an 8-bit `sound` and sets its error.
    static void read(Sound& sound, const std::string& path);
    // Writes in the given encoding (1 for signed 8-bit): one channel (a stereo sound's mean),
    // or both when the count is 2 and the sound has two, left body then right with a
    // "CHAN" of 6. False for rates above 65535, which the header cannot state.
    static SaveStatus write(Sound& sound, int encoding, int channels, const std::string& path);
    static bool write(Sound& sound, int encoding, int channels, ByteSink& sink);
};

}  // namespace sonorell
