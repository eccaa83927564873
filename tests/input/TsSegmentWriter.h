// MPEG transport stream segments of our own, for the HLS timed metadata that ffmpeg's HLS muxer
// does not write: each segment a PAT and a PMT, then an ID3 tag as a PES of the metadata stream
// (stream type 0x15, with the metadata pointer and metadata descriptors naming ID3, as HLS carries
// timed metadata) when the segment has a title, then the audio frames, one PES each, their
// timestamps from the audio's. The writer keeps each stream's continuity counter from one
// segment to the next, so segments are written in order; one thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "input/SegmentedAudio.h"

namespace radiotest {

class TsSegmentWriter {
public:
    // Segment k of the audio; artist and title both empty: no ID3 tag in it.
    std::vector<uint8_t> Segment(const SegmentedAudio& audio, uint64_t k, const std::string& artist,
                                 const std::string& title);

private:
    void Section(std::vector<uint8_t>& out, uint16_t pid, std::vector<uint8_t> section);
    void Pes(std::vector<uint8_t>& out, uint16_t pid, uint8_t streamId, uint64_t pts, const uint8_t* data, size_t size,
             bool withPcr);
    void Packet(std::vector<uint8_t>& out, uint16_t pid, bool start, const uint8_t* payload, size_t size,
                bool withPcr, uint64_t pcr);

    std::map<uint16_t, uint8_t> continuity_;  // by PID
};

}  // namespace radiotest
