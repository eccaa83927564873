/*
 * Runs a single libavformat demuxer over the caller's read and seek callbacks. Open builds the I/O
 * context, format context and packet and ties them together; whatever it has made when it fails is
 * left in the members for the destructor to free.
 */
#include "input/AvDemuxer.h"

#include <cstdio>

namespace vexacast {

namespace {

// Installed as io_open, so a demuxer that asks for a further resource gets an error instead of a
// file.
int RefuseOpen(AVFormatContext*, AVIOContext**, const char*, int, AVDictionary**)
{
    return AVERROR(EPERM);
}

}  // namespace

AvDemuxer::~AvDemuxer()
{
    av_.packetFree(&packet_);
    if (format_ != nullptr) {
        av_.closeInput(&format_);
    }
    // Freed after the format context, which reads through it. The buffer goes separately, and
    // through io_, because libavformat may have replaced the one Open allocated.
    if (io_ != nullptr) {
        av_.freep(&io_->buffer);
        av_.ioContextFree(&io_);
    }
}

int64_t AvDemuxer::SeekTarget(int64_t offset, int whence, int64_t at, int64_t size)
{
    if ((whence & AVSEEK_SIZE) != 0) {
        return size;
    }
    int64_t base = 0;
    switch (whence & ~AVSEEK_FORCE) {
    case SEEK_SET: base = 0; break;
    case SEEK_CUR: base = at; break;
    case SEEK_END: base = size; break;
    default: return -1;
    }
    // Compared this way round, the sum cannot overflow. With size 1000 and at 400, a relative 600
    // gives 1000, the end, which is allowed; -500 gives -1.
    if (offset < -base || offset > size - base) {
        return -1;
    }
    return base + offset;
}

bool AvDemuxer::Open(const char* demuxer, void* opaque, ReadBytes read, SeekBytes seek)
{
    const AVInputFormat* format = av_.findInputFormat(demuxer);
    auto* buffer = static_cast<uint8_t*>(av_.malloc(kIoBufferSize));
    if (format == nullptr || buffer == nullptr) {
        av_.free(buffer);
        return false;
    }
    io_ = av_.ioAllocContext(buffer, kIoBufferSize, 0, opaque, read, nullptr, seek);
    format_ = av_.formatAllocContext();
    packet_ = av_.packetAlloc();
    if (io_ == nullptr || format_ == nullptr || packet_ == nullptr) {
        // Until an I/O context holds the buffer, nothing else would free it.
        if (io_ == nullptr) {
            av_.free(buffer);
        }
        return false;
    }
    format_->pb = io_;
    format_->flags |= AVFMT_FLAG_CUSTOM_IO;
    format_->io_open = RefuseOpen;
    // avformat_open_input frees the context when it fails.
    if (av_.openInput(&format_, "", format, nullptr) < 0) {
        format_ = nullptr;
        return false;
    }
    return true;
}

}  // namespace vexacast
