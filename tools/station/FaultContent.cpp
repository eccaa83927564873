#include "tools/station/FaultContent.h"

namespace station {

void FaultContent::Append(std::string* chunk, size_t count)
{
    static constexpr char kLine[] = "x-filler: 0123456789abcdefghijklmnopqrstuvwxyz\r\n";
    for (size_t i = 0; i < count; ++i) {
        if (endlessHeader_) {
            chunk->push_back(kLine[produced_++ % (sizeof(kLine) - 1)]);
        } else {
            random_ = random_ * 1664525u + 1013904223u;
            chunk->push_back(static_cast<char>(random_ >> 24));
        }
    }
}

}  // namespace station
