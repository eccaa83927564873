// Calls visit with the decoder of a media kind, one of three typed pointers (the decoders share
// their operations but no base class).
#pragma once

#include "common/MediaKind.h"

namespace vexacast {

class MpegDecoder;
class VorbisDecoder;
class WaveDecoder;

template <class Visit>
auto WithDecoder(MediaKind kind, MpegDecoder* mpeg, VorbisDecoder* vorbis, WaveDecoder* wave, Visit visit)
{
    switch (kind) {
    case MediaKind::Vorbis:
        return visit(vorbis);
    case MediaKind::Wave:
        return visit(wave);
    default:
        return visit(mpeg);
    }
}

}  // namespace vexacast
