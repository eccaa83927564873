#include "input/MediaSource.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "common/MediaName.h"
#include "input/LocalFile.h"
#include "input/NetworkStream.h"
#include "input/StreamBuffer.h"

namespace vexacast {

MediaSource::MediaSource() = default;

MediaSource::~MediaSource()
{
    Close();
}

void MediaSource::Open(const char* name, platform::WindowHandle notifyWindow, bool directMedia,
                       const StreamLimits& limits)
{
    if (name == nullptr) {
        local_ = std::make_unique<LocalFile>(nullptr);
        return;
    }
    // Too short to be an address, a name is still a path: "a.mp3" is a file like any other. A
    // playlist on disk is the receiver's to read and resolve.
    if (!OpensOverNetwork(name) && (directMedia || !IsLocalPlaylist(name))) {
        local_ = std::make_unique<LocalFile>(name);
        return;
    }
    network_ = true;
    readWaitMs_ = limits.readWaitMs;
    networkPart_ = NetworkStream::Open(name, notifyWindow, directMedia, limits);
}

int32_t MediaSource::Read(void* destination, uint32_t count, uint32_t* delivered)
{
    return ReadWithin(destination, count, delivered, readWaitMs_);
}

int32_t MediaSource::ReadReady(void* destination, uint32_t count, uint32_t* delivered)
{
    return ReadWithin(destination, count, delivered, 0);
}

void MediaSource::Rebuffer()
{
    if (networkPart_ != nullptr) {
        networkPart_->Rebuffer();
    }
}

int32_t MediaSource::ReadWithin(void* destination, uint32_t count, uint32_t* delivered, uint32_t waitMs)
{
    *delivered = 0;
    if (resumedAt_ < resumed_.size()) {
        size_t n = std::min<size_t>(resumed_.size() - resumedAt_, count);
        std::memcpy(destination, resumed_.data() + resumedAt_, n);
        resumedAt_ += n;
        *delivered = static_cast<uint32_t>(n);
        return 1;
    }
    if (network_) {
        return networkPart_ != nullptr ? networkPart_->Read(destination, count, delivered, waitMs) : 0;
    }
    if (local_ == nullptr) {
        return 0;
    }
    return platform::ReadFile(local_->Handle(), destination, count, delivered) ? 1 : 0;
}

void MediaSource::ResumeAt(std::vector<uint8_t> bytes, MediaKind kind, double secondsPlayed)
{
    secondsPlayed_ = secondsPlayed;
    // Bytes resumed before and not read yet follow the new ones: they come after them.
    bytes.insert(bytes.end(), resumed_.begin() + static_cast<long>(resumedAt_), resumed_.end());
    resumed_ = std::move(bytes);
    resumedAt_ = 0;
    resumedKind_ = kind;
}

MediaKind MediaSource::StreamKind() const
{
    if (resumedKind_ != MediaKind::None) {
        return resumedKind_;
    }
    return networkPart_ != nullptr ? networkPart_->Kind() : MediaKind::Mpeg;
}

std::string MediaSource::StreamContentType() const
{
    return networkPart_ != nullptr ? networkPart_->ContentType() : std::string();
}

void MediaSource::Seek(int32_t offset)
{
    if (!network_ && local_ != nullptr) {
        platform::SeekFile(local_->Handle(), offset, platform::SeekOrigin::Begin, nullptr);
    }
}

uint32_t MediaSource::StreamLengthMs() const
{
    return network_ && networkPart_ != nullptr ? networkPart_->LengthMs() : 0;
}

void MediaSource::SeekStream(uint32_t ms)
{
    if (network_ && networkPart_ != nullptr) {
        networkPart_->SeekTo(ms);
    }
}

uint32_t MediaSource::GetSize()
{
    if (network_ || local_ == nullptr) {
        return 0;
    }
    int64_t size = platform::FileSize(local_->Handle());
    return size < 0 ? 0 : static_cast<uint32_t>(size);
}

platform::FileHandle MediaSource::LocalFileHandle() const
{
    return local_ != nullptr ? local_->Handle() : platform::kInvalidFile;
}

void MediaSource::Close()
{
    resumed_.clear();
    resumedAt_ = 0;
    resumedKind_ = MediaKind::None;
    secondsPlayed_ = 0;
    networkPart_ = nullptr;  // stops the receiver
    local_ = nullptr;
}

}  // namespace vexacast
