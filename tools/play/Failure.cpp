#include "tools/play/Failure.h"

#include "tools/play/Text.h"

#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

using namespace vexacast;

namespace play {

namespace {

// The text from the last dot to the end; a backslash clears the mark (the module's rule).
std::string ExtensionOf(const std::string& target)
{
    size_t mark = std::string::npos;
    for (size_t i = 0; i < target.size(); ++i) {
        if (target[i] == '.') {
            mark = i;
        } else if (target[i] == '\\') {
            mark = std::string::npos;
        }
    }
    return mark == std::string::npos ? std::string() : target.substr(mark);
}

// The name of a WAV format tag that a writer may use instead of PCM, or null.
const char* EncodingName(uint16_t tag)
{
    switch (tag) {
    case 2:
        return "ADPCM";
    case 3:
        return "floating point";
    case 6:
        return "A-law";
    case 7:
        return "mu-law";
    case 0x11:
        return "IMA ADPCM";
    case 0x55:
        return "MPEG layer III";
    default:
        return nullptr;
    }
}

std::string ChannelsRefusal(uint32_t channels)
{
    return std::to_string(channels) + " channels are not supported";
}

// Why the module's reader of the local file at path refuses it, or empty (not its header, or
// none read): the WAV reader for a ".wav" name, the FLAC decoder for ".flac" and ".oga".
std::string RefusalOfFile(const std::string& path)
{
    std::string extension = ExtensionOf(path);
    bool wave = strcasecmp(extension.c_str(), ".wav") == 0;
    bool flac = strcasecmp(extension.c_str(), ".flac") == 0 || strcasecmp(extension.c_str(), ".oga") == 0;
    if (!wave && !flac) {
        return {};
    }
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        return {};
    }
    struct stat info {};
    std::string refusal;
    if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
        auto readAt = [fd](uint64_t offset, void* destination, uint32_t count) {
            return pread(fd, destination, count, static_cast<off_t>(offset)) == static_cast<ssize_t>(count);
        };
        if (wave) {
            WaveHeader header;
            WaveVerdict verdict = CheckWaveHeader(readAt, static_cast<uint64_t>(info.st_size), &header);
            refusal = WaveRefusal(verdict, header);
        } else {
            uint8_t head[kFlacHeadBytes];
            ssize_t got = pread(fd, head, sizeof head, 0);
            FlacStreamInfo stream;
            if (got > 0 && ParseFlacStreamInfo(head, static_cast<size_t>(got), &stream)) {
                refusal = FlacRefusal(stream);
            }
        }
    }
    close(fd);
    return refusal;
}

}  // namespace

std::string FlacRefusal(const FlacStreamInfo& info)
{
    return info.channels > 2 ? ChannelsRefusal(info.channels) : std::string();
}

std::string WaveRefusal(WaveVerdict verdict, const WaveHeader& header)
{
    switch (verdict) {
    case WaveVerdict::Encoding: {
        if (header.encoding == kWaveFormatExtensible) {
            return "an extensible WAV format without a known subformat is not supported";
        }
        const char* name = EncodingName(header.encoding);
        return "the WAV format " + std::to_string(header.encoding) +
               (name != nullptr ? std::string(" (") + name + ")" : std::string()) + " is not supported";
    }
    case WaveVerdict::Channels:
        return ChannelsRefusal(header.channels);
    case WaveVerdict::SampleBits:
        return std::to_string(header.bitsPerSample) + "-bit samples are not supported";
    case WaveVerdict::BlockAlign:
        // Only one or two channels of 8 or 16 bits come this far.
        return "a block alignment of " + std::to_string(header.blockAlign) + " bytes for " +
               std::to_string(header.bitsPerSample) + "-bit " + (header.channels == 2 ? "stereo" : "mono") +
               " is not supported";
    case WaveVerdict::SampleRate:
        return "a sample rate of " + std::to_string(header.sampleRate) + " Hz is not supported";
    case WaveVerdict::Playable:
    case WaveVerdict::NotWave:
        break;
    }
    return {};
}

bool OpensAsLocalPath(const std::string& target)
{
    // Names the module classifies as a playlist or a media file are opened by its media source,
    // which fetches only names longer than their scheme that begin with "http:" or "https:";
    // anything else is a station address, completed to an http:// playlist URL.
    std::string extension = ExtensionOf(target);
    bool medium = false;
    for (const char* known : {".pls", ".m3u", ".m3u8", ".mp1", ".mp2", ".mp3", ".ogg", ".wav", ".flac", ".oga"}) {
        medium = medium || strcasecmp(extension.c_str(), known) == 0;
    }
    if (!medium) {
        return false;
    }
    bool http = target.size() > 5 && strncasecmp(target.c_str(), "http:", 5) == 0;
    bool https = target.size() > 6 && strncasecmp(target.c_str(), "https:", 6) == 0;
    return !http && !https;
}

