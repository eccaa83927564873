// The process-wide state behind the exports: one instance per loaded module.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/Types.h"

class PlayerController;

struct ModuleState {
    // Host's thread only.
    platform::WindowHandle hostWindow = nullptr;
    platform::WindowHandle callbackWindow = nullptr;
    PlayerController* controller = nullptr;
    char castUrl[256] = {};
    int32_t playingFlag = 0;
    int32_t fetchDirectory = 0;

    // Written on the host's thread, read by the engine and receiver threads.
    std::atomic<int16_t> mediaKind{1};    // 1 MPEG audio, 2 Ogg Vorbis, 3 WAV
    std::atomic<int32_t> directMedia{0};  // 1 the URL names a media file, 0 a playlist or server
    std::atomic<int32_t> waveformEnabled{0};
    // Hundredths of a decibel; host's thread, and the engine thread when it opens the output.
    std::atomic<int32_t> lastVolume{0};
    std::atomic<int32_t> lastPan{0};
};

ModuleState& Module();

constexpr int16_t kMediaMpeg = 1;
constexpr int16_t kMediaVorbis = 2;
constexpr int16_t kMediaWave = 3;
