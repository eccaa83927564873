// What vexacast-play plays in order: the targets of its command line, with every local M3U
// playlist of local files read by the tool itself (the module opens no local file that a
// playlist names) and replaced by its entries. Pure but for reading those playlists.
#pragma once

#include <string>
#include <vector>

namespace play {

// The entries of a local M3U text, in order: blank lines and comments left out; a relative path
// taken from the playlist's directory (dir, with its closing slash, or empty); a file:// URI as
// its path; URLs as they stand. hls: the text holds "#EXT-X-" tags (an HLS playlist, which names
// pieces of one stream); no entries are given for it.
std::vector<std::string> ReadLocalM3u(const std::string& text, const std::string& dir, bool* hls);

// The targets in order. A local .m3u or .m3u8 that is read and names at least one local file
// becomes its entries; a file in the working folder whose name has no dot is named "./NAME"
// (the module takes a text without a dot for no path); any other target (a playlist of
// stations only, which the module plays by its own rules, a file that cannot be read, which the
// module then reports) stands as given.
std::vector<std::string> ExpandTargets(const std::vector<std::string>& targets);

}  // namespace play
