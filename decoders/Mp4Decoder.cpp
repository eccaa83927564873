#include "decoders/Mp4Decoder.h"

#include <neaacdec.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "decoders/FaadOutput.h"
#include "decoders/GaplessSetting.h"
#include "decoders/Mp4Tracks.h"
#include "input/AdtsHeader.h"
#include "input/AvDemuxer.h"
#include "input/AvLibrary.h"
#include "input/MediaSource.h"

namespace vexacast {

namespace {

// Far beyond any real sample count, and far from overflowing the sums made of it.
constexpr double kMaxSample = 4.0e18;

int64_t Clamped(double value)
{
    return static_cast<int64_t>(std::clamp(std::floor(value), -kMaxSample, kMaxSample));
}

// The priming and the length of the sound that an iTunSMPB tag ("0 PRIMING PADDING LENGTH ...",
// in hexadecimal) gives, in the track's samples; false for a tag without them.
bool ReadItunSmpb(const char* text, int64_t* priming, int64_t* length)
{
    unsigned long long fields[4] = {};
    for (unsigned long long& field : fields) {
        char* end = nullptr;
        field = std::strtoull(text, &end, 16);
        if (end == text) {
            return false;
        }
        text = end;
    }
    if (fields[1] >= 16384 || fields[3] == 0 || fields[3] > static_cast<unsigned long long>(kMaxSample)) {
        return false;
    }
    *priming = static_cast<int64_t>(fields[1]);
    *length = static_cast<int64_t>(fields[3]);
    return true;
}

}  // namespace

Mp4Decoder::Mp4Decoder() = default;

Mp4Decoder::~Mp4Decoder()
{
    Close();
}

int Mp4Decoder::ReadInput(void* opaque, uint8_t* destination, int count)
{
    auto* input = static_cast<FileInput*>(opaque);
    uint32_t got = 0;
    if (count <= 0 || !platform::ReadFile(input->file, destination, static_cast<uint32_t>(count), &got)) {
        return AVERROR(EIO);
    }
    input->at += got;
    return got == 0 ? AVERROR_EOF : static_cast<int>(got);
}

int64_t Mp4Decoder::SeekInput(void* opaque, int64_t offset, int whence)
{
    auto* input = static_cast<FileInput*>(opaque);
    int64_t to = AvDemuxer::SeekTarget(offset, whence, input->at, input->size);
    if (to < 0 || (whence & AVSEEK_SIZE) != 0) {
        return to;
    }
    if (!platform::SeekFile(input->file, to, platform::SeekOrigin::Begin, nullptr)) {
        return -1;
    }
    input->at = to;
    return to;
}

int32_t Mp4Decoder::Open(const char* name, platform::WindowHandle notifyWindow, bool directMedia,
                         const StreamLimits& limits)
{
    Close();
    Reset();
    av_ = Av();
    if (av_ == nullptr) {
        return 0;
    }
    media_ = OpenMediaSource(name, notifyWindow, directMedia, limits);
    input_ = FileInput{media_->LocalFileHandle(), 0, 0};
    input_.size = media_->IsLocal() ? platform::FileSize(input_.file) : -1;
    if (input_.file == platform::kInvalidFile || input_.size <= 0) {
        Close();
        return 0;
    }
    // The boxes are walked before the demuxer reads the file, whose place it keeps to itself.
    platform::FileHandle file = input_.file;
    Mp4Contents contents = ReadMp4Contents(
        [file](uint64_t offset, void* destination, uint32_t count) {
            uint32_t got = 0;
            return platform::SeekFile(file, static_cast<int64_t>(offset), platform::SeekOrigin::Begin, nullptr) &&
                   platform::ReadFile(file, destination, count, &got) && got == count;
        },
        static_cast<uint64_t>(input_.size));
    demuxer_ = std::make_unique<AvDemuxer>(*av_);
    if (!platform::SeekFile(file, 0, platform::SeekOrigin::Begin, nullptr) ||
        !demuxer_->Open("mov", &input_, ReadInput, SeekInput) || !OpenTrack() || !PlausibleIndex()) {
        Close();
        return 0;
    }
    // The freeform "----:com.apple.iTunes:replaygain_*" items are in the file's metadata by name.
    gain_ = ReplayGain{};
    for (const AVDictionaryEntry* tag = nullptr;
         (tag = av_->dictGet(demuxer_->Format()->metadata, "", tag, AV_DICT_IGNORE_SUFFIX)) != nullptr;) {
        gain_.Take(tag->key, tag->value);
    }
    if (contents.tracks.size() == demuxer_->Format()->nb_streams) {
        TakeExactLength(contents, contents.tracks[static_cast<size_t>(track_)]);
    }
    gapless_ = GaplessPlayback();
    // The first frame decides the format (libfaad2 gives nothing for the first packet, whose
    // frame it has nothing to overlap with).
    while (pcmFrames_ == 0) {
        if (!DecodePacket()) {
            Close();
            return 0;
        }
    }
    TakeLength();
    skipTo_ = gapless_ ? 0 : INT64_MIN;
    lengthLimit_ = gapless_ ? length_ : 0;
    next_ = std::max<int64_t>(pcmStart_, skipTo_);
    format_->sixteenBit = 1;
    Format();
    return 1;
}

// A sample table that the file cannot hold (a damaged fragment's run of millions of samples) makes
// libavformat's seek search its index for ever: such a file is refused, and not sought where a
// later fragment brings such a run. No AAC frame is smaller than a few bytes.
bool Mp4Decoder::PlausibleIndex() const
{
    constexpr int64_t kSmallestPacket = 4;
    constexpr int64_t kSlack = 64;
    int entries = av_->indexEntries(demuxer_->Format()->streams[track_]);
    return entries <= input_.size / kSmallestPacket + kSlack;
}

// The first AAC track that libfaad2 takes; every other track is passed over unread.
bool Mp4Decoder::OpenTrack()
{
    AVFormatContext* format = demuxer_->Format();
    for (unsigned i = 0; i < format->nb_streams; ++i) {
        AVStream* stream = format->streams[i];
        const AVCodecParameters* codec = stream->codecpar;
        stream->discard = AVDISCARD_ALL;
        if (track_ >= 0 || codec->codec_type != AVMEDIA_TYPE_AUDIO || codec->codec_id != AV_CODEC_ID_AAC ||
            codec->extradata == nullptr || codec->extradata_size <= 0 || stream->time_base.num <= 0 ||
            stream->time_base.den <= 0) {
            continue;
        }
        handle_ = OpenFaadDecoder();
        unsigned long rate = 0;
        unsigned char channels = 0;
        if (handle_ == nullptr || NeAACDecInit2(static_cast<NeAACDecHandle>(handle_), codec->extradata,
                                                static_cast<unsigned long>(codec->extradata_size), &rate, &channels) < 0) {
            if (handle_ != nullptr) {
                NeAACDecClose(static_cast<NeAACDecHandle>(handle_));
                handle_ = nullptr;
            }
            continue;
        }
        track_ = static_cast<int>(i);
        stream->discard = AVDISCARD_DEFAULT;
        // libfaad2's own reading of the config takes a mono one for two channels.
        channelConfig_ = ConfigChannels(codec->extradata, static_cast<size_t>(codec->extradata_size));
        timeBaseNum_ = stream->time_base.num;
        timeBaseDen_ = stream->time_base.den;
    }
    return track_ >= 0;
}

bool Mp4Decoder::ReadPacket()
{
    AVFormatContext* format = demuxer_->Format();
    AVPacket* packet = demuxer_->Packet();
    while (av_->readFrame(format, packet) >= 0) {
        if (packet->stream_index == track_ && packet->size > 0) {
            if (firstPacket_) {
                // An edit list moves the first packets before 0 by the priming it records; without
                // one, an iTunSMPB tag may tell it.
                firstPacket_ = false;
                const AVDictionaryEntry* tag = av_->dictGet(format->metadata, "iTunSMPB", nullptr, 0);
                int64_t priming = 0;
                int64_t length = 0;
                if (packet->pts != AV_NOPTS_VALUE && packet->pts >= 0 && tag != nullptr &&
                    ReadItunSmpb(tag->value, &priming, &length)) {
                    primingTimestamps_ = packet->pts + priming;
                    tagLength_ = length;
                }
            }
            return true;
        }
        av_->packetUnref(packet);
    }
    return false;
}

bool Mp4Decoder::DecodePacket()
{
    while (!ended_) {
        if (!ReadPacket()) {
            ended_ = true;
            break;
        }
        AVPacket* packet = demuxer_->Packet();
        int64_t pts = packet->pts;
        trackBytes_ += static_cast<uint64_t>(packet->size);
        trackTimestamps_ += packet->duration > 0 ? static_cast<uint64_t>(packet->duration) : 0;
        NeAACDecFrameInfo info;
        std::memset(&info, 0, sizeof info);
        void* samples = NeAACDecDecode(static_cast<NeAACDecHandle>(handle_), &info, packet->data,
                                       static_cast<unsigned long>(packet->size));
        av_->packetUnref(packet);
        if (info.error != 0 || samples == nullptr || info.channels == 0) {
            if (++badPackets_ > kMaxBadPackets) {
                ended_ = true;
            }
            continue;
        }
        badPackets_ = 0;
        if (format_->sampleRate == 0) {
            format_->sampleRate = static_cast<int32_t>(info.samplerate);
            sbr_ = info.sbr != NO_SBR;
        }
        if (info.samples == 0) {
            continue;
        }
        if (!stereoKnown_) {
            // The first sound tells the output format: spectral band replication's rate and
            // parametric stereo show only in decoded frames, and libfaad2 gives a single channel
            // as two alike where parametric stereo may turn it into two.
            stereoKnown_ = true;
            format_->stereo = channelConfig_ == 1 && info.ps == 0 ? 0 : 1;
        }
        pcm_ = static_cast<const int16_t*>(samples);
        pcmChannels_ = info.channels;
        pcmFrames_ = static_cast<uint32_t>(info.samples / info.channels);
        pcmIndex_ = 0;
        packetFrames_ = pcmFrames_;
        pcmStart_ = pts != AV_NOPTS_VALUE ? ToOutput(pts) : decodedEnd_;
        decodedEnd_ = pcmStart_ + pcmFrames_;
        return true;
    }
    pcmFrames_ = pcmIndex_ = 0;
    return false;
}

int64_t Mp4Decoder::ToOutput(int64_t timestamp) const
{
    return Clamped((static_cast<double>(timestamp) - static_cast<double>(primingTimestamps_)) *
                   static_cast<double>(timeBaseNum_) * format_->sampleRate / static_cast<double>(timeBaseDen_));
}

int64_t Mp4Decoder::FromOutput(int64_t sample) const
{
    if (format_->sampleRate <= 0) {
        return 0;
    }
    return Clamped(static_cast<double>(sample) * static_cast<double>(timeBaseDen_) /
                   (static_cast<double>(timeBaseNum_) * format_->sampleRate)) +
           primingTimestamps_;
}

// libavformat holds the track to its edit list's length, which is counted in the movie's time
// scale (milliseconds in ffmpeg's files): a sound of 136,771 samples at 44.1 kHz is 3,101 ms,
// 17 samples short. The sample table's length less the edit's start is exact, and is taken where
// the two agree within a tick of the movie's scale.
void Mp4Decoder::TakeExactLength(const Mp4Contents& contents, const Mp4Track& track)
{
    if (track.editStart < 0 || track.editDuration == 0 || contents.movieTimeScale == 0 || timeBaseNum_ != 1 ||
        track.timeScale != timeBaseDen_ || track.duration <= static_cast<uint64_t>(track.editStart)) {
        return;
    }
    double exact = static_cast<double>(track.duration - static_cast<uint64_t>(track.editStart));
    double tick = static_cast<double>(track.timeScale) / contents.movieTimeScale;
    double edit = static_cast<double>(track.editDuration) * tick;
    if (std::fabs(exact - edit) <= tick + 1 && exact < kMaxSample) {
        exactLength_ = static_cast<int64_t>(exact);
    }
}

// The track's own duration (an iTunSMPB tag's, the edit list's made exact, libavformat's), else
// the file's.
void Mp4Decoder::TakeLength()
{
    AVFormatContext* format = demuxer_->Format();
    const AVStream* stream = format->streams[track_];
    length_ = 0;
    if (tagLength_ > 0) {
        length_ = ToOutput(primingTimestamps_ + tagLength_);
    } else if (exactLength_ > 0) {
        length_ = ToOutput(exactLength_);
    } else if (stream->duration != AV_NOPTS_VALUE && stream->duration > 0) {
        length_ = ToOutput(stream->duration + primingTimestamps_);
    } else if (format->duration != AV_NOPTS_VALUE && format->duration > 0) {
        length_ = Clamped(static_cast<double>(format->duration) * format_->sampleRate / AV_TIME_BASE);
    }
    length_ = std::max<int64_t>(length_, 0);
}

int32_t Mp4Decoder::Read(void* destination, uint32_t* count)
{
    if (demuxer_ == nullptr || format_->sampleRate == 0) {
        *count = 0;
        return 0;
    }
    const uint32_t frameBytes = FrameBytes();
    const uint32_t wanted = *count / frameBytes;
    auto* out = static_cast<uint8_t*>(destination);
    uint32_t written = 0;
    bool more = true;
    while (written < wanted) {
        if (pcmIndex_ >= pcmFrames_ && !DecodePacket()) {
            more = false;
            break;
        }
        int64_t at = pcmStart_ + pcmIndex_;
        uint32_t left = pcmFrames_ - pcmIndex_;
        if (at < skipTo_) {
            pcmIndex_ += static_cast<uint32_t>(std::min<int64_t>(left, skipTo_ - at));
            continue;
        }
        if (lengthLimit_ > 0 && at >= lengthLimit_) {
            more = false;
            break;
        }
        uint32_t n = std::min(left, wanted - written);
        if (lengthLimit_ > 0) {
            n = static_cast<uint32_t>(std::min<int64_t>(n, lengthLimit_ - at));
        }
        out = PutFaadFrames(out, pcm_ + size_t{pcmIndex_} * pcmChannels_, pcmChannels_, n, format_->stereo != 0);
        pcmIndex_ += n;
        written += n;
        next_ = at + n;
    }
    *count = written * frameBytes;
    return more ? 1 : 0;
}

void Mp4Decoder::Seek(int32_t position, int32_t scale)
{
    if (demuxer_ == nullptr || scale <= 0 || length_ <= 0 || format_->sampleRate == 0 || !PlausibleIndex()) {
        return;
    }
    double f = std::clamp(static_cast<double>(position) / scale, 0.0, 1.0);
    auto target = static_cast<int64_t>(f * static_cast<double>(length_));
    int64_t preroll = int64_t{packetFrames_} * (sbr_ ? kSbrSeekPreroll : kSeekPreroll);
    // The packet at or before the preroll's start; before the first packet, the first.
    if (av_->seekFrame(demuxer_->Format(), track_, FromOutput(target - preroll), AVSEEK_FLAG_BACKWARD) < 0 &&
        av_->seekFrame(demuxer_->Format(), track_, INT64_MIN, AVSEEK_FLAG_BACKWARD | AVSEEK_FLAG_ANY) < 0) {
        return;
    }
    // The first packet decoded after the seek only primes the frame overlap (its own output is
    // dropped by libfaad2, as at the start).
    NeAACDecPostSeekReset(static_cast<NeAACDecHandle>(handle_), 0);
    pcmFrames_ = pcmIndex_ = 0;
    ended_ = false;
    badPackets_ = 0;
    skipTo_ = target > 0 || gapless_ ? target : INT64_MIN;
    next_ = target;
    decodedEnd_ = target;
}

AudioFormat* Mp4Decoder::Format()
{
    if (demuxer_ != nullptr && format_->sampleRate > 0) {
        int64_t bitRate = demuxer_->Format()->streams[track_]->codecpar->bit_rate;
        if (bitRate <= 0 && trackTimestamps_ > 0) {
            bitRate = static_cast<int64_t>(static_cast<double>(trackBytes_) * 8 * static_cast<double>(timeBaseDen_) /
                                           (static_cast<double>(trackTimestamps_) * static_cast<double>(timeBaseNum_)));
        }
        format_->bitrateKbps = static_cast<int32_t>(std::clamp<int64_t>(bitRate / 1000, 0, INT32_MAX));
        format_->totalSeconds = static_cast<int32_t>(std::min<int64_t>(length_ / format_->sampleRate, INT32_MAX));
    }
    format_->totalSeconds = std::max(format_->totalSeconds, Position());
    return format_.get();
}

int32_t Mp4Decoder::Position()
{
    if (format_->sampleRate <= 0 || next_ <= 0) {
        return 0;
    }
    return static_cast<int32_t>(std::min<int64_t>(next_ / format_->sampleRate, INT32_MAX));
}

// The record and the position stay as they were when the medium ended: the engine reads them
// after the output has closed the decoder.
void Mp4Decoder::Close()
{
    if (handle_ != nullptr) {
        NeAACDecClose(static_cast<NeAACDecHandle>(handle_));
        handle_ = nullptr;
    }
    demuxer_.reset();
    media_.reset();
    input_ = FileInput{};
    pcm_ = nullptr;
    pcmFrames_ = pcmIndex_ = 0;
}

void Mp4Decoder::Reset()
{
    track_ = -1;
    pcmChannels_ = packetFrames_ = 0;
    primingTimestamps_ = tagLength_ = exactLength_ = 0;
    firstPacket_ = true;
    stereoKnown_ = false;
    length_ = lengthLimit_ = skipTo_ = next_ = decodedEnd_ = pcmStart_ = 0;
    badPackets_ = 0;
    ended_ = false;
    trackBytes_ = trackTimestamps_ = 0;
    channelConfig_ = 0;
    sbr_ = false;
    ResetFormat();
}

}  // namespace vexacast
