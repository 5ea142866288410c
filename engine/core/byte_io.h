#pragma once
// The small byte interfaces the codecs and writers talk through: a file, a buffered
// RIFF writer or a block of memory can stand behind them.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace sonorell {

class ByteSink {
public:
    virtual ~ByteSink() = default;
    // Writes up to `size` bytes; returns how many were written (short: failure).
    virtual std::size_t write(const void* data, std::size_t size) = 0;
};

class ByteSource {
public:
    virtual ~ByteSource() = default;
    // Reads up to `size` bytes; returns how many were read (short: end or failure).
    virtual std::size_t read(void* data, std::size_t size) = 0;
};

// A sink that appends to a vector (tests, clipboard images).
class VectorSink final : public ByteSink {
public:
    std::size_t write(const void* data, std::size_t size) override;
    std::vector<uint8_t> bytes;
};

// A source over bytes in memory; never reads past their end.
class MemorySource final : public ByteSource {
public:
    MemorySource(const void* data, std::size_t size)
        : data_(static_cast<const uint8_t*>(data)), size_(size) {}
    std::size_t read(void* data, std::size_t size) override;
    std::size_t position() const { return pos_; }

private:
    const uint8_t* data_;
    std::size_t size_;
    std::size_t pos_ = 0;
};

// Little- and big-endian access to bytes.
inline uint16_t readLE16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline uint32_t readLE32(const uint8_t* p)
{
    return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}
inline uint16_t readBE16(const uint8_t* p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }
inline uint32_t readBE32(const uint8_t* p)
{
    return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | uint32_t{p[3]};
}
inline void writeLE16(uint8_t* p, uint16_t v) { p[0] = static_cast<uint8_t>(v); p[1] = static_cast<uint8_t>(v >> 8); }
inline void writeLE32(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
inline void writeBE16(uint8_t* p, uint16_t v) { p[0] = static_cast<uint8_t>(v >> 8); p[1] = static_cast<uint8_t>(v); }
inline void writeBE32(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (24 - 8 * i));
}

}  // namespace sonorell
