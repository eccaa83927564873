// The ALSA backend really plays: ALSA's "default" is pointed at a file device in the test's own
// configuration, and what ALSA wrote there must be the file's samples.
#include <gtest/gtest.h>

#include <cstring>

#include "VexaCast.h"
#include "support/Media.h"
#include "support/TestHost.h"

TEST(AlsaOutput, WhatAlsaReceivesIsTheFilesSound)
{
    media::TempDir dir;
    std::string captured = dir.File("captured.raw");
    ASSERT_TRUE(media::UseAlsaFileDevice(dir, captured, "raw"));

    auto samples = media::Signal(44100, 2, 1.0);
    ASSERT_TRUE(media::WriteWav16(dir.File("a.wav"), 44100, 2, samples));
    TestHost host;
    ASSERT_EQ(InitVexaCast(host.window(), 0, 0, "", ""), 1);
    SetCastURL(dir.File("a.wav").c_str());
    StartCast();
    ASSERT_TRUE(host.RunUntil([&] { return host.Has(MSG_STATE, STATE_ENDED); }, 20000));
    auto played = [&] {
        std::vector<uint8_t> raw = media::ReadFile(captured);
        std::vector<int16_t> samples16(raw.size() / 2);
        std::memcpy(samples16.data(), raw.data(), samples16.size() * 2);
        return samples16;
    };
    // ALSA writes the buffered rest to its file in real time, however late this thread looks.
    host.RunUntil([&] { return media::Find(played(), samples) >= 0; }, 20000);
    ExitVexaCast();

    std::vector<int16_t> heard = played();
    EXPECT_GE(media::Find(heard, samples), 0) << "captured " << heard.size() * 2 << " bytes";
}
