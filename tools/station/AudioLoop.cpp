#include "tools/station/AudioLoop.h"

#include <mad.h>

#include <cstdio>
#include <cstring>
#include <map>

#include "decoders/FlacHeader.h"
#include "input/AdtsHeader.h"

namespace station {
namespace {

bool ReadWholeFile(const std::string& path, std::vector<uint8_t>* bytes)
{
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        return false;
    }
    uint8_t chunk[65536];
    size_t got;
    while ((got = std::fread(chunk, 1, sizeof(chunk), file)) > 0) {
        bytes->insert(bytes->end(), chunk, chunk + got);
    }
    std::fclose(file);
    return true;
}

// Walks the frame headers with libmad: the whole frames' range and their playing time.
double FindFrames(AudioLoop* loop)
{
    std::vector<uint8_t> padded(loop->bytes);
    padded.resize(padded.size() + MAD_BUFFER_GUARD, 0);
    mad_stream stream;
    mad_header header;
    mad_stream_init(&stream);
    mad_header_init(&header);
    mad_stream_buffer(&stream, padded.data(), padded.size());
    mad_timer_t total = mad_timer_zero;
    bool first = true;
    for (;;) {
        if (mad_header_decode(&header, &stream) != 0) {
            if (MAD_RECOVERABLE(stream.error)) {
                continue;
            }
            break;
        }
        size_t start = static_cast<size_t>(stream.this_frame - padded.data());
        size_t next = static_cast<size_t>(stream.next_frame - padded.data());
        if (next > loop->bytes.size()) {
            break;
        }
        if (first) {
            loop->begin = start;
            first = false;
        }
        loop->end = next;
        mad_timer_add(&total, header.duration);
    }
    mad_header_finish(&header);
    mad_stream_finish(&stream);
    return first ? 0 : mad_timer_count(total, MAD_UNITS_MILLISECONDS) / 1000.0;
}

// Walks the ADTS frames from the first that another follows: 1024 samples each at the header's
// rate.
double FindAdtsFrames(AudioLoop* loop)
{
    long first = vexacast::FindAdtsFrames(loop->bytes.data(), loop->bytes.size());
    if (first < 0) {
        return 0;
    }
    double seconds = 0;
    size_t at = static_cast<size_t>(first);
    vexacast::AdtsHeader header;
    while (vexacast::ReadAdtsHeader(loop->bytes.data() + at, loop->bytes.size() - at, &header) &&
           at + header.frameLength <= loop->bytes.size()) {
        at += header.frameLength;
        seconds += 1024.0 / header.sampleRate;
    }
    loop->begin = static_cast<size_t>(first);
    loop->end = at;
    return seconds;
}

uint64_t LittleEndian(const uint8_t* bytes, int count)
{
    uint64_t value = 0;
    for (int i = count - 1; i >= 0; --i) {
        value = value << 8 | bytes[i];
    }
    return value;
}

// Walks the Ogg pages of a file that begins with one: each logical stream lasts its last granule
// position at its rate (Vorbis: its identification header's; Opus: 48 kHz less the pre-skip;
// FLAC: its STREAMINFO's).
double FindOggPages(AudioLoop* loop)
{
    struct Link {
        double rate = 0;
        uint64_t skip = 0;
        uint64_t granule = 0;
    };
    std::map<uint32_t, Link> links;
    const std::vector<uint8_t>& b = loop->bytes;
    size_t at = 0;
    while (at + 27 <= b.size() && std::memcmp(&b[at], "OggS", 4) == 0) {
        size_t segments = b[at + 26];
        size_t body = at + 27 + segments;
        if (body > b.size()) {
            break;
        }
        size_t length = 0;
        for (size_t i = 0; i < segments; ++i) {
            length += b[at + 27 + i];
        }
        if (body + length > b.size()) {
            break;
        }
        auto serial = static_cast<uint32_t>(LittleEndian(&b[at + 14], 4));
        Link& link = links[serial];
        if ((b[at + 5] & 0x02) != 0) {  // the first page: the identification header
            if (length >= 16 && std::memcmp(&b[body], "\x01vorbis", 7) == 0) {
                link.rate = static_cast<double>(LittleEndian(&b[body + 12], 4));
            } else if (length >= 19 && std::memcmp(&b[body], "OpusHead", 8) == 0) {
                link.rate = 48000;
                link.skip = LittleEndian(&b[body + 10], 2);
            } else if (vexacast::FlacStreamInfo info; vexacast::ParseFlacStreamInfo(&b[at], body + length - at, &info)) {
                link.rate = info.sampleRate;
            }
        }
        uint64_t granule = LittleEndian(&b[at + 6], 8);
        if (granule != ~uint64_t{0}) {
            link.granule = granule;
        }
        at = body + length;
    }
    double seconds = 0;
    for (const auto& [serial, link] : links) {
        if (link.rate <= 0) {
            return 0;
        }
        seconds += static_cast<double>(link.granule > link.skip ? link.granule - link.skip : 0) / link.rate;
    }
    loop->begin = 0;
    loop->end = at;
    return seconds;
}

}  // namespace

bool AudioLoop::Load(const std::string& path)
{
    if (!ReadWholeFile(path, &bytes)) {
        return false;
    }
    bool ogg = bytes.size() >= 4 && std::memcmp(bytes.data(), "OggS", 4) == 0;
    // ADTS before MPEG: libmad takes ADTS headers for frames of its own (layer 0 is none of
    // MPEG audio's, so an MP3 never passes for ADTS).
    double seconds = ogg ? FindOggPages(this) : FindAdtsFrames(this);
    if (seconds <= 0 && !ogg) {
        seconds = FindFrames(this);
    }
    if (seconds <= 0) {
        return false;
    }
    bytesPerSecond = static_cast<double>(end - begin) / seconds;
    return true;
}

}  // namespace station
