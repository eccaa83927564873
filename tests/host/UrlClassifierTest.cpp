#include <gtest/gtest.h>

#include <string>

#include "host/UrlClassifier.h"

using namespace vexacast;

namespace {

struct Case {
    std::string text;
    UrlKind kind;
    MediaKind mediaKind;
    int32_t directMedia;
    std::string url;  // what is opened
};

}  // namespace

TEST(UrlClassifier, Table)
{
    const std::string longHost(255 - 7 - 2 - 11, 'h');  // exactly fits once completed
    const std::string httpsHost = "https://" + std::string(255 - 8 - 2 - 11, 'h');
    const Case cases[] = {
        {"http://radio.example/list.pls", UrlKind::Playlist, MediaKind::Stream, 0, "http://radio.example/list.pls"},
        {"C:\\music\\song.MP3", UrlKind::MediaFile, MediaKind::Mpeg, 1, "C:\\music\\song.MP3"},
        {"/music/a.mp1", UrlKind::MediaFile, MediaKind::Mpeg, 1, "/music/a.mp1"},
        {"http://files.example/a.mp2", UrlKind::MediaFile, MediaKind::Stream, 1, "http://files.example/a.mp2"},
        {"/music/a.Ogg", UrlKind::MediaFile, MediaKind::Vorbis, 1, "/music/a.Ogg"},
        {"/music/a.wav", UrlKind::MediaFile, MediaKind::Wave, 1, "/music/a.wav"},
        {"/music/a.m4a", UrlKind::MediaFile, MediaKind::Mp4, 1, "/music/a.m4a"},
        {"C:\\books\\b.M4B", UrlKind::MediaFile, MediaKind::Mp4, 1, "C:\\books\\b.M4B"},
        {"clip.mp4", UrlKind::MediaFile, MediaKind::Mp4, 1, "clip.mp4"},
        // Only local MP4 files play; a network one is taken for a station's address, as ".aac" is.
        {"http://x.example/a.m4a", UrlKind::StreamServer, MediaKind::Stream, 0, "http://x.example/a.m4a/listen.pls"},
        {"/music/a.FLAC", UrlKind::MediaFile, MediaKind::Flac, 1, "/music/a.FLAC"},
        {"C:\\music\\a.oga", UrlKind::MediaFile, MediaKind::Flac, 1, "C:\\music\\a.oga"},
        {"http://x.example/a.flac", UrlKind::StreamServer, MediaKind::Stream, 0, "http://x.example/a.flac/listen.pls"},
        {"HTTP://x.example/a.ogg", UrlKind::Refused, MediaKind::None, 0, ""},
        {"http://x.example/a.wav", UrlKind::Refused, MediaKind::None, 0, ""},
        {"C:\\music.dir\\song", UrlKind::Refused, MediaKind::None, 0, ""},  // the dot lies in a folder name
        {"nodot", UrlKind::Refused, MediaKind::None, 0, ""},
        {"music/song", UrlKind::Refused, MediaKind::None, 0, ""},
        {"localhost:8000", UrlKind::Refused, MediaKind::None, 0, ""},
        {"http://localhost/live", UrlKind::Refused, MediaKind::None, 0, ""},
        {"", UrlKind::Refused, MediaKind::None, 0, ""},
        // A path that begins with "/", "./" or "../", without an extension or of one the module
        // does not know, plays by its bytes; the MPEG decoder is the one that opens where they tell
        // nothing.
        {"/music/song", UrlKind::MediaFile, MediaKind::Mpeg, 1, "/music/song"},
        {"/music/a.xyz", UrlKind::MediaFile, MediaKind::Mpeg, 1, "/music/a.xyz"},
        {"./a.b", UrlKind::MediaFile, MediaKind::Mpeg, 1, "./a.b"},
        {"../song", UrlKind::MediaFile, MediaKind::Mpeg, 1, "../song"},
        {"/a.b/c", UrlKind::MediaFile, MediaKind::Mpeg, 1, "/a.b/c"},
        {"/radio.m3u/x", UrlKind::MediaFile, MediaKind::Mpeg, 1, "/radio.m3u/x"},
        {"/radio/list.m3ux", UrlKind::MediaFile, MediaKind::Mpeg, 1, "/radio/list.m3ux"},
        // Backslash paths keep their extension rule.
        {"C:\\music\\a.weird", UrlKind::StreamServer, MediaKind::Stream, 0, "http://C:\\music\\a.weird/listen.pls"},
        // A dot and no path shape: a host name's last label, a station.
        {"host.example/", UrlKind::StreamServer, MediaKind::Stream, 0, "http://host.example/listen.pls"},
        {"1.2.3.4:8000", UrlKind::StreamServer, MediaKind::Stream, 0, "http://1.2.3.4:8000/listen.pls"},
        {"radio.example:8000/live", UrlKind::StreamServer, MediaKind::Stream, 0, "http://radio.example:8000/live/listen.pls"},
        {"http://10.0.0.1:8000", UrlKind::StreamServer, MediaKind::Stream, 0, "http://10.0.0.1:8000/listen.pls"},
        {"10.0.0.1:8000/", UrlKind::StreamServer, MediaKind::Stream, 0, "http://10.0.0.1:8000/listen.pls"},
        {"radio.example", UrlKind::StreamServer, MediaKind::Stream, 0, "http://radio.example/listen.pls"},
        {"http://x.example/a.mp3?x=1", UrlKind::StreamServer, MediaKind::Stream, 0, "http://x.example/a.mp3?x=1/listen.pls"},
        {longHost + ".x", UrlKind::StreamServer, MediaKind::Stream, 0, "http://" + longHost + ".x/listen.pls"},
        {longHost + ".xy", UrlKind::Refused, MediaKind::None, 0, ""},  // one character too long once completed
        {std::string(256, 'a') + ".mp3", UrlKind::Refused, MediaKind::None, 0, ""},
        // https:// is a network address wherever http:// is.
        {"https://radio.example/list.pls", UrlKind::Playlist, MediaKind::Stream, 0, "https://radio.example/list.pls"},
        {"https://files.example/a.mp3", UrlKind::MediaFile, MediaKind::Stream, 1, "https://files.example/a.mp3"},
        {"https://x.example/a.ogg", UrlKind::Refused, MediaKind::None, 0, ""},
        {"HTTPS://x.example/a.WAV", UrlKind::Refused, MediaKind::None, 0, ""},
        {"HTTPS://x.example/a.WAV", UrlKind::Refused, MediaKind::None, 0, ""},
        {"https://radio.example:8443", UrlKind::StreamServer, MediaKind::Stream, 0, "https://radio.example:8443/listen.pls"},
        {"Https://10.0.0.1:8443/", UrlKind::StreamServer, MediaKind::Stream, 0, "Https://10.0.0.1:8443/listen.pls"},
        {httpsHost + ".x", UrlKind::StreamServer, MediaKind::Stream, 0, httpsHost + ".x/listen.pls"},
        {httpsHost + ".xy", UrlKind::Refused, MediaKind::None, 0, ""},
        {"http://127.0.0.1:8000/live", UrlKind::StreamServer, MediaKind::Stream, 0, "http://127.0.0.1:8000/live/listen.pls"},
        // M3U playlists, fetched or on disk.
        {"http://127.0.0.1:8000/live.m3u", UrlKind::Playlist, MediaKind::Stream, 0, "http://127.0.0.1:8000/live.m3u"},
        {"https://radio.example/hits.M3U8", UrlKind::Playlist, MediaKind::Stream, 0, "https://radio.example/hits.M3U8"},
        {"/home/me/radio/station.pls", UrlKind::LocalPlaylist, MediaKind::Stream, 0, "/home/me/radio/station.pls"},
        {"station.m3u", UrlKind::LocalPlaylist, MediaKind::Stream, 0, "station.m3u"},
        {"C:\\radio\\hits.m3u8", UrlKind::LocalPlaylist, MediaKind::Stream, 0, "C:\\radio\\hits.m3u8"},
        {"http:list.pls", UrlKind::Playlist, MediaKind::Stream, 0, "http:list.pls"},  // the media source fetches it
    };
    for (const Case& c : cases) {
        UrlClassification result = ClassifyUrl(c.text.c_str());
        EXPECT_EQ(result.kind, c.kind) << c.text;
        if (c.kind != UrlKind::Refused) {
            EXPECT_EQ(result.mediaKind, c.mediaKind) << c.text;
            EXPECT_EQ(result.directMedia, c.directMedia) << c.text;
            EXPECT_EQ(std::string(result.url), c.url) << c.text;
        }
    }
    EXPECT_EQ(ClassifyUrl(nullptr).kind, UrlKind::Refused);
}
