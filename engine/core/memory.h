#pragma once
// Large blocks: sample blocks and work buffers. Allocation never throws; a failure is
// reported to the caller, and a failed reallocation keeps the old block.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>

namespace sonorell {

// True when `bytes` may be allocated (within the program-wide allocation limit).
bool allocationAllowed(std::size_t bytes);

// `count` × `size` in 64 bits; nullopt when it overflows or does not fit a size_t.
std::optional<std::size_t> checkedBytes(int64_t count, int64_t size);

// A resizable block of bytes, owned; C allocation so it can grow and shrink in place.
class ByteBlock {
public:
    ByteBlock() = default;
    ~ByteBlock() { std::free(data_); }
    ByteBlock(const ByteBlock&) = delete;
    ByteBlock& operator=(const ByteBlock&) = delete;
    ByteBlock(ByteBlock&& other) noexcept;
    ByteBlock& operator=(ByteBlock&& other) noexcept;

    // Makes the block `bytes` long, keeping the leading content. False: unchanged.
    bool resize(std::size_t bytes);
    void release();
    uint8_t* data() { return data_; }
    const uint8_t* data() const { return data_; }
    std::size_t size() const { return size_; }
    bool empty() const { return data_ == nullptr; }

private:
    uint8_t* data_ = nullptr;
    std::size_t size_ = 0;
};

}  // namespace sonorell
