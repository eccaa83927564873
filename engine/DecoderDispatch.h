// Calls visit with the decoder of a media kind, one of three typed pointers (the decoders share
// their operations but no base class).
#pragma once

#include <cstdint>

#include "host/ModuleState.h"

class MpegDecoder;
class VorbisDecoder;
class WaveDecoder;

template <class Visit>
auto WithDecoder(int16_t kind, MpegDecoder* mpeg, VorbisDecoder* vorbis, WaveDecoder* wave, Visit visit)
{
    switch (kind) {
    case kMediaVorbis:
        return visit(vorbis);
    case kMediaWave:
        return visit(wave);
    default:
        return visit(mpeg);
    }
}
