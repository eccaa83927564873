// The decoder of local RIFF WAVE files of uncompressed PCM: hands out the "data" chunk's bytes
// exactly as stored, so it opens only what the header check (WaveHeader.h) finds playable.
// Engine thread only.
#pragma once

#include <cstdint>
#include <memory>

#include "VexaCast.h"
#include "input/MediaSource.h"
#include "input/StreamLimits.h"
#include "platform/File.h"
#include "platform/Types.h"

namespace vexacast {

class WaveDecoder {
public:
    WaveDecoder() = default;

    void Init();
    // directMedia and limits as for MpegDecoder::Open.
    int32_t Open(const char* path, platform::WindowHandle notifyWindow, bool directMedia = true,
                 const StreamLimits& limits = {});
    // Delivers at most what is left of the "data" chunk; 0 and a count of 0 at its end.
    int32_t Read(void* destination, uint32_t* count);
    void Seek(int32_t position, int32_t scale);
    AudioFormat* Format() { return format_.get(); }
    int32_t Position() const { return secondsPlayed_; }
    void Close();
    void Release();

protected:
    virtual ~WaveDecoder() = default;

private:
    void ReleaseSource();

    std::unique_ptr<MediaSource> source_;
    platform::FileHandle file_ = platform::kInvalidFile;
    uint32_t dataStart_ = 0;
    uint32_t dataSize_ = 0;
    uint32_t dataLeft_ = 0;
    std::unique_ptr<AudioFormat> format_;  // the record the host is handed by address
    int32_t byteRate_ = 0;
    int32_t secondsPlayed_ = 0;
    int32_t bytesInSecond_ = 0;
};

}  // namespace vexacast
