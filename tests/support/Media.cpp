#include "support/Media.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <algorithm>
#include <iterator>
#include <string_view>

namespace media {

TempDir::TempDir()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "vexacast-XXXXXX").string();
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (mkdtemp(buffer.data()) != nullptr) {
        path_ = buffer.data();
    }
}

TempDir::~TempDir()
{
    std::error_code ignored;
    if (!path_.empty()) {
        std::filesystem::remove_all(path_, ignored);
    }
}

bool Run(const std::string& command)
{
    std::string line = command + " >/dev/null 2>&1";
    return std::system(line.c_str()) == 0;
}

namespace {

uint64_t Fnv1a(uint64_t hash, const void* data, size_t size)
{
    const auto* bytes = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < size; ++i) {
        hash = (hash ^ bytes[i]) * 0x100000001b3ULL;
    }
    return hash;
}

// The installed program a command line starts, with its size and time of change: another
// version of it makes other media.
std::string ProgramOf(const std::string& command)
{
    std::string name = command.substr(0, command.find(' '));
    const char* path = std::getenv("PATH");
    std::string_view folders = path != nullptr ? path : "";
    while (!folders.empty()) {
        size_t colon = folders.find(':');
        std::string candidate = std::string(folders.substr(0, colon)) + "/" + name;
        struct stat info;
        if (stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) && access(candidate.c_str(), X_OK) == 0) {
            return candidate + " " + std::to_string(info.st_size) + " " + std::to_string(info.st_mtim.tv_sec) +
                   "." + std::to_string(info.st_mtim.tv_nsec);
        }
        folders = colon == std::string_view::npos ? std::string_view{} : folders.substr(colon + 1);
    }
    return name;
}

std::string Replaced(std::string text, const std::string& token, const std::string& by)
{
    for (size_t at = text.find(token); at != std::string::npos; at = text.find(token, at + by.size())) {
        text.replace(at, token.size(), by);
    }
    return text;
}

std::string CacheFolder()
{
#ifdef VEXACAST_TEST_MEDIA_CACHE
    return VEXACAST_TEST_MEDIA_CACHE;
#else
    return {};
#endif
}

}  // namespace

bool Encode(const std::string& command, const std::string& input, const std::string& output)
{
    auto run = [&](const std::string& out) {
        return Run(Replaced(Replaced(command, "{in}", "'" + input + "'"), "{out}", "'" + out + "'"));
    };
    const std::string folder = CacheFolder();
    if (folder.empty()) {
        return run(output);
    }
    std::string key = command + "\n" + ProgramOf(command) + "\n";
    uint64_t hash = Fnv1a(0xcbf29ce484222325ULL, key.data(), key.size());
    if (!input.empty()) {
        std::vector<uint8_t> bytes = ReadFile(input);
        if (bytes.empty()) {
            return false;
        }
        hash = Fnv1a(hash, bytes.data(), bytes.size());
    }
    // The extension stays: some programs choose the format by it.
    const std::string extension = std::filesystem::path(output).extension().string();
    char name[17];
    std::snprintf(name, sizeof name, "%016llx", static_cast<unsigned long long>(hash));
    const std::string entry = folder + "/" + name + extension;
    std::error_code error;
    if (!std::filesystem::exists(entry, error)) {
        // Made under a name of its own and renamed whole: a parallel test never reads half a file.
        std::filesystem::create_directories(folder, error);
        std::string pattern = folder + "/" + name + ".part-XXXXXX" + extension;
        int fd = mkstemps(pattern.data(), static_cast<int>(extension.size()));
        if (fd < 0) {
            return run(output);
        }
        close(fd);
        if (!run(pattern) || std::rename(pattern.c_str(), entry.c_str()) != 0) {
            std::remove(pattern.c_str());
            return false;
        }
    }
    return std::filesystem::copy_file(entry, output, std::filesystem::copy_options::overwrite_existing, error);
}

std::vector<int16_t> Signal(uint32_t sampleRate, int channels, double seconds)
{
    size_t frames = static_cast<size_t>(sampleRate * seconds);
    std::vector<int16_t> samples(frames * static_cast<size_t>(channels));
    const double pi = 3.14159265358979323846;
    for (size_t f = 0; f < frames; ++f) {
        double t = static_cast<double>(f) / sampleRate;
        for (int c = 0; c < channels; ++c) {
            double base = 220.0 * (c + 1) + 40.0 * t;  // a slow sweep
            double v = 0.45 * std::sin(2 * pi * base * t) + 0.2 * std::sin(2 * pi * 1375.0 * (c + 1) * t);
            samples[f * static_cast<size_t>(channels) + static_cast<size_t>(c)] =
                static_cast<int16_t>(std::lround(v * 32767.0));
        }
    }
    return samples;
}

