#include "host/UrlClassifier.h"

#include <strings.h>

#include <cstring>

#include "common/MediaName.h"

namespace vexacast {

namespace {

constexpr size_t kMaxUrl = 255;
constexpr char kHttp[] = "http://";

UrlClassification Media(const char* text, MediaKind mediaKind, int32_t directMedia, UrlKind kind)
{
    UrlClassification result;
    result.kind = kind;
    result.mediaKind = mediaKind;
    result.directMedia = directMedia;
    std::strncpy(result.url, text, kMaxUrl);
    return result;
}

// A local file that plays by its bytes whatever its extension, or without one: a text that begins
// with "/", "./" or "../", which no station address or URL can. Texts without a dot otherwise stay
// refused, and backslash paths keep their extension rule (a dot in a folder's name is none).
// Where its bytes tell nothing, the MPEG decoder looks for frames, as for a station's stream of no
// known type.
bool NamesFileByBytes(const char* text)
{
    return text[0] == '/' || std::strncmp(text, "./", 2) == 0 || std::strncmp(text, "../", 3) == 0;
}

}  // namespace

UrlClassification ClassifyUrl(const char* text)
{
    UrlClassification refused;
    if (text == nullptr || std::strlen(text) > kMaxUrl) {
        return refused;
    }
    const char* extension = FindExtension(text);
    if (extension == nullptr) {
        return NamesFileByBytes(text) ? Media(text, MediaKind::Mpeg, 1, UrlKind::MediaFile) : refused;
    }
    if (PlaylistFormatOf(text) != PlaylistFormat::None) {
        return Media(text, MediaKind::Stream, 0, IsLocalPlaylist(text) ? UrlKind::LocalPlaylist : UrlKind::Playlist);
    }
    if (strcasecmp(extension, ".mp1") == 0 || strcasecmp(extension, ".mp2") == 0 ||
        strcasecmp(extension, ".mp3") == 0) {
        return Media(text, IsNetworkAddress(text) ? MediaKind::Stream : MediaKind::Mpeg, 1, UrlKind::MediaFile);
    }
    if ((strcasecmp(extension, ".aac") == 0 || strcasecmp(extension, ".opus") == 0) && !IsNetworkAddress(text)) {
        MediaKind kind = strcasecmp(extension, ".aac") == 0 ? MediaKind::Aac : MediaKind::Opus;
        return Media(text, kind, 1, UrlKind::MediaFile);
    }
    if ((strcasecmp(extension, ".m4a") == 0 || strcasecmp(extension, ".mp4") == 0 ||
         strcasecmp(extension, ".m4b") == 0) &&
        !IsNetworkAddress(text)) {
        return Media(text, MediaKind::Mp4, 1, UrlKind::MediaFile);
    }
    if ((strcasecmp(extension, ".flac") == 0 || strcasecmp(extension, ".oga") == 0) && !IsNetworkAddress(text)) {
        return Media(text, MediaKind::Flac, 1, UrlKind::MediaFile);
    }
    if (strcasecmp(extension, ".ogg") == 0 || strcasecmp(extension, ".wav") == 0) {
        if (IsNetworkAddress(text)) {
            return refused;
        }
        MediaKind kind = strcasecmp(extension, ".ogg") == 0 ? MediaKind::Vorbis : MediaKind::Wave;
        return Media(text, kind, 1, UrlKind::MediaFile);
    }

    if (NamesFileByBytes(text)) {
        return Media(text, MediaKind::Mpeg, 1, UrlKind::MediaFile);
    }

    // A stream server: complete the address to its playlist. Never play a truncated URL.
    size_t length = std::strlen(text);
    const char* suffix = (length > 0 && text[length - 1] == '/') ? "listen.pls" : "/listen.pls";
    const char* prefix = IsNetworkAddress(text) ? "" : kHttp;
    if (std::strlen(prefix) + length + std::strlen(suffix) > kMaxUrl) {
        return refused;
    }
    UrlClassification result;
    result.kind = UrlKind::StreamServer;
    result.mediaKind = MediaKind::Stream;
    result.directMedia = 0;
    std::strcpy(result.url, prefix);
    std::strcat(result.url, text);
    std::strcat(result.url, suffix);
    return result;
}

}  // namespace vexacast
