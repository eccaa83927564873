// The engine's decoders: one per media kind, made from the decoder table the first time its kind
// opens and kept until the engine thread ends, because the host holds their format records by
// address until ExitVexaCast. Engine thread only.
#pragma once

#include <array>
#include <memory>

#include "common/MediaKind.h"
#include "decoders/Decoder.h"

namespace vexacast {

class DecoderSet {
public:
    // The decoder of the kind, made on first use; null for a kind that no decoder plays.
    Decoder* For(MediaKind kind);
    // Closes and frees them all: only once nothing can read their records any more.
    void Clear();

private:
    std::array<std::unique_ptr<Decoder>, kMediaKindCount> decoders_;
};

}  // namespace vexacast
