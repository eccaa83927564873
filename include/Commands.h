// Commands posted by the controller to the engine thread's queue (message values).
#pragma once

constexpr unsigned int CMD_QUIT = 0x401;
constexpr unsigned int CMD_OPEN = 0x402;   // wParam: char* text, released by the engine
constexpr unsigned int CMD_SEEK = 0x403;   // wParam: position (sign-extended), lParam: scale 100
constexpr unsigned int CMD_PLAY = 0x404;
constexpr unsigned int CMD_STOP = 0x405;
constexpr unsigned int CMD_PAUSE = 0x406;
constexpr unsigned int CMD_SET_EQ = 0x407; // wParam: EqSettings*, released by the engine
