#include "decoders/DecoderTable.h"

#include "decoders/AacDecoder.h"
#include "decoders/FlacDecoder.h"
#include "decoders/Mp4Decoder.h"
#include "decoders/MpegDecoder.h"
#include "decoders/OpusDecoder.h"
#include "decoders/VorbisDecoder.h"
#include "decoders/VorbisStreamDecoder.h"
#include "decoders/WaveDecoder.h"

namespace vexacast {

namespace {

template <class Kind>
std::unique_ptr<Decoder> Make()
{
    return std::make_unique<Kind>();
}

struct DecoderRow {
    MediaKind kind;
    std::unique_ptr<Decoder> (*create)();
};

constexpr DecoderRow kDecoders[] = {
    {MediaKind::Mpeg, Make<MpegDecoder>},
    {MediaKind::Vorbis, Make<VorbisDecoder>},
    {MediaKind::Wave, Make<WaveDecoder>},
    {MediaKind::Aac, Make<AacDecoder>},
    {MediaKind::Opus, Make<OpusDecoder>},
    {MediaKind::VorbisStream, Make<VorbisStreamDecoder>},
    {MediaKind::Mp4, Make<Mp4Decoder>},
    {MediaKind::Flac, Make<FlacDecoder>},
};

}  // namespace

std::unique_ptr<Decoder> CreateDecoder(MediaKind kind)
{
    for (const DecoderRow& row : kDecoders) {
        if (row.kind == kind) {
            return row.create();
        }
    }
    return nullptr;
}

}  // namespace vexacast
