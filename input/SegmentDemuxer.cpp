#include "input/SegmentDemuxer.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "input/AdtsHeader.h"
#include "input/AvLibrary.h"
#include "input/Id3Frames.h"
#include "input/StreamParsers.h"

namespace vexacast {

namespace {

constexpr size_t kIoBufferSize = 32768;
constexpr uint8_t kTsSync = 0x47;
constexpr size_t kTsPacket = 188;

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
    if ((whence & AVSEEK_SIZE) != 0) {
        return static_cast<int64_t>(input->size);
    }
    int64_t base = 0;
    switch (whence & ~AVSEEK_FORCE) {
    case SEEK_SET: base = 0; break;
    case SEEK_CUR: base = static_cast<int64_t>(input->at); break;
    case SEEK_END: base = static_cast<int64_t>(input->size); break;
    default: return -1;
    }
    if (offset < -base || offset > static_cast<int64_t>(input->size) - base) {
        return -1;
    }
    input->at = static_cast<size_t>(base + offset);
    return static_cast<int64_t>(input->at);
}

// A segment never makes the demuxer open anything else (an MP4 data reference, a playlist).
int RefuseOpen(AVFormatContext*, AVIOContext**, const char*, int, AVDictionary**)
{
    return AVERROR(EPERM);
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

// The playing time of one ADTS or MPEG audio frame, from its header; 0 when it has none.
double FrameSeconds(const uint8_t* frame, size_t size)
{
    AdtsHeader adts;
    if (ReadAdtsHeader(frame, size, &adts)) {
        return static_cast<double>(adts.samples) / adts.sampleRate;
    }
    if (size < 4 || frame[0] != 0xFF || (frame[1] & 0xE0) != 0xE0) {
        return 0;
    }
    static constexpr uint32_t kRates[4][3] = {{11025, 12000, 8000}, {0, 0, 0}, {22050, 24000, 16000}, {44100, 48000, 32000}};
    uint32_t version = (frame[1] >> 3) & 3;  // 0: 2.5, 2: 2, 3: 1
    uint32_t layer = (frame[1] >> 1) & 3;    // 3: I, 2: II, 1: III
    uint32_t rateIndex = (frame[2] >> 2) & 3;
    if (version == 1 || layer == 0 || rateIndex == 3) {
        return 0;
    }
    uint32_t samples = layer == 3 ? 384 : (layer == 1 && version != 3 ? 576 : 1152);
    return static_cast<double>(samples) / kRates[version][rateIndex];
}

bool IsMpegAudio(AVCodecID codec)
{
    return codec == AV_CODEC_ID_MP3 || codec == AV_CODEC_ID_MP2 || codec == AV_CODEC_ID_MP1;
}

// The demuxer's state for one segment, freed in one place whatever ends the reading.
class Demuxing {
public:
    explicit Demuxing(const AvLibrary& av) : av_(av) {}
    ~Demuxing()
    {
        av_.packetFree(&packet_);
        if (format_ != nullptr) {
            av_.closeInput(&format_);
        }
        if (io_ != nullptr) {
            av_.freep(&io_->buffer);
            av_.ioContextFree(&io_);
        }
    }

    bool Open(const char* demuxer, const std::vector<uint8_t>& joined, const uint8_t* data, size_t size)
    {
        input_.bytes = joined.empty() ? data : joined.data();
        input_.size = joined.empty() ? size : joined.size();
        const AVInputFormat* format = av_.findInputFormat(demuxer);
        auto* buffer = static_cast<uint8_t*>(av_.malloc(kIoBufferSize));
        if (format == nullptr || buffer == nullptr) {
            av_.free(buffer);
            return false;
        }
        io_ = av_.ioAllocContext(buffer, kIoBufferSize, 0, &input_, ReadMemory, nullptr, SeekMemory);
        format_ = av_.formatAllocContext();
        packet_ = av_.packetAlloc();
        if (io_ == nullptr || format_ == nullptr || packet_ == nullptr) {
            if (io_ == nullptr) {
                av_.free(buffer);
            }
            return false;
        }
        format_->pb = io_;
        format_->flags |= AVFMT_FLAG_CUSTOM_IO;
        format_->io_open = RefuseOpen;
        // avformat_open_input frees the context when it fails.
        if (av_.openInput(&format_, "", format, nullptr) < 0) {
            format_ = nullptr;
            return false;
        }
        return true;
    }

    AVFormatContext* format_ = nullptr;
    AVPacket* packet_ = nullptr;

private:
    const AvLibrary& av_;
    MemoryInput input_;
    AVIOContext* io_ = nullptr;
};

}  // namespace

SegmentContainer SegmentContainerOf(const uint8_t* bytes, size_t size, bool hasInitSection)
{
    if (hasInitSection) {
        return SegmentContainer::Mp4;
    }
    if (size >= kTsPacket && bytes[0] == kTsSync && (size < 2 * kTsPacket || bytes[kTsPacket] == kTsSync)) {
        return SegmentContainer::TransportStream;
    }
    Id3Tag tag = ReadId3Tag(bytes, size);
    size_t at = tag.found && tag.complete ? tag.size : 0;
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
    std::vector<uint8_t> joined;
    if (container == SegmentContainer::Mp4 && init != nullptr && initSize > 0) {
        joined.reserve(initSize + size);
        joined.insert(joined.end(), init, init + initSize);
        joined.insert(joined.end(), data, data + size);
    }
    Demuxing demuxing(*av);
    if (!demuxing.Open(demuxer, joined, data, size)) {
        return DemuxResult::Damaged;
    }
    AVFormatContext* format = demuxing.format_;
    AVPacket* packet = demuxing.packet_;
    int audio = -1;  // the stream index of the track played
    // The frames' own durations count the time: timestamps of TS packets name only the first of
    // the frames a PES carries.
    double seconds = 0;
    bool anyFrame = false;
    std::vector<uint8_t> framed;
    while (av->readFrame(format, packet) >= 0) {
        const AVCodecParameters* codec = format->streams[packet->stream_index]->codecpar;
        if (codec->codec_id == AV_CODEC_ID_TIMED_ID3) {
            sink.OnId3Tag(packet->data, static_cast<size_t>(packet->size));
            av->packetUnref(packet);
            continue;
        }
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
        bool adts = frameSize >= 2 && frame[0] == 0xFF && (frame[1] & 0xF6) == 0xF0;
        if (IsMpegAudio(codec->codec_id) && !(frameSize >= 2 && frame[0] == 0xFF && (frame[1] & 0xE0) == 0xE0)) {
            av->packetUnref(packet);  // a damaged stretch between frames: the next frame is played
            continue;
        }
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
        bool go = frameSize == 0 || sink.OnAudioFrame(frame, frameSize, seconds);
        anyFrame = anyFrame || frameSize > 0;
        seconds += FrameSeconds(frame, frameSize);
        av->packetUnref(packet);
        if (!go) {
            return DemuxResult::Stopped;
        }
    }
    return anyFrame ? DemuxResult::Done : DemuxResult::NoAudio;
}

}  // namespace vexacast
