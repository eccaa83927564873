#include "common/MediaName.h"

#include <strings.h>

#include <cstring>

namespace vexacast {

const char* FindExtension(const char* text)
{
    const char* mark = nullptr;
    for (const char* p = text; *p != '\0'; ++p) {
        if (*p == '.') {
            mark = p;
        } else if (*p == '\\') {
            mark = nullptr;
        }
    }
    return mark;
}

bool IsNetworkAddress(const char* text)
{
    return strncasecmp(text, "http://", 7) == 0 || strncasecmp(text, "https://", 8) == 0;
}

bool OpensOverNetwork(const char* name)
{
    size_t length = std::strlen(name);
    return (length > 5 && strncasecmp(name, "http:", 5) == 0) ||
           (length > 6 && strncasecmp(name, "https:", 6) == 0);
}

PlaylistFormat PlaylistFormatOf(const char* name)
{
    const char* extension = FindExtension(name);
    if (extension == nullptr) {
        return PlaylistFormat::None;
    }
    if (strcasecmp(extension, ".pls") == 0) {
        return PlaylistFormat::Pls;
    }
    if (strcasecmp(extension, ".m3u") == 0 || strcasecmp(extension, ".m3u8") == 0) {
        return PlaylistFormat::M3u;
    }
    return PlaylistFormat::None;
}

bool IsLocalPlaylist(const char* name)
{
    return !OpensOverNetwork(name) && PlaylistFormatOf(name) != PlaylistFormat::None;
}

}  // namespace vexacast
