#include "tools/station/Mp3Loop.h"

#include <mad.h>

#include <cstdio>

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
double FindFrames(Mp3Loop* loop)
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

}  // namespace

bool Mp3Loop::Load(const std::string& path)
{
    if (!ReadWholeFile(path, &bytes)) {
        return false;
    }
    double seconds = FindFrames(this);
    if (seconds <= 0) {
        return false;
    }
    bytesPerSecond = static_cast<double>(end - begin) / seconds;
    return true;
}

}  // namespace station
