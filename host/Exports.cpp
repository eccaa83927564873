// The thirteen exports, the queue of the POSIX build, and the module's start-up and shutdown.
#include <cstring>

#include "VexaCast.h"
#include "common/PostedText.h"
#include "directory/DirectoryFetch.h"
#include "engine/PlayerController.h"
#include "host/CallbackWindow.h"
#include "host/ModuleState.h"
#include "host/UrlClassifier.h"
#include "platform/Event.h"
#include "platform/LibraryHooks.h"
#include "platform/Settings.h"
#include "platform/Window.h"

namespace vexacast {

namespace {

// How long a shutdown waits for the engine before it leaves the engine thread to finish by itself:
// the engine may be held in a device or a read that hangs, and the host must still be able to
// quit (and an unload may come at a point where the system does not let threads finish).
constexpr uint32_t kEngineWaitMs = 5000;

bool SettingAccepts(const char* settingName, const char* value)
{
    if (!platform::HasSetting(settingName)) {
        return true;
    }
    return platform::GetSetting(settingName) == (value != nullptr ? value : "");
}

// A controller and its engine thread, with what the host chose before.
void StartController()
{
    ModuleState& module = Module();
    module.controller = std::make_unique<PlayerController>(
        OutputOptions{module.lastVolume, module.lastPan, module.waveformEnabled != 0});
    module.controller->Start(module.callbackWindow);
}

void BeginPlayback()
{
    ModuleState& module = Module();
    if (module.controller == nullptr) {
        StartController();
    }
    module.controller->PostStop();
    module.controller->PostOpen(module.castUrl, module.mediaKind, module.directMedia != 0);
    module.controller->PostPlay();
}

void Shutdown()
{
    ModuleState& module = Module();
    if (module.controller != nullptr) {
        module.controller->Shutdown(kEngineWaitMs);
        module.lastVolume = module.controller->Options().volume;
        module.lastPan = module.controller->Options().pan;
        module.controller = nullptr;
    }
    StopDirectoryFetch();
    if (module.callbackWindow != nullptr) {
        platform::DestroyWindow(module.callbackWindow);
        module.callbackWindow = nullptr;
    }
    ReleaseAllPostedTexts();
    callback::ClearForwardedTexts();
}

int16_t Low16(int value)
{
    return static_cast<int16_t>(static_cast<uint16_t>(value & 0xFFFF));
}

void OnProcessAttach()
{
    Module().controller = nullptr;
}

void OnProcessDetach()
{
    Shutdown();
}

// The platform's entry point runs these when the system loads and unloads the library.
[[maybe_unused]] const bool libraryHooksSet = platform::SetLibraryHooks({&OnProcessAttach, &OnProcessDetach});

}  // namespace

}  // namespace vexacast

using namespace vexacast;

extern "C" {

VEXACAST_API int InitVexaCast(VcWindow hostWindow, int fetchDirectory, int waveform,
                              const char* callerToken, const char* moduleFileName)
{
    if (!SettingAccepts("VEXACAST_CALLER_TOKEN", callerToken) ||
        !SettingAccepts("VEXACAST_MODULE_NAME", moduleFileName)) {
        return 0;
    }
    ModuleState& module = Module();
    if (module.controller != nullptr || module.callbackWindow != nullptr) {
        Shutdown();  // a second start begins afresh
    }
    module.controller = nullptr;
    module.hostWindow = hostWindow;
    if (!platform::IsWindowEnabled(hostWindow)) {
        return 0;
    }
    module.castUrl[0] = '\0';
    module.callbackWindow = callback::Create(hostWindow);
    if (module.callbackWindow == nullptr) {
        return 0;
    }
    module.waveformEnabled = waveform;
    if (fetchDirectory != 0) {
        StartDirectoryFetch(hostWindow);
    }
    StartController();
    return 1;
}

VEXACAST_API void ExitVexaCast(void)
{
    Shutdown();
}

VEXACAST_API int SetCastURL(const char* url)
{
    ModuleState& module = Module();
    size_t length = url != nullptr ? std::strlen(url) : 0;
    if (length > sizeof(module.castUrl) - 1) {
        module.castUrl[0] = '\0';  // never play a truncated URL
        return 0;
    }
    std::memcpy(module.castUrl, url != nullptr ? url : "", length + 1);
    return static_cast<int>(length);
}

VEXACAST_API void StartCast(void)
{
    ModuleState& module = Module();
    if (module.castUrl[0] == '\0') {
        return;
    }
    if (module.controller != nullptr) {
        module.controller->PostStop();
    }
    UrlClassification result = ClassifyUrl(module.castUrl);
    if (result.kind == UrlKind::Refused) {
        if (module.controller != nullptr) {
            module.controller->PostStop();
        }
        platform::PostMessage(module.callbackWindow, MSG_BAD_URL, 0, 0);
        return;
    }
    std::memcpy(module.castUrl, result.url, sizeof(module.castUrl));
    module.mediaKind = result.mediaKind;
    module.directMedia = result.directMedia;
    BeginPlayback();
}

#if !defined(_WIN32)
VEXACAST_API int VcQueueCast(void)
{
    ModuleState& module = Module();
    if (module.controller == nullptr || module.castUrl[0] == '\0') {
        return 0;
    }
    UrlClassification result = ClassifyUrl(module.castUrl);
    if (result.kind == UrlKind::Refused) {
        return 0;
    }
    module.controller->PostQueue(result.url, result.mediaKind, result.directMedia != 0);
    return 1;
}
#endif

VEXACAST_API void StopCast(void)
{
    if (PlayerController* controller = Module().controller.get()) {
        controller->PostStop();
    }
}

VEXACAST_API void Pause(void)
{
    if (PlayerController* controller = Module().controller.get()) {
        controller->PostPause();
    }
}

VEXACAST_API void Seek(int percent)
{
    if (PlayerController* controller = Module().controller.get()) {
        controller->PostSeek(Low16(percent));
    }
}

VEXACAST_API void SetVolume(int volume)
{
    if (PlayerController* controller = Module().controller.get()) {
        controller->SetVolume(Low16(volume));
    }
}

VEXACAST_API short GetVolume(void)
{
    PlayerController* controller = Module().controller.get();
    return controller != nullptr ? controller->GetVolume() : -1;
}

VEXACAST_API void SetBalance(int balance)
{
    if (PlayerController* controller = Module().controller.get()) {
        controller->SetBalance(Low16(balance));
    }
}

VEXACAST_API short GetBalance(void)
{
    PlayerController* controller = Module().controller.get();
    return controller != nullptr ? controller->GetBalance() : -1;
}

VEXACAST_API int SetEQ(int enable, const int* values)
{
    PlayerController* controller = Module().controller.get();
    if (controller == nullptr) {
        return 0;
    }
    int clamped[8] = {};
    for (int i = 0; i < 8; ++i) {
        int v = values != nullptr ? values[i] : 0;
        clamped[i] = v < -128 ? -128 : (v > 127 ? 127 : v);
    }
    controller->PostEqualizer(enable, clamped);
    return 1;
}

VEXACAST_API int IsPlay(void)
{
    return Module().playingFlag;
}

}  // extern "C"
