// Opens what a CMD_OPEN names: a network name (a station, a playlist, a media file on a server)
// is fetched first and goes to the decoder of what its reply and first bytes carry; a local file
// goes to the decoder of what its first bytes hold, or of its kind where they tell nothing the
// module plays. Engine thread only.
#pragma once

#include "common/MediaKind.h"

namespace vexacast {

class Decoder;
struct EngineContext;

// The decoder that now holds the stream, or null when nothing opened. A stream that no decoder
// takes is closed at once and told to the callback window (MSG_UNSUPPORTED_STREAM with what the
// station sends).
Decoder* OpenByContent(EngineContext& ctx, const char* name, bool directMedia);

// The decoder that now holds the medium a CMD_OPEN names (a network name by its content, a local
// file by its bytes, then by its kind), or null when nothing opened.
Decoder* OpenMedium(EngineContext& ctx, const char* name, MediaKind kind, bool directMedia);

// The decoder that goes on with a chained stream whose data ended in `ended` at a link of another
// kind, its link opened; null when the stream ended there or the link did not open.
Decoder* OpenNextLink(EngineContext& ctx, Decoder& ended);

}  // namespace vexacast
