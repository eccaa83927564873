#include "decoders/WaveDecoder.h"

#include "decoders/FileReadAt.h"
#include "decoders/WaveHeader.h"
#include "input/MediaSource.h"

namespace vexacast {

void WaveDecoder::ReleaseSource()
{
    source_ = nullptr;  // closes it
}

int32_t WaveDecoder::Open(const char* path, platform::WindowHandle notifyWindow, bool directMedia,
                          const StreamLimits& limits)
{
    ReleaseSource();
    source_ = std::make_unique<MediaSource>();
    source_->Open(path, notifyWindow, directMedia, limits);
    file_ = source_->LocalFileHandle();
    int64_t fileSize = platform::FileSize(file_);
    WaveHeader header;
    if (!source_->IsLocal() || file_ == platform::kInvalidFile || fileSize < 0 ||
        CheckWaveHeader(FileReadAt(file_), static_cast<uint64_t>(fileSize), &header) != WaveVerdict::Playable ||
        !platform::SeekFile(file_, header.dataStart, platform::SeekOrigin::Begin, nullptr)) {
        ReleaseSource();
        return 0;
    }
    int32_t channels = header.channels;
    int32_t bytesPerSample = header.bitsPerSample / 8;
    format_->bitrateKbps = 0;
    format_->sampleRate = static_cast<int32_t>(header.sampleRate);
    format_->stereo = channels == 2 ? 1 : 0;
    format_->sixteenBit = bytesPerSample == 2 ? 1 : 0;
    byteRate_ = static_cast<int32_t>(header.sampleRate) * channels * bytesPerSample;
    dataStart_ = header.dataStart;
    dataSize_ = header.dataSize;
    dataLeft_ = dataSize_;
    format_->totalSeconds = static_cast<int32_t>(dataSize_ / static_cast<uint32_t>(byteRate_));
    secondsPlayed_ = 0;
    bytesInSecond_ = 0;
    return 1;
}

int32_t WaveDecoder::Read(void* destination, uint32_t* count)
{
    uint32_t requested = *count;
    uint32_t wanted = requested < dataLeft_ ? requested : dataLeft_;
    uint32_t delivered = 0;
    auto* bytes = static_cast<uint8_t*>(destination);
    while (delivered < wanted) {
        uint32_t got = 0;
        if (!platform::ReadFile(file_, bytes + delivered, wanted - delivered, &got) || got == 0) {
            break;
        }
        delivered += got;
    }
    dataLeft_ -= delivered;
    *count = delivered;
    bytesInSecond_ += static_cast<int32_t>(delivered);
    while (byteRate_ > 0 && bytesInSecond_ >= byteRate_) {
        ++secondsPlayed_;
        bytesInSecond_ -= byteRate_;
    }
    // A region not filled is the end of the sound; the bytes delivered still count.
    if (requested == 0) {
        return dataLeft_ > 0 ? 1 : 0;
    }
    return delivered == requested ? 1 : 0;
}

void WaveDecoder::Seek(int32_t position, int32_t scale)
{
    if (source_ == nullptr || scale <= 0 || byteRate_ <= 0) {
        return;
    }
    if (position < 0) {
        position = 0;
    } else if (position > scale) {
        position = scale;
    }
    double fraction = static_cast<double>(position) / scale;
    uint32_t offset = static_cast<uint32_t>(fraction * dataSize_) & ~3u;
    if (offset > dataSize_) {
        offset = dataSize_;
    }
    secondsPlayed_ = static_cast<int32_t>(offset / static_cast<uint32_t>(byteRate_));
    bytesInSecond_ = static_cast<int32_t>(offset % static_cast<uint32_t>(byteRate_));
    dataLeft_ = dataSize_ - offset;
    platform::SeekFile(file_, static_cast<int64_t>(dataStart_) + offset, platform::SeekOrigin::Begin,
                       nullptr);
}

void WaveDecoder::Close()
{
    ReleaseSource();
    file_ = platform::kInvalidFile;
}

}  // namespace vexacast
