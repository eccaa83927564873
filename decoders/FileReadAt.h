// The ReadAt of an open local file, for the pure parsers that decoders run over their files.
// Engine thread only (the file's).
#pragma once

#include "decoders/ReadAt.h"
#include "platform/File.h"

namespace vexacast {

// Reads through file, which must outlive the reader, and leaves its position after them.
inline ReadAt FileReadAt(platform::FileHandle file)
{
    return [file](uint64_t offset, void* destination, uint32_t count) {
        uint32_t got = 0;
        return platform::SeekFile(file, static_cast<int64_t>(offset), platform::SeekOrigin::Begin, nullptr) &&
               platform::ReadFile(file, destination, count, &got) && got == count;
    };
}

}  // namespace vexacast
