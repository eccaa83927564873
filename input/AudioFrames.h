// Single ADTS and MPEG audio frames as the HLS receiver hands them on: their playing time, and a
// frame that decodes to silence in the format of a real one (how the time of a segment that could
// not be had passes as silence, in the stream the decoder already reads). Pure; any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vexacast {

// The playing time of one ADTS or MPEG audio frame, from its header; 0 when it has none.
double AudioFrameSeconds(const uint8_t* frame, size_t size);

// From an ADTS frame of one or two channels (the same header with one silent channel element:
// no scale factor bands) or an MPEG audio frame (its header without a CRC, then zeros: no bits
// allocated, no main data) into *silent, with its playing time in *seconds. False for frames of
// other kinds or of more channels.
bool MakeSilentFrame(const uint8_t* frame, size_t size, std::vector<uint8_t>* silent, double* seconds);

}  // namespace vexacast
