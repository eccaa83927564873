#include "engine/ContentOpener.h"

#include <string>

#include "VexaCast.h"
#include "common/PostedText.h"
#include "decoders/AacDecoder.h"
#include "decoders/MpegDecoder.h"
#include "decoders/OpusDecoder.h"
#include "decoders/VorbisStreamDecoder.h"
#include "engine/EngineContext.h"
#include "input/MediaSource.h"
#include "platform/Window.h"

namespace vexacast {

namespace {

void TellUnsupported(platform::WindowHandle window, std::string type)
{
    if (type.empty()) {
        type = "audio of an unknown kind";
    }
    char* text = MakePostedText(type.c_str(), type.size());
    if (!platform::PostMessage(window, MSG_UNSUPPORTED_STREAM, reinterpret_cast<platform::WParam>(text), 0)) {
        ReleasePostedText(text);
    }
}

}  // namespace

MediaKind OpenByContent(EngineContext& ctx, const char* name, bool directMedia)
{
    // The decoders let go of their last medium before the next one is fetched.
    ctx.mpegDecoder->Close();
    ctx.aacDecoder->Close();
    ctx.opusDecoder->Close();
    ctx.vorbisStreamDecoder->Close();
    auto media = std::make_unique<MediaSource>();
    media->Open(name, ctx.callbackWindow, directMedia, ctx.streamLimits);
    switch (media->StreamKind()) {
    case MediaKind::Mpeg:
        return ctx.mpegDecoder->OpenMedia(std::move(media)) != 0 ? MediaKind::Mpeg : MediaKind::None;
    case MediaKind::Aac:
        return ctx.aacDecoder->OpenMedia(std::move(media)) != 0 ? MediaKind::Aac : MediaKind::None;
    case MediaKind::Opus:
        return ctx.opusDecoder->OpenMedia(std::move(media), ctx.callbackWindow) != 0 ? MediaKind::Opus
                                                                                     : MediaKind::None;
    case MediaKind::Vorbis:
        return ctx.vorbisStreamDecoder->OpenMedia(std::move(media), ctx.callbackWindow) != 0
                   ? MediaKind::VorbisStream
                   : MediaKind::None;
    default:
        break;
    }
    TellUnsupported(ctx.callbackWindow, media->StreamContentType());
    return MediaKind::None;
}

}  // namespace vexacast
