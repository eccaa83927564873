// The fuzzer's bytes as a local file for the decoders, which open media by name. One file per
// fuzzer process, rewritten for every input, in a folder removed when the process ends normally.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "support/Media.h"

namespace fuzz {

class FuzzMedium {
public:
    explicit FuzzMedium(const char* name) : path_(folder_.File(name)) {}

    // The path of a file that holds exactly these bytes; null when it cannot be written.
    const char* Write(const uint8_t* data, size_t size)
    {
        return media::WriteFile(path_, std::vector<uint8_t>(data, data + size)) ? path_.c_str() : nullptr;
    }

private:
    media::TempDir folder_;
    std::string path_;
};

}  // namespace fuzz
