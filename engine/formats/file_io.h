#pragma once
// Plain file access for the format readers and writers.
//
// Reading: a file (or a byte image in memory) is read at explicit offsets; every read
// reports whether all the bytes asked for were there, so a reader can never run past
// the end of what exists.
//
// Writing: a sound file is never written in place. SafeFileWriter writes a temporary
// file in the target's folder, flushes it to disk and renames it over the target only
// when everything was written; a failed or abandoned write removes the temporary file
// and leaves the old file untouched.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/byte_io.h"
#include "core/memory.h"

namespace sonorell {

// ---------------------------------------------------------------- input

// Bytes that can be read at any offset: a file or an image in memory.
class RandomAccessInput {
public:
    virtual ~RandomAccessInput() = default;
    virtual uint64_t size() const = 0;
    // Reads exactly `bytes` bytes at `offset`; false (content unspecified) when fewer exist
    // or the read fails.
    virtual bool readAt(uint64_t offset, void* data, std::size_t bytes) = 0;
};

// An open file, read with pread; also a cursor for the formats read front to back.
class InputFile final : public RandomAccessInput {
public:
    InputFile() = default;
    ~InputFile() override;
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    // False when the file cannot be opened (or is not a regular file).
    bool open(const std::string& path);
    void close();
    bool isOpen() const { return fd_ >= 0; }

    uint64_t size() const override { return size_; }
    bool readAt(uint64_t offset, void* data, std::size_t bytes) override;

    // The cursor: reads advance it only when they succeed in full.
    uint64_t position() const { return pos_; }
    void seek(uint64_t offset) { pos_ = offset; }
    bool read(void* data, std::size_t bytes);
    // Bytes from the cursor to the end of the file (0 when the cursor lies beyond it).
    uint64_t remaining() const { return pos_ < size_ ? size_ - pos_ : 0; }

private:
    int fd_ = -1;
    uint64_t size_ = 0;
    uint64_t pos_ = 0;
};

// A byte image in memory (the clipboard's RIFF image).
class MemoryInput final : public RandomAccessInput {
public:
    MemoryInput(const void* data, std::size_t size)
        : data_(static_cast<const uint8_t*>(data)), size_(size) {}
    uint64_t size() const override { return size_; }
    bool readAt(uint64_t offset, void* data, std::size_t bytes) override;

private:
    const uint8_t* data_;
    std::size_t size_;
};

// A ByteSource over a range of a RandomAccessInput (the codecs read through it).
class RangeSource final : public ByteSource {
public:
    RangeSource(RandomAccessInput& input, uint64_t offset, uint64_t bytes)
        : input_(input), pos_(offset), end_(offset + bytes) {}
    std::size_t read(void* data, std::size_t size) override;

private:
    RandomAccessInput& input_;
    uint64_t pos_;
    uint64_t end_;
};

// ---------------------------------------------------------------- output

// A sink whose earlier bytes can be rewritten (RIFF chunk sizes are fixed when a chunk
// is closed).
class SeekableSink : public ByteSink {
public:
    // Bytes written so far.
    virtual uint64_t position() const = 0;
    // Overwrites bytes already written. False when the range was not written yet or the
    // rewrite fails.
    virtual bool patch(uint64_t offset, const void* data, std::size_t size) = 0;
};

// A growing image in memory (clipboard images, tests). Never throws; a failed growth
// makes the write short.
class MemoryImageSink final : public SeekableSink {
public:
    std::size_t write(const void* data, std::size_t size) override;
    uint64_t position() const override { return used_; }
    bool patch(uint64_t offset, const void* data, std::size_t size) override;
    const uint8_t* data() const { return block_.data(); }
    std::size_t size() const { return used_; }
    // Hands the image over (its size is size()); the sink is empty afterwards.
    ByteBlock release();

private:
    ByteBlock block_;
    std::size_t used_ = 0;
};

// Writes a file safely: a temporary file in the target's folder, buffered, then flushed,
// synced and renamed over the target (whose permissions it takes over) by commit().
// Destroying an uncommitted writer removes the temporary file.
class SafeFileWriter final : public SeekableSink {
public:
    SafeFileWriter() = default;
    ~SafeFileWriter() override;
    SafeFileWriter(const SafeFileWriter&) = delete;
    SafeFileWriter& operator=(const SafeFileWriter&) = delete;

    // Creates the temporary file for `path`. False when it cannot be created.
    bool open(const std::string& path);
    std::size_t write(const void* data, std::size_t size) override;
    uint64_t position() const override { return written_; }
    bool patch(uint64_t offset, const void* data, std::size_t size) override;
    // Writes out the buffer, syncs, renames over the target. False (temporary removed,
    // target untouched) when anything failed, including any earlier write.
    bool commit();
    // Removes the temporary file; the target stays as it was.
    void abandon();
    bool failed() const { return failed_; }
    const std::string& temporaryPath() const { return tempPath_; }

private:
    bool flushBuffer();
    bool writeOut(const uint8_t* data, std::size_t size);
    void startWriteBack(bool all);

    int fd_ = -1;
    std::string target_;
    std::string tempPath_;
    uint64_t written_ = 0;   // bytes accepted (buffered or on disk)
    uint64_t onDisk_ = 0;    // bytes handed to the file
    uint64_t flushing_ = 0;  // bytes whose write-back to the device has been started
    bool failed_ = false;
    ByteBlock buffer_;
    std::size_t buffered_ = 0;
};

// Caps the bytes any SafeFileWriter may put on disk while it lives, as a full disk
// would (tests of failed saves). Writes beyond the cap fail.
class ScopedDiskLimit {
public:
    explicit ScopedDiskLimit(uint64_t bytes);
    ~ScopedDiskLimit();
    ScopedDiskLimit(const ScopedDiskLimit&) = delete;
    ScopedDiskLimit& operator=(const ScopedDiskLimit&) = delete;

private:
    std::optional<uint64_t> saved_;
};

// Four-character codes as read from a file (first character in the low byte).
constexpr uint32_t fourCC(const char (&s)[5])
{
    return uint32_t{static_cast<uint8_t>(s[0])} | (uint32_t{static_cast<uint8_t>(s[1])} << 8) |
           (uint32_t{static_cast<uint8_t>(s[2])} << 16) | (uint32_t{static_cast<uint8_t>(s[3])} << 24);
}

}  // namespace sonorell
