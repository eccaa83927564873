// Commands posted by the controller to the engine thread's queue (message values).
#pragma once

#include "common/MediaKind.h"
#include "platform/Types.h"

namespace vexacast {

constexpr unsigned int CMD_QUIT = 0x401;
constexpr unsigned int CMD_OPEN = 0x402;   // wParam: char* text, released by the engine; lParam below
constexpr unsigned int CMD_SEEK = 0x403;   // wParam: position (sign-extended), lParam: scale 100
constexpr unsigned int CMD_PLAY = 0x404;
constexpr unsigned int CMD_STOP = 0x405;
constexpr unsigned int CMD_PAUSE = 0x406;
constexpr unsigned int CMD_SET_EQ = 0x407; // wParam: EqSettings*, released by the engine
// wParam: char* text, released by the engine; lParam as for CMD_OPEN. The medium follows the one
// that plays, in the same output, once that one's data end.
constexpr unsigned int CMD_QUEUE = 0x408;

// lParam of CMD_OPEN and CMD_QUEUE: the media kind in the low 16 bits, and kOpenDirectMedia when the name is a
// media file rather than a playlist or a stream server that the receiver resolves first. Both
// travel with the open, so the engine opens what this open asked for, whatever later calls of
// the host's have stored since.
constexpr platform::LParam kOpenDirectMedia = 0x10000;

constexpr platform::LParam OpenParameter(MediaKind kind, bool directMedia)
{
    return static_cast<platform::LParam>(static_cast<uint16_t>(kind)) | (directMedia ? kOpenDirectMedia : 0);
}
constexpr MediaKind OpenedKind(platform::LParam parameter)
{
    return static_cast<MediaKind>(static_cast<int16_t>(parameter & 0xFFFF));
}
constexpr bool OpensDirectMedia(platform::LParam parameter)
{
    return (parameter & kOpenDirectMedia) != 0;
}

// lParam of an internal MSG_STATE (engine thread to callback window; 0 unless said otherwise).
// The STATE_ENDED posted when CMD_OPEN failed to open its medium carries kStateOpenFailed, so
// that the callback window forwards it although nothing was playing; every other state, and the
// STATE_ENDED of a medium whose data ended, carries 0.
constexpr int kStateOpenFailed = 1;

}  // namespace vexacast
