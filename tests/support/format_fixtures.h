#pragma once
// Builders for small sound files made byte by byte in the tests.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/sound.h"

namespace sonorell::testing {

class Bytes {
public:
    Bytes& u8(uint8_t v) { data.push_back(v); return *this; }
    Bytes& le16(uint16_t v);
    Bytes& le32(uint32_t v);
    Bytes& be16(uint16_t v);
    Bytes& be32(uint32_t v);
    Bytes& str(std::string_view s);  // without a NUL
    Bytes& bytes(const std::vector<uint8_t>& b);
    Bytes& zeros(std::size_t n);
    Bytes& leDouble(double x);
    Bytes& beDouble(double x);
    std::size_t size() const { return data.size(); }
    std::vector<uint8_t> data;
};

// One RIFF chunk: id, size (the body's unless given), body, pad byte for odd sizes.
std::vector<uint8_t> riffChunk(std::string_view id, const std::vector<uint8_t>& body,
                               int64_t declaredSize = -1);
// "RIFF" size "WAVE" followed by the chunks.
std::vector<uint8_t> waveForm(const std::vector<std::vector<uint8_t>>& chunks, int64_t declaredSize = -1);
// A "fmt " body: tag, channels, rate, block align, bits (16 bytes; `extra` appended).
std::vector<uint8_t> fmtBody(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t blockAlign,
                             uint16_t bits, const std::vector<uint8_t>& extra = {});
// A complete PCM WAVE image.
std::vector<uint8_t> pcmWave(uint16_t channels, uint32_t rate, uint16_t bits, const std::vector<uint8_t>& data);

// Reads a file with the given reader at a width; the sound is never null.
template <class Reader>
std::unique_ptr<Sound> readWith(Reader reader, const std::filesystem::path& path, SampleWidth width)
{
    auto sound = makeSound(width);
    reader(*sound, path.string());
    return sound;
}

// Sample values of a test signal: a ramp with a sine, spanning most of the 16-bit range.
std::vector<int32_t> testSignal(int frames, int channels, int32_t scale = 30000);

}  // namespace sonorell::testing
