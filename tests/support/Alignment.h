// A recording aligned on the source it was played from: which stretch of the source each stretch
// of the recording holds. It tells a second heard twice, a gap of digital silence, and where the
// sound after a gap takes the source up again. The source is taken to loop, as a station plays
// its file: a step in it is the shorter way round, so a step back of more than half its length
// reads as a step forward into its next round. Samples are interleaved 16-bit; positions are in
// frames (one sample of every channel).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace media {

struct Span {
    size_t begin = 0;
    size_t end = 0;  // one past the last frame
};

// Runs of at least minFrames frames in which every sample is exactly zero, from frame `from` on:
// digital silence, which a dithered decode never holds for more than a few frames.
std::vector<Span> DigitalSilences(const std::vector<int16_t>& samples, int channels, size_t minFrames,
                                  size_t from = 0);

class SourceAlignment {
public:
    struct Block {
        size_t played = 0;  // its first frame in the recording
        long source = -1;   // the frame of the source it matches from; -1: nowhere, or silent
        bool silent = false;  // nothing but zeros
    };

    // Cuts the recording from frame `from` on into blocks of blockFrames and locates each in the
    // source, every sample within tolerance: first where the block before it leads (the sound
    // going straight on), else at its first place in the source. Blocks of nothing but zeros
    // are not looked for. Both vectors must outlive the alignment.
    SourceAlignment(const std::vector<int16_t>& played, const std::vector<int16_t>& source, int channels,
                    uint32_t sampleRate, size_t blockFrames, int tolerance, size_t from = 0);

    const std::vector<Block>& blocks() const { return blocks_; }
    size_t Located() const;

    // "" when, wherever the recording leaves the straight course of the source, the sound after
    // takes it up at or after the point that the sound before reached (both found to the frame):
    // each stretch of the source heard at most once, in order. Else every place where the
    // recording goes back, and how much of the source it hears twice there.
    std::string Replays() const;

    // The source frame that the sound up to frame `end` of the recording reached: the end of the
    // last block located before `end`, carried on frame by frame while the recording still
    // matches the source there. -1 when no block before `end` was located.
    long ReachedBefore(size_t end) const;
    // The source frame at which the sound from frame `begin` of the recording on takes the
    // source up: the first block located from `begin` on, carried back frame by frame while the
    // recording still matches the source there. -1 when none was located.
    long ResumedAfter(size_t begin) const;

    // "" when, across each gap, the sound after it takes the source up no earlier than where the
    // sound before it reached, and at most maxSkipFrames later; else the first gap that does not.
    std::string CheckContinuations(const std::vector<Span>& gaps, size_t maxSkipFrames) const;

    // The recording as runs of blocks that go straight on in the source, for a failure message:
    // "0.00-1.20 s: source 0.05-1.25 s; 1.20-1.30 s: ?; 1.30-2.10 s: silence; ...".
    std::string Map() const;

    // Frames as seconds, for messages: "1.49 s".
    std::string Seconds(long frames) const;
    // "1.00-1.37 s".
    std::string Range(long begin, long end) const;

private:
    struct Reach {
        size_t frame;  // in the recording
        long source;
    };
    // The recording matched frame by frame against the source from this pair on, up to limit
    // (forward: the first frame that does not match; back: the first frame that does).
    Reach Forward(size_t frame, long source, size_t limit) const;
    Reach Back(size_t frame, long source, size_t limit) const;
    // The step from one source frame to another, the shorter way round the loop.
    long Step(long from, long to) const;
    bool MatchesAt(size_t playedFrame, long sourceFrame, size_t frames) const;
    long Find(size_t playedFrame) const;
    size_t PlayedFrames() const { return played_.size() / static_cast<size_t>(channels_); }
    size_t SourceFrames() const { return source_.size() / static_cast<size_t>(channels_); }

    const std::vector<int16_t>& played_;
    const std::vector<int16_t>& source_;
    int channels_;
    uint32_t sampleRate_;
    size_t blockFrames_;
    int tolerance_;
    std::vector<Block> blocks_;
};

}  // namespace media
