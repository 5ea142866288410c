#pragma once
// Level 4 MAT files holding one numeric matrix (a channels × frames matrix, or frames ×
// channels for mono and short shapes), and headerless raw files.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/sound.h"
#include "formats/file_io.h"
#include "formats/save_status.h"

namespace sonorell {

struct MatlabPreserved final : PreservedInfo {
    std::array<char, 20> name{};  // the variable's name, always NUL-terminated
    std::string_view view() const { return std::string_view(name.data()); }
};

struct MatlabFile {
    static constexpr int32_t kDefaultRate = 11025;
    static constexpr std::string_view kDefaultName = "wavedata";
    // A matrix of 1 to 4 frames is not read as a sound (its orientation is ambiguous), so
    // none is written either; 0 frames are an empty sound.
    static constexpr int32_t kFewestFrames = 5;

    static void read(Sound& sound, const std::string& path);
    // Writes encoding 6, 7, 8, 9 (16-bit), 11 or 12 (doubles) with 1 or 2 channels.
    static SaveStatus write(Sound& sound, int encoding, int channels, const std::string& path);
    static bool write(Sound& sound, int encoding, int channels, ByteSink& sink);
};

struct RawFile {
    // A file of 1 to 7 bytes is not read as a sound, so none is written either; an
    // empty file is an empty sound.
    static constexpr uint64_t kFewestBytes = 8;
    // Reads headerless samples of encoding 0 to 10. The caller gives a width that fits
    // the encoding (rawWidthFor).
    static void read(Sound& sound, const std::string& path, int32_t rate, bool stereo, int encoding);
    static SaveStatus write(Sound& sound, int encoding, int channels, const std::string& path);
    static bool write(Sound& sound, int encoding, int channels, ByteSink& sink);
};

}  // namespace sonorell
