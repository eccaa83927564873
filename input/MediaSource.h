// The byte source of every decoder but the local Ogg ones (MPEG, AAC, WAV, and the Vorbis and
// Opus streams): a local file, or (for names beginning with "http:" or "https:", and for
// playlists on disk) a network stream that a receiver thread fetches into a ring buffer.
// Engine thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "input/NetworkStream.h"
#include "platform/File.h"
#include "platform/Types.h"

namespace vexacast {

class LocalFile;

class MediaSource {
public:
    MediaSource();
    ~MediaSource();  // closes what is still open

    // Chooses the mode from the name and opens the medium; a local file that does not open is
    // noticed at the first Read. In network mode returns once the first stretch has arrived;
    // directMedia false makes the receiver resolve the name as a playlist first.
    void Open(const char* name, platform::WindowHandle notifyWindow, bool directMedia,
              const StreamLimits& limits = {});
    // Nonzero on success; *delivered 0 at the end of a local file. A network read delivers what
    // has arrived once anything is there, or gives 0 after the read wait (3 s) without data or at
    // the end of the stream.
    int32_t Read(void* destination, uint32_t count, uint32_t* delivered);
    // As Read, but a network read takes only what has arrived and never waits: 1 with nothing
    // delivered means nothing is there yet (local mode: the end of the file, as for Read).
    int32_t ReadReady(void* destination, uint32_t count, uint32_t* delivered);
    // Network mode: the listener ran out of sound; gather the pre-buffer again. Local: nothing.
    void Rebuffer();
    // Local mode: moves to offset bytes from the start. Network mode: nothing.
    void Seek(int32_t offset);
    // Network mode, a stream that plays like a file (an HLS playlist with an end): its length in
    // ms, and the move to a time in it (reads deliver nothing until the receiver is there). 0 and
    // nothing for every other medium.
    uint32_t StreamLengthMs() const;
    void SeekStream(uint32_t ms);
    // Local mode: the file size (low 32 bits). Network mode: 0.
    uint32_t GetSize();
    bool IsLocal() const { return !network_; }
    // Network mode: what the stream carries and what the station called it (see NetworkStream).
    // Local mode: Mpeg and empty; the name's extension chose the decoder.
    MediaKind StreamKind() const;
    std::string StreamContentType() const;
    // The open local file, for readers that move relative to the current position.
    platform::FileHandle LocalFileHandle() const;
    // A chained stream's next link, which another decoder plays: its first bytes, already taken
    // from the stream, are what the reads deliver first, StreamKind tells kind, and SecondsPlayed
    // the seconds of the stream played before the link.
    void ResumeAt(std::vector<uint8_t> bytes, MediaKind kind, double secondsPlayed);
    // 0 for a medium not handed on (ResumeAt).
    double SecondsPlayed() const { return secondsPlayed_; }
    // Stops and releases everything; reads then deliver nothing.
    void Close();

private:
    int32_t ReadWithin(void* destination, uint32_t count, uint32_t* delivered, uint32_t waitMs);

    std::unique_ptr<LocalFile> local_;
    std::unique_ptr<NetworkStream> networkPart_;
    bool network_ = false;
    std::vector<uint8_t> resumed_;  // delivered before the rest (ResumeAt)
    size_t resumedAt_ = 0;
    MediaKind resumedKind_ = MediaKind::None;
    double secondsPlayed_ = 0;
    uint32_t readWaitMs_ = StreamBuffer::kReadWaitMs;
};

}  // namespace vexacast
