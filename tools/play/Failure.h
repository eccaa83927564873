// What vexacast-play says when a medium does not open: one line built from the target as given
// and from the notifications that came before the module's STATE_ENDED of the failed open.
#pragma once

#include <string>

#include "VexaCast.h"
#include "decoders/Mp4Tracks.h"
#include "decoders/FlacHeader.h"
#include "decoders/WaveHeader.h"

namespace play {

// True when the module opens the target as a local path (as its URL classification and its
// media source decide); false when it fetches it over the network (an http:// or https:// URL,
// a .pls URL or a station address) or refuses it.
bool OpensAsLocalPath(const std::string& target);

// host[:port] of a URL or station address as given: "http://127.0.0.1:8000/x.mp3" gives
// "127.0.0.1:8000", "radio.example:8000" itself.
std::string HostOf(const std::string& target);

enum class LocalFile { Missing, Unreadable, Directory, Present };
// What the file system says of a local path.
LocalFile LookAtLocalFile(const std::string& path);

// No error status seen before the open failed.
constexpr int kNoHttpError = -1;

// Why the WAV reader refuses a header that it walked, as "24-bit samples are not supported";
// empty for a playable header and for one that is no WAV header at all.
std::string WaveRefusal(vexacast::WaveVerdict verdict, const vexacast::WaveHeader& header);
// Why the FLAC decoder refuses a medium of this STREAMINFO ("6 channels are not supported", as
// for WAV); empty for one it plays.
std::string FlacRefusal(const vexacast::FlacStreamInfo& info);

// Why the MP4 decoder refuses a file whose tracks were read, as "the MP4 holds ALAC audio, which
// is not supported" or "the MP4 holds no audio, only H.264 video"; empty for a file that is no
// MP4 and for one with an AAC track (which is refused for another reason).
std::string Mp4Refusal(const vexacast::Mp4Contents& contents);

// The line for a failed open. httpStatus: kNoHttpError; 0 for an error status whose number the
// module did not tell (a station's MSG_HTTP_ERROR); else the status (400 for
// MSG_HTTP_BAD_REQUEST). local: what the file system says of a local target. refusal: why the
// WAV reader, the MP4 decoder or the FLAC decoder refuses a local file that is there (WaveRefusal,
// Mp4Refusal, FlacRefusal), or empty.
//   "HTTP 404 from HOST", "HTTP error from HOST"        an error status
//   "cannot open FILE: no such file"                    a local path that does not exist
//   "cannot open FILE: permission denied"               ... that cannot be read
//   "cannot open FILE: is a directory"                  ... that is a directory
//   "cannot open FILE: REFUSAL"                         ... a WAV, MP4, FLAC or Ogg Vorbis file refused for it
//   "cannot open FILE: not a playable medium"           ... that is read but does not open
//   "the station sent no MPEG audio"                    a network medium that answered
std::string FailureText(const std::string& target, int httpStatus, LocalFile local,
                        const std::string& refusal = {});
// The line for MSG_BAD_URL with BAD_URL_UNTRUSTED_CERTIFICATE:
//   "the TLS certificate of HOST is not trusted"                    an https target
//   "the TLS certificate of the https server that HOST named ..."   a playlist or redirect did
std::string UntrustedCertificateText(const std::string& target);
// The line for MSG_UNSUPPORTED_STREAM: "the station sends TYPE, which is not supported".
std::string UnsupportedStreamText(const std::string& type);

// The line an HLS notice gives; ends: the station ends after it (a failure of the run).
std::string HlsNoticeText(const HlsNotice& notice, bool* ends);
// The same, with the file system asked about a local target now, and the file read as what its
// bytes hold, whatever its name: a WAV header, an MP4 file's tracks, a FLAC stream information,
// an Ogg Vorbis identification header, or the first packet of an Ogg file of another codec.
std::string DescribeFailedOpen(const std::string& target, int httpStatus);

}  // namespace play
