#pragma once
// Every other sound file through libsndfile: FLAC, Ogg Vorbis, Opus, MP3, AIFF, CAF,
// Wave64, RF64 and the rest of its containers, and the encodings of WAVE, Sun, VOC and
// Matlab files that our own readers do not take (24 and 32-bit, float, A-law, IMA ADPCM,
// GSM 6.10 and more). Samples are converted to the working width on reading and back to
// the file's own encoding on writing; files are read and written through our own file
// access, so a save goes through the safe writer like every other format.

#include <cstdint>
#include <string>
#include <string_view>

#include "core/sound.h"
#include "formats/file_io.h"
#include "formats/read_width.h"
#include "formats/save_status.h"

namespace sonorell {

// What a sound read through libsndfile keeps: the file's exact libsndfile format (its
// container, encoding variant and byte order), so that Save writes the same kind of file,
// and whether the user agreed to save it at the working width.
struct SndfilePreserved final : PreservedInfo {
    int sfFormat = 0;
    bool precisionAccepted = false;
};

struct SndfileFile {
    // Reads the file into `sound` at its working width and sets its error: 2 when libsndfile
    // does not recognise the file, or when the file's samples need another width (8 or
    // 16-bit PCM the other classic width; read Exact, any width but the one that holds
    // them, which `wanted` then gets); 7 with a refusal for more than two channels or an
    // encoding it cannot read; 3 for a file it finds damaged.
    static void read(Sound& sound, const std::string& path);
    static void read(Sound& sound, RandomAccessInput& input);
    static void read(Sound& sound, const std::string& path, ReadWidth mode, SampleWidth* wanted = nullptr);
    static void read(Sound& sound, RandomAccessInput& input, ReadWidth mode, SampleWidth* wanted = nullptr);

    // True when this writer is the one for the format and encoding: every libsndfile
    // container, and the encodings of our own formats that only libsndfile writes.
    static bool writes(int fileType, int encoding);
    // Why the sound cannot be written in this format and encoding (a rate the codec does
    // not take, an encoding libsndfile does not write), as the message to show; empty
    // when it can.
    static std::string writeProblem(const Sound& sound, int fileType, int encoding);
    // Writes the sound in the format and encoding with 1 or 2 channels (a stereo sound
    // written as mono is the mean of its channels). A lossy codec (Vorbis, Opus, MP3) is
    // given `quality` 0 (lowest) .. 10 (highest); kDefaultQuality leaves libsndfile's own.
    // On failure the old file is untouched and the status says why.
    static constexpr int kDefaultQuality = -1;
    static SaveStatus write(Sound& sound, int fileType, int encoding, int channels, const std::string& path,
                            int quality = kDefaultQuality);
    static bool write(Sound& sound, int fileType, int encoding, int channels, SeekableSink& sink,
                      int quality = kDefaultQuality);

    // Whether the sound's samples hold less than its file did (a file of more than 16
    // bits, float or lossy samples held at 8 or 16 bits, 64-bit float at any width, or any
    // coded file held at 8 bits), and if so what the file held ("24-bit", "32-bit float",
    // "MP3"); empty when nothing was lost.
    static std::string reducedPrecision(const Sound& sound);

private:
    // The sink writer; `why` (when given) gets libsndfile's own reason when it fails by
    // itself rather than because a write to the sink failed.
    static bool writeTo(Sound& sound, int fileType, int encoding, int channels, SeekableSink& sink,
                        int quality, std::string* why);
};

}  // namespace sonorell
