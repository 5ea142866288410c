#pragma once
// The undo file's transfers, and the undo file as a keeper of many levels' frames.
//
// With one level the undo file holds one snapshot from its start. With more, it holds
// the frames of every level of every sound: each level's frames are one extent of the
// file, taken from the holes that dropped levels left (first fit) or from its end. A
// dropped level's extent is handed back to the file system (a hole punched), and the file
// is cut short when the extent was its last.

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <span>

#include "edit/undo_level.h"

namespace sonorell {

// The file layer of the undo file, replaceable so that tests can make transfers fail.
class UndoFileIo {
public:
    virtual ~UndoFileIo() = default;
    // Transfers up to `size` bytes at the file position; returns how many were transferred.
    virtual std::size_t write(int fd, const void* data, std::size_t size);
    virtual std::size_t read(int fd, void* data, std::size_t size);
    // Empties the file and moves to its start (a fresh snapshot).
    virtual bool truncate(int fd);
    // Moves to the start for reading (a restore).
    virtual bool rewind(int fd);
    // Moves to a byte of the file (a level's frames).
    virtual bool seek(int fd, uint64_t offset);
};

class LevelFile final : public LevelKeeper {
public:
    // The file stays the caller's; it must outlive every LevelData kept here.
    LevelFile(int fd, UndoFileIo& io) : fd_(fd), io_(io) {}
    LevelFile(const LevelFile&) = delete;
    LevelFile& operator=(const LevelFile&) = delete;

    std::unique_ptr<LevelData> keep(Sound& sound, std::span<const FrameRun> runs) override;

    // The bytes of the extents in use, and the length the file has been given.
    uint64_t bytesInUse() const { return inUse_; }
    uint64_t fileEnd() const { return end_; }
    // Forgets every extent and empties the file (no LevelData of it may be left).
    void clear();

private:
    friend class LevelFileData;
    uint64_t allocate(uint64_t bytes);
    void release(uint64_t offset, uint64_t bytes);
    bool readAt(uint64_t offset, uint8_t* to, std::size_t bytes);

    int fd_;
    UndoFileIo& io_;
    uint64_t end_ = 0;
    uint64_t inUse_ = 0;
    std::map<uint64_t, uint64_t> holes_;  // offset → length, none touching another
};

}  // namespace sonorell
