#pragma once
// RIFF WAVE files: 8 and 16-bit PCM, µLaw and Microsoft ADPCM, with cue points, their
// labels and notes, and the "LIST" "INFO" chunk kept for writing back.

#include <cstdint>
#include <string>
#include <string_view>

#include "core/memory.h"
#include "core/sound.h"
#include "formats/file_io.h"

namespace sonorell {

// What a sound read from a WAVE file keeps: the body of its "LIST" "INFO" chunk (the
// bytes after the list type); empty when the file had none.
struct WavePreserved final : PreservedInfo {
    ByteBlock info;
    int32_t infoSize = 0;
};

struct WaveFile {
    // The "ISFT" text written when there is no kept "INFO" list.
    static constexpr std::string_view kSoftwareText = "Sonorell 2.10 by the Sonorell developers";

    // Reads the file into `sound` (made at the wanted working width) and sets its error.
    static void read(Sound& sound, const std::string& path);
    // The same from a RIFF image (no file name is set).
    static void read(Sound& sound, RandomAccessInput& input);

    // Makes `sound` a new WAVE sound: rate, trunc(rate × seconds) frames, 8 or 16 bits,
    // mono or stereo. The block is allocated but not filled. False with error 4 when the
    // block cannot be had.
    static bool initNew(Sound& sound, int32_t rate, double seconds, int bits, bool stereo);

    // Writes the sound as WAVE: encoding 0 (8-bit PCM), 6 (16-bit PCM), 10 (µLaw) or 13
    // (ADPCM, with the sound's own channel count); channels 1 or 2.
    static bool write(Sound& sound, int encoding, int channels, const std::string& path);
    static bool write(Sound& sound, int encoding, int channels, SeekableSink& sink);

    // The ADPCM block layout the writer uses for a rate and channel count.
    static int adpcmBlockAlign(int32_t rate, int channels);
    static int adpcmSamplesPerBlock(int blockAlign, int channels);
};

}  // namespace sonorell
