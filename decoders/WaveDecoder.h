// The decoder of local RIFF WAVE files of uncompressed PCM: hands out the "data" chunk's bytes
// exactly as stored. Engine thread only.
#pragma once

#include <cstdint>
#include <functional>

#include "VexaCast.h"
#include "platform/File.h"
#include "platform/Types.h"

class MediaSource;

// What the header walk found; pure, so tests and fuzzers reach it without a file.
struct WaveHeader {
    uint16_t formatTag = 0;
    uint16_t channels = 0;
    uint32_t sampleRate = 0;
    uint16_t bitsPerSample = 0;
    uint32_t dataStart = 0;  // offset of the first byte of the "data" body
    uint32_t dataSize = 0;   // as declared, cut to what the file holds
};

// Reads count bytes at offset into destination; false when they are not all there.
using ReadAt = std::function<bool(uint64_t offset, void* destination, uint32_t count)>;

// Walks the RIFF header and its chunks up to "data". False when the file is not a PCM WAVE file
// that can be played.
bool ParseWaveHeader(const ReadAt& readAt, uint64_t fileSize, WaveHeader* out);
// The same over bytes in memory.
bool ParseWaveBytes(const uint8_t* bytes, uint64_t size, WaveHeader* out);

class WaveDecoder {
public:
    WaveDecoder() = default;

    void Init();
    int32_t Open(const char* path, platform::WindowHandle notifyWindow);
    // Delivers at most what is left of the "data" chunk; 0 and a count of 0 at its end.
    int32_t Read(void* destination, uint32_t* count);
    void Seek(int32_t position, int32_t scale);
    AudioFormat* Format() { return format_; }
    int32_t Position() const { return secondsPlayed_; }
    void Close();
    void Release();

protected:
    virtual ~WaveDecoder() = default;

private:
    void ReleaseSource();

    MediaSource* source_ = nullptr;
    platform::FileHandle file_ = platform::kInvalidFile;
    uint32_t dataStart_ = 0;
    uint32_t dataSize_ = 0;
    uint32_t dataLeft_ = 0;
    AudioFormat* format_ = nullptr;
    int32_t byteRate_ = 0;
    int32_t secondsPlayed_ = 0;
    int32_t bytesInSecond_ = 0;
};
