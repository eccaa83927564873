#include "platform/posix/WavRecorder.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#include "platform/Settings.h"

namespace platform::posix {
namespace {

constexpr uint32_t kHeaderBytes = 44;
// The RIFF size field counts the data and 36 header bytes in 32 bits.
constexpr uint32_t kMaxDataBytes = UINT32_MAX - (kHeaderBytes - 8);

// Every field under mutex.
struct Recording {
    std::mutex mutex;
    std::FILE* file = nullptr;
    std::string path;
    bool failed = false;  // this path's recording has ended in a failure
    PcmFormat format;
    uint32_t dataBytes = 0;
};

// Read by the host's thread without the mutex.
std::atomic<int> firstError{0};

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

// The error number of the call that has just failed; some failures set none.
int LastError()
{
    return errno != 0 ? errno : EIO;
}

// 0, or the error number of a close that failed (the last buffered bytes could not be written).
int CloseFile(Recording& r)
{
    if (r.file == nullptr) {
        return 0;
    }
    std::FILE* file = r.file;
    r.file = nullptr;
    errno = 0;
    return std::fclose(file) == 0 ? 0 : LastError();
}

// Ends the recording of this path; the first failure of the process is the one kept.
void Fail(Recording& r, int error)
{
    int none = 0;
    firstError.compare_exchange_strong(none, error);
    CloseFile(r);
    r.failed = true;
}

// 0, or the error number of the write that failed. Leaves the file positioned at its end.
int WriteHeader(Recording& r)
{
    uint8_t header[kHeaderBytes];
    std::memcpy(header, "RIFF", 4);
    Put32(header + 4, kHeaderBytes - 8 + r.dataBytes);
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
    errno = 0;
    if (std::fseek(r.file, 0, SEEK_SET) != 0 || std::fwrite(header, 1, sizeof header, r.file) != sizeof header ||
        std::fseek(r.file, 0, SEEK_END) != 0) {
        return LastError();
    }
    return 0;
}

bool SameFormat(const PcmFormat& a, const PcmFormat& b)
{
    return a.channels == b.channels && a.sampleRate == b.sampleRate &&
           a.bitsPerSample == b.bitsPerSample;
}

// 0, or the error number of the first step that failed.
int Append(Recording& r, const PcmFormat& format, const uint8_t* bytes, uint32_t count)
{
    if (r.file == nullptr || !SameFormat(r.format, format)) {
        if (int error = CloseFile(r)) {
            return error;
        }
        errno = 0;
        r.file = std::fopen(r.path.c_str(), "wb+");
        if (r.file == nullptr) {
            return LastError();
        }
        r.format = format;
        r.dataBytes = 0;
        if (int error = WriteHeader(r)) {
            return error;
        }
    }
    if (count > kMaxDataBytes - r.dataBytes) {
        return EFBIG;
    }
    errno = 0;
    if (std::fwrite(bytes, 1, count, r.file) != count) {
        return LastError();
    }
    r.dataBytes += count;
    if (int error = WriteHeader(r)) {
        return error;
    }
    errno = 0;
    return std::fflush(r.file) == 0 ? 0 : LastError();
}

}  // namespace

void RecordPlayed(const PcmFormat& format, const uint8_t* bytes, uint32_t count)
{
    Recording& r = TheRecording();
    std::lock_guard<std::mutex> guard(r.mutex);
    std::string path = GetSetting("VEXACAST_RECORD");
    if (path != r.path) {
        if (int error = CloseFile(r)) {
            Fail(r, error);
        }
        r.path = path;
        r.failed = false;
    }
    if (r.path.empty() || r.failed) {
        return;
    }
    if (int error = Append(r, format, bytes, count)) {
        Fail(r, error);
    }
}

int RecordError()
{
    return firstError.load();
}

}  // namespace platform::posix
