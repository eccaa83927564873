// What the fault and soak suites share: small media of the three kinds made by the real encoders,
// a watchdog that turns a hang into a clear failure, and ExitVexaCast timed per phase.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include "VexaCast.h"
#include "support/Media.h"

namespace soak {

// Two seconds of the shared signal in each kind, made once per test program.
struct SmallMedia {
    std::string wav;     // 22,050 Hz mono 16-bit
    std::string mp3;     // lame, 128 kbit/s CBR, 44.1 kHz stereo
    std::string mp3Vbr;  // lame VBR, with a Xing header
    std::string ogg;     // oggenc, 44.1 kHz stereo
};

inline const SmallMedia& Media()
{
    static media::TempDir dir;
    static SmallMedia made = [] {
        SmallMedia m;
        std::string stereo = dir.File("stereo.wav");
        m.wav = dir.File("small.wav");
        m.mp3 = dir.File("small.mp3");
        m.mp3Vbr = dir.File("small-vbr.mp3");
        m.ogg = dir.File("small.ogg");
        bool ok = media::WriteWav16(m.wav, 22050, 1, media::Signal(22050, 1, 2.0)) &&
                  media::WriteWav16(stereo, 44100, 2, media::Signal(44100, 2, 2.0)) &&
                  media::Encode("lame --quiet --cbr -b 128 {in} {out}", stereo, m.mp3) &&
                  media::Encode("lame --quiet -V 4 {in} {out}", stereo, m.mp3Vbr) &&
                  media::Encode("oggenc -Q -o {out} {in}", stereo, m.ogg);
        if (!ok) {
            m = SmallMedia{};
        }
        return m;
    }();
    return made;
}

// Aborts the whole test program when a step has not finished in time: a hang shows as the step
// that hung, not as the test runner's time-out.
class Watchdog {
public:
    Watchdog(std::string what, unsigned seconds) : what_(std::move(what))
    {
        thread_ = std::thread([this, seconds] {
            std::unique_lock<std::mutex> lock(mutex_);
            if (!done_.wait_for(lock, std::chrono::seconds(seconds), [this] { return finished_; })) {
                std::fprintf(stderr, "HANG: %s did not finish within %u s\n", what_.c_str(), seconds);
                std::fflush(stderr);
                std::abort();
            }
        });
    }
    ~Watchdog()
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            finished_ = true;
        }
        done_.notify_all();
        thread_.join();
    }
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;

private:
    std::string what_;
    std::mutex mutex_;
    std::condition_variable done_;
    bool finished_ = false;
    std::thread thread_;
};

// The slowest ExitVexaCast seen per phase, printed when the program ends.
class ExitTimes {
public:
    static ExitTimes& Get()
    {
        static ExitTimes times;
        return times;
    }
    void Add(const std::string& phase, long ms)
    {
        long& slowest = slowest_[phase];
        slowest = ms > slowest ? ms : slowest;
    }
    ~ExitTimes()
    {
        for (const auto& [phase, ms] : slowest_) {
            std::printf("slowest ExitVexaCast, %s: %ld ms\n", phase.c_str(), ms);
        }
    }

private:
    std::map<std::string, long> slowest_;
};

// Runs ExitVexaCast under a watchdog and prints how long it took.
inline long TimedExit(const std::string& phase)
{
    Watchdog watchdog("ExitVexaCast (" + phase + ")", 60);
    auto start = std::chrono::steady_clock::now();
    ExitVexaCast();
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    std::printf("ExitVexaCast, %s: %ld ms\n", phase.c_str(), static_cast<long>(ms));
    std::fflush(stdout);
    ExitTimes::Get().Add(phase, static_cast<long>(ms));
    return static_cast<long>(ms);
}

}  // namespace soak
