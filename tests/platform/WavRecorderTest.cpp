// The recording of what plays: every failed write reaches the host's question, the file is
// opened once, and a buffer records to the file named when it was made.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <vector>

#include "platform/SoundBuffer.h"
#include "platform/Thread.h"
#include "platform/posix/SoundRecording.h"
#include "platform/posix/WavRecorder.h"
#include "support/Media.h"

using namespace vexacast;

namespace {

using platform::PcmFormat;
using platform::posix::WavRecorder;

constexpr PcmFormat kStereo16{2, 44100, 16, 4, 176400};
constexpr PcmFormat kMono8{1, 8000, 8, 1, 8000};

std::vector<uint8_t> Bytes(size_t count, uint8_t first)
{
    std::vector<uint8_t> bytes(count);
    for (size_t i = 0; i < count; ++i) {
        bytes[i] = static_cast<uint8_t>(first + i);
    }
    return bytes;
}

TEST(WavRecorder, AFailedWriteIsWhatTheHostIsTold)
{
    std::vector<uint8_t> sound = Bytes(400, 1);
    platform::posix::SoundRecording recording("/dev/full", kStereo16);
    recording.Played(sound.data(), 400);
    EXPECT_EQ(platform::posix::SoundRecording::Error(), ENOSPC);
    // Later appends neither hide the first failure nor write anything.
    recording.Played(sound.data(), 400);
    EXPECT_EQ(platform::posix::SoundRecording::Error(), ENOSPC);
}

TEST(WavRecorder, AWriteThatStopsHalfwayEndsTheRecording)
{
    media::TempDir dir;
    WavRecorder recorder(dir.File("rec.wav"));
    std::vector<uint8_t> sound = Bytes(64, 1);
    ASSERT_EQ(recorder.Append(kStereo16, sound.data(), 40), 0);
    // The file may grow to 100 bytes: the next 40 bytes of data fit only in part.
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit small = saved;
    small.rlim_cur = 100;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    sighandler_t old = signal(SIGXFSZ, SIG_IGN);
    int error = recorder.Append(kStereo16, sound.data(), 40);
    signal(SIGXFSZ, old);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &saved), 0);
    EXPECT_EQ(error, EFBIG);
    EXPECT_EQ(recorder.Append(kStereo16, sound.data(), 4), EFBIG);
    EXPECT_EQ(std::filesystem::file_size(dir.File("rec.wav")), 100u);
}

TEST(WavRecorder, OpensItsFileOnceAndStartsItAfreshInPlace)
{
    media::TempDir dir;
    WavRecorder recorder(dir.File("rec.wav"));
    std::vector<uint8_t> first = Bytes(1000, 1);
    std::vector<uint8_t> second = Bytes(300, 7);
    ASSERT_EQ(recorder.Append(kStereo16, first.data(), 1000), 0);
    // What the recorder writes from now on goes where its open file is, not to a new file at
    // the path.
    std::filesystem::rename(dir.File("rec.wav"), dir.File("moved.wav"));
    ASSERT_EQ(recorder.Append(kStereo16, first.data(), 1000), 0);
    ASSERT_EQ(recorder.Append(kMono8, second.data(), 300), 0);
    EXPECT_FALSE(std::filesystem::exists(dir.File("rec.wav")));
    media::Wav wav;
    ASSERT_TRUE(media::ReadWav(dir.File("moved.wav"), &wav));
    EXPECT_EQ(wav.channels, 1);
    EXPECT_EQ(wav.sampleRate, 8000u);
    EXPECT_EQ(wav.bitsPerSample, 8);
    // Only the new format's sound: the file is cut back, not overwritten at its start.
    EXPECT_EQ(std::filesystem::file_size(dir.File("moved.wav")), 44u + 300u);
    EXPECT_EQ(wav.data, second);
}

TEST(WavRecorder, ABufferRecordsToTheFileNamedWhenItWasMade)
{
    media::TempDir dir;
    media::UseVirtualOutput(dir.File("first.wav"), 20.0);
    std::unique_ptr<platform::SoundDevice> device(platform::SoundDevice::Create());
    ASSERT_NE(device, nullptr);
    std::unique_ptr<platform::SoundBuffer> buffer(device->CreateBuffer(kStereo16, 17640));
    ASSERT_NE(buffer, nullptr);
    setenv("VEXACAST_RECORD", dir.File("second.wav").c_str(), 1);
    ASSERT_TRUE(buffer->Play());
    uint32_t cursor = 0;
    for (int i = 0; i < 10000 && cursor == 0; ++i) {
        platform::SleepMs(1);
        ASSERT_TRUE(buffer->GetCurrentPosition(&cursor));
    }
    ASSERT_NE(cursor, 0u);
    buffer.reset();
    unsetenv("VEXACAST_RECORD");
    EXPECT_GT(std::filesystem::file_size(dir.File("first.wav")), 44u);
    EXPECT_FALSE(std::filesystem::exists(dir.File("second.wav")));
}

}  // namespace
