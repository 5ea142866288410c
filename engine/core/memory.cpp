#include "core/memory.h"

#include <limits>
#include <utility>

#include "program/services.h"

namespace sonorell {

bool allocationAllowed(std::size_t bytes)
{
    return bytes <= services().allocationLimit;
}

std::optional<std::size_t> checkedBytes(int64_t count, int64_t size)
{
    if (count < 0 || size < 0) return std::nullopt;
    if (size != 0 && count > std::numeric_limits<int64_t>::max() / size) return std::nullopt;
    const int64_t product = count * size;
    if (static_cast<uint64_t>(product) > std::numeric_limits<std::size_t>::max()) return std::nullopt;
    return static_cast<std::size_t>(product);
}

ByteBlock::ByteBlock(ByteBlock&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0))
{
}

ByteBlock& ByteBlock::operator=(ByteBlock&& other) noexcept
{
    if (this != &other) {
        std::free(data_);
        data_ = std::exchange(other.data_, nullptr);
        size_ = std::exchange(other.size_, 0);
    }
    return *this;
}

bool ByteBlock::resize(std::size_t bytes)
{
    if (!allocationAllowed(bytes)) return false;
    // A zero-byte request still yields a distinct block, so "no block" stays distinguishable.
    void* fresh = std::realloc(data_, bytes == 0 ? 1 : bytes);
    if (fresh == nullptr) return false;
    data_ = static_cast<uint8_t*>(fresh);
    size_ = bytes;
    return true;
}

void ByteBlock::release()
{
    std::free(data_);
    data_ = nullptr;
    size_ = 0;
}

}  // namespace sonorell
