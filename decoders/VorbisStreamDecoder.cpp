#include "decoders/VorbisStreamDecoder.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "decoders/LinkTitle.h"
#include "decoders/OggReads.h"
#include "decoders/OggStreamInput.h"
#include "input/MediaSource.h"

namespace vexacast {

namespace {

size_t ReadStream(void* destination, size_t size, size_t count, void* stream)
{
    if (size == 0) {
        return 0;
    }
    return static_cast<OggStreamInput*>(stream)->Read(destination, size * count) / size;
}

uint32_t ByteRate(const AudioFormat& format)
{
    return static_cast<uint32_t>(format.sampleRate) * (format.stereo != 0 ? 4u : 2u);
}

}  // namespace

VorbisStreamDecoder::VorbisStreamDecoder() = default;

VorbisStreamDecoder::~VorbisStreamDecoder()
{
    Close();
}

int32_t VorbisStreamDecoder::Open(const char* name, platform::WindowHandle notifyWindow, bool directMedia,
                                  const StreamLimits& limits)
{
    Close();
    return OpenMedia(OpenMediaSource(name, notifyWindow, directMedia, limits), notifyWindow);
}

int32_t VorbisStreamDecoder::OpenMedia(std::unique_ptr<MediaSource> media, platform::WindowHandle notifyWindow)
{
    Close();
    media_ = std::move(media);
    window_ = notifyWindow;
    input_ = std::make_unique<OggStreamInput>(media_.get(), MediaKind::VorbisStream);
    std::memset(&vorbisFile_, 0, sizeof vorbisFile_);
    // No seek and no tell: an unseekable stream, whose links follow one another.
    ov_callbacks callbacks = {ReadStream, nullptr, nullptr, nullptr};
    int opened = ov_open_callbacks(input_.get(), &vorbisFile_, nullptr, 0, callbacks);
    input_->StopWaiting();
    if (opened < 0) {
        input_.reset();
        media_.reset();
        return 0;
    }
    open_ = true;
    serial_ = -1;
    lastTitle_.clear();
    pending_.clear();
    pendingAt_ = 0;
    bytesOut_ = 0;
    secondsBefore_ = media_->SecondsPlayed();
    ResetFormat();
    if (!EnterLink()) {
        Close();
        return 0;
    }
    return 1;
}

bool VorbisStreamDecoder::EnterLink()
{
    serial_ = ov_serialnumber(&vorbisFile_, -1);
    vorbis_info* info = ov_info(&vorbisFile_, -1);
    if (info == nullptr || info->channels < 1 || info->channels > 2 || info->rate <= 0) {
        return false;
    }
    int32_t rate = static_cast<int32_t>(info->rate);
    int32_t stereo = info->channels == 2 ? 1 : 0;
    if (rate != format_->sampleRate || stereo != format_->stereo) {
        if (format_->sampleRate > 0) {
            secondsBefore_ += static_cast<double>(bytesOut_) / ByteRate(*format_);
        }
        bytesOut_ = 0;
        format_->sampleRate = rate;
        format_->stereo = stereo;
    }
    long nominal = info->bitrate_nominal;
    format_->bitrateKbps = nominal > 0 ? static_cast<int32_t>(nominal / 1000) : 0;
    vorbis_comment* comment = ov_comment(&vorbisFile_, -1);
    if (comment != nullptr) {
        std::string title = LinkTitle(vorbis_comment_query(comment, "ARTIST", 0),
                                      vorbis_comment_query(comment, "TITLE", 0));
        if (!title.empty() && title != lastTitle_) {
            lastTitle_ = title;
            PostLinkTitle(window_, title);
        }
    }
    return true;
}

int32_t VorbisStreamDecoder::Read(void* destination, uint32_t* count)
{
    if (!open_) {
        *count = 0;
        return 0;
    }
    const uint32_t frameBytes = FrameBytes();
    auto* out = static_cast<uint8_t*>(destination);
    return ReadOggPieces(input_.get(), *count / frameBytes * frameBytes, kMaxReadFailures, count,
                         [this, out](uint32_t written, uint32_t room) { return ReadPiece(out + written, room); });
}

long VorbisStreamDecoder::ReadPiece(uint8_t* out, uint32_t room)
{
    if (pendingAt_ < pending_.size()) {
        size_t n = std::min<size_t>(pending_.size() - pendingAt_, room);
        std::memcpy(out, pending_.data() + pendingAt_, n);
        pendingAt_ += n;
        bytesOut_ += n;
        return static_cast<long>(n);
    }
    char chunk[4096];
    int section = 0;
    long got = ov_read(&vorbisFile_, chunk, static_cast<int>(std::min<uint32_t>(sizeof chunk, room)), 0, 2, 1,
                       &section);
    if (got <= 0) {
        if (input_->OtherLinkAhead()) {
            PassOn(std::move(media_), input_->TakeLinkBytes(), input_->LinkKind(), PlayedSeconds());
            return kOggEnd;
        }
        return got;
    }
    if (ov_serialnumber(&vorbisFile_, -1) != serial_) {
        AudioFormat before = *format_;
        if (!EnterLink()) {
            return kOggEnd;
        }
        if (before.sampleRate != format_->sampleRate || before.stereo != format_->stereo) {
            // The new link's sound waits until its format has been taken.
            pending_.assign(chunk, chunk + got);
            pendingAt_ = 0;
            return kOggStopShort;
        }
    }
    std::memcpy(out, chunk, static_cast<size_t>(got));
    bytesOut_ += static_cast<uint64_t>(got);
    return got;
}

void VorbisStreamDecoder::Rebuffer()
{
    if (media_ != nullptr) {
        media_->Rebuffer();
    }
}

AudioFormat* VorbisStreamDecoder::Format()
{
    format_->totalSeconds = Position();
    return format_.get();
}

double VorbisStreamDecoder::PlayedSeconds() const
{
    uint32_t rate = format_->sampleRate > 0 ? ByteRate(*format_) : 0;
    return secondsBefore_ + (rate > 0 ? static_cast<double>(bytesOut_) / rate : 0.0);
}

int32_t VorbisStreamDecoder::Position()
{
    return static_cast<int32_t>(PlayedSeconds());
}

void VorbisStreamDecoder::Close()
{
    if (open_) {
        ov_clear(&vorbisFile_);
        open_ = false;
    }
    input_.reset();
    media_.reset();
    window_ = nullptr;
}

}  // namespace vexacast
