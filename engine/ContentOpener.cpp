#include "engine/ContentOpener.h"

#include <memory>
#include <string>
#include <utility>

#include "VexaCast.h"
#include "common/MediaName.h"
#include "common/PostedText.h"
#include "decoders/Decoder.h"
#include "decoders/FileReadAt.h"
#include "decoders/MediaHead.h"
#include "engine/EngineContext.h"
#include "input/MediaSource.h"
#include "platform/File.h"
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

// What the local file's first bytes say it holds; None when they say nothing the module plays or
// the file cannot be read (its decoder then finds that out and fails as it always has).
MediaKind KindOfLocalFile(const char* path)
{
    platform::FileHandle file = platform::OpenFileForReading(path);
    if (file == platform::kInvalidFile) {
        return MediaKind::None;
    }
    int64_t size = platform::FileSize(file);
    MediaKind kind = size > 0 ? KindOfFileHead(FileReadAt(file), static_cast<uint64_t>(size)) : MediaKind::None;
    platform::CloseFile(file);
    return kind;
}

Decoder* OpenWith(EngineContext& ctx, MediaKind kind, const char* name, bool directMedia)
{
    Decoder* decoder = ctx.decoders.For(kind);
    if (decoder == nullptr || decoder->Open(name, ctx.callbackWindow, directMedia, ctx.streamLimits) == 0) {
        return nullptr;
    }
    return decoder;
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
    if (ctx.decoders.For(kind) == nullptr) {
        return nullptr;  // a refused name: nothing to look at
    }
    // A local file plays by what it holds; the kind its name gives opens where its bytes say
    // nothing the module plays, or where their decoder refuses them (an MP3 in a RIFF WAVE
    // header plays as it did by its name).
    MediaKind held = OpensOverNetwork(name) ? MediaKind::None : KindOfLocalFile(name);
    if (held != MediaKind::None && held != kind) {
        if (Decoder* decoder = OpenWith(ctx, held, name, directMedia)) {
            return decoder;
        }
    }
    return OpenWith(ctx, kind, name, directMedia);
}

}  // namespace vexacast
