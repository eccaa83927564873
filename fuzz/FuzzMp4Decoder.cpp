// The MP4 decoder on an arbitrary file: libavformat's MP4 demuxer over it, the choice of the
// track, the edit list's and the tag's times, libfaad2 on the packets, seeking, the length; and
// the box walk that the decoder and the command-line host read the file's tracks with.
#include "FuzzDecoder.h"
#include "decoders/Mp4Decoder.h"
#include "decoders/Mp4Tracks.h"

using namespace vexacast;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static fuzz::FuzzMedium medium("fuzz.m4a");
    bool opened = false;
    fuzz::PlayBytes<Mp4Decoder>(medium, data, size, &opened);
    for (const Mp4Track& track : ReadMp4Bytes(data, size).tracks) {
        (void)track.CodecName();
        (void)track.IsAac();
    }
    return 0;
}