namespace {

bool IsHttps(const std::string& target)
{
    return strncasecmp(target.c_str(), "https://", 8) == 0;
}

}  // namespace

std::string HostOf(const std::string& target)
{
    std::string rest = target;
    for (const char* scheme : {"http://", "https://"}) {
        if (strncasecmp(target.c_str(), scheme, std::strlen(scheme)) == 0) {
            rest = target.substr(std::strlen(scheme));
        }
    }
    rest = rest.substr(0, rest.find_first_of("/?#"));
    size_t at = rest.rfind('@');  // never print a user name or password
    if (at != std::string::npos) {
        rest = rest.substr(at + 1);
    }
    return rest.empty() ? target : rest;
}

LocalFile LookAtLocalFile(const std::string& path)
{
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) {
        return errno == EACCES ? LocalFile::Unreadable : LocalFile::Missing;
    }
    if (S_ISDIR(info.st_mode)) {
        return LocalFile::Directory;
    }
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        if (errno == EACCES || errno == EPERM) {
            return LocalFile::Unreadable;
        }
        return errno == ENOENT ? LocalFile::Missing : LocalFile::Present;
    }
    close(fd);
    return LocalFile::Present;
}

std::string FailureText(const std::string& target, int httpStatus, LocalFile local, const std::string& refusal)
{
    if (httpStatus > 0) {
        return "HTTP " + std::to_string(httpStatus) + " from " + HostOf(target);
    }
    if (httpStatus == 0) {
        return "HTTP error from " + HostOf(target);
    }
    if (!OpensAsLocalPath(target)) {
        return "the station sent no MPEG audio";
    }
    switch (local) {
    case LocalFile::Missing:
        return "cannot open " + target + ": no such file";
    case LocalFile::Unreadable:
        return "cannot open " + target + ": permission denied";
    case LocalFile::Directory:
        return "cannot open " + target + ": is a directory";
    case LocalFile::Present:
        break;
    }
    return "cannot open " + target + ": " + (refusal.empty() ? "not a playable medium" : refusal);
}

std::string UntrustedCertificateText(const std::string& target)
{
    // Only an https target names the server whose certificate failed; a playlist or a redirect
    // may have sent the module to another one.
    std::string server = IsHttps(target) ? HostOf(target) : "the https server that " + HostOf(target) + " named";
    return "the TLS certificate of " + server + " is not trusted";
}

std::string UnsupportedStreamText(const std::string& type)
{
    return "the station sends " + (type.empty() ? std::string("audio of an unknown kind") : type) +
           ", which is not supported";
}

std::string DescribeFailedOpen(const std::string& target, int httpStatus)
{
    LocalFile local = OpensAsLocalPath(target) ? LookAtLocalFile(target) : LocalFile::Present;
    // The module reads a name by its extension's reader, whatever the file holds.
    bool read = local == LocalFile::Present && OpensAsLocalPath(target);
    return FailureText(target, httpStatus, local, read ? RefusalOfFile(target) : std::string());
}

std::string HlsNoticeText(const HlsNotice& notice, bool* ends)
{
    *ends = false;
    std::string host = ToUtf8(notice.host);
    std::string status = notice.status != 0 ? " (HTTP " + std::to_string(notice.status) + ")" : " (no reply)";
    switch (notice.kind) {
    case HLS_NOTICE_VARIANT: {
        std::string codecs = notice.codecs[0] != '\0' ? ToUtf8(notice.codecs) : "codecs not named";
        std::string rate = notice.bandwidth > 0 ? std::to_string((notice.bandwidth + 500) / 1000) + " kbit/s" : "bandwidth not named";
        return "HLS variant of " + host + ": " + rate + ", " + codecs;
    }
    case HLS_NOTICE_SEGMENT_FAILED:
        return "segment " + std::to_string(notice.sequence) + " of " + host + " failed" + status + ": skipped";
    case HLS_NOTICE_SEGMENTS_MISSED:
        return std::to_string(notice.count) + " segment(s) of " + host + " from " + std::to_string(notice.sequence) +
               " left the playlist before they were fetched: skipped";
    case HLS_NOTICE_STOPPED_UPDATING:
        *ends = true;
        return "HLS playlist of " + host + " stopped updating";
    case HLS_NOTICE_RELOAD_FAILED:
        *ends = true;
        return "HLS playlist of " + host + " could not be loaded again for 10 s" + status;
    case HLS_NOTICE_KEY_REFUSED:
        *ends = true;
        return host + " encrypts its segments with " + ToUtf8(notice.codecs) + ", which is not supported";
    default:
        return "HLS notice " + std::to_string(notice.kind) + " from " + host;
    }
}

}  // namespace play
