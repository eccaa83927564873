#include "decoders/MediaHead.h"

#include <algorithm>
#include <vector>

#include "decoders/Mp4Tracks.h"
#include "decoders/MpegStream.h"
#include "decoders/WaveHeader.h"
#include "input/AdtsHeader.h"
#include "input/StreamContent.h"
#include "input/StreamParsers.h"

namespace vexacast {

namespace {

// Enough for two of the longest frames of MPEG audio or ADTS behind a little junk.
constexpr uint32_t kHeadBytes = 16384;
// Tags in front of the audio, passed over one after another; a file with more is judged by
// what follows the last one read.
constexpr int kMaxLeadingTags = 4;

// The head of the file from offset on: at most kHeadBytes, fewer where the file ends.
std::vector<uint8_t> HeadAt(const ReadAt& readAt, uint64_t size, uint64_t offset)
{
    std::vector<uint8_t> head;
    if (offset >= size) {
        return head;
    }
    head.resize(static_cast<size_t>(std::min<uint64_t>(kHeadBytes, size - offset)));
    if (!readAt(offset, head.data(), static_cast<uint32_t>(head.size()))) {
        head.clear();
    }
    return head;
}

}  // namespace

MediaKind KindOfFileHead(const ReadAt& readAt, uint64_t size)
{
    WaveHeader wave;
    if (CheckWaveHeader(readAt, size, &wave) != WaveVerdict::NotWave) {
        return MediaKind::Wave;
    }
    if (ReadMp4Contents(readAt, size).isMp4) {
        return MediaKind::Mp4;
    }
    uint64_t audio = 0;
    std::vector<uint8_t> head = HeadAt(readAt, size, audio);
    for (int tags = 0; tags < kMaxLeadingTags; ++tags) {
        uint32_t tag = Id3v2TagSize(head.data(), head.size());
        if (tag == 0) {
            break;
        }
        audio += tag;
        head = HeadAt(readAt, size, audio);
    }
    const uint8_t* bytes = head.data();
    size_t length = head.size();
    if (BeginsNativeFlac(bytes, length)) {
        return MediaKind::Flac;
    }
    MediaKind ogg = OggKindAtStart(bytes, length);
    if (ogg != MediaKind::None) {
        return ogg == MediaKind::VorbisStream ? MediaKind::Vorbis : ogg;
    }
    long mpeg = FindMpegFrames(bytes, length);
    long adts = FindAdtsFrames(bytes, length);
    if (mpeg >= 0 && (adts < 0 || mpeg < adts)) {
        return MediaKind::Mpeg;
    }
    return adts >= 0 ? MediaKind::Aac : MediaKind::None;
}

}  // namespace vexacast
