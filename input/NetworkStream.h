// The network part of a media source: the ring buffer, the receiver thread and the record they
// share. Engine thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "common/MediaKind.h"
#include "input/StreamBuffer.h"
#include "input/StreamLimits.h"
#include "platform/Thread.h"
#include "platform/Types.h"

namespace vexacast {

struct ReceiverParams;

class NetworkStream {
public:
    static constexpr uint32_t kBufferCapacity = 262144;
    // The most the pre-buffer waits for; the receiver lowers it to about a second of the stream
    // once it knows the stream's bit rate, so that a slow stream does not wait long to start.
    static constexpr uint32_t kPrebufferBytes = 32768;
    static constexpr uint32_t kPrebufferPassMs = 100;

    // Starts the receiver and waits for the first stretch of data (or its end, or a stop
    // command waiting in the calling thread's queue, which stays queued). Null when nothing
    // could be started. directMedia: the URL names a media file, fetched as it is; else a
    // playlist (or a server's "listen.pls") whose entries are tried.
    static std::unique_ptr<NetworkStream> Open(const char* url, platform::WindowHandle notifyWindow,
                                               bool directMedia, const StreamLimits& limits = {});
    // What has arrived, up to count, waiting at most waitMs for the first byte; 1 with nothing
    // delivered when nothing came in time, 0 at the end of the stream (see StreamBuffer::Read).
    // While it rebuffers, nothing is delivered until the pre-buffer amount has arrived again.
    int32_t Read(void* destination, uint32_t count, uint32_t* delivered, uint32_t waitMs);
    // The listener ran out of sound: gather the pre-buffer amount again before reads deliver, and
    // tell the host it is buffering.
    void Rebuffer();
    // A stream that plays like a file: its length in ms (0 for a live one), and the move to a time
    // in it; reads deliver nothing until the receiver is there, then the pre-buffer gathers.
    uint32_t LengthMs() const;
    void SeekTo(uint32_t ms);
    // What the stream carries, decided when the open's wait ended (see DecideStreamKind); Mpeg
    // when nothing arrived, so that the MPEG decoder's open finds nothing and fails.
    MediaKind Kind() const { return kind_; }
    // The media type the station named (empty when none), or, for an Ogg stream of a codec the
    // module does not play, what its first packet says it is.
    const std::string& ContentType() const { return contentType_; }
    // Stops the receiver within the stop wait (about a second). A receiver that does not end in
    // time has its connection closed under it and runs out on its own; what it still uses is
    // freed by whichever side finishes last.
    ~NetworkStream();

private:
    NetworkStream() = default;
    void WaitForFirstData();
    void DecideKind();

    std::shared_ptr<ReceiverParams> params_;  // one share; the receiver thread holds the other
    StreamBuffer* buffer_ = nullptr;          // params_'s
    std::unique_ptr<platform::Thread> thread_;
    platform::WindowHandle notifyWindow_ = nullptr;
    StreamLimits limits_;
    bool rebuffering_ = false;
    MediaKind kind_ = MediaKind::Mpeg;
    std::string contentType_;
};

}  // namespace vexacast
