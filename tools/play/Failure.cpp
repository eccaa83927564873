#include "tools/play/Failure.h"

#include "common/MediaName.h"
#include "decoders/OggPages.h"
#include "host/UrlClassifier.h"
#include "input/StreamContent.h"
#include "tools/play/Text.h"

#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

using namespace vexacast;

namespace play {

namespace {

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

// What judge says of the regular file at path, read as the module reads it; empty when it
// cannot be read.
std::string JudgeFile(const std::string& path, const std::function<std::string(const ReadAt&, uint64_t)>& judge)
{
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        return {};
    }
    struct stat info {};
    std::string verdict;
    if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
        verdict = judge(
            [fd](uint64_t offset, void* destination, uint32_t count) {
                return pread(fd, destination, count, static_cast<off_t>(offset)) == static_cast<ssize_t>(count);
            },
            static_cast<uint64_t>(info.st_size));
    }
    close(fd);
    return verdict;
}

// Why the WAV reader refuses the local file at path, or empty (not a WAV header, or none read).
std::string WaveRefusalOfFile(const std::string& path)
{
    return JudgeFile(path, [](const ReadAt& readAt, uint64_t size) {
        WaveHeader header;
        WaveVerdict verdict = CheckWaveHeader(readAt, size, &header);
        return WaveRefusal(verdict, header);
    });
}

// Why the MP4 decoder refuses the local file at path, or empty (no MP4, or one with AAC).
std::string Mp4RefusalOfFile(const std::string& path)
{
    return JudgeFile(path, [](const ReadAt& readAt, uint64_t size) { return Mp4Refusal(ReadMp4Contents(readAt, size)); });
}

// Why the Vorbis decoder refuses the local file at path (more than two channels, said as a WAV's
// are), or empty.
std::string VorbisRefusalOfFile(const std::string& path)
{
    return JudgeFile(path, [](const ReadAt& readAt, uint64_t) {
        int channels = VorbisChannels(readAt);
        return channels > 2 ? ChannelsRefusal(static_cast<uint32_t>(channels)) : std::string();
    });
}

// Why the FLAC decoder refuses the local file at path (native or Ogg FLAC), or empty.
std::string FlacRefusalOfFile(const std::string& path)
{
    return JudgeFile(path, [](const ReadAt& readAt, uint64_t size) {
        uint8_t head[kFlacHeadBytes];
        auto got = static_cast<uint32_t>(std::min<uint64_t>(size, sizeof head));
        FlacStreamInfo stream;
        return got > 0 && readAt(0, head, got) && ParseFlacStreamInfo(head, got, &stream) ? FlacRefusal(stream)
                                                                                          : std::string();
    });
}

// What an Ogg file of a codec the module does not play holds ("the file holds Ogg Speex, which is
// not supported"), or empty. Only a first page at the start counts, as the module reads a file.
std::string OggRefusalOfFile(const std::string& path)
{
    return JudgeFile(path, [](const ReadAt& readAt, uint64_t size) {
        uint8_t head[512];
        auto got = static_cast<uint32_t>(std::min<uint64_t>(size, sizeof head));
        if (got < 4 || !readAt(0, head, got) || std::memcmp(head, "OggS", 4) != 0 ||
            OggKindAtStart(head, got) != MediaKind::None) {
            return std::string();
        }
        std::string name = OggCodecName(head, got);
        if (name.empty()) {
            return name;
        }
        return "the file holds " + name + (name == "Ogg" ? " of an unknown codec" : "") + ", which is not supported";
    });
}

// "A", "A and B", "A, B and C".
std::string Listed(const std::vector<std::string>& names)
{
    std::string text;
    for (size_t i = 0; i < names.size(); ++i) {
        text += (i == 0 ? "" : i + 1 == names.size() ? " and " : ", ") + names[i];
    }
    return text;
}

}  // namespace

std::string Mp4Refusal(const Mp4Contents& contents)
{
    if (!contents.isMp4) {
        return {};
    }
    std::vector<std::string> audio;
    std::vector<std::string> video;
    for (const Mp4Track& track : contents.tracks) {
        if (track.IsAudio() && track.IsAac()) {
            return {};  // refused for another reason
        }
        std::vector<std::string>* names = track.IsAudio() ? &audio : track.IsVideo() ? &video : nullptr;
        std::string name = track.CodecName();
        if (names != nullptr && std::find(names->begin(), names->end(), name) == names->end()) {
            names->push_back(name);
        }
    }
    if (!audio.empty()) {
        return "the MP4 holds " + Listed(audio) + " audio, which " + (audio.size() > 1 ? "are" : "is") +
               " not supported";
    }
    if (!video.empty()) {
        return "the MP4 holds no audio, only " + Listed(video) + " video";
    }
    return "the MP4 holds no audio";
}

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
    // The module's own classification: a media file or a playlist whose name its media source
    // does not fetch (only names longer than their scheme that begin with "http:" or "https:").
    UrlClassification classified = ClassifyUrl(target.c_str());
    bool medium = classified.kind == UrlKind::MediaFile || classified.kind == UrlKind::LocalPlaylist;
    return medium && !OpensOverNetwork(target.c_str());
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
    // The module plays a local file by what its bytes hold: each judge speaks only of a file of
    // its own kind.
    std::string refusal;
    if (local == LocalFile::Present && OpensAsLocalPath(target)) {
        for (auto judge : {WaveRefusalOfFile, Mp4RefusalOfFile, FlacRefusalOfFile, VorbisRefusalOfFile, OggRefusalOfFile}) {
            refusal = judge(target);
            if (!refusal.empty()) {
                break;
            }
        }
    }
    return FailureText(target, httpStatus, local, refusal);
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
