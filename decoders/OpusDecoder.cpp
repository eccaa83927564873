#include "decoders/OpusDecoder.h"

#include <opus/opusfile.h>

#include <algorithm>
#include <cmath>
#include <string_view>
#include <utility>

#include "decoders/FileReadAt.h"
#include "decoders/LinkTitle.h"
#include "decoders/OggPages.h"
#include "decoders/OggReads.h"
#include "decoders/OggStreamInput.h"
#include "decoders/Pcm16.h"
#include "input/MediaSource.h"

namespace vexacast {

namespace {

int ReadStream(void* stream, unsigned char* destination, int count)
{
    return static_cast<int>(static_cast<OggStreamInput*>(stream)->Read(destination, static_cast<size_t>(count)));
}

// Rounded without dither, as libopus gives 16-bit samples: opusfile's own 16-bit conversion
// shapes a dither noise of some LSB into the sound.
int32_t ToSample(float value)
{
    float scaled = value * 32768.0f;
    if (scaled >= 32767.0f) {
        return 32767;
    }
    if (scaled <= -32768.0f) {
        return -32768;
    }
    return static_cast<int32_t>(std::lrintf(scaled));
}

}  // namespace

OpusDecoder::OpusDecoder()
{
    ResetFormat(kRate);
}

OpusDecoder::~OpusDecoder()
{
    Close();
}

int32_t OpusDecoder::Open(const char* name, platform::WindowHandle notifyWindow, bool directMedia,
                          const StreamLimits& limits)
{
    Close();
    std::unique_ptr<MediaSource> media = OpenMediaSource(name, notifyWindow, directMedia, limits);
    if (!media->IsLocal()) {
        return OpenMedia(std::move(media), notifyWindow);
    }
    media.reset();
    int error = 0;
    file_ = op_open_file(name, &error);
    if (!Start()) {
        return 0;
    }
    MeasureHeaders(name);
    return 1;
}

// The bytes of every link's header pages, which a bit rate of the sound leaves out: a cover
// picture in the comments may be larger than the audio of a song.
void OpusDecoder::MeasureHeaders(const char* name)
{
    headerBytes_ = 0;
    platform::FileHandle file = platform::OpenFileForReading(name);
    if (file == platform::kInvalidFile) {
        return;
    }
    ReadAt readAt = FileReadAt(file);
    uint64_t start = 0;
    for (int link = 0; link < op_link_count(file_); ++link) {
        headerBytes_ += OggHeaderBytes(readAt, start, 2);
        opus_int64 bytes = op_raw_total(file_, link);
        start += bytes > 0 ? static_cast<uint64_t>(bytes) : 0;
    }
    platform::CloseFile(file);
}

int32_t OpusDecoder::OpenMedia(std::unique_ptr<MediaSource> media, platform::WindowHandle notifyWindow)
{
    Close();
    media_ = std::move(media);
    window_ = notifyWindow;
    input_ = std::make_unique<OggStreamInput>(media_.get(), MediaKind::Opus);
    // No seek and no tell: an unseekable stream, whose links follow one another.
    const OpusFileCallbacks callbacks = {ReadStream, nullptr, nullptr, nullptr};
    int error = 0;
    file_ = op_open_callbacks(input_.get(), &callbacks, nullptr, 0, &error);
    input_->StopWaiting();
    return Start() ? 1 : 0;
}

bool OpusDecoder::Start()
{
    if (file_ == nullptr) {
        Close();
        return false;
    }
    framesOut_ = 0;
    secondsBefore_ = media_ != nullptr ? media_->SecondsPlayed() : 0.0;
    headerBytes_ = 0;
    link_ = -1;
    lastTitle_.clear();
    ResetFormat(kRate);
    format_->stereo = op_channel_count(file_, -1) >= 2 ? 1 : 0;
    TakeGain();
    TellLinkTitle();
    Format();
    return true;
}

// The R128 tags of a local file's first link. They count from the output gain of its header,
// which libopusfile already applies (its default gain type is the header's).
void OpusDecoder::TakeGain()
{
    gain_ = ReplayGain{};
    const OpusTags* tags = media_ == nullptr ? op_tags(file_, 0) : nullptr;
    if (tags == nullptr) {
        return;
    }
    for (int i = 0; i < tags->comments; ++i) {
        gain_.TakeComment(std::string_view(tags->user_comments[i], static_cast<size_t>(tags->comment_lengths[i])));
    }
}

void OpusDecoder::TellLinkTitle()
{
    int link = op_current_link(file_);
    if (link == link_ || media_ == nullptr) {
        link_ = link;
        return;
    }
    link_ = link;
    const OpusTags* tags = op_tags(file_, -1);
    if (tags == nullptr) {
        return;
    }
    std::string title = LinkTitle(opus_tags_query(tags, "ARTIST", 0), opus_tags_query(tags, "TITLE", 0));
    if (!title.empty() && title != lastTitle_) {
        lastTitle_ = title;
        PostLinkTitle(window_, title);
    }
}

int32_t OpusDecoder::Read(void* destination, uint32_t* count)
{
    if (file_ == nullptr) {
        *count = 0;
        return 0;
    }
    const uint32_t frameBytes = FrameBytes();
    auto* out = static_cast<uint8_t*>(destination);
    return ReadOggPieces(input_.get(), *count / frameBytes * frameBytes, kMaxReadFailures, count,
                         [this, out, frameBytes](uint32_t written, uint32_t room) -> long {
                             // 120 ms at 48 kHz, the longest packet, in two channels.
                             float pcm[5760 * 2];
                             int frames = op_read_float_stereo(file_, pcm, static_cast<int>(std::min<uint32_t>(room / frameBytes, 5760)) * 2);
                             if (frames <= 0) {
                                 if (input_ != nullptr && input_->OtherLinkAhead()) {
                                     PassOn(std::move(media_), input_->TakeLinkBytes(), input_->LinkKind(), PlayedSeconds());
                                     return kOggEnd;
                                 }
                                 return frames;
                             }
                             TellLinkTitle();
                             uint8_t* at = out + written;
                             for (int i = 0; i < frames; ++i) {
                                 if (format_->stereo != 0) {
                                     at = PutPcm16(at, ToSample(pcm[2 * i]));
                                     at = PutPcm16(at, ToSample(pcm[2 * i + 1]));
                                 } else {
                                     at = PutPcm16(at, ToSample((pcm[2 * i] + pcm[2 * i + 1]) * 0.5f));
                                 }
                             }
                             framesOut_ += static_cast<uint64_t>(frames);
                             return static_cast<long>(frames) * frameBytes;
                         });
}

void OpusDecoder::Rebuffer()
{
    if (media_ != nullptr) {
        media_->Rebuffer();
    }
}

void OpusDecoder::Seek(int32_t position, int32_t scale)
{
    if (file_ == nullptr || media_ != nullptr || scale <= 0) {
        return;
    }
    double f = std::clamp(static_cast<double>(position) / scale, 0.0, 1.0);
    ogg_int64_t total = op_pcm_total(file_, -1);
    if (total < 0) {
        return;
    }
    auto target = static_cast<ogg_int64_t>(static_cast<double>(total) * f);
    if (op_pcm_seek(file_, target) == 0) {
        framesOut_ = static_cast<uint64_t>(target);
    }
}

AudioFormat* OpusDecoder::Format()
{
    if (file_ != nullptr) {
        if (media_ == nullptr) {
            ogg_int64_t total = op_pcm_total(file_, -1);
            opus_int64 bytes = op_raw_total(file_, -1);
            uint64_t audio = bytes > 0 && static_cast<uint64_t>(bytes) > headerBytes_ ? bytes - headerBytes_ : 0;
            format_->bitrateKbps = total > 0 ? static_cast<int32_t>(audio * 8 * kRate / static_cast<uint64_t>(total) / 1000) : 0;
            format_->totalSeconds = total > 0 ? static_cast<int32_t>(total / kRate) : 0;
        } else {
            // Since the last look; nothing new keeps the last estimate.
            opus_int32 bitrate = op_bitrate_instant(file_);
            if (bitrate > 0) {
                format_->bitrateKbps = (bitrate + 500) / 1000;
            }
            format_->totalSeconds = Position();
        }
    }
    return format_.get();
}

double OpusDecoder::PlayedSeconds() const
{
    return secondsBefore_ + static_cast<double>(framesOut_) / kRate;
}

int32_t OpusDecoder::Position()
{
    return static_cast<int32_t>(PlayedSeconds());
}

void OpusDecoder::Close()
{
    if (file_ != nullptr) {
        op_free(file_);
        file_ = nullptr;
    }
    input_.reset();
    media_.reset();
    window_ = nullptr;
}

}  // namespace vexacast
