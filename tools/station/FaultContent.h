// What the body carries in place of audio under --garbage-after-header and --endless-header:
// bytes in no format the client knows, or header lines without the blank line that ends them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace station {

class FaultContent {
public:
    explicit FaultContent(bool endlessHeader) : endlessHeader_(endlessHeader) {}

    void Append(std::string* chunk, size_t count);

private:
    bool endlessHeader_;
    uint64_t produced_ = 0;
    uint32_t random_ = 12345;
};

}  // namespace station
