// Decides what a URL or path names: which decoder plays it and whether the receiver must first
// resolve a playlist or a stream server.
#pragma once

#include <cstdint>

#include "common/MediaKind.h"

namespace vexacast {

enum class UrlKind {
    Refused,        // no extension (but a path that begins with "/", "./" or "../"), an http:// or
                    // https:// Ogg Vorbis or WAV URL, or too long once completed
    Playlist,       // ".pls", ".m3u" or ".m3u8" that the media source fetches
    LocalPlaylist,  // the same given as a local path: the receiver reads it from disk
    MediaFile,      // ".mp1", ".mp2", ".mp3", or a local ".ogg", ".wav", ".aac", ".opus", ".m4a", ".mp4",
                    // ".m4b", ".flac" or ".oga"; or a local path of another extension or none (see
                    // ClassifyUrl). The engine plays a local file by its bytes.
    StreamServer,   // anything else: completed to "http://.../listen.pls" (https:// kept)
};

struct UrlClassification {
    UrlKind kind = UrlKind::Refused;
    MediaKind mediaKind = MediaKind::None;
    int32_t directMedia = 0;  // 1 for a media file
    char url[256] = {};       // what to open; for a stream server the completed address
};

// Pure: reads the text only, never the file. A path that begins with "/", "./" or "../" and has
// an extension not named above, or none, is a media file of MediaKind::Mpeg (the decoder that
// opens where its bytes tell nothing). Any other text with an unknown extension names a stream
// server; any other without one is refused. A null text is refused.
UrlClassification ClassifyUrl(const char* text);

}  // namespace vexacast
