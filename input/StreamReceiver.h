// The receiver thread of a network medium: has the playlist resolved to stream servers (see
// PlaylistResolver), requests the stream with in-stream metadata, and moves the audio into the
// stream buffer, waiting on its space event while it is full, while it posts the
// header, the titles and the fill level to the notify window. An HLS playlist (given, an entry, or
// what a stream URL answers with) is followed by HlsReceiver instead. A playlist entry that cannot be
// used (no connection, an error status, no audio at all) gives way to the next; once a stream has
// brought audio the receiver stays with it and never reconnects. A server whose certificate does
// not verify ends the walk with MSG_BAD_URL (BAD_URL_UNTRUSTED_CERTIFICATE).
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "input/StreamBuffer.h"
#include "platform/Types.h"
#include "platform/UrlService.h"

namespace vexacast {

// Shared by the media source (engine thread) and its receiver thread. Each holds one share; the
// last to let go frees the record and the buffer, so a receiver that outlives a close still
// writes into live memory.
struct ReceiverParams {
    std::string url;
    std::unique_ptr<StreamBuffer> buffer;
    std::atomic<bool> stopRequest{false};      // set by RequestStop, polled by the receiver
    bool directMedia = false;                  // the URL names a media file: no playlist step
    platform::WindowHandle notifyWindow = nullptr;
    // The receiver's open handles; either thread closes a handle it takes out with exchange(0).
    std::atomic<platform::UrlHandle> internetHandle{0};
    std::atomic<platform::UrlHandle> urlHandle{0};
    // MSG_BUFFERING (0, 0) at the stop goes out once, from whichever thread gets here first.
    std::atomic<bool> stopPosted{false};
    // How much the source gathers before it plays: at most kMaxPrebufferBytes, lowered by the
    // receiver to about a second of the stream once it knows the stream's bit rate.
    static constexpr uint32_t kMaxPrebufferBytes = 32768;
    std::atomic<uint32_t> prebufferBytes{kMaxPrebufferBytes};

    // The media type of the stream's reply (see ContentTypeOf), empty without one: written by the
    // receiver before it writes the stream's first byte into the buffer, read by the source once
    // bytes are there (the buffer's lock orders the two).
    std::string contentType;

    // A stream that plays like a file (an HLS playlist with an end): its length, set by the
    // receiver before the stream's first byte (0: none, a live stream), and the seeks the source
    // asks for. The source raises seekRequest with the target; the receiver drops what the buffer
    // holds, moves there, and answers with seekDone = seekRequest and the time it landed at.
    std::atomic<uint32_t> lengthMs{0};
    std::atomic<uint32_t> seekRequest{0};
    std::atomic<uint32_t> seekTargetMs{0};
    std::atomic<uint32_t> seekDone{0};
    std::atomic<uint32_t> seekLandedMs{0};

    // Takes a copy of url; the buffer is handed over.
    static std::shared_ptr<ReceiverParams> Create(const char* url, std::unique_ptr<StreamBuffer> buffer,
                                                  bool directMedia, platform::WindowHandle notifyWindow);
    // Any thread: asks the receiver to stop and ends its wait for buffer space.
    void RequestStop();
    bool Stopping() const { return stopRequest.load(); }
    // Receiver thread: stores a handle where the source can close it; false (handle closed) when
    // a stop came first.
    bool Keep(std::atomic<platform::UrlHandle>& slot, platform::UrlHandle handle);
    // Receiver thread: a post of the receiver's own, left out once the source has asked it to stop.
    void Post(uint32_t message, platform::WParam wParam, platform::LParam lParam);
    // Receiver thread: MSG_BAD_URL for a URL that opened nothing, with why when it is known.
    void PostBadUrl(platform::UrlFailure failure);
    // Any thread: closes the URL handle and then the internet handle, if still open.
    void CloseHandles();
    // Any thread: posts MSG_BUFFERING (0, 0) unless that was done already.
    void PostStopped();
    // Engine thread: asks the receiver of a stream with a length to move to targetMs; reads
    // deliver nothing until it has (SeekPending).
    void RequestSeek(uint32_t targetMs);
    bool SeekPending() const { return seekDone.load() != seekRequest.load(); }
};

class StreamReceiver {
public:
    // Thread entry: runs the receiver, returns 0.
    static uint32_t Run(ReceiverParams& params);

    static constexpr const char* kAgent = "VexaCastPlayer Ver1.0";
    static constexpr uint32_t kStreamConnectMs = 5000;
    static constexpr int32_t kDefaultInterval = 4096;
    static constexpr uint32_t kMaxMetadata = 255 * 16;
    static constexpr size_t kHeaderSize = 4096;

    // Reads a reply's header block into header (room for kHeaderSize and a terminator) after the
    // *length bytes already in it; false when the receiver must end.
    static bool ReadHeader(ReceiverParams& params, platform::UrlHandle url, char* header, size_t* length);

    // A copy of the text goes to the notify window with the message (unless stopping).
    void PostText(uint32_t message, const char* text, size_t length);
    // MSG_BUFFERING with the fill level, when the percentage changed, at most kLevelPostsPerSecond.
    void PostLevel();

private:
    explicit StreamReceiver(ReceiverParams& params) : params_(params) {}

    // What became of one stream URL.
    enum class Outcome {
        Served,   // it brought audio, or its failure was the last one: nothing more to try
        Failed,   // it failed before any audio: the next playlist entry may be tried
        Stopped,  // the source asked the receiver to stop
    };
    // Stopped when the source has asked for the stop (a failure it caused by closing the
    // connection is that stop), otherwise the given outcome.
    Outcome UnlessStopped(Outcome outcome);

    // last: no other entry follows, so this one's failure is reported.
    Outcome Stream(const char* streamUrl, bool last);
    Outcome StreamLoop(platform::UrlHandle url, int32_t interval, bool withMetadata, const char* header,
                       size_t headerLength, bool last);
    bool Stopping() const { return params_.Stopping(); }
    // A reply of an HLS playlist's type, or from a URL whose path ends in ".m3u8".
    static bool IsHlsReply(const std::string& contentType, const char* streamUrl);
    // Reads the reply's playlist and plays it as HLS.
    Outcome StreamHls(platform::UrlHandle url, bool last);
    // Plays an HLS playlist's text that came from url, on the receiver's session.
    Outcome PlayHls(const std::string& url, const std::string& text, bool last);
    // Learns the stream's rate from its first audio bytes (or the header's icy-br) and lowers
    // the pre-buffer to about a second of it.
    void LearnRate(const uint8_t* audio, uint32_t size, const char* header);
    void End();

    static constexpr uint32_t kLevelPostsPerSecond = 10;
    static constexpr uint32_t kRateProbeBytes = 4096;

    int32_t lastLevel_ = -1;
    uint64_t lastLevelAt_ = 0;
    std::vector<uint8_t> rateProbe_;  // the first audio bytes, until the rate is known
    bool rateKnown_ = false;
    bool stopped_ = false;  // the receiver ends on the source's stop request
    ReceiverParams& params_;
};

}  // namespace vexacast
