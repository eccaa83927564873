// Opens what the host named as MPEG audio (a file, a station, a playlist): a local file goes to
// the MPEG decoder as it always has; a network stream is opened first and goes to the decoder of
// what it carries. Engine thread only.
#pragma once

#include "common/MediaKind.h"

namespace vexacast {

struct EngineContext;

// The kind whose decoder now holds the medium, or None when nothing opened. A stream that no
// decoder takes is closed at once and told to the callback window (MSG_UNSUPPORTED_STREAM with
// what the station sends).
MediaKind OpenByContent(EngineContext& ctx, const char* name, bool directMedia);

}  // namespace vexacast
