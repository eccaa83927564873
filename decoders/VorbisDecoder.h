// The decoder of local Ogg Vorbis files: a thin adapter over vorbisfile, which reads the file
// through C stdio and decodes straight into the caller's region as 16-bit signed little-endian
// PCM. Owns the open file and its AudioFormat record. Engine thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <cstdio>

// The header's static stdio callbacks would be unused here.
#define OV_EXCLUDE_STATIC_CALLBACKS
#include <vorbis/vorbisfile.h>

#include "decoders/Decoder.h"

namespace vexacast {

class VorbisDecoder final : public Decoder {
public:
    // Consecutive failed ov_read calls after which the medium counts as ended, so that data
    // vorbisfile cannot get past never holds the engine thread.
    static constexpr int kMaxReadFailures = 64;

    VorbisDecoder() = default;
    ~VorbisDecoder() override { Close(); }

    // Refuses chained files and files of more than two channels; the file is closed then. A local
    // file only: the window, the direct-media flag and the limits (the other adapters' shape)
    // mean nothing.
    int32_t Open(const char* path, platform::WindowHandle notifyWindow, bool directMedia = true,
                 const StreamLimits& limits = {}) override;
    // 1 when the whole region was filled; 0 at the end with *count = the bytes written.
    int32_t Read(void* destination, uint32_t* count) override;
    // Moves to position / scale of the stream's samples, the fraction held to 0..1.
    void Seek(int32_t position, int32_t scale) override;
    int32_t Position() override;
    void Close() override;

private:
    std::FILE* file_ = nullptr;  // belongs to vorbisFile_ once ov_open has taken it
    OggVorbis_File vorbisFile_ {};
    int currentSection_ = 0;
};

}  // namespace vexacast
