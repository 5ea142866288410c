/*
 * Implements the vector-appending sink and the memory source; each returns the bytes moved, so a
 * short count signals failure or end.
 */
#include "core/byte_io.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace sonorell {

std::size_t VectorSink::write(const void* data, std::size_t size)
{
    try {
        const auto* p = static_cast<const uint8_t*>(data);
        bytes.insert(bytes.end(), p, p + size);
    } catch (const std::bad_alloc&) {
        // A failed allocation becomes a zero-byte write, which callers read as failure.
        return 0;
    }
    return size;
}

std::size_t MemorySource::read(void* data, std::size_t size)
{
    // Clamps to the bytes left, so a read at the end returns 0 and pos_ never passes size_.
    const std::size_t n = std::min(size, size_ - pos_);
    if (n > 0) std::memcpy(data, data_ + pos_, n);
    pos_ += n;
    return n;
}

}  // namespace sonorell
