// Pure reader of HLS playlists: a master playlist (variants and audio renditions) or a media
// playlist (segments with the key, map and discontinuities in force). No I/O; any thread.
//
// Sizes are bounded by fixed rules, each refusing the whole playlist with its own error rather
// than reading part of it: the text at most kMaxHlsPlaylistBytes, each line at most
// kMaxHlsLineBytes, at most kMaxHlsEntries variants, renditions, segments, keys and maps each.
// Durations (EXTINF, TARGETDURATION) above kMaxHlsSeconds and media sequence numbers that would
// pass 2^64 - 1 are refused too.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vexacast {

constexpr size_t kMaxHlsPlaylistBytes = 4u << 20;
constexpr size_t kMaxHlsLineBytes = 8192;
constexpr size_t kMaxHlsEntries = 65536;
constexpr double kMaxHlsSeconds = 86400;

// "#EXTM3U" as the first line (after a UTF-8 byte-order mark) and a line that begins with
// "#EXT-X-": an HLS playlist, not a plain M3U list of stations. Lines are trimmed of blanks and
// a carriage return first; tags are matched in their exact case.
bool IsHlsText(std::string_view text);

enum class HlsError {
    None,
    NotHls,       // the first line is no "#EXTM3U"
    TooLarge,     // the text is above kMaxHlsPlaylistBytes
    LineTooLong,  // a line is above kMaxHlsLineBytes
    TooMany,      // more than kMaxHlsEntries of one kind
    Malformed,    // a known tag whose value or attributes do not read or lack what it needs, a
                  // URI line that no EXTINF or EXT-X-STREAM-INF precedes, a byte range that
                  // cannot follow the one before
    MissingUri,   // an EXTINF or EXT-X-STREAM-INF with no URI line after it
    Mixed,        // tags of a master and of a media playlist both
};

struct HlsByteRange {
    bool present = false;
    uint64_t length = 0;
    uint64_t offset = 0;  // made explicit: a range without "@" follows the previous one
};

enum class HlsKeyMethod { None, Aes128, SampleAes, Other };

struct HlsKey {
    HlsKeyMethod method = HlsKeyMethod::None;
    std::string methodName;  // as written, for messages about methods that are refused
    std::string keyFormat;   // empty for "identity"; any other format has method Other
    std::string uri;
    bool hasIv = false;
    std::array<uint8_t, 16> iv{};
};

struct HlsMap {
    std::string uri;
    HlsByteRange range;
};

struct HlsSegment {
    double duration = 0;
    std::string title;     // the EXTINF text after the comma
    std::string uri;       // as written: resolve it against the playlist's URL
    uint64_t sequence = 0;  // its media sequence number
    bool discontinuity = false;  // an EXT-X-DISCONTINUITY before it
    uint64_t discontinuitySequence = 0;
    HlsByteRange range;
    int32_t key = -1;  // index into HlsMediaPlaylist::keys, -1: not encrypted
    int32_t map = -1;  // index into HlsMediaPlaylist::maps, -1: none
};

enum class HlsPlaylistType { None, Event, Vod };

struct HlsMediaPlaylist {
    // The EXT-X-TARGETDURATION; when it is missing or 0, the longest segment rounded up (at
    // least 1), so that a reload interval always derives from it.
    uint32_t targetDuration = 0;
    uint64_t mediaSequence = 0;
    uint64_t discontinuitySequence = 0;
    bool endList = false;
    HlsPlaylistType type = HlsPlaylistType::None;
    bool hasStart = false;
    double startOffset = 0;  // seconds; negative from the end
    bool startPrecise = false;
    // Every EXT-X-KEY that is not METHOD=NONE, in order. Of the key tags between two segments an
    // identity-format one takes the place of those of other formats (which a server lists beside
    // it for other clients).
    std::vector<HlsKey> keys;
    std::vector<HlsMap> maps;  // every EXT-X-MAP, in order
    std::vector<HlsSegment> segments;
};

struct HlsVariant {
    uint64_t bandwidth = 0;
    uint64_t averageBandwidth = 0;  // 0 when not given
    std::vector<std::string> codecs;
    std::string audioGroup;  // the AUDIO attribute, empty when none
    std::string uri;
};

struct HlsRendition {  // an EXT-X-MEDIA of TYPE=AUDIO
    std::string groupId;
    std::string name;
    bool isDefault = false;
    bool autoselect = false;
    std::string uri;  // empty: the audio is in the variant's own stream
};

struct HlsMasterPlaylist {
    std::vector<HlsVariant> variants;
    std::vector<HlsRendition> audio;
};

struct HlsPlaylist {
    HlsError error = HlsError::None;
    size_t errorLine = 0;  // 1-based, where error was found; 0 for the whole text
    bool master = false;   // which of the two below holds the playlist
    HlsMasterPlaylist masterPlaylist;
    HlsMediaPlaylist mediaPlaylist;
};

// Reads text, UTF-8 with LF or CR LF line ends (a byte-order mark skipped). Unknown tags and
// comments are passed over, as are EXT-X-MEDIA of other types than AUDIO. A playlist with neither variants nor segments is an empty media
// playlist.
HlsPlaylist ReadHlsPlaylist(std::string_view text);

}  // namespace vexacast
