#pragma once
// RIFF WAVE files: 8 and 16-bit PCM, µLaw and Microsoft ADPCM, with cue points, their
// labels and notes, and the "LIST" "INFO" chunk kept for writing back.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/memory.h"
#include "core/sound.h"
#include "formats/file_io.h"
#include "formats/save_status.h"

namespace sonorell {

// A chunk of a WAVE file that the reader does not interpret, kept to be written back.
struct WaveKeptChunk {
    uint32_t id = 0;
    ByteBlock body;          // the chunk's data (for "LIST", the list type first)
    uint32_t size = 0;
    bool beforeData = false; // it stood before the "data" chunk
};

// What a sound read from a WAVE file keeps: the body of its "LIST" "INFO" chunk (the
// bytes after the list type; empty when the file had none), and every chunk the reader
// does not interpret ("bext", "iXML", "id3 " and unknown ones), in file order.
struct WavePreserved final : PreservedInfo {
    ByteBlock info;
    int32_t infoSize = 0;
    std::vector<WaveKeptChunk> chunks;
    // The sound's length when it was read: "smpl", "inst" and "plst" chunks speak of
    // sample positions and are written back only while the length is unchanged.
    int32_t frames = 0;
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
    // (ADPCM, with the sound's own channel count); channels 1 or 2. Refused when the file
    // would pass the RIFF limit of 4 GiB.
    static SaveStatus write(Sound& sound, int encoding, int channels, const std::string& path);
    static bool write(Sound& sound, int encoding, int channels, SeekableSink& sink);

    // The ADPCM block layout the writer uses for a rate and channel count.
    static int adpcmBlockAlign(int32_t rate, int channels);
    static int adpcmSamplesPerBlock(int blockAlign, int channels);

    // The size of the file write() would make (nullopt for arguments it refuses).
    static std::optional<uint64_t> fileBytes(const Sound& sound, int encoding, int channels);
    // The largest WAVE file: the RIFF chunk's size field counts 32 bits.
    static constexpr uint64_t kLargestFile = 0xFFFFFFFFull + 8;
};

}  // namespace sonorell
