#include "tools/station/MetadataBlocks.h"

#include <algorithm>

namespace station {

const std::string& MetadataBlocks::TitleAt(double streamSeconds) const
{
    auto index = static_cast<size_t>(streamSeconds / options_.titleEvery);
    return options_.titles[index % options_.titles.size()];
}

std::string MetadataBlocks::Next(double streamSeconds)
{
    const std::string& title = TitleAt(streamSeconds);
    std::string text = "StreamTitle='" + title + "';";
    if (options_.metaLength >= 0) {
        size_t size = static_cast<size_t>(options_.metaLength) * 16;
        text.resize(std::min(text.size(), size));
        text.resize(size, '-');
        return std::string(1, static_cast<char>(options_.metaLength)) + text;
    }
    if (title == lastTitle_) {
        return std::string(1, '\0');
    }
    lastTitle_ = title;
    size_t blocks = std::min<size_t>((text.size() + 15) / 16, 255);
    text.resize(blocks * 16, '\0');
    return std::string(1, static_cast<char>(blocks)) + text;
}

}  // namespace station
