// The process-wide state behind the exports: one instance per loaded module. Host's thread only:
// what the engine needs of it travels with the commands and the controller's construction.
#pragma once

#include <cstdint>
#include <memory>

#include "common/MediaKind.h"
#include "platform/Types.h"

namespace vexacast {

class PlayerController;

struct ModuleState {
    platform::WindowHandle hostWindow = nullptr;
    platform::WindowHandle callbackWindow = nullptr;
    std::unique_ptr<PlayerController> controller;
    char castUrl[256] = {};
    int32_t playingFlag = 0;

    // What StartCast classified last.
    MediaKind mediaKind = MediaKind::Mpeg;
    int32_t directMedia = 0;  // 1 the URL names a media file, 0 a playlist or server
    int32_t waveformEnabled = 0;
    // Hundredths of a decibel: what the last controller was left with, for the next one.
    int32_t lastVolume = 0;
    int32_t lastPan = 0;
};

ModuleState& Module();

}  // namespace vexacast
