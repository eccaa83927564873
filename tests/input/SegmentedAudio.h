// An audio file of ADTS AAC or MPEG audio frames cut at frame boundaries into HLS segments of
// about a given length, as an endless loop for a live station: segment k holds cut k % count(),
// and its timestamp goes on counting across the loop. Made by our own code where ffmpeg's HLS
// muxer cannot: packed audio (the frames behind an ID3 tag that carries their timestamp) and,
// with TsSegmentWriter, transport streams with ID3 timed metadata.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace radiotest {

// The first segment's timestamp, in 90 kHz units: ten seconds, as a stream that did not start at 0.
constexpr uint64_t kFirstTimestamp = 900000;

// An ID3v2.4 tag as HLS carries it: the PRIV "com.apple.streaming.transportStreamTimestamp" of a
// packed audio segment when withTimestamp, and a TPE1 and a TIT2 text frame (UTF-8) for those
// that are not empty.
std::vector<uint8_t> Id3Tag(bool withTimestamp, uint64_t timestamp, const std::string& artist,
                            const std::string& title);

class SegmentedAudio {
public:
    // False when the file does not start with ADTS or MPEG audio frames.
    bool Load(const std::string& path, double segmentSeconds);
    bool adts() const { return adts_; }
    uint32_t sampleRate() const { return sampleRate_; }
    size_t count() const { return cuts_.size(); }

    double Seconds(uint64_t k) const;
    // Of its first sample, in 90 kHz units from kFirstTimestamp, wrapped at 2^33.
    uint64_t Timestamp(uint64_t k) const;
    // Its frames' bytes, and where each frame starts among them.
    std::vector<uint8_t> Frames(uint64_t k, std::vector<size_t>* starts = nullptr) const;
    // Samples (of one channel) in each frame.
    uint32_t samplesPerFrame() const { return samplesPerFrame_; }
    // Packed audio: the frames behind an ID3 tag with their timestamp and the title.
    std::vector<uint8_t> Packed(uint64_t k, const std::string& artist, const std::string& title) const;

private:
    struct Cut {
        size_t firstFrame;
        size_t frames;
    };
    std::vector<uint8_t> bytes_;
    std::vector<size_t> frameStarts_;  // and the end of the last frame
    std::vector<Cut> cuts_;
    bool adts_ = false;
    uint32_t sampleRate_ = 0;
    uint32_t samplesPerFrame_ = 0;
};

}  // namespace radiotest
