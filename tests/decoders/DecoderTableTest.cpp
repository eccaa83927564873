// Every kind a medium can be opened with has its own decoder in the table; a kind without one
// gets none, so an open of it fails instead of reaching some other decoder.
#include <gtest/gtest.h>

#include <typeinfo>

#include "decoders/AacDecoder.h"
#include "decoders/DecoderTable.h"
#include "decoders/FlacDecoder.h"
#include "decoders/Mp4Decoder.h"
#include "decoders/MpegDecoder.h"
#include "decoders/OpusDecoder.h"
#include "decoders/VorbisDecoder.h"
#include "decoders/VorbisStreamDecoder.h"
#include "decoders/WaveDecoder.h"

using namespace vexacast;

TEST(DecoderTable, EachKindHasItsOwnDecoderAndOthersNone)
{
    struct Row {
        MediaKind kind;
        const std::type_info* decoder;  // null: no decoder
    };
    const Row rows[] = {
        {MediaKind::Mpeg, &typeid(MpegDecoder)},
        {MediaKind::Vorbis, &typeid(VorbisDecoder)},
        {MediaKind::Wave, &typeid(WaveDecoder)},
        {MediaKind::Aac, &typeid(AacDecoder)},
        {MediaKind::Opus, &typeid(OpusDecoder)},
        {MediaKind::VorbisStream, &typeid(VorbisStreamDecoder)},
        {MediaKind::Mp4, &typeid(Mp4Decoder)},
        {MediaKind::Flac, &typeid(FlacDecoder)},
        {MediaKind::None, nullptr},
        {MediaKind::Stream, nullptr},  // decided by the stream's content, not by the table
        {static_cast<MediaKind>(kMediaKindCount), nullptr},
        {static_cast<MediaKind>(-3), nullptr},
    };
    for (const Row& row : rows) {
        std::unique_ptr<Decoder> decoder = CreateDecoder(row.kind);
        if (row.decoder == nullptr) {
            EXPECT_EQ(decoder, nullptr) << static_cast<int>(row.kind);
        } else {
            ASSERT_NE(decoder, nullptr) << static_cast<int>(row.kind);
            const Decoder& made = *decoder;
            EXPECT_EQ(typeid(made), *row.decoder) << static_cast<int>(row.kind);
            // A decoder that never opened reads nothing and ends.
            uint8_t region[64];
            uint32_t count = sizeof region;
            EXPECT_EQ(decoder->Read(region, &count), 0) << static_cast<int>(row.kind);
            EXPECT_EQ(count, 0u) << static_cast<int>(row.kind);
        }
    }
}
