// The static libavformat of the DLL on real segments: a Windows program, run under Wine, that
// demuxes each input from memory through a custom AVIOContext, as the module reads segments, and
// compares what it finds with what the native ffprobe found in the same bytes.
//   vexacast-wine-demux.exe FORMAT PACKETS BYTES FILE[+FILE...] [FORMAT PACKETS BYTES FILES...]...
// FORMAT is the demuxer that the probe must choose, PACKETS and BYTES the audio packets and their
// total size; the files of one input (an fMP4 init section and a fragment) are read as one.
extern "C" {
#include <libavformat/avformat.h>
}

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct Memory {
    std::vector<uint8_t> bytes;
    size_t position = 0;
};

int Read(void* opaque, uint8_t* buffer, int size)
{
    auto* memory = static_cast<Memory*>(opaque);
    const size_t count = std::min(static_cast<size_t>(size), memory->bytes.size() - memory->position);
    if (count == 0) {
        return AVERROR_EOF;
    }
    std::memcpy(buffer, memory->bytes.data() + memory->position, count);
    memory->position += count;
    return static_cast<int>(count);
}

int64_t Seek(void* opaque, int64_t offset, int whence)
{
    auto* memory = static_cast<Memory*>(opaque);
    const auto size = static_cast<int64_t>(memory->bytes.size());
    int64_t target = offset;
    switch (whence & ~AVSEEK_FORCE) {
    case AVSEEK_SIZE:
        return size;
    case SEEK_SET:
        break;
    case SEEK_CUR:
        target += static_cast<int64_t>(memory->position);
        break;
    case SEEK_END:
        target += size;
        break;
    default:
        return AVERROR(EINVAL);
    }
    if (target < 0 || target > size) {
        return AVERROR(EINVAL);
    }
    memory->position = static_cast<size_t>(target);
    return target;
}

bool Append(const std::string& path, std::vector<uint8_t>* bytes)
{
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        return false;
    }
    uint8_t chunk[65536];
    size_t got = 0;
    while ((got = std::fread(chunk, 1, sizeof(chunk), file)) > 0) {
        bytes->insert(bytes->end(), chunk, chunk + got);
    }
    std::fclose(file);
    return true;
}

// One input: false, after saying why, when it does not demux as expected.
bool Demux(const std::string& format, long packets, long bytes, const std::string& files)
{
    Memory memory;
    for (size_t start = 0; start <= files.size();) {
        size_t end = files.find('+', start);
        if (end == std::string::npos) {
            end = files.size();
        }
        if (!Append(files.substr(start, end - start), &memory.bytes)) {
            std::printf("%s: cannot read %s\n", files.c_str(), files.substr(start, end - start).c_str());
            return false;
        }
        start = end + 1;
    }
    constexpr int kBufferSize = 4096;
    auto* buffer = static_cast<uint8_t*>(av_malloc(kBufferSize));
    AVIOContext* io = avio_alloc_context(buffer, kBufferSize, 0, &memory, Read, nullptr, Seek);
    AVFormatContext* context = avformat_alloc_context();
    context->pb = io;
    context->flags |= AVFMT_FLAG_CUSTOM_IO;
    bool good = false;
    int rc = avformat_open_input(&context, nullptr, nullptr, nullptr);
    if (rc < 0) {
        std::printf("%s: avformat_open_input failed: %d\n", files.c_str(), rc);
    } else if (format != context->iformat->name) {
        std::printf("%s: probed as %s, not %s\n", files.c_str(), context->iformat->name, format.c_str());
    } else {
        long seenPackets = 0, seenBytes = 0;
        AVPacket* packet = av_packet_alloc();
        while ((rc = av_read_frame(context, packet)) >= 0) {
            const AVCodecParameters* codec = context->streams[packet->stream_index]->codecpar;
            if (codec->codec_type == AVMEDIA_TYPE_AUDIO) {
                ++seenPackets;
                seenBytes += packet->size;
            }
            av_packet_unref(packet);
        }
        av_packet_free(&packet);
        good = rc == AVERROR_EOF && seenPackets == packets && seenBytes == bytes;
        char ending[AV_ERROR_MAX_STRING_SIZE];
        av_strerror(rc, ending, sizeof(ending));
        std::printf("%s: %s, %ld audio packets of %ld bytes (expected %ld of %ld), ended with \"%s\"\n",
                    files.c_str(), context->iformat->name, seenPackets, seenBytes, packets, bytes, ending);
    }
    avformat_close_input(&context);
    av_freep(&io->buffer);
    avio_context_free(&io);
    return good;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 5 || (argc - 1) % 4 != 0) {
        std::printf("usage: %s FORMAT PACKETS BYTES FILE[+FILE...]...\n", argv[0]);
        return 2;
    }
    bool good = true;
    for (int i = 1; i < argc; i += 4) {
        good = Demux(argv[i], std::atol(argv[i + 1]), std::atol(argv[i + 2]), argv[i + 3]) && good;
    }
    return good ? 0 : 1;
}
