#include "platform/posix/WavRecorder.h"

#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#include "platform/Settings.h"

namespace platform::posix {
namespace {

struct Recording {
    std::mutex mutex;
    std::FILE* file = nullptr;
    std::string path;
    PcmFormat format;
    uint32_t dataBytes = 0;
};

Recording& TheRecording()
{
    static auto* recording = new Recording;
    return *recording;
}

void Put16(uint8_t* p, uint32_t v)
{
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

void Put32(uint8_t* p, uint32_t v)
{
    Put16(p, v & 0xFFFF);
    Put16(p + 2, v >> 16);
}

void WriteHeader(Recording& r)
{
    uint8_t header[44];
    std::memcpy(header, "RIFF", 4);
    Put32(header + 4, 36 + r.dataBytes);
    std::memcpy(header + 8, "WAVEfmt ", 8);
    Put32(header + 16, 16);
    Put16(header + 20, 1);
    Put16(header + 22, r.format.channels);
    Put32(header + 24, r.format.sampleRate);
    Put32(header + 28, r.format.bytesPerSecond);
    Put16(header + 32, r.format.blockAlign);
    Put16(header + 34, r.format.bitsPerSample);
    std::memcpy(header + 36, "data", 4);
    Put32(header + 40, r.dataBytes);
    std::fseek(r.file, 0, SEEK_SET);
    std::fwrite(header, 1, sizeof header, r.file);
    std::fseek(r.file, 0, SEEK_END);
}

bool SameFormat(const PcmFormat& a, const PcmFormat& b)
{
    return a.channels == b.channels && a.sampleRate == b.sampleRate &&
           a.bitsPerSample == b.bitsPerSample;
}

}  // namespace

void RecordPlayed(const PcmFormat& format, const uint8_t* bytes, uint32_t count)
{
    Recording& r = TheRecording();
    std::lock_guard<std::mutex> guard(r.mutex);
    std::string path = GetSetting("VEXACAST_RECORD");
    if (r.file == nullptr || !SameFormat(r.format, format) || path != r.path) {
        if (r.file != nullptr) {
            std::fclose(r.file);
            r.file = nullptr;
        }
        r.path = path;
        if (path.empty()) {
            return;
        }
        r.file = std::fopen(path.c_str(), "wb+");
        if (r.file == nullptr) {
            return;
        }
        r.format = format;
        r.dataBytes = 0;
        WriteHeader(r);
    }
    std::fwrite(bytes, 1, count, r.file);
    r.dataBytes += count;
    WriteHeader(r);
    std::fflush(r.file);
}

}  // namespace platform::posix
