// The decoder of local RIFF WAVE files of uncompressed PCM: hands out the "data" chunk's bytes
// exactly as stored, so it opens only what the header check (WaveHeader.h) finds playable.
// Engine thread only.
#pragma once

#include <cstdint>
#include <memory>

#include "decoders/Decoder.h"
#include "platform/File.h"

namespace vexacast {

class WaveDecoder final : public Decoder {
public:
    WaveDecoder() = default;
    ~WaveDecoder() override { Close(); }

    int32_t Open(const char* path, platform::WindowHandle notifyWindow, bool directMedia = true,
                 const StreamLimits& limits = {}) override;
    // Delivers at most what is left of the "data" chunk; 0 and a count of 0 at its end.
    int32_t Read(void* destination, uint32_t* count) override;
    void Seek(int32_t position, int32_t scale) override;
    int32_t Position() override { return secondsPlayed_; }
    void Close() override;

private:
    void ReleaseSource();

    std::unique_ptr<MediaSource> source_;
    platform::FileHandle file_ = platform::kInvalidFile;
    uint32_t dataStart_ = 0;
    uint32_t dataSize_ = 0;
    uint32_t dataLeft_ = 0;
    int32_t byteRate_ = 0;
    int32_t secondsPlayed_ = 0;
    int32_t bytesInSecond_ = 0;
};

}  // namespace vexacast