namespace {

void Put16(std::vector<uint8_t>& out, uint32_t v)
{
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

void Put32(std::vector<uint8_t>& out, uint32_t v)
{
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

uint32_t Le32(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

uint16_t Le16(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

}  // namespace

bool WriteWav(const std::string& path, uint32_t sampleRate, int channels, int bitsPerSample,
              const std::vector<uint8_t>& data)
{
    std::vector<uint8_t> out;
    uint32_t blockAlign = static_cast<uint32_t>(channels * bitsPerSample / 8);
    out.insert(out.end(), {'R', 'I', 'F', 'F'});
    Put32(out, 36 + static_cast<uint32_t>(data.size()));
    out.insert(out.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    Put32(out, 16);
    Put16(out, 1);
    Put16(out, static_cast<uint32_t>(channels));
    Put32(out, sampleRate);
    Put32(out, sampleRate * blockAlign);
    Put16(out, blockAlign);
    Put16(out, static_cast<uint32_t>(bitsPerSample));
    out.insert(out.end(), {'d', 'a', 't', 'a'});
    Put32(out, static_cast<uint32_t>(data.size()));
    out.insert(out.end(), data.begin(), data.end());
    return WriteFile(path, out);
}

bool WriteWav16(const std::string& path, uint32_t sampleRate, int channels,
                const std::vector<int16_t>& samples)
{
    std::vector<uint8_t> data(samples.size() * 2);
    std::memcpy(data.data(), samples.data(), data.size());
    return WriteWav(path, sampleRate, channels, 16, data);
}

bool ReadWav(const std::string& path, Wav* out)
{
    std::vector<uint8_t> bytes = ReadFile(path);
    if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0 ||
        std::memcmp(bytes.data() + 8, "WAVE", 4) != 0) {
        return false;
    }
    Wav wav;
    bool haveFormat = false;
    size_t offset = 12;
    while (offset + 8 <= bytes.size()) {
        const uint8_t* header = bytes.data() + offset;
        uint32_t size = Le32(header + 4);
        size_t body = offset + 8;
        size_t available = bytes.size() - body;
        size_t length = size <= available ? size : available;
        if (std::memcmp(header, "fmt ", 4) == 0 && length >= 16) {
            wav.formatTag = Le16(bytes.data() + body);
            wav.channels = Le16(bytes.data() + body + 2);
            wav.sampleRate = Le32(bytes.data() + body + 4);
            wav.bitsPerSample = Le16(bytes.data() + body + 14);
            haveFormat = true;
        } else if (std::memcmp(header, "data", 4) == 0) {
            wav.data.assign(bytes.begin() + static_cast<long>(body),
                            bytes.begin() + static_cast<long>(body + length));
            if (!haveFormat) {
                return false;
            }
            *out = std::move(wav);
            return true;
        }
        offset = body + size + (size & 1);
    }
    return false;
}

std::vector<int16_t> Samples16(const Wav& wav)
{
    std::vector<int16_t> samples(wav.data.size() / 2);
    std::memcpy(samples.data(), wav.data.data(), samples.size() * 2);
    return samples;
}

std::vector<uint8_t> ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

size_t FirstNonZero(const std::vector<int16_t>& samples)
{
    for (size_t i = 0; i < samples.size(); ++i) {
        if (samples[i] != 0) {
            return i;
        }
    }
    return samples.size();
}

long Find(const std::vector<int16_t>& haystack, const std::vector<int16_t>& needle, size_t from)
{
    if (needle.empty() || haystack.size() < needle.size()) {
        return -1;
    }
    auto it = std::search(haystack.begin() + static_cast<long>(from), haystack.end(), needle.begin(), needle.end());
    return it == haystack.end() ? -1 : static_cast<long>(it - haystack.begin());
}

void UseVirtualOutput(const std::string& recordPath, double speed)
{
    setenv("VEXACAST_OUTPUT", "virtual", 1);
    setenv("VEXACAST_VIRTUAL_SPEED", std::to_string(speed).c_str(), 1);
    if (recordPath.empty()) {
        unsetenv("VEXACAST_RECORD");
    } else {
        setenv("VEXACAST_RECORD", recordPath.c_str(), 1);
    }
}

bool UseAlsaFileDevice(const TempDir& home, const std::string& capturePath, const std::string& format)
{
    std::string config = "pcm.!default {\n  type file\n  slave.pcm \"null\"\n  file \"" + capturePath +
                         "\"\n  format \"" + format + "\"\n}\n";
    if (!WriteFile(home.File(".asoundrc"), std::vector<uint8_t>(config.begin(), config.end()))) {
        return false;
    }
    setenv("HOME", home.path().c_str(), 1);
    unsetenv("VEXACAST_OUTPUT");
    unsetenv("VEXACAST_ALSA_DEVICE");
    unsetenv("VEXACAST_RECORD");
    return true;
}

}  // namespace media
