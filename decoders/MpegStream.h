// The pure parts of MPEG audio decoding around libmad: the Xing header and LAME's extension, the
// tags around the audio, frame headers, the length estimate and the seek table (the 16-bit dither
// is Dither.h's). No I/O of their own and no decoder state, so tests, benchmarks and fuzzers reach
// them directly. Any thread.
#pragma once

#include <mad.h>

#include <cstddef>
#include <cstdint>

#include "common/ReplayGain.h"
#include "decoders/Dither.h"
#include "decoders/ReadAt.h"
#include "input/MpegFrameHeader.h"

namespace vexacast {

struct XingHeader {
    enum Flag : int32_t {
        kFrames = 0x1,
        kBytes = 0x2,
        kToc = 0x4,
        kScale = 0x8,
    };

    int32_t flags = 0;
    uint32_t frames = 0;
    uint32_t bytes = 0;
    uint8_t toc[100] = {};
    int32_t scale = 0;
};

// Reads a Xing header (the "Xing" tag only) from a frame's ancillary bits. Every flagged field
// must fit in the bits left; on any shortage the result is false and out->flags 0.
bool ParseXingHeader(struct mad_bitptr ancillary, unsigned int bitLength, XingHeader* out);
// The same over bytes in memory.
bool ParseXingBytes(const uint8_t* bytes, size_t size, XingHeader* out);

// libmad's samples feed the shared dither as they are.
static_assert(MAD_F_FRACBITS == kDitherFractionBits);

// Playing time of fileSize bytes at bitrate bit/s, the bytes per second taken whole; zero below
// 8 bit/s (free format, or a header that says nothing usable).
mad_timer_t LengthFromBitrate(unsigned long bitrate, uint32_t fileSize);
// frames times the duration of one frame.
mad_timer_t LengthFromFrames(mad_timer_t frameDuration, uint32_t frames);
// The length of an ID3v2 tag (header, body and footer) at the start of bytes, or 0 when none
// starts there.
uint32_t Id3v2TagSize(const uint8_t* bytes, size_t size);
// What the ID3v2 tag at the start of a medium of size bytes records for ReplayGain; empty when
// it has no tag there or the tag no such frames.
ReplayGain LeadingTagGain(const ReadAt& readAt, uint64_t size);
// The length of the tags at the end of a medium of size bytes: an ID3v1 tag ("TAG", 128 bytes)
// last, and before it (or last) APE tags (an "APETAGEX" footer, and the header in front where
// the footer says so) and Lyrics3v2 tags ("LYRICSBEGIN" ... a six-digit length and
// "LYRICS200"), in either order, as taggers leave them. room is how many bytes the tags may take
// (the medium less what lies before its audio): a tag that would reach beyond them is not
// counted, nor any before it.
uint32_t TrailingTagSize(const ReadAt& readAt, uint64_t size, uint32_t room);
// The same over a medium's last size bytes in memory.
uint32_t TrailingTagSize(const uint8_t* tail, size_t size, uint32_t room);

// The next frame is of the same stream: the same version, layer and rate, one channel or two
// alike.
bool SameStream(const MpegFrameHeader& next, const struct mad_header& header);

// What LAME's extension of an "Xing" or "Info" frame (which carries no sound of its own) records
// of the encoding: the frames after it, and the samples the encoder put before the first sample
// of the input and after its last.
struct LameTag {
    uint32_t frames = 0;  // 0 when not given
    uint32_t bytes = 0;   // of the frames with the tag's own; 0 when not given
    uint32_t delay = 0;   // per channel
    uint32_t padding = 0;
};
// Reads the tag from the bytes of a layer III frame; false when the frame has no Xing or Info
// tag with LAME's extension (as LAME and the encoders built on it write it: "LAME", "Lavf",
// "Lavc").
bool ParseLameTag(const uint8_t* frame, size_t size, LameTag* out);
// The byte fraction for a time fraction f (0..1) through the 100-entry table of contents, each
// entry the byte position in 256ths at that percentage; past the last entry toward 256.
double TocFraction(double f, const uint8_t toc[100]);

}  // namespace vexacast
