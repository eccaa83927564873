#include "host/CallbackWindow.h"

#include <strings.h>

#include <cstring>
#include <string>

#include "VexaCast.h"
#include "common/Commands.h"
#include "common/PostedText.h"
#include "common/SplitLines.h"
#include "common/StatusLine.h"
#include "host/ModuleState.h"
#include "platform/MessageQueue.h"
#include "platform/Window.h"

namespace vexacast::callback {
namespace {

constexpr int16_t kHeaderLines = 40;

// The host gets pointers into these copies; each stays unchanged until kSlots more texts of its
// kind have been forwarded (the guarantee written in the public header).
constexpr int kSlots = 32;

struct ForwardRing {
    std::string slots[kSlots];
    int next = 0;

    char* Keep(const char* text)
    {
        std::string& slot = slots[next];
        next = (next + 1) % kSlots;
        slot.assign(text);
        return slot.data();
    }

    void Clear()
    {
        for (auto& slot : slots) {
            std::string().swap(slot);
        }
        next = 0;
    }
};

// HLS notices are records, kept the same way.
struct NoticeRing {
    HlsNotice slots[kSlots] = {};
    int next = 0;

    const HlsNotice* Keep(const char* posted)
    {
        HlsNotice& slot = slots[next];
        next = (next + 1) % kSlots;
        std::memcpy(&slot, posted, sizeof(slot));
        return &slot;
    }
};

NoticeRing& Notices()
{
    static auto* ring = new NoticeRing;
    return *ring;
}

ForwardRing& StationNames()
{
    static auto* ring = new ForwardRing;
    return *ring;
}

ForwardRing& Titles()
{
    static auto* ring = new ForwardRing;
    return *ring;
}

ForwardRing& StreamTypes()
{
    static auto* ring = new ForwardRing;
    return *ring;
}

void Forward(uint32_t code, platform::LParam data)
{
    platform::PostMessage(Module().hostWindow, MSG_HOST_NOTIFY, code, data);
}

void HandleState(platform::WParam code, platform::LParam mark)
{
    ModuleState& module = Module();
    if (code == STATE_ENDED || code == STATE_STOPPED) {
        // The end of an open that failed reaches the host although nothing was playing: no
        // STATE_PLAYING came before it, so the host can tell it from the end of a medium.
        bool openFailed = code == STATE_ENDED && mark == kStateOpenFailed;
        if (module.playingFlag == 0 && !openFailed) {
            return;
        }
        module.playingFlag = 0;
    } else if (code == STATE_PLAYING) {
        module.playingFlag = 1;
    }
    Forward(MSG_STATE, static_cast<platform::LParam>(code));
}

// A media file's server (an http:// URL of an MP3): a 2xx answer names no station and gives
// nothing; an error status tells the host which, as the file will not open.
void HandleMediaFileStatus(const char* header)
{
    int status = 0;
    if (!ParseStatusLine(header, &status) || (status >= 200 && status <= 299)) {
        return;
    }
    if (status == 400) {
        Forward(MSG_HTTP_BAD_REQUEST, 0);
    } else {
        Forward(MSG_HTTP_ERROR, static_cast<platform::LParam>(status));
    }
}

void HandleHttpStatus(char* header)
{
    if (Module().directMedia == 1) {
        HandleMediaFileStatus(header);
        return;
    }
    if (header == nullptr) {
        StopCast();
        return;
    }
    int status = 0;
    if (!ParseStatusLine(header, &status)) {
        return;
    }
    if (status == 200) {
        char* kept = StationNames().Keep(header);
        if (char* name = FindStationName(kept)) {
            Forward(MSG_HTTP_STATUS, reinterpret_cast<platform::LParam>(name));
        }
    } else if (status == 400) {
        Forward(MSG_HTTP_BAD_REQUEST, 0);
    } else {
        Forward(MSG_HTTP_ERROR, 0);
    }
}

void HandleTitle(const char* metadata)
{
    if (metadata == nullptr) {
        StopCast();
        Forward(MSG_STREAM_TITLE, 0);
        return;
    }
    const char* title = TitleOf(Titles().Keep(metadata));
    Forward(MSG_STREAM_TITLE, reinterpret_cast<platform::LParam>(title));
}

platform::LParam Procedure(platform::WindowHandle window, uint32_t message, platform::WParam wParam,
                           platform::LParam lParam, void* /*user*/)
{
    switch (message) {
    case MSG_STATE:
        HandleState(wParam, lParam);
        return 0;
    case MSG_POSITION:
    case MSG_BAD_URL:
    case MSG_WAVEFORM:
    case MSG_NEXT_MEDIUM:
        Forward(message, static_cast<platform::LParam>(wParam));
        return 0;
    case MSG_BUFFERING:
        Forward(message, lParam);
        return 0;
    case MSG_HTTP_STATUS: {
        char* header = reinterpret_cast<char*>(wParam);
        HandleHttpStatus(header);
        ReleasePostedText(header);
        return 0;
    }
    case MSG_STREAM_TITLE: {
        char* metadata = reinterpret_cast<char*>(wParam);
        HandleTitle(metadata);
        ReleasePostedText(metadata);
        return 0;
    }
    case MSG_UNSUPPORTED_STREAM: {
        char* type = reinterpret_cast<char*>(wParam);
        Forward(message, reinterpret_cast<platform::LParam>(StreamTypes().Keep(type != nullptr ? type : "")));
        ReleasePostedText(type);
        return 0;
    }
    case MSG_HLS_NOTICE: {
        char* notice = reinterpret_cast<char*>(wParam);
        if (notice != nullptr) {
            Forward(message, reinterpret_cast<platform::LParam>(Notices().Keep(notice)));
        }
        ReleasePostedText(notice);
        return 0;
    }
    case platform::kMsgDestroy:
        platform::PostQuitMessage(0);
        return 0;
    default:
        return platform::DefWindowProc(window, message, wParam, lParam);
    }
}

}  // namespace

platform::WindowHandle Create(platform::WindowHandle hostWindow)
{
    platform::RegisterWindowClass(kClassName, Procedure);
    platform::WindowHandle window = platform::CreateWindow(kClassName, kClassName, hostWindow, nullptr);
    if (window != nullptr) {
        platform::ShowWindow(window, false);
    }
    return window;
}

char* FindStationName(char* header)
{
    // The whole header block is searched: Icecast sends "icy-name:" as its ninth line, so a
    // search of the first eight lines would never name an Icecast station.
    char* lines[kHeaderLines] = {};
    int16_t count = SplitLines(kHeaderLines, header, lines, '\n');
    for (int16_t i = 0; i < count; ++i) {
        if (strncasecmp(lines[i], "icy-name:", 9) == 0) {
            return lines[i] + 9;
        }
    }
    return nullptr;
}

const char* TitleOf(const char* metadata)
{
    if (strncasecmp(metadata, "StreamTitle=", 12) == 0) {
        return metadata + 12;
    }
    return metadata;
}

void ClearForwardedTexts()
{
    StationNames().Clear();
    Titles().Clear();
    StreamTypes().Clear();
}

}  // namespace vexacast::callback
