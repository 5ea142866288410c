#pragma once
// Creative Voice files: unsigned 8-bit PCM in type 1 and 2 blocks (type 8 before 1 for
// stereo), and type 9 blocks of 8-bit PCM, 16-bit PCM or µLaw.

#include <cstdint>
#include <string>

#include "core/sound.h"
#include "formats/file_io.h"
#include "formats/save_status.h"

namespace sonorell {

struct VocFile {
    static constexpr uint32_t kLargestBlock = 0x700000;  // sample bytes per written block

    // Reads the file into `sound` (made at the wanted working width) and sets its error.
    static void read(Sound& sound, const std::string& path);
    // Writes encoding 0, 6 or 10 with 1 or 2 channels.
    static SaveStatus write(Sound& sound, int encoding, int channels, const std::string& path);
    static bool write(Sound& sound, int encoding, int channels, ByteSink& sink);
};

}  // namespace sonorell
