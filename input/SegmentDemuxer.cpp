/*
 * Tells a segment's container from its bytes and takes the segment apart in memory, handing its
 * audio frames and ID3 tags to a sink. The container picks a libavformat demuxer by name; Demux
 * opens it over a MemoryInput, which the read and seek callbacks move through, and pulls packets
 * until the data end, the sink stops it or a codec cannot be played. The sink is called on the
 * caller's thread while Demux runs, and the bytes it gets may belong to a packet or a buffer used
 * again for the next frame, so it must copy what it keeps.
 */
#include "input/SegmentDemuxer.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "input/AdtsHeader.h"
#include "input/AudioFrames.h"
#include "input/AvDemuxer.h"
#include "input/AvLibrary.h"
#include "input/Id3Frames.h"
#include "input/StreamParsers.h"

namespace vexacast {

namespace {

constexpr uint8_t kTsSync = 0x47;
constexpr size_t kTsPacket = 188;

// The bytes are borrowed and must outlive the demuxer reading them. at must not pass size: size -
// at is unsigned and would wrap to a huge count.
struct MemoryInput {
    const uint8_t* bytes = nullptr;
    size_t size = 0;
    size_t at = 0;
};

int ReadMemory(void* opaque, uint8_t* destination, int count)
{
    auto* input = static_cast<MemoryInput*>(opaque);
    size_t part = std::min(static_cast<size_t>(count), input->size - input->at);
    if (part == 0) {
        return AVERROR_EOF;
    }
    std::memcpy(destination, input->bytes + input->at, part);
    input->at += part;
    return static_cast<int>(part);
}

int64_t SeekMemory(void* opaque, int64_t offset, int whence)
{
    auto* input = static_cast<MemoryInput*>(opaque);
    int64_t size = static_cast<int64_t>(input->size);
    int64_t to = AvDemuxer::SeekTarget(offset, whence, static_cast<int64_t>(input->at), size);
    // AVSEEK_SIZE asks for the size and is no move, so the position stays. A negative target goes
    // back as the failure, with the position unchanged.
    if (to >= 0 && (whence & AVSEEK_SIZE) == 0) {
        input->at = static_cast<size_t>(to);
    }
    return to;
}

const char* DemuxerName(SegmentContainer container)
{
    switch (container) {
    case SegmentContainer::TransportStream: return "mpegts";
    case SegmentContainer::Mp4: return "mov";
    case SegmentContainer::PackedAac: return "aac";
    case SegmentContainer::PackedMpeg: return "mp3";
    case SegmentContainer::Unknown: break;
    }
    return nullptr;
}

bool IsMpegAudio(AVCodecID codec)
{
    return codec == AV_CODEC_ID_MP3 || codec == AV_CODEC_ID_MP2 || codec == AV_CODEC_ID_MP1;
}

// An ID3 packet of a TS segment's timed metadata. libavformat takes the first five bytes of such
// a packet for a metadata access unit header, which HLS streams do not write: what it hands over
// then begins after the tag's "ID3" and version, which are put back when the rest reads as a tag.
void HandTagOver(const uint8_t* data, size_t size, SegmentSink& sink)
{
    if ((size >= 3 && std::memcmp(data, "ID3", 3) == 0) || size < 5) {
        sink.OnId3Tag(data, size);
        return;
    }
    // The version was among the five lost bytes, so 2.4 is tried and then 2.3, which codes its
    // frame sizes differently. A guess counts if the tag reads whole and yields a title or an
    // artist; when neither does, the packet is dropped.
    for (uint8_t version : {uint8_t{4}, uint8_t{3}}) {
        std::vector<uint8_t> tag = {'I', 'D', '3', version, 0};
        tag.insert(tag.end(), data, data + size);
        Id3Tag read = ReadId3Tag(tag.data(), tag.size());
        if (read.found && read.complete && (!read.title.empty() || !read.artist.empty())) {
            sink.OnId3Tag(tag.data(), tag.size());
            return;
        }
    }
}

}  // namespace

SegmentContainer SegmentContainerOf(const uint8_t* bytes, size_t size, bool hasInitSection)
{
    if (hasInitSection) {
        return SegmentContainer::Mp4;
    }
    // A single 0x47 can turn up by chance, so once two packets are there the second must begin
    // with it too: 376 bytes are checked at 0 and 188, 200 bytes at 0 alone.
    if (size >= kTsPacket && bytes[0] == kTsSync && (size < 2 * kTsPacket || bytes[kTsPacket] == kTsSync)) {
        return SegmentContainer::TransportStream;
    }
    Id3Tag tag = ReadId3Tag(bytes, size);
    size_t at = tag.found && tag.complete ? tag.size : 0;
    // The frames must begin right where the tag ends; ADTS found further in (a result above 0)
    // does not make the segment packed AAC.
    if (at < size && FindAdtsFrames(bytes + at, size - at) == 0) {
        return SegmentContainer::PackedAac;
    }
    if (at < size && MpegBytesPerSecond(bytes + at, size - at) != 0) {
        return SegmentContainer::PackedMpeg;
    }
    // An MP4 fragment carries its own init in its first box when the playlist names none.
    if (size >= 8 && (std::memcmp(bytes + 4, "ftyp", 4) == 0 || std::memcmp(bytes + 4, "styp", 4) == 0)) {
        return SegmentContainer::Mp4;
    }
    return SegmentContainer::Unknown;
}

DemuxResult SegmentDemuxer::Demux(SegmentContainer container, const uint8_t* init, size_t initSize,
                                  const uint8_t* data, size_t size, SegmentSink& sink)
{
    codec_.clear();
    const AvLibrary* av = Av();
    if (av == nullptr) {
        codec_ = "HLS segments (libavformat cannot be loaded)";
        return DemuxResult::Unsupported;
    }
    const char* demuxer = DemuxerName(container);
    if (demuxer == nullptr || size == 0) {
        return DemuxResult::Damaged;
    }
    // Packed audio: the ID3 tag at its head is timed metadata, not audio.
    if (container == SegmentContainer::PackedAac || container == SegmentContainer::PackedMpeg) {
        Id3Tag tag = ReadId3Tag(data, size);
        if (tag.found && tag.complete) {
            sink.OnId3Tag(data, tag.size);
            data += tag.size;
            size -= tag.size;
        }
    }
    // The demuxer needs the init section and the fragment as one run of bytes: 800 bytes of init
    // and 50000 of fragment are read as 50800. Left empty, joined means that data is read in
    // place, without a copy.
    std::vector<uint8_t> joined;
    if (container == SegmentContainer::Mp4 && init != nullptr && initSize > 0) {
        joined.reserve(initSize + size);
        joined.insert(joined.end(), init, init + initSize);
        joined.insert(joined.end(), data, data + size);
    }
    MemoryInput input{joined.empty() ? data : joined.data(), joined.empty() ? size : joined.size()};
    // Declared after input and joined, so destroyed before them: its callbacks read through both.
    AvDemuxer demuxing(*av);
    if (!demuxing.Open(demuxer, &input, ReadMemory, SeekMemory)) {
        return DemuxResult::Damaged;
    }
    AVFormatContext* format = demuxing.Format();
    AVPacket* packet = demuxing.Packet();
    int audio = -1;  // the stream index of the track played
    // The frames' own durations count the time: timestamps of TS packets name only the first of
    // the frames a PES carries.
    double seconds = 0;
    bool anyFrame = false;
    std::vector<uint8_t> framed;
    // A negative result ends the loop, be it the end of the data or a read error; the frames
    // handed over before it still count as Done. Each path through the body must unref the packet
    // before the next read or a return.
    while (av->readFrame(format, packet) >= 0) {
        const AVCodecParameters* codec = format->streams[packet->stream_index]->codecpar;
        if (codec->codec_id == AV_CODEC_ID_TIMED_ID3) {
            HandTagOver(packet->data, static_cast<size_t>(packet->size), sink);
            av->packetUnref(packet);
            continue;
        }
        // The first audio packet settles the track: until then audio is -1 and any audio stream
        // passes, afterwards packets of other streams are dropped. If that first packet's codec is
        // not playable, the whole segment is Unsupported.
        if (codec->codec_type != AVMEDIA_TYPE_AUDIO || (audio != -1 && packet->stream_index != audio)) {
            av->packetUnref(packet);
            continue;
        }
        if (codec->codec_id != AV_CODEC_ID_AAC && !IsMpegAudio(codec->codec_id)) {
            codec_ = av->codecName(codec->codec_id);
            av->packetUnref(packet);
            return DemuxResult::Unsupported;
        }
        audio = packet->stream_index;
        const uint8_t* frame = packet->data;
        size_t frameSize = static_cast<size_t>(packet->size);
        // The mask 0xF6 keeps the sync and layer bits and ignores the MPEG version and protection
        // bits: 0xF1 and 0xF9 both give 0xF0, while 0xFB (MPEG Layer III) gives 0xF2 and is no
        // ADTS.
        bool adts = frameSize >= 2 && frame[0] == 0xFF && (frame[1] & 0xF6) == 0xF0;
        if (IsMpegAudio(codec->codec_id) && !(frameSize >= 2 && frame[0] == 0xFF && (frame[1] & 0xE0) == 0xE0)) {
            av->packetUnref(packet);  // a damaged stretch between frames: the next frame is played
            continue;
        }
        // Raw AAC, as MP4 samples hold it, gets a header built from the track's configuration; a
        // frame that already begins with one goes through as it is. Without a usable configuration
        // no header can be written, so the segment is given up.
        if (codec->codec_id == AV_CODEC_ID_AAC && !adts) {
            framed.resize(AdtsHeader::kSize + frameSize);
            if (codec->extradata == nullptr ||
                !AdtsHeaderForConfig(codec->extradata, static_cast<size_t>(codec->extradata_size), frameSize,
                                     framed.data())) {
                codec_ = "AAC of a configuration ADTS cannot carry";
                av->packetUnref(packet);
                return DemuxResult::Unsupported;
            }
            std::memcpy(framed.data() + AdtsHeader::kSize, frame, frameSize);
            frame = framed.data();
            frameSize = framed.size();
        }
        // The sink gets the time before this frame's own length is added: with 1024-sample frames
        // at 48000 Hz, 0, then 0.0213, then 0.0427. An empty frame is not handed over and does not
        // stop the loop.
        bool go = frameSize == 0 || sink.OnAudioFrame(frame, frameSize, seconds);
        anyFrame = anyFrame || frameSize > 0;
        seconds += AudioFrameSeconds(frame, frameSize);
        // Not before this point: frame may still point into the packet, and its duration has just
        // been read from there.
        av->packetUnref(packet);
        if (!go) {
            return DemuxResult::Stopped;
        }
    }
    // Tags alone do not make a segment Done, though the sink has already received them.
    return anyFrame ? DemuxResult::Done : DemuxResult::NoAudio;
}

}  // namespace vexacast
