// The in-stream metadata blocks of one listener's stream: the rotating titles, each told once
// when it comes, or blocks of a forced length (--meta-length).
#pragma once

#include <string>

#include "tools/station/StationOptions.h"

namespace station {

class MetadataBlocks {
public:
    explicit MetadataBlocks(const StationOptions& options) : options_(options) {}

    // The block, with its length byte, due at this many seconds into the stream; an unchanged
    // title gives the single zero byte.
    std::string Next(double streamSeconds);

private:
    // Every listener hears the same sequence from its own start, however late it connects.
    const std::string& TitleAt(double streamSeconds) const;

    const StationOptions& options_;
    std::string lastTitle_;
};

}  // namespace station
