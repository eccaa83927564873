// The fuzzer's bytes as a stream reply: the header block read byte by byte as the receiver reads
// it, up to its end or 4096 bytes, and what follows it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "input/StreamParsers.h"

namespace fuzz {

struct HeaderBlock {
    static constexpr size_t kSize = 4096;
    char text[kSize + 1];
    size_t length = 0;  // bytes of the input it took; the body follows
};

inline void ReadHeaderBlock(const uint8_t* data, size_t size, HeaderBlock* block)
{
    size_t n = 0;
    while (n < HeaderBlock::kSize && n < size) {
        block->text[n] = static_cast<char>(data[n]);
        ++n;
        if (vexacast::HeaderBlockEnded(block->text, n)) {
            break;
        }
    }
    block->text[n] = '\0';
    block->length = n;
}

}  // namespace fuzz
