#include "input/Station.h"

#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "input/ChildProcess.h"
#include "support/Media.h"

namespace radiotest {

namespace {

struct Fixture {
    media::TempDir dir;
    std::string mp3;
    std::vector<uint8_t> bytes;
};

// The test signal at this rate and channel count, encoded by lame with these options.
Fixture* Make(uint32_t sampleRate, int channels, double seconds, const std::string& lameOptions)
{
    auto* f = new Fixture;
    std::string wav = f->dir.File("tone.wav");
    f->mp3 = f->dir.File("tone.mp3");
    if (media::WriteWav16(wav, sampleRate, channels, media::Signal(sampleRate, channels, seconds)) &&
        media::Encode("lame --quiet " + lameOptions + " {in} {out}", wav, f->mp3)) {
        f->bytes = media::ReadFile(f->mp3);
    }
    return f;
}

Fixture& Made()
{
    static Fixture* fixture = Make(44100, 2, 12.0, "--cbr -b 128");
    return *fixture;
}

Fixture& MadeMono()
{
    // lame would pick a lower rate for 32 kbit/s by itself: the rate is named.
    static Fixture* fixture = Make(22050, 1, 24.0, "--cbr -b 32 -m m --resample 22.05");
    return *fixture;
}

}  // namespace

const std::string& TestMp3()
{
    return Made().mp3;
}

const std::vector<uint8_t>& TestMp3Bytes()
{
    return Made().bytes;
}

const std::string& TestMp3Mono()
{
    return MadeMono().mp3;
}

const std::vector<uint8_t>& TestMp3MonoBytes()
{
    return MadeMono().bytes;
}

std::vector<uint8_t> LoopedAudio(size_t count)
{
    const auto& bytes = TestMp3Bytes();
    std::vector<uint8_t> out;
    while (!bytes.empty() && out.size() < count) {
        size_t take = std::min(count - out.size(), bytes.size());
        out.insert(out.end(), bytes.begin(), bytes.begin() + static_cast<long>(take));
    }
    return out;
}

Station::~Station()
{
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    if (output_ >= 0) {
        ::close(output_);
    }
    if (!log_.empty()) {
        std::remove(log_.c_str());
    }
}

bool Station::Start(const std::vector<std::string>& options, const std::string& mp3)
{
    char pattern[] = "/tmp/vexacast-station-log-XXXXXX";
    int logFd = ::mkstemp(pattern);
    if (logFd >= 0) {
        ::close(logFd);
        log_ = pattern;
    }
    std::vector<std::string> args = {VEXACAST_STATION, mp3, "--max-seconds", "120", "--quiet",
                                     "--log", log_};
    args.insert(args.end(), options.begin(), options.end());
    pid_ = Spawn(args, nullptr, &output_);
    if (pid_ < 0) {
        return false;
    }
    std::string line;
    for (;;) {
        pollfd entry{output_, POLLIN, 0};
        if (::poll(&entry, 1, 10000) <= 0) {
            return false;
        }
        char c;
        if (::read(output_, &c, 1) != 1) {
            return false;
        }
        if (c == '\n') {
            break;
        }
        line.push_back(c);
    }
    unsigned port = 0;
    if (std::sscanf(line.c_str(), "port %u", &port) != 1) {
        return false;
    }
    port_ = static_cast<uint16_t>(port);
    return port_ != 0;
}

std::string Station::Url(const std::string& path) const
{
    return "http://127.0.0.1:" + std::to_string(port_) + path;
}

std::string Station::Requests() const
{
    auto bytes = media::ReadFile(log_);
    return std::string(bytes.begin(), bytes.end());
}

uint16_t ClosedPort()
{
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);  // bound but never listened on: nothing answers there now
    return ntohs(address.sin_port);
}

}  // namespace radiotest
