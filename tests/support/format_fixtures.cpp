/*
 * Assembles file images byte by byte: Bytes appends values in either byte order and returns itself
 * so calls chain, and the chunk builders nest, so pcmWave wraps a fmt chunk and a data chunk in a
 * RIFF WAVE form whose sizes come from the bodies unless a test gives them.
 */
#include "support/format_fixtures.h"

#include <cmath>
#include <cstring>

namespace sonorell::testing {

// Each wider write is two narrower ones, low half first for little-endian and high half first for
// big-endian.
Bytes& Bytes::le16(uint16_t v) { return u8(static_cast<uint8_t>(v)).u8(static_cast<uint8_t>(v >> 8)); }
Bytes& Bytes::le32(uint32_t v) { return le16(static_cast<uint16_t>(v)).le16(static_cast<uint16_t>(v >> 16)); }
Bytes& Bytes::be16(uint16_t v) { return u8(static_cast<uint8_t>(v >> 8)).u8(static_cast<uint8_t>(v)); }
Bytes& Bytes::be32(uint32_t v) { return be16(static_cast<uint16_t>(v >> 16)).be16(static_cast<uint16_t>(v)); }
Bytes& Bytes::str(std::string_view s)
{
    data.insert(data.end(), s.begin(), s.end());
    return *this;
}
Bytes& Bytes::bytes(const std::vector<uint8_t>& b)
{
    data.insert(data.end(), b.begin(), b.end());
    return *this;
}
Bytes& Bytes::zeros(std::size_t n)
{
    data.insert(data.end(), n, 0);
    return *this;
}
Bytes& Bytes::leDouble(double x)
{
    uint64_t u;
    // memcpy takes the double's bit pattern without reading it through a pointer of another type.
    std::memcpy(&u, &x, 8);
    return le32(static_cast<uint32_t>(u)).le32(static_cast<uint32_t>(u >> 32));
}
Bytes& Bytes::beDouble(double x)
{
    uint64_t u;
    std::memcpy(&u, &x, 8);
    return be32(static_cast<uint32_t>(u >> 32)).be32(static_cast<uint32_t>(u));
}

std::vector<uint8_t> riffChunk(std::string_view id, const std::vector<uint8_t>& body, int64_t declaredSize)
{
    Bytes b;
    b.str(id).le32(static_cast<uint32_t>(declaredSize < 0 ? static_cast<int64_t>(body.size()) : declaredSize));
    b.bytes(body);
    // The pad byte follows the body but is not counted in the size: a 3-byte body gives size 3 and
    // 12 bytes in all.
    if (body.size() % 2 == 1) b.u8(0);
    return b.data;
}

std::vector<uint8_t> waveForm(const std::vector<std::vector<uint8_t>>& chunks, int64_t declaredSize)
{
    Bytes body;
    body.str("WAVE");
    for (const auto& c : chunks) body.bytes(c);
    return riffChunk("RIFF", body.data, declaredSize);
}

std::vector<uint8_t> fmtBody(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t blockAlign,
                             uint16_t bits, const std::vector<uint8_t>& extra)
{
    Bytes b;
    // The byte rate is rate × blockAlign in 32 bits, for example 44100 × 4 = 176400.
    b.le16(tag).le16(channels).le32(rate).le32(rate * blockAlign).le16(blockAlign).le16(bits).bytes(extra);
    return b.data;
}

std::vector<uint8_t> pcmWave(uint16_t channels, uint32_t rate, uint16_t bits, const std::vector<uint8_t>& data)
{
    // One byte per sample at 8 bits or fewer, two otherwise: 2 channels at 16 bits give 4.
    const auto align = static_cast<uint16_t>(channels * (bits <= 8 ? 1 : 2));
    return waveForm({riffChunk("fmt ", fmtBody(1, channels, rate, align, bits)), riffChunk("data", data)});
}

std::vector<int32_t> testSignal(int frames, int channels, int32_t scale)
{
    std::vector<int32_t> v;
    v.reserve(static_cast<std::size_t>(frames) * channels);
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            v.push_back(static_cast<int32_t>(scale * std::sin(0.05 * i * (c + 1)) * (0.5 + 0.5 * i / frames)));
    return v;
}

}  // namespace sonorell::testing
