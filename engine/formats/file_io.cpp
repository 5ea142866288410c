#include "formats/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <random>
#include <system_error>
#include <thread>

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
        if (n == 0) return false;
        data += n;
        offset += static_cast<uint64_t>(n);
        bytes -= static_cast<std::size_t>(n);
    }
    return true;
}

// Reads of this size and more are split between this thread and a second one: copying
// out of the page cache and faulting in the fresh block then take both cores.
constexpr std::size_t kSplitRead = 32 << 20;

bool preadAll(int fd, uint64_t offset, uint8_t* data, std::size_t bytes)
{
    if (bytes < kSplitRead || std::thread::hardware_concurrency() < 2)
        return transferAll(::pread, fd, offset, data, bytes);
    const std::size_t half = bytes / 2;
    bool secondOk = false;
    std::thread second;
    try {
        second = std::thread([&] { secondOk = transferAll(::pread, fd, offset + half, data + half, bytes - half); });
    } catch (const std::system_error&) {
        return transferAll(::pread, fd, offset, data, bytes);  // no thread to be had
    }
    const bool firstOk = transferAll(::pread, fd, offset, data, half);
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

std::string folderOf(const std::string& path)
{
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

}  // namespace

// ---------------------------------------------------------------- InputFile

InputFile::~InputFile() { close(); }

bool InputFile::open(const std::string& path)
{
    close();
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return false;
    }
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
}

bool InputFile::readAt(uint64_t offset, void* data, std::size_t bytes)
{
    if (fd_ < 0) return false;
    if (offset > size_ || bytes > size_ - offset) return false;
    return preadAll(fd_, offset, static_cast<uint8_t*>(data), bytes);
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
        if (!block_.resize(want) && !block_.resize(used_ + size)) return 0;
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

bool SafeFileWriter::open(const std::string& path)
{
    abandon();
    if (path.empty()) return false;
    target_ = path;
    // Write through a symbolic link to the file it names rather than replacing the link.
    char resolved[PATH_MAX];
    struct stat lst {};
    if (::lstat(path.c_str(), &lst) == 0 && S_ISLNK(lst.st_mode) &&
        ::realpath(path.c_str(), resolved) != nullptr)
        target_ = resolved;
    struct stat st {};
    if (::stat(target_.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) return false;
    forgetCachedContent(target_);

    const std::string folder = folderOf(target_);
    const auto slash = target_.find_last_of('/');
    const std::string base = slash == std::string::npos ? target_ : target_.substr(slash + 1);
    static std::atomic<unsigned> counter{0};
    std::random_device seed;
    for (int attempt = 0; attempt < 100; ++attempt) {
        char suffix[48];
        std::snprintf(suffix, sizeof suffix, ".%d.%u.%08x.tmp", static_cast<int>(::getpid()),
                      counter.fetch_add(1), static_cast<unsigned>(seed()));
        std::string candidate = folder + "/." + base + suffix;
        const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            fd_ = fd;
            tempPath_ = std::move(candidate);
            break;
        }
        if (errno != EEXIST) return false;
    }
    if (fd_ < 0) return false;
    written_ = onDisk_ = flushing_ = 0;
    buffered_ = 0;
    failed_ = false;
    if (!buffer_.resize(kWriteBuffer)) {
        abandon();
        return false;
    }
    return true;
}

bool SafeFileWriter::writeOut(const uint8_t* data, std::size_t size)
{
    if (failed_ || fd_ < 0) return false;
    const auto& limit = diskLimit();
    if (limit && (onDisk_ > *limit || size > *limit - onDisk_)) {
        failed_ = true;
        return false;
    }
    while (size > 0) {
        const std::size_t piece = std::min(size, kWriteBackStep);
        if (!pwriteAll(fd_, onDisk_, data, piece)) {
            failed_ = true;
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
                failed_ = true;
                return false;
            }
            i += n - 1;
        }
    }
    return true;
}

bool SafeFileWriter::commit()
{
    if (fd_ < 0) return false;
    bool ok = flushBuffer() && !failed_;
    if (ok) {
        // Take over the permissions of the file being replaced.
        struct stat st {};
        if (::stat(target_.c_str(), &st) == 0) {
            if (::fchmod(fd_, st.st_mode & 07777) != 0) ok = false;
            if (ok && ::geteuid() == 0) {
                // Ownership too when we are allowed to; not being able to is no failure.
                [[maybe_unused]] const int ignored = ::fchown(fd_, st.st_uid, st.st_gid);
            }
        }
    }
    if (ok && ::fsync(fd_) != 0) ok = false;
    if (::close(fd_) != 0) ok = false;
    fd_ = -1;
    if (ok && ::rename(tempPath_.c_str(), target_.c_str()) != 0) ok = false;
    if (!ok) {
        ::unlink(tempPath_.c_str());
        tempPath_.clear();
        failed_ = true;
        return false;
    }
    tempPath_.clear();
    // Make the rename itself durable.
    const int dir = ::open(folderOf(target_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    buffer_.release();
    return true;
}

void SafeFileWriter::abandon()
{
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (!tempPath_.empty()) ::unlink(tempPath_.c_str());
    tempPath_.clear();
    buffered_ = 0;
}

ScopedDiskLimit::ScopedDiskLimit(uint64_t bytes) : saved_(diskLimit()) { diskLimit() = bytes; }
ScopedDiskLimit::~ScopedDiskLimit() { diskLimit() = saved_; }

}  // namespace sonorell
