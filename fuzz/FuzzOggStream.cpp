// Ogg over the network source: the Vorbis stream adapter and the Opus adapter read an arbitrary
// file through the media source and the staging the network path uses (a local file stands in
// for the stream), links and all, until it ends, and the decoders of the links of other codecs
// (FLAC among them) that they hand the stream on to; the Opus adapter on it as a local file, whose
// header pages it measures; and the page walk over the bytes.
#include "FuzzDecoder.h"
#include "decoders/OggPages.h"
#include "decoders/OpusDecoder.h"
#include "decoders/VorbisStreamDecoder.h"
#include "input/MediaSource.h"

using namespace vexacast;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static fuzz::FuzzMedium medium("fuzz.ogg");
    const char* path = medium.Write(data, size);
    if (path == nullptr) {
        return 0;
    }
    int before = fuzz::OpenFiles();
    fuzz::PlayStream<VorbisStreamDecoder>(path);
    fuzz::PlayStream<OpusDecoder>(path);
    OpusDecoder local;
    bool opened = false;
    fuzz::Play(&local, path, &opened);
    ReadAt readAt = MemoryReadAt(data, size);
    if (OggHeaderBytes(readAt, 0, 2) > size || VorbisChannels(readAt) > 255) {
        std::abort();  // headers beyond the bytes, or more channels than a byte holds
    }
    if (fuzz::OpenFiles() != before) {
        std::abort();  // the medium was not closed
    }
    return 0;
}
