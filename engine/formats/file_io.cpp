#include "formats/file_io.h"

#include "formats/save_target.h"
#include "program/termination.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <system_error>
#include <thread>
#include <utility>

namespace sonorell {

namespace {

std::optional<uint64_t>& diskLimit()
{
    static std::optional<uint64_t> limit;
    return limit;
}

constexpr std::size_t kWriteBuffer = 64 * 1024;
// Write-back to the device is started every this many bytes, so that the final sync
// only waits for the tail instead of the whole file.
constexpr std::size_t kWriteBackStep = 8 << 20;

// Moves all `bytes` with positioned transfers of at most 1 GiB, retrying on EINTR.
// False when a transfer fails or makes no progress (end of file, full disk).
template <class Transfer, class Byte>
bool transferAll(Transfer transfer, int fd, uint64_t offset, Byte* data, std::size_t bytes)
{
    while (bytes > 0) {
        const std::size_t chunk = std::min<std::size_t>(bytes, std::size_t{1} << 30);
        const ssize_t n = transfer(fd, data, chunk, static_cast<off_t>(offset));
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (n == 0) {
            errno = ENOSPC;  // a write that makes no progress: the device is full
            return false;
        }
        data += n;
        offset += static_cast<uint64_t>(n);
        bytes -= static_cast<std::size_t>(n);
    }
    return true;
}

// Reads of this size and more are split between this thread and a second one: copying
// out of the page cache and faulting in the fresh block then take both cores.
constexpr std::size_t kSplitRead = 32 << 20;

std::atomic<uint64_t> g_readCalls{0};
std::atomic<uint64_t> g_readBytes{0};
thread_local ReadWatcher* t_watcher = nullptr;

ssize_t countedPread(int fd, void* data, std::size_t bytes, off_t offset)
{
    g_readCalls.fetch_add(1, std::memory_order_relaxed);
    g_readBytes.fetch_add(bytes, std::memory_order_relaxed);
    return ::pread(fd, data, bytes, offset);
}

bool preadAll(int fd, uint64_t offset, uint8_t* data, std::size_t bytes)
{
    if (bytes < kSplitRead || std::thread::hardware_concurrency() < 2)
        return transferAll(countedPread, fd, offset, data, bytes);
    const std::size_t half = bytes / 2;
    bool secondOk = false;
    std::thread second;
    try {
        second = std::thread([&] { secondOk = transferAll(countedPread, fd, offset + half, data + half, bytes - half); });
    } catch (const std::system_error&) {
        return transferAll(countedPread, fd, offset, data, bytes);  // no thread to be had
    }
    const bool firstOk = transferAll(countedPread, fd, offset, data, half);
    second.join();
    return firstOk && secondOk;
}

bool pwriteAll(int fd, uint64_t offset, const uint8_t* data, std::size_t bytes)
{
    return transferAll(::pwrite, fd, offset, data, bytes);
}

// The file being replaced keeps its content on disk until the rename, but its pages in
// the cache are of no more use: handing them back first lets the new file's pages take
// their place instead of asking the system for as much fresh memory again, and leaves the
// rename nothing to evict. Only advice; nothing on disk changes.
void forgetCachedContent(const std::string& path)
{
#if defined(POSIX_FADV_DONTNEED)
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return;
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    ::close(fd);
#else
    (void)path;
#endif
}


}  // namespace

// A watched read is made in pieces of this size (each still split between two threads),
// so that progress is told and Cancel is heard while a large block is read.
constexpr std::size_t kWatchedPiece = std::size_t{64} << 20;
// Reads smaller than this go through the read-ahead block when it is on; the block is
// this large (or what is left of the file).
constexpr std::size_t kSmallRead = 4096;
constexpr std::size_t kReadAheadBlock = std::size_t{64} << 10;

// ---------------------------------------------------------------- read accounting

InputReadCount inputReadCount()
{
    return {g_readCalls.load(std::memory_order_relaxed), g_readBytes.load(std::memory_order_relaxed)};
}

ScopedReadWatcher::ScopedReadWatcher(ReadWatcher& watcher) : saved_(std::exchange(t_watcher, &watcher)) {}
ScopedReadWatcher::~ScopedReadWatcher() { t_watcher = saved_; }

// ---------------------------------------------------------------- InputFile

InputFile::~InputFile() { close(); }

bool InputFile::open(const std::string& path)
{
    close();
    // Opening does not wait for the writer of a pipe: only a regular file is read.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return false;
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    fd_ = fd;
    size_ = static_cast<uint64_t>(st.st_size);
    pos_ = 0;
    return true;
}

void InputFile::close()
{
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    size_ = 0;
    pos_ = 0;
    readAhead_ = false;
    block_.release();
    blockBytes_ = 0;
}

void InputFile::setReadAhead(bool on)
{
    readAhead_ = on;
    if (!on) {
        block_.release();
        blockBytes_ = 0;
    }
}

bool InputFile::readThroughBlock(uint64_t offset, uint8_t* data, std::size_t bytes)
{
    const bool inside = blockBytes_ > 0 && offset >= blockStart_ && offset - blockStart_ <= blockBytes_ &&
                        bytes <= blockBytes_ - (offset - blockStart_);
    if (!inside) {
        const std::size_t want = static_cast<std::size_t>(std::min<uint64_t>(kReadAheadBlock, size_ - offset));
        if (block_.size() < kReadAheadBlock && !block_.resize(kReadAheadBlock, Backing::OnUse))
            return preadAll(fd_, offset, data, bytes);  // no room for a block: read as asked
        blockBytes_ = 0;
        if (!preadAll(fd_, offset, block_.data(), want)) return false;
        blockStart_ = offset;
        blockBytes_ = want;
    }
    std::memcpy(data, block_.data() + (offset - blockStart_), bytes);
    return true;
}

bool InputFile::readAt(uint64_t offset, void* data, std::size_t bytes)
{
    if (fd_ < 0) return false;
    if (offset > size_ || bytes > size_ - offset) return false;
    auto* out = static_cast<uint8_t*>(data);
    ReadWatcher* watcher = t_watcher;
    if (readAhead_ && bytes > 0 && bytes < kSmallRead) {
        if (!readThroughBlock(offset, out, bytes)) return false;
        return watcher == nullptr || watcher->readReached(offset + bytes, size_);
    }
    if (watcher == nullptr) return preadAll(fd_, offset, out, bytes);
    while (bytes > 0) {
        const std::size_t piece = std::min(bytes, kWatchedPiece);
        if (!preadAll(fd_, offset, out, piece)) return false;
        offset += piece;
        out += piece;
        bytes -= piece;
        if (!watcher->readReached(offset, size_)) return false;
    }
    return true;
}

bool InputFile::read(void* data, std::size_t bytes)
{
    if (!readAt(pos_, data, bytes)) return false;
    pos_ += bytes;
    return true;
}

// ---------------------------------------------------------------- MemoryInput

bool MemoryInput::readAt(uint64_t offset, void* data, std::size_t bytes)
{
    if (offset > size_ || bytes > size_ - offset) return false;
    if (bytes > 0) std::memcpy(data, data_ + offset, bytes);
    return true;
}

std::size_t RangeSource::read(void* data, std::size_t size)
{
    const uint64_t left = pos_ < end_ ? end_ - pos_ : 0;
    const std::size_t n = static_cast<std::size_t>(std::min<uint64_t>(size, left));
    if (n == 0) return 0;
    if (!input_.readAt(pos_, data, n)) return 0;
    pos_ += n;
    return n;
}

// ---------------------------------------------------------------- MemoryImageSink

std::size_t MemoryImageSink::write(const void* data, std::size_t size)
{
    if (size == 0) return 0;
    if (size > block_.size() - used_ || block_.empty()) {
        std::size_t want = std::max<std::size_t>(block_.size() * 2, 4096);
        if (want - used_ < size) want = used_ + size;
        if (want < used_) return 0;  // overflow
        // Doubling keeps room ahead of need, backed only as it is written.
        if (!block_.resize(want, Backing::OnUse) && !block_.resize(used_ + size, Backing::OnUse)) return 0;
    }
    std::memcpy(block_.data() + used_, data, size);
    used_ += size;
    return size;
}

bool MemoryImageSink::patch(uint64_t offset, const void* data, std::size_t size)
{
    if (offset > used_ || size > used_ - offset) return false;
    if (size > 0) std::memcpy(block_.data() + offset, data, size);
    return true;
}

ByteBlock MemoryImageSink::release()
{
    ByteBlock out = std::move(block_);
    if (!out.empty()) out.resize(used_);  // shrinking; a failure keeps the larger block
    used_ = 0;
    return out;
}

// ---------------------------------------------------------------- SafeFileWriter

SafeFileWriter::~SafeFileWriter() { abandon(); }

void SafeFileWriter::recordError(int errorNumber)
{
    if (!failed_ || status_.cause.empty()) {
        const bool existed = status_.targetExisted;
        status_ = SaveStatus::systemError(target_, errorNumber);
        status_.targetExisted = existed;
    }
    failed_ = true;
}

void SafeFileWriter::fail(std::string cause)
{
    if (!failed_ || status_.cause.empty()) {
        const bool existed = status_.targetExisted;
        status_ = SaveStatus::failure(target_, std::move(cause));
        status_.targetExisted = existed;
    }
    failed_ = true;
}

bool SafeFileWriter::open(const std::string& path)
{
    abandon();
    written_ = onDisk_ = flushing_ = 0;
    buffered_ = 0;
    failed_ = false;
    inPlace_ = false;
    target_ = path;

    save_detail::SaveTarget target;
    status_ = save_detail::resolveSaveTarget(path, target);
    target_ = target.path.empty() ? path : target.path;
    if (!status_) {
        failed_ = true;
        return false;
    }
    const std::string folder = save_detail::folderOf(target_);
    save_detail::removeDeadTemporaries(folder);

    // A rename would give a file with other hard links a new inode of its own.
    if (target.exists && target.info.st_nlink > 1) {
        inPlace_ = true;
        if (!openInPlace()) return false;
    } else {
        if (target.exists) forgetCachedContent(target_);
        {
            // The file is in the signal handler's table from the moment it exists.
            const TerminationSignalsHeld held;
            const int fd = save_detail::createLockedTemporary(folder, save_detail::kTempSuffix, tempPath_);
            if (fd < 0) {
                recordError(errno);
                return false;
            }
            fd_ = fd;
            cleanupTicket_ = registerRemoval(tempPath_);
        }
        // Owner and group that the finished file could not keep are refused now, before
        // anything is written.
        if (target.exists) {
            if (SaveStatus owner = save_detail::checkOwnershipKept(fd_, target); !owner) {
                status_ = owner;
                status_.targetExisted = true;
                failed_ = true;
                abandon();
                return false;
            }
        }
    }
    if (!buffer_.resize(kWriteBuffer)) {
        recordError(ENOMEM);
        abandon();
        return false;
    }
    return true;
}

// A full copy beside the file first; then the file itself is written from its start.
bool SafeFileWriter::openInPlace()
{
    const std::string folder = save_detail::folderOf(target_);
    const int from = ::open(target_.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (from < 0) {
        recordError(errno);
        return false;
    }
    int copy = -1;
    {
        // While it is made, a signal removes the unfinished copy.
        const TerminationSignalsHeld held;
        copy = save_detail::createLockedTemporary(folder, save_detail::kBackupSuffix, backupPath_);
        if (copy >= 0) cleanupTicket_ = registerRemoval(backupPath_);
    }
    if (copy < 0) {
        recordError(errno);
        ::close(from);
        return false;
    }
    uint64_t copied = 0;
    const bool copiedAll = save_detail::copyWholeFile(from, copy, copied) && ::fsync(copy) == 0;
    const int copyError = errno;
    ::close(copy);
    ::close(from);
    const int fd = copiedAll ? ::open(target_.c_str(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW) : -1;
    if (fd < 0) {
        recordError(copiedAll ? errno : copyError);
        ::unlink(backupPath_.c_str());
        backupPath_.clear();
        finishCleanup();
        return false;
    }
    fd_ = fd;
    {
        // From now on a signal puts the copy back instead.
        const TerminationSignalsHeld held;
        const int removal = cleanupTicket_;
        cleanupTicket_ = registerRestore(target_, backupPath_);
        unregisterCleanup(removal);
    }
    return true;
}

bool SafeFileWriter::writeOut(const uint8_t* data, std::size_t size)
{
    if (failed_ || fd_ < 0) return false;
    const auto& limit = diskLimit();
    if (limit && (onDisk_ > *limit || size > *limit - onDisk_)) {
        recordError(ENOSPC);
        return false;
    }
    while (size > 0) {
        const std::size_t piece = std::min(size, kLargestFileWrite);
        if (!pwriteAll(fd_, onDisk_, data, piece)) {
            recordError(errno != 0 ? errno : ENOSPC);
            return false;
        }
        onDisk_ += piece;
        data += piece;
        size -= piece;
        startWriteBack(false);
    }
    return true;
}

// Asks the kernel to start writing what was handed over so far (all of it when `all`,
// else once a step has gathered), without waiting: the device works while we go on.
void SafeFileWriter::startWriteBack(bool all)
{
    if (onDisk_ - flushing_ < (all ? 1 : kWriteBackStep)) return;
#if defined(__linux__) && defined(SYNC_FILE_RANGE_WRITE)
    ::sync_file_range(fd_, static_cast<off_t>(flushing_), static_cast<off_t>(onDisk_ - flushing_),
                      SYNC_FILE_RANGE_WRITE);
#endif
    flushing_ = onDisk_;
}

bool SafeFileWriter::flushBuffer()
{
    if (buffered_ == 0) return !failed_;
    const bool ok = writeOut(buffer_.data(), buffered_);
    buffered_ = 0;
    return ok;
}

std::size_t SafeFileWriter::write(const void* data, std::size_t size)
{
    if (failed_ || fd_ < 0) return 0;
    const auto* p = static_cast<const uint8_t*>(data);
    if (size <= kWriteBuffer - buffered_) {
        std::memcpy(buffer_.data() + buffered_, p, size);
        buffered_ += size;
        written_ += size;
        return size;
    }
    if (!flushBuffer()) return 0;
    if (size >= kWriteBuffer) {
        if (!writeOut(p, size)) return 0;
    } else {
        std::memcpy(buffer_.data(), p, size);
        buffered_ = size;
    }
    written_ += size;
    return size;
}

bool SafeFileWriter::patch(uint64_t offset, const void* data, std::size_t size)
{
    if (failed_ || fd_ < 0) return false;
    if (offset > written_ || size > written_ - offset) return false;
    const auto* p = static_cast<const uint8_t*>(data);
    // The part still in the buffer is patched there, the rest on disk.
    for (std::size_t i = 0; i < size; ++i) {
        const uint64_t at = offset + i;
        if (at >= onDisk_) {
            buffer_.data()[at - onDisk_] = p[i];
        } else {
            const std::size_t n = static_cast<std::size_t>(std::min<uint64_t>(size - i, onDisk_ - at));
            if (!pwriteAll(fd_, at, p + i, n)) {
                recordError(errno != 0 ? errno : EIO);
                return false;
            }
            i += n - 1;
        }
    }
    return true;
}

// Puts the copy back over the file rewritten in place and removes it. False (the copy
// kept, its name in the status) when that fails too.
bool SafeFileWriter::restoreInPlace()
{
    if (backupPath_.empty()) return true;
    bool restored = false;
    if (onDisk_ == 0 && fd_ >= 0) {
        // Nothing reached the file yet: it is still the old one.
        ::unlink(backupPath_.c_str());
        backupPath_.clear();
        return true;
    }
    const int from = ::open(backupPath_.c_str(), O_RDONLY | O_CLOEXEC);
    if (from >= 0) {
        const int to = fd_ >= 0 ? fd_ : ::open(target_.c_str(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW);
        uint64_t copied = 0;
        if (to >= 0) {
            restored = save_detail::copyWholeFile(from, to, copied) &&
                       ::ftruncate(to, static_cast<off_t>(copied)) == 0 && ::fsync(to) == 0;
            if (to != fd_) ::close(to);
        }
        ::close(from);
    }
    if (restored) {
        ::unlink(backupPath_.c_str());
    } else {
        status_.keptCopy = backupPath_;
    }
    backupPath_.clear();
    return restored;
}

void SafeFileWriter::finishCleanup()
{
    unregisterCleanup(cleanupTicket_);
    cleanupTicket_ = -1;
}

bool SafeFileWriter::commit()
{
    if (fd_ < 0) {
        if (!failed_) fail("the file was not open");
        return false;
    }
    bool ok = flushBuffer() && !failed_;

    if (inPlace_) {
        if (ok && (::ftruncate(fd_, static_cast<off_t>(written_)) != 0 || ::fsync(fd_) != 0)) {
            recordError(errno);
            ok = false;
        }
        if (!ok) {
            restoreInPlace();
            ::close(fd_);
            fd_ = -1;
            finishCleanup();
            return false;
        }
        ::close(fd_);
        fd_ = -1;
        ::unlink(backupPath_.c_str());
        backupPath_.clear();
        finishCleanup();
        buffer_.release();
        status_ = SaveStatus::success(target_);
        status_.targetExisted = true;
        return true;
    }

    if (ok) {
        // The finished file takes over what the old one had: owner, group, extended
        // attributes and mode; a new file gets the mode the umask allows. Until now the
        // temporary file was readable by its owner only.
        save_detail::SaveTarget now;
        now.path = target_;
        struct stat info {};
        if (::lstat(target_.c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
            now.exists = true;
            now.info = info;
            if (SaveStatus kept = save_detail::takeOverMetadata(fd_, now); !kept) {
                const bool existed = status_.targetExisted;
                status_ = kept;
                status_.targetExisted = existed;
                failed_ = true;
                ok = false;
            }
        } else if (!save_detail::giveNewFileMode(fd_)) {
            recordError(errno);
            ok = false;
        }
    }
    if (ok && ::fsync(fd_) != 0) {
        recordError(errno);
        ok = false;
    }
    // The lock is held until the file is in place, so that no other save takes it for
    // the leftover of a dead one.
    if (ok && ::rename(tempPath_.c_str(), target_.c_str()) != 0) {
        recordError(errno);
        ok = false;
    }
    if (::close(fd_) != 0 && ok) {
        recordError(errno);
        ok = false;
    }
    fd_ = -1;
    if (!ok) {
        ::unlink(tempPath_.c_str());
        tempPath_.clear();
        finishCleanup();
        failed_ = true;
        return false;
    }
    tempPath_.clear();
    finishCleanup();
    // Make the rename itself durable.
    const int dir = ::open(save_detail::folderOf(target_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    buffer_.release();
    const bool existed = status_.targetExisted;
    status_ = SaveStatus::success(target_);
    status_.targetExisted = existed;
    return true;
}

void SafeFileWriter::abandon()
{
    if (inPlace_) {
        if (!backupPath_.empty()) restoreInPlace();
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    } else {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
        if (!tempPath_.empty()) ::unlink(tempPath_.c_str());
    }
    tempPath_.clear();
    finishCleanup();
    buffered_ = 0;
}

ScopedDiskLimit::ScopedDiskLimit(uint64_t bytes) : saved_(diskLimit()) { diskLimit() = bytes; }
ScopedDiskLimit::~ScopedDiskLimit() { diskLimit() = saved_; }

}  // namespace sonorell
