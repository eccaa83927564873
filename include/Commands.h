// Commands posted by the controller to the engine thread's queue (message values).
#pragma once

constexpr unsigned int CMD_QUIT = 0x401;
constexpr unsigned int CMD_OPEN = 0x402;   // wParam: char* text, released by the engine
constexpr unsigned int CMD_SEEK = 0x403;   // wParam: position (sign-extended), lParam: scale 100
constexpr unsigned int CMD_PLAY = 0x404;
constexpr unsigned int CMD_STOP = 0x405;
constexpr unsigned int CMD_PAUSE = 0x406;
constexpr unsigned int CMD_SET_EQ = 0x407; // wParam: EqSettings*, released by the engine

// lParam of an internal MSG_STATE (engine thread to callback window; 0 unless said otherwise).
// The STATE_ENDED posted when CMD_OPEN failed to open its medium carries kStateOpenFailed, so
// that the callback window forwards it although nothing was playing; every other state, and the
// STATE_ENDED of a medium whose data ended, carries 0.
constexpr int kStateOpenFailed = 1;
