/*
 * Reads and writes RIFF chunks over an input and a sink. On the reading side, findForm scans
 * top-level chunks for a RIFF form of the wanted type, findChunk walks a parent's children through
 * chunkAt, and readData reads a chunk's leading bytes. On the writing side, createChunk writes a
 * header with size 0 and pushes its position, and ascend pops it, patches the real size and pads
 * to an even length, so the two calls must nest. After any failure, every later writer call
 * returns false.
 */
#include "formats/riff.h"

#include <algorithm>
#include <limits>
#include <new>

namespace sonorell {

namespace {

// A chunk id is four printable ASCII characters (a short one is padded with blanks).
bool isChunkId(uint32_t id)
{
    // Tests the four bytes from the lowest up; each must lie in 0x20–0x7E, so a blank-padded id
    // such as "fmt " passes.
    for (int shift = 0; shift < 32; shift += 8) {
        const uint32_t c = (id >> shift) & 0xFFu;
        if (c < 0x20 || c > 0x7E) return false;
    }
    return true;
}

}  // namespace

RiffReader::Status RiffReader::chunkAt(uint64_t offset, uint64_t limit, RiffChunk& chunk)
{
    uint8_t header[12];
    // Testing offset > limit first keeps limit - offset from wrapping around.
    if (offset > limit || limit - offset < 8) return Status::End;
    if (!input_.readAt(offset, header, 8)) return Status::End;
    chunk = RiffChunk{};
    chunk.id = readLE32(header);
    chunk.size = readLE32(header + 4);
    chunk.dataOffset = offset + 8;
    // A declared size that runs past the limit gives Overruns, which ends findChunk's walk just as
    // End does.
    if (chunk.size > limit - chunk.dataOffset) return Status::Overruns;
    // Only RIFF and LIST chunks with room for four more bytes get a list type; all other chunks
    // keep RiffChunk{}'s value.
    if ((chunk.id == fourCC("RIFF") || chunk.id == fourCC("LIST")) && chunk.size >= 4 &&
        input_.readAt(chunk.dataOffset, header + 8, 4))
        chunk.listType = readLE32(header + 8);
    return Status::Found;
}

std::optional<RiffChunk> RiffReader::findForm(uint32_t formType)
{
    const uint64_t limit = input_.size();
    uint64_t offset = 0;
    while (true) {
        uint8_t header[12];
        if (limit - offset < 12 || !input_.readAt(offset, header, 12)) return std::nullopt;
        RiffChunk chunk;
        chunk.id = readLE32(header);
        chunk.size = readLE32(header + 4);
        chunk.dataOffset = offset + 8;
        chunk.listType = readLE32(header + 8);
        // No RIFF file holds anything else: bytes that are not a chunk (zeros, as in
        // silence, a disk image or a sparse file) end the search at once.
        if (!isChunkId(chunk.id)) return std::nullopt;
        if (chunk.id == fourCC("RIFF") && chunk.listType == formType) {
            // A writer that never finished leaves the size 0: the form then runs to the
            // end of the input.
            if (chunk.size < 4)
                chunk.size = static_cast<uint32_t>(std::min<uint64_t>(limit - chunk.dataOffset, 0xFFFFFFFFu));
            return chunk;
        }
        offset = chunk.next();
        if (offset >= limit) return std::nullopt;
    }
}

uint64_t RiffReader::childrenEnd(const RiffChunk& parent) const
{
    // A parent that claims more bytes than the file holds is walked only to the file's end.
    return std::min<uint64_t>(parent.end(), input_.size());
}

std::optional<RiffChunk> RiffReader::findChunk(const RiffChunk& parent, uint32_t id)
{
    const uint64_t limit = childrenEnd(parent);
    uint64_t offset = parent.childrenOffset();
    RiffChunk chunk;
    while (chunkAt(offset, limit, chunk) == Status::Found) {
        if (chunk.id == id) return chunk;
        offset = chunk.next();
    }
    return std::nullopt;
}

bool RiffReader::readData(const RiffChunk& chunk, void* data, std::size_t bytes)
{
    // A request for fewer bytes than the chunk holds reads just its start.
    if (bytes > chunk.size) return false;
    return input_.readAt(chunk.dataOffset, data, bytes);
}

// ---------------------------------------------------------------- writer

bool RiffWriter::write(const void* data, std::size_t size)
{
    if (failed_) return false;
    if (size == 0) return true;
    if (sink_.write(data, size) != size) failed_ = true;
    return !failed_;
}

bool RiffWriter::createChunk(uint32_t id, std::optional<uint32_t> listType)
{
    if (failed_) return false;
    uint8_t header[12];
    writeLE32(header, id);
    // This placeholder is patched by ascend.
    writeLE32(header + 4, 0);
    std::size_t n = 8;
    if (listType) {
        writeLE32(header + 8, *listType);
        n = 12;
    }
    // The size later counts from 8 bytes past this point, so a list type is included in it.
    const uint64_t at = sink_.position();
    if (!write(header, n)) return false;
    try {
        open_.push_back(at);
    } catch (const std::bad_alloc&) {
        failed_ = true;
        return false;
    }
    return true;
}

bool RiffWriter::ascend()
{
    if (failed_ || open_.empty()) return false;
    const uint64_t at = open_.back();
    open_.pop_back();
    // For example, a chunk opened at 100 with the position now 113 gets size 5; one zero pad byte
    // follows and is not counted.
    const uint64_t size = sink_.position() - at - 8;
    if (size > std::numeric_limits<uint32_t>::max()) {
        failed_ = true;
        return false;
    }
    uint8_t field[4];
    writeLE32(field, static_cast<uint32_t>(size));
    if (!sink_.patch(at + 4, field, 4)) {
        failed_ = true;
        return false;
    }
    if (size & 1u) {
        const uint8_t pad = 0;
        return write(&pad, 1);
    }
    return true;
}

bool RiffWriter::writeChunk(uint32_t id, const void* data, std::size_t size)
{
    // Short-circuits, so ascend runs only once the header and data were written.
    return createChunk(id) && write(data, size) && ascend();
}

}  // namespace sonorell
