// Opens a network name (a station, a playlist, a media file on a server): the stream is fetched
// first and goes to the decoder of what its reply and first bytes carry. Engine thread only.
#pragma once

namespace vexacast {

class Decoder;
struct EngineContext;

// The decoder that now holds the stream, or null when nothing opened. A stream that no decoder
// takes is closed at once and told to the callback window (MSG_UNSUPPORTED_STREAM with what the
// station sends).
Decoder* OpenByContent(EngineContext& ctx, const char* name, bool directMedia);

}  // namespace vexacast
