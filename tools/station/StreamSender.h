// One listener's ICY stream: the head, then the looped audio with its metadata blocks, paced in
// real time after the start burst, with the faults the options ask for (a stall, a close, a
// pause, a drip, content that is no audio). Lives on the connection's thread.
#pragma once

#include <cstdint>
#include <string>

#include "tools/station/Connection.h"
#include "tools/station/FaultContent.h"
#include "tools/station/MetadataBlocks.h"
#include "tools/station/AudioLoop.h"
#include "tools/station/Request.h"
#include "tools/station/StationOptions.h"

namespace station {

class StreamSender {
public:
    StreamSender(Connection& connection, const StationOptions& options, const AudioLoop& audio);

    // Returns when the stream ends by a fault or the listener is gone.
    void Serve(const Request& request);

private:
    bool SendStreamHead(const Request& request, bool metadata);
    // Audio bytes due by now: the burst and what the pace has added since the start.
    uint64_t DueBytes() const;
    // Fills chunk_ with budget bytes of audio (or fault content) and the blocks due among them.
    void FillChunk(uint64_t budget);
    // Sends chunk_, with the --pause-after pause where it falls inside it.
    bool SendChunk();
    // With --drip, what lies beyond the first --burst bytes of the body goes out a byte at a
    // time at the drip rate.
    bool SendBody(const std::string& piece);

    Connection& connection_;
    const StationOptions& options_;
    const AudioLoop& audio_;
    MetadataBlocks metadata_;
    FaultContent faultContent_;
    // Fault content has no metadata blocks in it, whatever the head announced.
    bool fault_;
    long interval_ = 0;  // audio bytes between metadata blocks; 0: none
    long untilMetadata_ = 0;
    uint64_t start_ = 0;  // of the pace, in ms; moved on by a pause
    uint64_t audioSent_ = 0;
    long long bodySent_ = 0;
    bool paused_ = false;
    size_t position_ = 0;  // in the audio's bytes
    std::string chunk_;
};

}  // namespace station
