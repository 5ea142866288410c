#include "core/memory.h"

#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <limits>
#include <system_error>
#include <thread>
#include <utility>

#include "program/services.h"

namespace sonorell {

namespace {

std::atomic<bool> prefaultRefused{false};

std::uintptr_t pageSize()
{
    static const std::uintptr_t size = [] {
        const long n = ::sysconf(_SC_PAGESIZE);
        return n > 0 ? static_cast<std::uintptr_t>(n) : std::uintptr_t{4096};
    }();
    return size;
}

// The whole pages inside [begin, end), backed for writing in one call.
bool populate(std::uintptr_t begin, std::uintptr_t end)
{
#if defined(MADV_POPULATE_WRITE)
    const std::uintptr_t page = pageSize();
    begin = (begin + page - 1) / page * page;
    end = end / page * page;
    if (end <= begin) return true;
    return ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_POPULATE_WRITE) == 0;
#else
    (void)begin;
    (void)end;
    return false;
#endif
}

}  // namespace

bool prefault(void* data, std::size_t bytes)
{
    if (data == nullptr || bytes == 0) return true;
    if (prefaultRefused.load(std::memory_order_relaxed)) return false;
    const auto begin = reinterpret_cast<std::uintptr_t>(data);
    const std::uintptr_t end = begin + bytes;
    if (bytes < kPrefaultBytes || std::thread::hardware_concurrency() < 2) return populate(begin, end);
    // Each half on a thread of its own: on a virtual machine, backing fresh memory is
    // mostly the host's work, which two threads share.
    const std::uintptr_t middle = (begin + bytes / 2) / pageSize() * pageSize();
    bool upperOk = false;
    std::thread upper;
    try {
        upper = std::thread([&] { upperOk = populate(middle, end); });
    } catch (const std::system_error&) {
        return populate(begin, end);
    }
    const bool lowerOk = populate(begin, middle);
    upper.join();
    return lowerOk && upperOk;
}

ScopedPrefaultRefused::ScopedPrefaultRefused() : saved_(prefaultRefused.exchange(true)) {}
ScopedPrefaultRefused::~ScopedPrefaultRefused() { prefaultRefused.store(saved_); }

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

bool ByteBlock::resize(std::size_t bytes, Backing backing)
{
    if (!allocationAllowed(bytes)) return false;
    // A zero-byte request still yields a distinct block, so "no block" stays distinguishable.
    void* fresh = std::realloc(data_, bytes == 0 ? 1 : bytes);
    if (fresh == nullptr) return false;
    data_ = static_cast<uint8_t*>(fresh);
    const std::size_t old = size_;
    size_ = bytes;
    // The new part is about to be written; whether the system backs it now or page by
    // page later, the block is the same.
    if (backing == Backing::Now && bytes > old && bytes - old >= kPrefaultBytes) prefault(data_ + old, bytes - old);
    return true;
}

void ByteBlock::release()
{
    std::free(data_);
    data_ = nullptr;
    size_ = 0;
}

}  // namespace sonorell
