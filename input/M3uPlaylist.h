// Pure reader of M3U playlists, plain and extended ("#EXTM3U", "#EXTINF:" lines), as stations and
// directories hand them out. No I/O; any thread.
#pragma once

#include <cstdint>

namespace vexacast {

struct M3uReading {
    // An "#EXT-X-" tag was found: an HLS playlist, which names pieces of one stream rather than
    // streams. No entries are given for it.
    bool hls = false;
    int16_t count = 0;  // entries stored
};

// The stream URLs of the playlist, in order, at most max stored in values: every line that is no
// comment ("#...") and that, trimmed of blanks and a carriage return, begins with "http://" or
// "https://" (any case). Other entries (local paths, relative names, other schemes) are passed
// over. A UTF-8 byte-order mark at the start is skipped; other bytes pass as they are, so UTF-8
// and Latin-1 read alike. Lines end at a line feed; a last line without one counts. Splits the
// text in place; the values point into it.
M3uReading ReadM3uPlaylist(char* text, char** values, int16_t max);

}  // namespace vexacast
