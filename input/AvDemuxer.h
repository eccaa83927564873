// One libavformat demuxer, named, over a byte source of the caller's through a custom I/O
// context: nothing else of libavformat is reachable (no probing, no protocols, no file that the
// medium names, such as an MP4 data reference). Owns the contexts and the packet, freed in one
// place whatever ends the reading. One thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>

#include "input/AvLibrary.h"

namespace vexacast {

class AvDemuxer {
public:
    // The byte source: reads as many bytes as it has up to count (AVERROR_EOF at the end); moves
    // as fseek does, or gives the size for AVSEEK_SIZE.
    using ReadBytes = int (*)(void* opaque, uint8_t* destination, int count);
    using SeekBytes = int64_t (*)(void* opaque, int64_t offset, int whence);

    static constexpr size_t kIoBufferSize = 32768;

    // Where a seek of the source's goes from at in size bytes (the size itself for AVSEEK_SIZE);
    // -1 for a place outside them.
    static int64_t SeekTarget(int64_t offset, int whence, int64_t at, int64_t size);

    explicit AvDemuxer(const AvLibrary& av) : av_(av) {}
    ~AvDemuxer();
    AvDemuxer(const AvDemuxer&) = delete;
    AvDemuxer& operator=(const AvDemuxer&) = delete;

    // Opens the named demuxer on the source (opaque is handed to read and seek); false when it
    // does not take the bytes. Once only.
    bool Open(const char* demuxer, void* opaque, ReadBytes read, SeekBytes seek);

    AVFormatContext* Format() const { return format_; }
    AVPacket* Packet() const { return packet_; }

private:
    const AvLibrary& av_;
    AVFormatContext* format_ = nullptr;
    AVPacket* packet_ = nullptr;
    AVIOContext* io_ = nullptr;
};

}  // namespace vexacast
