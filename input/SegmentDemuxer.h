// Takes one HLS segment apart into what the stream decoders read: ADTS AAC frames (an ADTS header
// written before each MP4 sample, from its track's AudioSpecificConfig) or MPEG audio frames, and
// the ID3 tags of its timed metadata. libavformat's MPEG-TS, MP4, ADTS and MPEG audio demuxers read
// the segment from memory; nothing else of libavformat is reachable (no probing, no protocols, no
// file a segment names). Any thread; one segment at a time per object.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace vexacast {

enum class SegmentContainer {
    Unknown,
    TransportStream,
    Mp4,         // an init section (EXT-X-MAP) and a fragment
    PackedAac,   // ADTS frames, after an ID3 tag
    PackedMpeg,  // MPEG audio frames, after an ID3 tag
};

// What a segment is, from its first bytes (after a leading ID3 tag for packed audio); Mp4 when
// the playlist gave it an init section.
SegmentContainer SegmentContainerOf(const uint8_t* bytes, size_t size, bool hasInitSection);

class SegmentSink {
public:
    // One audio frame, seconds after the segment's first; false stops the demuxing.
    virtual bool OnAudioFrame(const uint8_t* frame, size_t size, double seconds) = 0;
    // One ID3 tag of timed metadata (or the head of packed audio).
    virtual void OnId3Tag(const uint8_t* tag, size_t size) = 0;

protected:
    ~SegmentSink() = default;
};

enum class DemuxResult {
    Done,         // every audio frame was handed over (at least one)
    Stopped,      // the sink asked to stop
    NoAudio,      // the segment holds no audio track, or no frame of it
    Unsupported,  // its audio is of a codec the decoders do not play (what in the codec text)
    Damaged,      // the container could not be read at all
};

class SegmentDemuxer {
public:
    // init: the init section of an Mp4 segment (null otherwise). The first audio track's frames
    // go to the sink; a second audio track (another language) is passed over.
    DemuxResult Demux(SegmentContainer container, const uint8_t* init, size_t initSize, const uint8_t* data,
                      size_t size, SegmentSink& sink);
    // The codec libavformat named for an Unsupported result.
    const std::string& Codec() const { return codec_; }

private:
    std::string codec_;
};

}  // namespace vexacast
