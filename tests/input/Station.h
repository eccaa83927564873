// The demo station started as a child process for one test: our own ICY server on loopback, with
// the options that make it misbehave. Killed on destruction.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

namespace radiotest {

// A deterministic MP3 (lame, constant 128 kbit/s, 44.1 kHz stereo) made once per test program.
const std::string& TestMp3();
const std::vector<uint8_t>& TestMp3Bytes();
// The same sound (media::Signal: no two seconds alike) as a slow stream, 24 s long: lame,
// constant 32 kbit/s, 22.05 kHz mono (MPEG-2 layer III). Longer than twice the 5.9 s that the
// sound buffer holds at this rate, so that a replay of all of it still reads as a step back
// in the looping file. Made once per test program.
const std::string& TestMp3Mono();
const std::vector<uint8_t>& TestMp3MonoBytes();
// count bytes of the file played in a loop from its first byte, as the station streams it.
std::vector<uint8_t> LoopedAudio(size_t count);

class Station {
public:
    Station() = default;
    ~Station();
    Station(const Station&) = delete;
    Station& operator=(const Station&) = delete;

    // Starts the station on a free port with these options (after the file); false when it did
    // not report its port within a few seconds.
    bool Start(const std::vector<std::string>& options, const std::string& mp3 = TestMp3());
    uint16_t port() const { return port_; }
    std::string Url(const std::string& path) const;
    // Every request the station received so far, as sent.
    std::string Requests() const;

private:
    pid_t pid_ = -1;
    int output_ = -1;
    uint16_t port_ = 0;
    std::string log_;
};

// A port with nothing listening on it.
uint16_t ClosedPort();

}  // namespace radiotest
