// What the text of a URL or path says of the medium it names, as the classification, the media
// source and the receiver read it. Pure; any thread.
#pragma once

namespace vexacast {

// The text from the last full stop to the end, or null: a backslash clears the mark, a forward
// slash does not.
const char* FindExtension(const char* text);

// "http://" or "https://" at the start, in any case: an address the URL service fetches.
bool IsNetworkAddress(const char* text);

// A name the media source fetches over the network: longer than its scheme and colon, which are
// "http:" or "https:" in any case.
bool OpensOverNetwork(const char* name);

enum class PlaylistFormat {
    None,  // not a playlist name
    Pls,   // ".pls"
    M3u,   // ".m3u" or ".m3u8"
};
// By the name's extension, in any case.
PlaylistFormat PlaylistFormatOf(const char* name);

// A playlist named by a local path: read from disk by the receiver, never fetched.
bool IsLocalPlaylist(const char* name);

}  // namespace vexacast
