#include "decoders/LinkTitle.h"

#include "VexaCast.h"
#include "common/PostedText.h"
#include "platform/Window.h"

namespace vexacast {

std::string LinkTitle(const char* artist, const char* title)
{
    std::string a = artist != nullptr ? artist : "";
    std::string t = title != nullptr ? title : "";
    if (a.empty() && t.empty()) {
        return {};
    }
    return "StreamTitle='" + (a.empty() ? t : t.empty() ? a : a + " - " + t) + "';";
}

void PostLinkTitle(platform::WindowHandle window, const std::string& text)
{
    if (text.empty() || window == nullptr) {
        return;
    }
    char* posted = MakePostedText(text.c_str(), text.size());
    if (!platform::PostMessage(window, MSG_STREAM_TITLE, reinterpret_cast<platform::WParam>(posted), 0)) {
        ReleasePostedText(posted);
    }
}

}  // namespace vexacast
