#pragma once
// Plain file access for the format readers and writers.
//
// Reading: a file (or a byte image in memory) is read at explicit offsets; every read
// reports whether all the bytes asked for were there, so a reader can never run past
// the end of what exists.
//
// Writing: SafeFileWriter never lets a failed save cost the old file (see below).

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/byte_io.h"
#include "core/memory.h"
#include "formats/save_status.h"

namespace sonorell {

// ---------------------------------------------------------------- input

// How many reads InputFile has made of files since the program started, on every thread:
// the system calls and the bytes they asked for. Tests measure what opening costs with it.
struct InputReadCount {
    uint64_t calls = 0;
    uint64_t bytes = 0;
};
InputReadCount inputReadCount();

// Told how far reading has got, after every read an InputFile makes on the thread that
// installed it (opening shows progress and offers Cancel through one). A large read is
// made in pieces and reported after each. False abandons: the read then fails.
class ReadWatcher {
public:
    virtual ~ReadWatcher() = default;
    virtual bool readReached(uint64_t offset, uint64_t size) = 0;
};

// Installs a watcher for the calling thread while it lives (the one before comes back).
class ScopedReadWatcher {
public:
    explicit ScopedReadWatcher(ReadWatcher& watcher);
    ~ScopedReadWatcher();
    ScopedReadWatcher(const ScopedReadWatcher&) = delete;
    ScopedReadWatcher& operator=(const ScopedReadWatcher&) = delete;

private:
    ReadWatcher* saved_;
};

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

    // With read-ahead on, a small read fetches a whole block from its offset on and later
    // small reads inside that block cost no system call, so a reader that walks headers
    // a few bytes at a time reads the file in large blocks. The block is the file's own
    // state: only one thread may read the file while this is on. Off after open().
    void setReadAhead(bool on);

    // The cursor: reads advance it only when they succeed in full.
    uint64_t position() const { return pos_; }
    void seek(uint64_t offset) { pos_ = offset; }
    bool read(void* data, std::size_t bytes);
    // Bytes from the cursor to the end of the file (0 when the cursor lies beyond it).
    uint64_t remaining() const { return pos_ < size_ ? size_ - pos_ : 0; }

private:
    bool readThroughBlock(uint64_t offset, uint8_t* data, std::size_t bytes);

    int fd_ = -1;
    uint64_t size_ = 0;
    uint64_t pos_ = 0;
    bool readAhead_ = false;
    ByteBlock block_;        // the block read ahead
    uint64_t blockStart_ = 0;
    std::size_t blockBytes_ = 0;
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

// Writes a file safely. A temporary file (mode 0600, locked while the save runs) is made
// in the target's folder, written, flushed to disk, given the target's owner, group,
// extended attributes and mode, and renamed over the target by commit(). Symbolic links
// are followed, so the link stays and the file it names is replaced (or created).
// A file with more than one hard link is instead rewritten in place after a full copy
// of it was made beside it; the copy is put back when the write fails and removed when
// it succeeds. A failed or abandoned save leaves the old file as it was and no
// temporary file behind; a termination signal during the save does the same.
class SafeFileWriter final : public SeekableSink {
public:
    SafeFileWriter() = default;
    ~SafeFileWriter() override;
    SafeFileWriter(const SafeFileWriter&) = delete;
    SafeFileWriter& operator=(const SafeFileWriter&) = delete;

    // Prepares to replace `path`. False, with the cause in status(), when the target may
    // not or cannot be replaced (a refused symbolic link, a read-only file, an owner that
    // a copy cannot keep, a folder that cannot be written).
    bool open(const std::string& path);
    std::size_t write(const void* data, std::size_t size) override;
    uint64_t position() const override { return written_; }
    bool patch(uint64_t offset, const void* data, std::size_t size) override;
    // Writes out the buffer, syncs, puts the file in place. False (target untouched,
    // temporary removed, cause in status()) when anything failed, any earlier write too.
    bool commit();
    // Removes the temporary file (or puts back the copy); the target stays as it was.
    void abandon();
    // Marks the save failed with a cause of the caller's (a writer that cannot go on);
    // the first cause recorded stays.
    void fail(std::string cause);
    bool failed() const { return failed_; }
    // How the save ended, or why it failed; the path is the file written.
    const SaveStatus& status() const { return status_; }
    // The temporary file (empty while rewriting in place, and after commit or abandon).
    const std::string& temporaryPath() const { return tempPath_; }
    // The full copy kept while a file with hard links is rewritten in place.
    const std::string& backupPath() const { return backupPath_; }
    bool inPlace() const { return inPlace_; }

private:
    bool flushBuffer();
    bool writeOut(const uint8_t* data, std::size_t size);
    void startWriteBack(bool all);
    void recordError(int errorNumber);
    bool openInPlace();
    bool restoreInPlace();
    void finishCleanup();

    int fd_ = -1;
    std::string target_;
    std::string tempPath_;
    std::string backupPath_;
    bool inPlace_ = false;
    int cleanupTicket_ = -1;
    uint64_t written_ = 0;   // bytes accepted (buffered or on disk)
    uint64_t onDisk_ = 0;    // bytes handed to the file
    uint64_t flushing_ = 0;  // bytes whose write-back to the device has been started
    bool failed_ = false;
    SaveStatus status_;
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
