// The fuzzer's bytes as the zero-terminated text the parsers receive from their readers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace fuzz {

// At most limit bytes of the input, then a zero byte (zeros inside stay: they end the text early,
// as they do for the module). A limit of 0 keeps everything.
inline std::vector<char> Terminated(const uint8_t* data, size_t size, size_t limit = 0)
{
    if (limit != 0 && size > limit) {
        size = limit;
    }
    std::vector<char> text(data, data + size);
    text.push_back('\0');
    return text;
}

}  // namespace fuzz
