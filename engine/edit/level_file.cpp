/*
 * Keeps the frame bytes of undo levels in one scratch file. LevelFile hands out extents of the
 * file, taking the first free hole big enough or else the file's end, and takes them back, merging
 * each with its neighbouring holes. keep checks the frame runs, reserves one extent for all of
 * them and writes them back to back through UndoFileIo, which retries interrupted calls and loops
 * over partial transfers. The LevelFileData it returns reads only inside its own extent and gives
 * that extent back when destroyed, so the LevelFile must outlive every level data it made.
 */
#include "edit/level_file.h"

#include <algorithm>
#include <cerrno>
#include <new>

#include <fcntl.h>
#include <unistd.h>

#include "core/memory.h"
#include "core/sound.h"

namespace sonorell {

// ---------------------------------------------------------------- the file layer

std::size_t UndoFileIo::write(int fd, const void* data, std::size_t size)
{
    const auto* p = static_cast<const uint8_t*>(data);
    std::size_t done = 0;
    while (done < size) {
        // Each call writes at most kLargestFileWrite bytes, and a partial write continues from
        // where it stopped.
        const ssize_t n = ::write(fd, p + done, std::min(size - done, kLargestFileWrite));
        if (n < 0 && errno == EINTR) continue;
        // Zero or another error ends the loop; the caller compares the returned count with the
        // size it asked for.
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    return done;
}

std::size_t UndoFileIo::read(int fd, void* data, std::size_t size)
{
    auto* p = static_cast<uint8_t*>(data);
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::read(fd, p + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        // End of file reads 0, so a read past the end returns a short count.
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    return done;
}

bool UndoFileIo::truncate(int fd)
{
    return ::ftruncate(fd, 0) == 0 && ::lseek(fd, 0, SEEK_SET) == 0;
}

bool UndoFileIo::rewind(int fd) { return ::lseek(fd, 0, SEEK_SET) == 0; }

bool UndoFileIo::seek(int fd, uint64_t offset)
{
    // off_t is signed, so larger offsets are refused rather than wrapped.
    if (offset > static_cast<uint64_t>(INT64_MAX)) return false;
    return ::lseek(fd, static_cast<off_t>(offset), SEEK_SET) == static_cast<off_t>(offset);
}

// ---------------------------------------------------------------- a level's extent

class LevelFileData final : public LevelData {
public:
    LevelFileData(LevelFile& file, uint64_t offset, uint64_t bytes) : file_(file), offset_(offset), bytes_(bytes) {}
    ~LevelFileData() override
    {
        // An empty extent was never allocated (keep gives it offset 0), so there is nothing to
        // release.
        if (bytes_ > 0) file_.release(offset_, bytes_);
    }
    LevelFileData(const LevelFileData&) = delete;
    LevelFileData& operator=(const LevelFileData&) = delete;

    bool read(uint64_t offset, uint8_t* to, std::size_t bytes) override
    {
        // Written so it cannot overflow: with bytes_ 100, offset 90 and bytes 20, the check fails
        // because 20 > 10.
        if (offset > bytes_ || bytes > bytes_ - offset) return false;
        return file_.readAt(offset_ + offset, to, bytes);
    }
    uint64_t diskBytes() const override { return bytes_; }

private:
    LevelFile& file_;
    uint64_t offset_;
    uint64_t bytes_;
};

// ---------------------------------------------------------------- the extents

uint64_t LevelFile::allocate(uint64_t bytes)
{
    // inUse_ counts reserved bytes whether they come from a hole or from the end.
    inUse_ += bytes;
    for (auto it = holes_.begin(); it != holes_.end(); ++it) {
        // Holes are visited in offset order. Example: a hole at 0 of 100 bytes and a request for
        // 40 return 0 and leave a hole at 40 of 60 bytes.
        if (it->second < bytes) continue;
        const uint64_t offset = it->first;
        const uint64_t left = it->second - bytes;
        holes_.erase(it);
        if (left > 0) holes_.emplace(offset + bytes, left);
        return offset;
    }
    // No hole fits, so the file's logical end grows.
    const uint64_t offset = end_;
    end_ += bytes;
    return offset;
}

void LevelFile::release(uint64_t offset, uint64_t bytes)
{
    // min keeps the count from wrapping below zero.
    inUse_ -= std::min(inUse_, bytes);
    uint64_t first = offset;
    uint64_t last = offset + bytes;
    // Joined with the holes on either side.
    auto next = holes_.lower_bound(first);
    if (next != holes_.begin()) {
        auto before = std::prev(next);
        if (before->first + before->second == first) {
            first = before->first;
            holes_.erase(before);
        }
    }
    if (next != holes_.end() && next->first == last) {
        last += next->second;
        holes_.erase(next);
    }
    // Example: end_ 300, with 200..300 released next to a hole at 100..200; end_ becomes 100 and
    // no hole is recorded.
    if (last == end_) {
        // The file's tail: it is cut off.
        end_ = first;
        if (::ftruncate(fd_, static_cast<off_t>(end_)) != 0) {
            // The space stays taken until a later cut; the extent is free all the same.
        }
        return;
    }
    holes_.emplace(first, last - first);
    // The file system takes the space back; where it cannot, the hole is reused first.
    ::fallocate(fd_, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, static_cast<off_t>(offset),
                static_cast<off_t>(bytes));
}

bool LevelFile::readAt(uint64_t offset, uint8_t* to, std::size_t bytes)
{
    return io_.seek(fd_, offset) && io_.read(fd_, to, bytes) == bytes;
}

void LevelFile::clear()
{
    holes_.clear();
    end_ = 0;
    inUse_ = 0;
    io_.truncate(fd_);
}

std::unique_ptr<LevelData> LevelFile::keep(Sound& sound, std::span<const FrameRun> runs)
{
    uint64_t total = 0;
    const auto frameBytes = static_cast<uint64_t>(sound.frameBytes());
    for (const FrameRun& r : runs) {
        if (r.first < 0 || r.count < 0 || int64_t{r.first} + r.count > sound.frameCount) return nullptr;
        total += static_cast<uint64_t>(r.count) * frameBytes;
    }
    // Keeps the file end plus the new extent within a signed 64-bit offset.
    if (total > static_cast<uint64_t>(INT64_MAX) - end_) return nullptr;
    const uint64_t offset = total > 0 ? allocate(total) : 0;
    std::unique_ptr<LevelFileData> data(new (std::nothrow) LevelFileData(*this, offset, total));
    // The allocation failed, so the reserved extent is handed back at once.
    if (!data) {
        if (total > 0) release(offset, total);
        return nullptr;
    }
    if (total == 0) return data;
    // From here a failure returns nullptr, and destroying data releases the extent.
    if (!io_.seek(fd_, offset)) return nullptr;
    for (const FrameRun& r : runs) {
        if (r.count <= 0) continue;
        const auto bytes = checkedBytes(r.count, sound.frameBytes());
        // The runs are written contiguously in the order given, so reads see them concatenated.
        BlockLock block(sound);
        if (!block || !bytes) return nullptr;
        const uint8_t* from = block.data() + static_cast<std::size_t>(r.first) * static_cast<std::size_t>(frameBytes);
        if (io_.write(fd_, from, *bytes) != *bytes) return nullptr;
    }
    return data;
}

}  // namespace sonorell
