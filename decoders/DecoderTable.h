// Which decoder plays each media kind: one row per kind in DecoderTable.cpp. A new format is its
// own decoder files, one row there and, for streams, its recognition in input/StreamContent.
#pragma once

#include <memory>

#include "common/MediaKind.h"
#include "decoders/Decoder.h"

namespace vexacast {

// A new, closed decoder of the kind; null for a kind that no decoder plays (None, Stream, or a
// number no kind has).
std::unique_ptr<Decoder> CreateDecoder(MediaKind kind);

}  // namespace vexacast
