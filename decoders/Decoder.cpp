#include "decoders/Decoder.h"

#include <utility>

namespace vexacast {

int32_t Decoder::OpenMedia(std::unique_ptr<MediaSource>, platform::WindowHandle)
{
    return 0;
}

std::unique_ptr<MediaSource> Decoder::OpenMediaSource(const char* name, platform::WindowHandle notifyWindow,
                                                 bool directMedia, const StreamLimits& limits)
{
    auto media = std::make_unique<MediaSource>();
    media->Open(name, notifyWindow, directMedia, limits);
    return media;
}

void Decoder::PassOn(std::unique_ptr<MediaSource> media, std::vector<uint8_t> linkBytes, MediaKind kind,
                     double played)
{
    media->ResumeAt(std::move(linkBytes), kind, played);
    nextLink_ = std::move(media);
}

}  // namespace vexacast
