// The decoder of Ogg Vorbis network streams, over vorbisfile's callbacks on the media source
// (local files have VorbisDecoder and its rules). A chained stream plays on across its links:
// a link of another format changes the format record before any of its sound is delivered, and
// each new link's ARTIST and TITLE go to the host as the stream title. Owns the media source and
// its AudioFormat record. Engine thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// The header's static stdio callbacks would be unused here.
#define OV_EXCLUDE_STATIC_CALLBACKS
#include <vorbis/vorbisfile.h>

#include "VexaCast.h"
#include "input/MediaSource.h"
#include "input/StreamLimits.h"
#include "platform/Types.h"

namespace vexacast {

class OggStreamInput;

class VorbisStreamDecoder {
public:
    static constexpr int kMaxReadFailures = 64;

    VorbisStreamDecoder();
    VorbisStreamDecoder(const VorbisStreamDecoder&) = delete;
    VorbisStreamDecoder& operator=(const VorbisStreamDecoder&) = delete;

    void Init();
    // Any name, through a media source of its own (a local file is read as a stream would be).
    int32_t Open(const char* name, platform::WindowHandle notifyWindow, bool directMedia = true,
                 const StreamLimits& limits = {});
    // Takes over an opened source, kept until Close (let go at once when the open fails). Refuses
    // more than two channels.
    int32_t OpenMedia(std::unique_ptr<MediaSource> media, platform::WindowHandle notifyWindow);
    // 1 when the region was filled (whole frames), or short of it while the stream gathers more
    // or where a link of another format begins (Format then tells it); 0 at the end.
    int32_t Read(void* destination, uint32_t* count);
    void Rebuffer();
    void Seek(int32_t, int32_t) {}  // a stream cannot seek
    AudioFormat* Format();
    int32_t Position() const;
    void Close();
    void Release();

protected:
    virtual ~VorbisStreamDecoder();

private:
    // Takes the current link's format and title; false for a link of more than two channels.
    bool EnterLink();

    bool open_ = false;
    std::unique_ptr<MediaSource> media_;
    std::unique_ptr<OggStreamInput> input_;
    platform::WindowHandle window_ = nullptr;
    OggVorbis_File vorbisFile_ {};
    long serial_ = -1;
    std::string lastTitle_;
    // Sound of a new link of another format, held until the format record has been seen.
    std::vector<uint8_t> pending_;
    size_t pendingAt_ = 0;
    uint64_t bytesOut_ = 0;     // of the current format
    uint64_t secondsBefore_ = 0;  // played in earlier formats
    std::unique_ptr<AudioFormat> format_;  // the record the host is handed by address
};

}  // namespace vexacast
