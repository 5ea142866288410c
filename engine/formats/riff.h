#pragma once
// RIFF chunks: reading a form and its chunks from a file or an image in memory, and
// writing chunks whose sizes are fixed when they are closed.
//
// Chunks are word aligned: a chunk of odd size is followed by one pad byte, which the
// size does not count. Every size read is checked against the bytes of its parent and
// of the input before anything is read through it.

#include <cstdint>
#include <optional>
#include <vector>

#include "formats/file_io.h"

namespace sonorell {

struct RiffChunk {
    uint32_t id = 0;
    uint32_t size = 0;        // declared size of the chunk's data
    uint64_t dataOffset = 0;  // first byte after the 8-byte header
    uint32_t listType = 0;    // form or list type of a "RIFF" or "LIST" chunk, else 0

    uint64_t end() const { return dataOffset + size; }
    // Offset of the chunk that follows (after the pad byte of an odd size).
    uint64_t next() const { return end() + (size & 1u); }
    // Where the sub-chunks of a "RIFF" or "LIST" chunk begin.
    uint64_t childrenOffset() const { return dataOffset + 4; }
};

class RiffReader {
public:
    explicit RiffReader(RandomAccessInput& input) : input_(input) {}

    enum class Status {
        Found,     // a chunk header was read
        End,       // no whole chunk header before the limit
        Overruns,  // the chunk's data end beyond the limit
    };

    // The chunk whose header starts at `offset`, inside [offset, limit). For "RIFF" and
    // "LIST" chunks of at least 4 bytes the list type is read too.
    Status chunkAt(uint64_t offset, uint64_t limit, RiffChunk& chunk);

    // The first top-level "RIFF" chunk of the given form type (the form may claim more
    // bytes than the input holds; its children are then bounded by the input). A form
    // whose size was left below 4 (an unfinished file) runs to the end of the input. The
    // search ends at the first top-level id that is not four printable characters.
    std::optional<RiffChunk> findForm(uint32_t formType);
    // The first chunk with this id among the children of a "RIFF" or "LIST" chunk.
    std::optional<RiffChunk> findChunk(const RiffChunk& parent, uint32_t id);
    // End of a parent's children: its declared end, bounded by the input's size.
    uint64_t childrenEnd(const RiffChunk& parent) const;

    // Reads a whole chunk's data (bounded by the input). False on a short read.
    bool readData(const RiffChunk& chunk, void* data, std::size_t bytes);

    RandomAccessInput& input() { return input_; }

private:
    RandomAccessInput& input_;
};

// Writes chunks to a SeekableSink: createChunk writes the header with a size to be
// fixed, ascend fixes it from the bytes written and pads an odd size.
class RiffWriter {
public:
    explicit RiffWriter(SeekableSink& sink) : sink_(sink) {}

    // A chunk; for "RIFF" and "LIST" pass the form or list type.
    bool createChunk(uint32_t id, std::optional<uint32_t> listType = std::nullopt);
    // Closes the innermost open chunk. False when there is none or a write fails.
    bool ascend();
    bool write(const void* data, std::size_t size);
    // A whole chunk at once.
    bool writeChunk(uint32_t id, const void* data, std::size_t size);
    SeekableSink& sink() { return sink_; }
    int depth() const { return static_cast<int>(open_.size()); }

private:
    SeekableSink& sink_;
    std::vector<uint64_t> open_;  // header offsets of the open chunks
    bool failed_ = false;
};

}  // namespace sonorell
