#include "decoders/WaveDecoder.h"

#include <climits>
#include <cstring>
#include <vector>

#include "input/MediaSource.h"

namespace {

// Two channels of 16 bits at any rate accepted keep the byte rate a signed 32-bit number.
constexpr uint32_t kMaxSampleRate = INT32_MAX / 4;

uint32_t Le32(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

uint16_t Le16(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

// Finds a chunk from offset on; *bodyStart and *bodySize describe its body.
bool FindChunk(const ReadAt& readAt, uint64_t fileSize, uint64_t offset, const char* id,
               uint64_t* bodyStart, uint32_t* bodySize)
{
    uint8_t header[8];
    while (offset + 8 <= fileSize && readAt(offset, header, 8)) {
        uint32_t size = Le32(header + 4);
        if (std::memcmp(header, id, 4) == 0) {
            *bodyStart = offset + 8;
            *bodySize = size;
            return true;
        }
        // RIFF pads an odd-sized body with one byte before the next chunk.
        offset += 8 + static_cast<uint64_t>(size) + (size & 1);
    }
    return false;
}

}  // namespace

bool ParseWaveHeader(const ReadAt& readAt, uint64_t fileSize, WaveHeader* out)
{
    uint8_t riff[12];
    if (fileSize < 12 || !readAt(0, riff, 12) || std::memcmp(riff, "RIFF", 4) != 0 ||
        std::memcmp(riff + 8, "WAVE", 4) != 0) {
        return false;
    }
    uint64_t fmtStart = 0;
    uint32_t fmtSize = 0;
    if (!FindChunk(readAt, fileSize, 12, "fmt ", &fmtStart, &fmtSize) || fmtSize < 16) {
        return false;
    }
    uint8_t fmt[16];
    // The whole declared body must be there, though only its first 16 bytes are used.
    if (fmtStart + fmtSize > fileSize || !readAt(fmtStart, fmt, 16)) {
        return false;
    }
    WaveHeader header;
    header.formatTag = Le16(fmt);
    header.channels = Le16(fmt + 2);
    header.sampleRate = Le32(fmt + 4);
    header.bitsPerSample = Le16(fmt + 14);
    if (header.formatTag != 1 || header.sampleRate == 0 || header.sampleRate > kMaxSampleRate) {
        return false;
    }
    uint64_t dataStart = 0;
    uint32_t dataSize = 0;
    uint64_t afterFmt = fmtStart + fmtSize + (fmtSize & 1);
    if (!FindChunk(readAt, fileSize, afterFmt, "data", &dataStart, &dataSize) ||
        dataStart > 0xFFFFFFFFu) {
        return false;
    }
    header.dataStart = static_cast<uint32_t>(dataStart);
    // A size declared beyond the file (streamed files often say 0xFFFFFFFF) ends with the file.
    uint64_t held = fileSize - dataStart;
    header.dataSize = dataSize <= held ? dataSize : static_cast<uint32_t>(held > 0xFFFFFFFFu ? 0xFFFFFFFFu : held);
    *out = header;
    return true;
}

bool ParseWaveBytes(const uint8_t* bytes, uint64_t size, WaveHeader* out)
{
    return ParseWaveHeader(
        [bytes, size](uint64_t offset, void* destination, uint32_t count) {
            if (offset > size || count > size - offset) {
                return false;
            }
            std::memcpy(destination, bytes + offset, count);
            return true;
        },
        size, out);
}

void WaveDecoder::Init()
{
    format_ = new AudioFormat{0, 0, 0, 0, 1, 1};
    file_ = platform::kInvalidFile;
}

void WaveDecoder::ReleaseSource()
{
    if (source_ != nullptr) {
        source_->Close();
        source_ = nullptr;
    }
}

int32_t WaveDecoder::Open(const char* path, platform::WindowHandle notifyWindow)
{
    ReleaseSource();
    source_ = new MediaSource;
    source_->Open(path, notifyWindow);
    file_ = source_->LocalFileHandle();
    int64_t fileSize = platform::FileSize(file_);
    WaveHeader header;
    platform::FileHandle file = file_;
    auto readAt = [file](uint64_t offset, void* destination, uint32_t count) {
        uint32_t got = 0;
        return platform::SeekFile(file, static_cast<int64_t>(offset), platform::SeekOrigin::Begin, nullptr) &&
               platform::ReadFile(file, destination, count, &got) && got == count;
    };
    if (source_->IsLocal() == 0 || file_ == platform::kInvalidFile || fileSize < 0 ||
        !ParseWaveHeader(readAt, static_cast<uint64_t>(fileSize), &header) ||
        !platform::SeekFile(file_, header.dataStart, platform::SeekOrigin::Begin, nullptr)) {
        ReleaseSource();
        return 0;
    }
    int32_t channels = header.channels == 2 ? 2 : 1;
    int32_t bytesPerSample = header.bitsPerSample == 16 ? 2 : 1;
    format_->bitrateKbps = 0;
    format_->sampleRate = static_cast<int32_t>(header.sampleRate);
    format_->stereo = channels == 2 ? 1 : 0;
    format_->sixteenBit = bytesPerSample == 2 ? 1 : 0;
    byteRate_ = static_cast<int32_t>(header.sampleRate) * channels * bytesPerSample;
    dataStart_ = header.dataStart;
    dataSize_ = header.dataSize;
    dataLeft_ = dataSize_;
    format_->totalSeconds = static_cast<int32_t>(dataSize_ / static_cast<uint32_t>(byteRate_));
    secondsPlayed_ = 0;
    bytesInSecond_ = 0;
    return 1;
}

int32_t WaveDecoder::Read(void* destination, uint32_t* count)
{
    uint32_t requested = *count;
    uint32_t wanted = requested < dataLeft_ ? requested : dataLeft_;
    uint32_t delivered = 0;
    auto* bytes = static_cast<uint8_t*>(destination);
    while (delivered < wanted) {
        uint32_t got = 0;
        if (!platform::ReadFile(file_, bytes + delivered, wanted - delivered, &got) || got == 0) {
            break;
        }
        delivered += got;
    }
    dataLeft_ -= delivered;
    *count = delivered;
    bytesInSecond_ += static_cast<int32_t>(delivered);
    while (byteRate_ > 0 && bytesInSecond_ >= byteRate_) {
        ++secondsPlayed_;
        bytesInSecond_ -= byteRate_;
    }
    // A region not filled is the end of the sound; the bytes delivered still count.
    if (requested == 0) {
        return dataLeft_ > 0 ? 1 : 0;
    }
    return delivered == requested ? 1 : 0;
}

void WaveDecoder::Seek(int32_t position, int32_t scale)
{
    if (source_ == nullptr || scale <= 0 || byteRate_ <= 0) {
        return;
    }
    if (position < 0) {
        position = 0;
    } else if (position > scale) {
        position = scale;
    }
    double fraction = static_cast<double>(position) / scale;
    uint32_t offset = static_cast<uint32_t>(fraction * dataSize_) & ~3u;
    if (offset > dataSize_) {
        offset = dataSize_;
    }
    secondsPlayed_ = static_cast<int32_t>(offset / static_cast<uint32_t>(byteRate_));
    bytesInSecond_ = static_cast<int32_t>(offset % static_cast<uint32_t>(byteRate_));
    dataLeft_ = dataSize_ - offset;
    platform::SeekFile(file_, static_cast<int64_t>(dataStart_) + offset, platform::SeekOrigin::Begin,
                       nullptr);
}

void WaveDecoder::Close()
{
    if (file_ != platform::kInvalidFile) {
        ReleaseSource();
    }
}

void WaveDecoder::Release()
{
    ReleaseSource();  // never leave a file open behind the engine
    delete format_;
    delete this;
}
