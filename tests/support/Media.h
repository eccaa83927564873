// Test media: temporary folders, deterministic signals, encoders run at test time, and the WAV
// recordings of the virtual output read back.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace media {

// A fresh folder under the system's temporary folder, removed with its contents on destruction.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return path_; }
    std::string File(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// Runs a shell command line; true when it exits with 0. Output goes to /dev/null unless verbose.
bool Run(const std::string& command);

// Runs a program that makes a file: command names its input file {in} (or none) and its output
// file {out}. In a build the output is kept in the build folder under a key of the command, the
// input's bytes and the program's binary, so each test process, which is one test, copies a
// medium encoded once instead of encoding it again.
bool Encode(const std::string& command, const std::string& input, const std::string& output);

// Interleaved 16-bit PCM of a deterministic signal: two tones, different per channel, with a
// slow sweep so that no two seconds are alike.
std::vector<int16_t> Signal(uint32_t sampleRate, int channels, double seconds);

// Writes a canonical 44-byte-header PCM WAV file.
bool WriteWav(const std::string& path, uint32_t sampleRate, int channels, int bitsPerSample,
              const std::vector<uint8_t>& data);
bool WriteWav16(const std::string& path, uint32_t sampleRate, int channels,
                const std::vector<int16_t>& samples);

struct Wav {
    uint16_t formatTag = 0;
    uint16_t channels = 0;
    uint32_t sampleRate = 0;
    uint16_t bitsPerSample = 0;
    std::vector<uint8_t> data;
};
// Reads a PCM WAV file (the virtual output's recording, an encoder's output): walks its chunks.
bool ReadWav(const std::string& path, Wav* out);
std::vector<int16_t> Samples16(const Wav& wav);

std::vector<uint8_t> ReadFile(const std::string& path);
bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes);

// Index of the first sample that is not zero, or the size when all are zero.
size_t FirstNonZero(const std::vector<int16_t>& samples);
// Where needle starts inside haystack (exact match), or -1.
long Find(const std::vector<int16_t>& haystack, const std::vector<int16_t>& needle, size_t from = 0);

// Points the module's sound at the virtual output, recording into path, at the speed factor.
void UseVirtualOutput(const std::string& recordPath, double speed);
// Points the module's sound at ALSA, whose "default" becomes a file device in home's own
// configuration (HOME is set to home), so what ALSA received can be read back: written to
// capturePath as "raw" samples or as "wav". Its null slave keeps no clock of its own.
bool UseAlsaFileDevice(const TempDir& home, const std::string& capturePath, const std::string& format);

}  // namespace media
