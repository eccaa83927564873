// FLAC over the network source and as a local file: the decoder reads arbitrary bytes through the
// media source and the staging the network path uses (a local file stands in for the stream),
// native or Ogg, links and all, until they end, and the decoders of the links of other codecs it
// hands the stream on to; then as a file (a chained Ogg one link by link), opened, read and sought. The
// STREAMINFO reader of the command-line host sees the same bytes, and a native file it finds of
// more than two channels is one the decoder refuses (an Ogg page it reads may be one that libogg
// passes over for its checksum, and the decoder plays a later link).
#include <cstdlib>
#include <cstring>

#include "FuzzDecoder.h"
#include "decoders/FlacDecoder.h"
#include "decoders/FlacHeader.h"
#include "input/MediaSource.h"

using namespace vexacast;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FlacStreamInfo info;
    bool parsed = ParseFlacStreamInfo(data, size, &info);
    if (parsed && (info.channels < 1 || info.channels > 8 || info.bitsPerSample < 1 || info.bitsPerSample > 32)) {
        std::abort();  // fields wider than STREAMINFO holds
    }
    static fuzz::FuzzMedium medium("fuzz.flac");
    const char* path = medium.Write(data, size);
    if (path == nullptr) {
        return 0;
    }
    int before = fuzz::OpenFiles();
    fuzz::PlayStream<FlacDecoder>(path);
    if (fuzz::OpenFiles() != before) {
        std::abort();  // the medium was not closed
    }
    bool opened = false;
    fuzz::PlayBytes<FlacDecoder>(medium, data, size, &opened);
    if (opened && parsed && info.channels > 2 && size >= 4 && std::memcmp(data, "fLaC", 4) == 0) {
        std::abort();  // played what the host would call refused
    }
    return 0;
}
