#include "input/StreamContent.h"

#include <cctype>
#include <cstring>
#include <initializer_list>

#include "input/AdtsHeader.h"
#include "input/StreamParsers.h"

namespace vexacast {

namespace {

enum class OggCodec { NotOgg, Vorbis, Opus, Flac, Other };

bool IsOneOf(const std::string& type, std::initializer_list<const char*> names)
{
    for (const char* name : names) {
        if (type == name) {
            return true;
        }
    }
    return false;
}

// The first packet of the first Ogg page: a stream begins with its identification header.
// first: where that packet begins; -1 when the bytes hold no whole page header.
long FirstOggPacket(const uint8_t* bytes, size_t size)
{
    constexpr size_t kPageHeader = 27;
    for (size_t at = 0; at + kPageHeader <= size; ++at) {
        if (std::memcmp(bytes + at, "OggS", 4) != 0 || bytes[at + 4] != 0) {
            continue;
        }
        size_t segments = bytes[at + 26];
        size_t packet = at + kPageHeader + segments;
        return packet <= size ? static_cast<long>(packet) : -1;
    }
    return -1;
}

OggCodec OggCodecOf(const uint8_t* bytes, size_t size, std::string* name)
{
    long at = FirstOggPacket(bytes, size);
    if (at < 0) {
        return OggCodec::NotOgg;
    }
    const uint8_t* packet = bytes + at;
    size_t left = size - static_cast<size_t>(at);
    auto begins = [packet, left](const char* magic, size_t length) {
        return left >= length && std::memcmp(packet, magic, length) == 0;
    };
    if (begins("\x01vorbis", 7)) {
        return OggCodec::Vorbis;
    }
    if (begins("OpusHead", 8)) {
        return OggCodec::Opus;
    }
    if (begins("\x7f" "FLAC", 5)) {
        return OggCodec::Flac;
    }
    if (name != nullptr) {
        if (begins("Speex   ", 8)) {
            *name = "Ogg Speex";
        } else if (begins("\x80theora", 7)) {
            *name = "Ogg Theora";
        } else {
            *name = "Ogg";
        }
    }
    return OggCodec::Other;
}

MediaKind KindOfOgg(OggCodec codec)
{
    switch (codec) {
    case OggCodec::Vorbis:
        return MediaKind::VorbisStream;
    case OggCodec::Opus:
        return MediaKind::Opus;
    case OggCodec::Flac:
        return MediaKind::Flac;
    default:
        return MediaKind::None;
    }
}

// What the bytes alone say; None when they say nothing.
MediaKind KindOfBytes(const uint8_t* bytes, size_t size)
{
    if (BeginsNativeFlac(bytes, size)) {
        return MediaKind::Flac;
    }
    if ((size >= 3 && std::memcmp(bytes, "ID3", 3) == 0) || MpegBytesPerSecond(bytes, size) != 0) {
        return MediaKind::Mpeg;
    }
    OggCodec ogg = OggCodecOf(bytes, size, nullptr);
    if (ogg != OggCodec::NotOgg) {
        return KindOfOgg(ogg);
    }
    return FindAdtsFrames(bytes, size) >= 0 ? MediaKind::Aac : MediaKind::None;
}

// A server that names one kind and sends another (AAC as audio/mpeg is common) is caught only by
// what cannot be mistaken: none of the named kind's frames, and frames or a first page of another
// kind (MPEG and ADTS headers never pass for each other, nor for an Ogg page).
MediaKind KindSent(MediaKind named, const uint8_t* bytes, size_t size)
{
    bool mpeg = MpegBytesPerSecond(bytes, size) != 0;
    bool adts = FindAdtsFrames(bytes, size) >= 0;
    if ((named == MediaKind::Mpeg && mpeg) || (named == MediaKind::Aac && adts)) {
        return named;
    }
    MediaKind ogg = KindOfOgg(OggCodecOf(bytes, size, nullptr));
    if (ogg != MediaKind::None) {
        return ogg;
    }
    if (named == MediaKind::Mpeg && adts) {
        return MediaKind::Aac;
    }
    if (named == MediaKind::Aac && mpeg) {
        return MediaKind::Mpeg;
    }
    return named;
}

}  // namespace

std::string ContentTypeOf(const char* header)
{
    const char* value = HeaderLineValue(header, "content-type:");
    std::string type;
    if (value == nullptr) {
        return type;
    }
    for (; *value != '\0' && *value != '\n' && *value != '\r' && *value != ';'; ++value) {
        unsigned char c = static_cast<unsigned char>(*value);
        if (c != ' ' && c != '\t') {
            type += static_cast<char>(std::tolower(c));
        }
    }
    return type;
}

MediaKind DecideStreamKind(const std::string& contentType, const uint8_t* bytes, size_t size)
{
    if (IsOneOf(contentType, {"audio/mpeg", "audio/mp3", "audio/mpeg3", "audio/x-mpeg", "audio/mpg"})) {
        return KindSent(MediaKind::Mpeg, bytes, size);
    }
    if (IsOneOf(contentType, {"audio/aac", "audio/aacp", "audio/x-aac", "audio/aac-adts"})) {
        return KindSent(MediaKind::Aac, bytes, size);
    }
    if (IsOneOf(contentType, {"audio/flac", "audio/x-flac"})) {
        // Native FLAC, begun with its STREAMINFO or joined at a frame; Ogg FLAC where the bytes
        // are pages.
        MediaKind ogg = KindOfOgg(OggCodecOf(bytes, size, nullptr));
        return ogg != MediaKind::None ? ogg : MediaKind::Flac;
    }
    if (IsOneOf(contentType, {"application/ogg", "audio/ogg", "audio/x-ogg", "audio/opus", "audio/vorbis"})) {
        // The container names no codec: its first packet does.
        OggCodec ogg = OggCodecOf(bytes, size, nullptr);
        if (ogg != OggCodec::NotOgg) {
            return KindOfOgg(ogg);
        }
        return contentType == "audio/opus" ? MediaKind::Opus
               : contentType == "audio/vorbis" ? MediaKind::VorbisStream
                                               : MediaKind::None;
    }
    MediaKind byBytes = KindOfBytes(bytes, size);
    bool generic = contentType.empty() ||
                   IsOneOf(contentType, {"application/octet-stream", "binary/octet-stream", "audio/unknown",
                                         "audio/x-unknown", "text/plain"});
    if (generic && byBytes == MediaKind::None && OggCodecOf(bytes, size, nullptr) == OggCodec::NotOgg) {
        return MediaKind::Mpeg;
    }
    // Any other type is believed only where the bytes say what they are: a server that names
    // its MPEG audio oddly plays by its frames.
    return byBytes;
}

bool BeginsNativeFlac(const uint8_t* bytes, size_t size)
{
    return size >= 4 && std::memcmp(bytes, "fLaC", 4) == 0;
}

MediaKind OggKindAtStart(const uint8_t* bytes, size_t size)
{
    bool page = size >= 4 && std::memcmp(bytes, "OggS", 4) == 0;
    return page ? KindOfOgg(OggCodecOf(bytes, size, nullptr)) : MediaKind::None;
}

std::string OggCodecName(const uint8_t* bytes, size_t size)
{
    std::string name;
    OggCodecOf(bytes, size, &name);
    return name;
}

}  // namespace vexacast
