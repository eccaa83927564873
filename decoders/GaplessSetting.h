// Whether decoders leave out the encoder delay and padding that a file records (LAME's extension
// of an MP3's Xing or Info frame, an AAC file's iTunSMPB), so that the tracks of an album join
// without a gap: the setting VEXACAST_GAPLESS, "0" to play them as they decode. Read at each
// open. Any thread.
#pragma once

namespace vexacast {

bool GaplessPlayback();

}  // namespace vexacast
