// The walk of a RIFF WAVE header up to its sound, and the check that the WAV reader can play what
// it describes. Pure: the reader, the command-line host (which tells why a file is refused),
// tests and fuzzers share it. Any thread.
#pragma once

#include <cstdint>

#include "decoders/ReadAt.h"

namespace vexacast {

// What the walk says of a header; every verdict but Playable refuses the file.
enum class WaveVerdict {
    Playable,
    NotWave,     // not RIFF WAVE, or its "fmt " or "data" chunk is missing or cut short
    Encoding,    // the samples are not integer PCM: see WaveHeader::encoding
    Channels,    // other than one or two channels
    SampleBits,  // other than 8 or 16 bits per sample
    BlockAlign,  // frames wider than the channels' samples (padded)
    SampleRate,  // 0, or a byte rate beyond a signed 32-bit count
};

constexpr uint16_t kWaveFormatPcm = 1;
constexpr uint16_t kWaveFormatExtensible = 0xFFFE;

// What the walk found, as far as it got: the "fmt " fields also when the format is refused.
struct WaveHeader {
    uint16_t formatTag = 0;
    // The tag, or an extensible header's subformat tag; kWaveFormatExtensible when that header
    // names no subformat of the usual kind.
    uint16_t encoding = 0;
    uint16_t channels = 0;
    uint32_t sampleRate = 0;
    uint16_t blockAlign = 0;
    uint16_t bitsPerSample = 0;
    uint32_t dataStart = 0;  // offset of the first byte of the "data" body
    uint32_t dataSize = 0;   // as declared, cut to what the file holds
};

WaveVerdict CheckWaveHeader(const ReadAt& readAt, uint64_t fileSize, WaveHeader* out);
// The same over bytes in memory.
WaveVerdict CheckWaveBytes(const uint8_t* bytes, uint64_t size, WaveHeader* out);

}  // namespace vexacast
