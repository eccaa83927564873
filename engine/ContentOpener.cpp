#include "engine/ContentOpener.h"

#include <memory>
#include <string>
#include <utility>

#include "VexaCast.h"
#include "common/PostedText.h"
#include "decoders/Decoder.h"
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

Decoder* OpenByContent(EngineContext& ctx, const char* name, bool directMedia)
{
    auto media = std::make_unique<MediaSource>();
    media->Open(name, ctx.callbackWindow, directMedia, ctx.streamLimits);
    Decoder* decoder = ctx.decoders.For(media->StreamKind());
    if (decoder == nullptr) {
        TellUnsupported(ctx.callbackWindow, media->StreamContentType());
        return nullptr;
    }
    return decoder->OpenMedia(std::move(media), ctx.callbackWindow) != 0 ? decoder : nullptr;
}

Decoder* OpenNextLink(EngineContext& ctx, Decoder& ended)
{
    std::unique_ptr<MediaSource> media = ended.TakeNextLink();
    if (media == nullptr) {
        return nullptr;
    }
    Decoder* decoder = ctx.decoders.For(media->StreamKind());
    return decoder != nullptr && decoder->OpenMedia(std::move(media), ctx.callbackWindow) != 0 ? decoder : nullptr;
}

Decoder* OpenMedium(EngineContext& ctx, const char* name, MediaKind kind, bool directMedia)
{
    if (kind == MediaKind::Stream) {
        return OpenByContent(ctx, name, directMedia);
    }
    Decoder* decoder = ctx.decoders.For(kind);
    if (decoder == nullptr || decoder->Open(name, ctx.callbackWindow, directMedia, ctx.streamLimits) == 0) {
        return nullptr;
    }
    return decoder;
}

}  // namespace vexacast
