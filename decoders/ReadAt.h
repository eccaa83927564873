// How the pure parsers of a medium's bytes reach them: count bytes at offset into destination;
// false when they are not all there. Any thread (as the reader it wraps).
#pragma once

#include <cstdint>
#include <cstring>
#include <functional>

namespace vexacast {

using ReadAt = std::function<bool(uint64_t offset, void* destination, uint32_t count)>;

// The reader over size bytes in memory, which must outlive it.
inline ReadAt MemoryReadAt(const uint8_t* bytes, uint64_t size)
{
    return [bytes, size](uint64_t offset, void* destination, uint32_t count) {
        if (offset > size || count > size - offset) {
            return false;
        }
        std::memcpy(destination, bytes + offset, count);
        return true;
    };
}

}  // namespace vexacast
