#pragma once
// Sample encodings: the format registry, the conversions from a file's encoding to the
// working form (in place over a freshly read block), and the SampleWriter that writes a
// sound in any encoding, channel count and rate.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/byte_io.h"
#include "core/memory.h"
#include "core/sample_width.h"

namespace sonorell {

class Sound;

// ---------------------------------------------------------------- registry
std::string_view formatName(int fileType);
std::string_view formatExtension(int fileType);
std::string_view encodingName(int encoding);  // "µLaw" is UTF-8 here
bool isByteSwapped(int encoding);
int bytesPerSample(int encoding);             // 1, 2, 8 or 0
// "<format> [byte swapped ]<encoding> [using N-bits ]" as shown in the status line.
std::string describeFormat(int fileType, int encoding, int workingBits);
// The same for a sound of any width. The new widths hold their files' samples as they
// are, so no "using" follows ("Wave 24-bit ", "FLAC 24-bit ", "Wave 32-bit float "),
// except for 64-bit float ("Wave 64-bit float using 32-bit float ").
std::string describeFormat(int fileType, int encoding, SampleWidth width);

// ---------------------------------------------------------------- single values
uint8_t encodeMuLaw(int16_t sample);
int16_t muLawTo16(uint8_t code);
uint8_t muLawTo8(uint8_t code);
// Stores one frame (working 16-bit values a and b) in the encoding; one channel stores
// the mix floor((a + b) / 2). Returns the bytes stored (0 for an unknown encoding).
int encodeFrame(int32_t a, int32_t b, int encoding, uint8_t* out, int targetChannels);

// ---------------------------------------------------------------- in-place conversions
// Each walks the sound's frameCount × channels samples; progress "Converting to PCM".
bool muLawToWorking(Sound& sound);   // one µLaw byte per sample -> working form
void signed8ToWorking(Sound& sound); // flips the top bit of every byte
void unsigned16ToWorking(Sound& sound);
void widen12(void* data, std::size_t count);  // 16-bit containers: value << 4
// Doubles (full scale 1.0, scaled by 32767) to working samples; clipped, NaN as silence.
void doublesToWorking(const double* source, void* destination, std::size_t count, int workingBits);
void swapBytes16(void* data, std::size_t count);
void swapBytes32(void* data, std::size_t count);
void reverseDoubles(void* data, std::size_t count);

// ---------------------------------------------------------------- writer
class SampleWriter {
public:
    static constexpr std::size_t kBufferBytes = 16448;
    static constexpr std::size_t kFlushBytes = 16384;

    explicit SampleWriter(Sound& sound);
    ~SampleWriter();
    SampleWriter(const SampleWriter&) = delete;
    SampleWriter& operator=(const SampleWriter&) = delete;

    // False (and nothing configured) for a target rate below 1 or a bad channel count.
    bool configure(int32_t targetRate, int targetEncoding, int targetChannels);
    void setOutput(ByteSink* sink, bool showProgress);
    // trunc(frames × target rate / source rate) × bytesPerSample × target channels.
    int64_t totalBytes() const;
    // Writes `total` bytes of converted frames; true when all were written.
    bool write(int64_t total);

private:
    Sound& sound_;
    const uint8_t* source_ = nullptr;
    int32_t sourceRate_ = 0;
    int32_t targetRate_ = 0;
    int sourceChannels_ = 1;
    int targetChannels_ = 1;
    int sourceEncoding_ = 0;
    int targetEncoding_ = 14;
    ByteSink* sink_ = nullptr;
    bool showProgress_ = false;
    ByteBlock buffer_;
};

}  // namespace sonorell
