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

// The most bytes handed to a file in one write. A larger write lets the page cache take
// blocks of 2 MiB for the file; on a virtual machine that gives free memory back to its
// host, those are the blocks that come back unbacked, and filling them costs several times
// what small ones do (100 MB in 8 MiB writes: 0.2 to 0.4 s of system time; in 1 MiB
// writes: 0.03 s).
inline constexpr std::size_t kLargestFileWrite = std::size_t{1} << 20;

// Blocks that grow by this much or more are backed by the system in one call (two, on two
// threads) rather than one page fault at a time on first use.
inline constexpr std::size_t kPrefaultBytes = std::size_t{32} << 20;

// Asks the system to back the pages of [data, data + bytes) now, for writing, splitting
// the work between two threads from kPrefaultBytes on. Only advice: when the system cannot
// (an older kernel, memory short), the pages are faulted in on first use as before. True
// when the system did it.
bool prefault(void* data, std::size_t bytes);

// Makes prefault() report failure without asking the system while it lives, as a kernel
// without the call would (tests of the fallback).
class ScopedPrefaultRefused {
public:
    ScopedPrefaultRefused();
    ~ScopedPrefaultRefused();
    ScopedPrefaultRefused(const ScopedPrefaultRefused&) = delete;
    ScopedPrefaultRefused& operator=(const ScopedPrefaultRefused&) = delete;

private:
    bool saved_;
};

// How the new part of a grown block is backed: at once, when it is about to be written
// whole (a growth of kPrefaultBytes or more is prefaulted); or page by page as it is used,
// when it is room kept ahead of need that may never be written.
enum class Backing : uint8_t { Now, OnUse };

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
    bool resize(std::size_t bytes, Backing backing = Backing::Now);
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
