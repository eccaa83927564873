// The title of a new link of a chained Ogg stream, from its comment header's ARTIST and TITLE,
// told to the host as an ICY title is: MSG_STREAM_TITLE with "StreamTitle='...';".
#pragma once

#include <string>

#include "platform/Types.h"

namespace vexacast {

// "StreamTitle='ARTIST - TITLE';", or with only the one there is; empty when neither is (null
// or empty). Pure.
std::string LinkTitle(const char* artist, const char* title);

// Posts a non-empty text as the stream's title to the window (the callback window).
void PostLinkTitle(platform::WindowHandle window, const std::string& text);

}  // namespace vexacast
