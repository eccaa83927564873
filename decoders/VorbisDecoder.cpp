#include "decoders/VorbisDecoder.h"

#include <climits>
#include <cstring>
#include <string_view>

#include "decoders/OggReads.h"
#include "platform/File.h"

namespace vexacast {

namespace {

// Whole seconds of a vorbisfile time, which the granule positions of a damaged file can make
// negative or larger than any count of seconds.
int32_t WholeSeconds(double seconds)
{
    if (!(seconds >= 0.0)) {
        return 0;
    }
    return seconds < static_cast<double>(INT32_MAX) ? static_cast<int32_t>(seconds) : INT32_MAX;
}

}  // namespace

int32_t VorbisDecoder::Open(const char* path, platform::WindowHandle, bool, const StreamLimits&)
{
    Close();
    // Through the platform's open, which refuses what is not a regular file without blocking.
    file_ = platform::OpenStreamForReading(path);
    if (file_ == nullptr) {
        return 0;
    }
    std::memset(&vorbisFile_, 0, sizeof vorbisFile_);
    if (ov_open(file_, &vorbisFile_, nullptr, 0) < 0) {
        // A failed ov_open leaves the file to its caller.
        std::fclose(file_);
        file_ = nullptr;
        return 0;
    }
    vorbis_info* info = ov_info(&vorbisFile_, -1);
    if (ov_streams(&vorbisFile_) != 1 || info == nullptr || info->channels > 2) {
        Close();
        return 0;
    }
    gain_ = ReplayGain{};
    if (const vorbis_comment* comment = ov_comment(&vorbisFile_, -1); comment != nullptr) {
        for (int i = 0; i < comment->comments; ++i) {
            gain_.TakeComment(std::string_view(comment->user_comments[i], static_cast<size_t>(comment->comment_lengths[i])));
        }
    }
    format_->sixteenBit = 1;
    format_->bitrateKbps = static_cast<int32_t>(ov_bitrate(&vorbisFile_, -1) / 1000);
    format_->totalSeconds = static_cast<int32_t>(ov_time_total(&vorbisFile_, -1));
    format_->sampleRate = static_cast<int32_t>(info->rate);
    format_->stereo = info->channels == 2 ? 1 : 0;
    return 1;
}

int32_t VorbisDecoder::Read(void* destination, uint32_t* count)
{
    auto* bytes = static_cast<char*>(destination);
    return ReadOggPieces(nullptr, *count, kMaxReadFailures, count, [this, bytes](uint32_t written, uint32_t room) {
        int length = room > static_cast<uint32_t>(INT_MAX) ? INT_MAX : static_cast<int>(room);
        return ov_read(&vorbisFile_, bytes + written, length, 0, 2, 1, &currentSection_);
    });
}

void VorbisDecoder::Seek(int32_t position, int32_t scale)
{
    if (scale <= 0) {
        return;
    }
    if (position < 0) {
        position = 0;
    } else if (position > scale) {
        position = scale;
    }
    float fraction = static_cast<float>(static_cast<double>(position) / scale);
    ogg_int64_t total = ov_pcm_total(&vorbisFile_, -1);
    auto target = static_cast<ogg_int64_t>(static_cast<double>(total) * fraction);
    ov_pcm_seek(&vorbisFile_, target);
}

int32_t VorbisDecoder::Position()
{
    // A seek vorbisfile could not make leaves it no sample position (-1), and its time of that
    // position is read from outside its own tables.
    if (ov_pcm_tell(&vorbisFile_) < 0) {
        return 0;
    }
    return WholeSeconds(ov_time_tell(&vorbisFile_));
}

void VorbisDecoder::Close()
{
    if (file_ != nullptr) {
        ov_clear(&vorbisFile_);  // closes the file too
        file_ = nullptr;
    }
}

}  // namespace vexacast
