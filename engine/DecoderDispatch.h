// Calls visit with the decoder of a media kind, one of the typed pointers (the decoders share
// their operations but no base class).
#pragma once

#include "common/MediaKind.h"

namespace vexacast {

class AacDecoder;
class MpegDecoder;
class OpusDecoder;
class VorbisStreamDecoder;
class VorbisDecoder;
class WaveDecoder;

template <class Visit>
auto WithDecoder(MediaKind kind, MpegDecoder* mpeg, VorbisDecoder* vorbis, WaveDecoder* wave, AacDecoder* aac,
                 OpusDecoder* opus, VorbisStreamDecoder* vorbisStream, Visit visit)
{
    switch (kind) {
    case MediaKind::Aac:
        return visit(aac);
    case MediaKind::Opus:
        return visit(opus);
    case MediaKind::VorbisStream:
        return visit(vorbisStream);
    case MediaKind::Vorbis:
        return visit(vorbis);
    case MediaKind::Wave:
        return visit(wave);
    default:
        return visit(mpeg);
    }
}

}  // namespace vexacast
