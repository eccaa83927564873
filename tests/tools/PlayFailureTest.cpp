// The line vexacast-play prints when a medium does not open, and the facts it is built from.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "tools/play/Failure.h"

using namespace vexacast;

using play::LocalFile;

namespace {

class TempDir {
public:
    TempDir()
    {
        char pattern[] = "/tmp/play-failure-XXXXXX";
        path_ = mkdtemp(pattern) != nullptr ? pattern : "";
    }
    ~TempDir()
    {
        if (!path_.empty()) {
            std::string command = "rm -rf '" + path_ + "'";
            (void)!std::system(command.c_str());
        }
    }
    std::string File(const std::string& name) const { return path_ + "/" + name; }
    bool ok() const { return !path_.empty(); }

private:
    std::string path_;
};

bool Write(const std::string& path, const std::string& text)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) {
        return false;
    }
    bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    return std::fclose(f) == 0 && ok;
}

}  // namespace

TEST(PlayFailure, LocalPathsAreTheOnesTheModuleOpensAsFiles)
{
    for (const char* local : {"/tmp/a.wav", "a.mp3", "song.MP3", "x.mp1", "x.mp2", "x.ogg", "list.pls",
                              "C:\\music\\a.wav", "/tmp/http:x/a.mp3", "~/radio/station.M3U", "list.m3u8", "a.m4a",
                              "book.M4B", "clip.mp4", "a.flac", "b.OGA", "a.aac", "b.Opus", "/music/song",
                              "/music/a.xyz", "./a.b", "../song"}) {
        EXPECT_TRUE(play::OpensAsLocalPath(local)) << local;
    }
    for (const char* network : {"http://host/x.mp3", "HTTP://host:8000/listen.pls", "https://host/live.m3u", "http://host/a.m4a",
                                "HTTPS://host/x.mp3", "127.0.0.1:8000",
                                "radio.example.com", "host.example/stream", "localhost:8000", "http://host/a.aac",
                                "https://host/b.opus", "http://localhost/live"}) {
        EXPECT_FALSE(play::OpensAsLocalPath(network)) << network;
    }
}

TEST(PlayFailure, HostIsHostAndPortOfTheUrlGiven)
{
    EXPECT_EQ(play::HostOf("http://127.0.0.1:8000/tone.mp3"), "127.0.0.1:8000");
    EXPECT_EQ(play::HostOf("HTTP://radio.example/listen.pls?x=1"), "radio.example");
    EXPECT_EQ(play::HostOf("http://user:secret@radio.example:8080/a.mp3"), "radio.example:8080");
    EXPECT_EQ(play::HostOf("https://radio.example:8443/live.m3u"), "radio.example:8443");
    EXPECT_EQ(play::HostOf("https://radio.example:8443/a.mp3"), "radio.example:8443");
    EXPECT_EQ(play::HostOf("127.0.0.1:8000"), "127.0.0.1:8000");
    EXPECT_EQ(play::HostOf("radio.example/"), "radio.example");
}

TEST(PlayFailure, EachCaseHasItsLine)
{
    const struct {
        const char* target;
        int httpStatus;
        LocalFile local;
        const char* line;
    } cases[] = {
        {"/m/gone.mp3", play::kNoHttpError, LocalFile::Missing, "cannot open /m/gone.mp3: no such file"},
        {"a.wav", play::kNoHttpError, LocalFile::Missing, "cannot open a.wav: no such file"},
        {"/m/secret.ogg", play::kNoHttpError, LocalFile::Unreadable, "cannot open /m/secret.ogg: permission denied"},
        {"/m/dir.wav", play::kNoHttpError, LocalFile::Directory, "cannot open /m/dir.wav: is a directory"},
        {"/m/text.mp3", play::kNoHttpError, LocalFile::Present, "cannot open /m/text.mp3: not a playable medium"},
        {"http://127.0.0.1:8000/tone.mp3", 404, LocalFile::Present, "HTTP 404 from 127.0.0.1:8000"},
        {"http://127.0.0.1:8000/tone.mp3", 400, LocalFile::Present, "HTTP 400 from 127.0.0.1:8000"},
        {"http://radio.example/tone.mp3", 503, LocalFile::Present, "HTTP 503 from radio.example"},
        {"127.0.0.1:8000", 0, LocalFile::Present, "HTTP error from 127.0.0.1:8000"},
        {"127.0.0.1:8000", 400, LocalFile::Present, "HTTP 400 from 127.0.0.1:8000"},
        {"http://radio.example/listen.pls", 0, LocalFile::Present, "HTTP error from radio.example"},
        {"127.0.0.1:8000", play::kNoHttpError, LocalFile::Present, "the station sent no MPEG audio"},
        {"http://radio.example/x.mp3", play::kNoHttpError, LocalFile::Present, "the station sent no MPEG audio"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(play::FailureText(c.target, c.httpStatus, c.local), c.line) << c.target;
    }
}

TEST(PlayFailure, TheFileSystemIsAskedAboutLocalTargetsOnly)
{
    TempDir dir;
    ASSERT_TRUE(dir.ok());
    ASSERT_TRUE(Write(dir.File("text.mp3"), "not audio"));
    ASSERT_EQ(mkdir(dir.File("folder.wav").c_str(), 0755), 0);
    EXPECT_EQ(play::LookAtLocalFile(dir.File("missing.wav")), LocalFile::Missing);
    EXPECT_EQ(play::LookAtLocalFile(dir.File("text.mp3/below.mp3")), LocalFile::Missing);
    EXPECT_EQ(play::LookAtLocalFile(dir.File("text.mp3")), LocalFile::Present);
    EXPECT_EQ(play::LookAtLocalFile(dir.File("folder.wav")), LocalFile::Directory);
    EXPECT_EQ(play::DescribeFailedOpen(dir.File("missing.wav"), play::kNoHttpError),
              "cannot open " + dir.File("missing.wav") + ": no such file");
    EXPECT_EQ(play::DescribeFailedOpen(dir.File("text.mp3"), play::kNoHttpError),
              "cannot open " + dir.File("text.mp3") + ": not a playable medium");
    // A station address is never looked for on disk, even when a file of that name exists.
    EXPECT_EQ(play::DescribeFailedOpen("127.0.0.1:1", play::kNoHttpError), "the station sent no MPEG audio");
}

TEST(PlayFailure, AFileThatCannotBeReadIsPermissionDenied)
{
    if (geteuid() == 0) {
        GTEST_SKIP() << "root reads any file: the unreadable case cannot be made here";
    }
    TempDir dir;
    ASSERT_TRUE(dir.ok());
    ASSERT_TRUE(Write(dir.File("locked.wav"), "RIFF"));
    ASSERT_EQ(chmod(dir.File("locked.wav").c_str(), 0), 0);
    EXPECT_EQ(play::LookAtLocalFile(dir.File("locked.wav")), LocalFile::Unreadable);
    EXPECT_EQ(play::DescribeFailedOpen(dir.File("locked.wav"), play::kNoHttpError),
              "cannot open " + dir.File("locked.wav") + ": permission denied");
}

TEST(PlayFailure, ARefusedWavHeaderIsNamed)
{
    auto header = [](uint16_t encoding, uint16_t channels, uint32_t rate, uint16_t align, uint16_t bits) {
        WaveHeader h;
        h.formatTag = encoding;
        h.encoding = encoding;
        h.channels = channels;
        h.sampleRate = rate;
        h.blockAlign = align;
        h.bitsPerSample = bits;
        return h;
    };
    const struct {
        WaveVerdict verdict;
        WaveHeader header;
        const char* reason;
    } cases[] = {
        {WaveVerdict::SampleBits, header(1, 2, 8000, 6, 24), "24-bit samples are not supported"},
        {WaveVerdict::Channels, header(1, 6, 8000, 12, 16), "6 channels are not supported"},
        {WaveVerdict::Encoding, header(3, 1, 8000, 4, 32), "the WAV format 3 (floating point) is not supported"},
        {WaveVerdict::Encoding, header(7, 1, 8000, 1, 8), "the WAV format 7 (mu-law) is not supported"},
        {WaveVerdict::Encoding, header(0x1234, 1, 8000, 1, 8), "the WAV format 4660 is not supported"},
        {WaveVerdict::Encoding, header(0xFFFE, 2, 8000, 4, 16),
         "an extensible WAV format without a known subformat is not supported"},
        {WaveVerdict::BlockAlign, header(1, 2, 8000, 8, 16), "a block alignment of 8 bytes for 16-bit stereo is not supported"},
        {WaveVerdict::SampleRate, header(1, 1, 0, 1, 8), "a sample rate of 0 Hz is not supported"},
        {WaveVerdict::NotWave, header(1, 1, 8000, 1, 8), ""},
        {WaveVerdict::Playable, header(1, 1, 8000, 1, 8), ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(play::WaveRefusal(c.verdict, c.header), c.reason);
    }
    EXPECT_EQ(play::FailureText("/m/x.wav", play::kNoHttpError, LocalFile::Present, "6 channels are not supported"),
              "cannot open /m/x.wav: 6 channels are not supported");
}

// The reason comes from the file's own header, read as the module's WAV reader reads it, whatever
// the file's name.
TEST(PlayFailure, AWavFileTheReaderRefusesIsToldWhy)
{
    TempDir dir;
    ASSERT_TRUE(dir.ok());
    const struct {
        const char* name;
        const char* sox;  // options of the file sox writes
        const char* reason;
    } cases[] = {
        {"24.wav", "-b 24 -c 2 -t wavpcm", "24-bit samples are not supported"},
        {"24e.WAV", "-b 24 -c 1 -t wav", "24-bit samples are not supported"},
        {"6.wav", "-b 16 -c 6", "6 channels are not supported"},
        {"float.wav", "-e floating-point -b 32 -c 1", "the WAV format 3 (floating point) is not supported"},
        {"float6.wav", "-e floating-point -b 32 -c 6", "the WAV format 3 (floating point) is not supported"},
        {"24.mp3", "-b 24 -c 2 -t wav", "24-bit samples are not supported"},  // a file goes by its bytes
        {"16.wav", "-b 16 -c 2 -t wav", "not a playable medium"},  // one that would play: no refusal told
    };
    for (const auto& c : cases) {
        std::string path = dir.File(c.name);
        std::string command = std::string("sox -D -n -r 8000 ") + c.sox + " '" + path + "' synth 0.1 sine 440";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
        EXPECT_EQ(play::DescribeFailedOpen(path, play::kNoHttpError), "cannot open " + path + ": " + c.reason);
    }
}

TEST(PlayFailure, AnMp4WithoutAacIsToldWhatItHolds)
{
    auto track = [](const char* handler, const char* codec, uint8_t objectType = 0, uint8_t audioObjectType = 0) {
        Mp4Track t;
        std::snprintf(t.handler, sizeof t.handler, "%s", handler);
        std::snprintf(t.codec, sizeof t.codec, "%s", codec);
        t.objectType = objectType;
        t.audioObjectType = audioObjectType;
        return t;
    };
    const Mp4Track aac = track("soun", "mp4a", 0x40, 2);
    const Mp4Track h264 = track("vide", "avc1");
    const struct {
        Mp4Contents contents;
        const char* reason;
    } cases[] = {
        {{true, 1000, {track("soun", "alac")}}, "the MP4 holds ALAC audio, which is not supported"},
        {{true, 1000, {h264, track("soun", "ac-3")}}, "the MP4 holds AC-3 audio, which is not supported"},
        {{true, 1000, {track("soun", "mp4a", 0xA5), track("soun", "ec-3"), track("soun", "ac-3")}},
         "the MP4 holds AC-3 and E-AC-3 audio, which are not supported"},
        {{true, 1000, {track("soun", "mp4a", 0x40, 23)}}, "the MP4 holds AAC-LD audio, which is not supported"},
        {{true, 1000, {track("soun", "mp4a", 0x6B), track("soun", "Opus"), track("soun", "fLaC")}},
         "the MP4 holds MP3, Opus and FLAC audio, which are not supported"},
        {{true, 1000, {track("soun", "xyz1")}}, "the MP4 holds \"xyz1\" audio, which is not supported"},
        {{true, 1000, {h264, track("vide", "hvc1")}}, "the MP4 holds no audio, only H.264 and HEVC video"},
        {{true, 1000, {track("text", "tx3g")}}, "the MP4 holds no audio"},
        {{true, 1000, {}}, "the MP4 holds no audio"},
        // Refused for something else: the decoder plays AAC, and libfaad2 HE-AAC as well.
        {{true, 1000, {h264, track("soun", "ac-3"), aac}}, ""},
        {{true, 1000, {track("soun", "mp4a", 0x40, 29)}}, ""},
        {{true, 1000, {track("soun", "mp4a", 0x67)}}, ""},
        {{false, 0, {}}, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(play::Mp4Refusal(c.contents), c.reason);
    }
}

// The reason comes from the file's boxes, whatever the file's name.
TEST(PlayFailure, AnMp4FileTheDecoderRefusesIsToldWhy)
{
    TempDir dir;
    ASSERT_TRUE(dir.ok());
    const std::string tone = "-f lavfi -i sine=d=0.2 ";
    const std::string video = "-f lavfi -i testsrc=size=32x32:rate=5:duration=0.4 ";
    const struct {
        const char* name;
        std::string ffmpeg;  // inputs and codecs of the file ffmpeg writes
        const char* reason;
    } cases[] = {
        {"alac.m4a", tone + "-c:a alac", "the MP4 holds ALAC audio, which is not supported"},
        {"ac3.MP4", video + tone + "-c:v mpeg4 -c:a ac3", "the MP4 holds AC-3 audio, which is not supported"},
        {"video.mp4", video + "-c:v mpeg4", "the MP4 holds no audio, only MPEG-4 Part 2 video"},
        {"alac.mp3", tone + "-c:a alac -f mp4", "the MP4 holds ALAC audio, which is not supported"},
        {"video", video + "-c:v mpeg4 -f mp4", "the MP4 holds no audio, only MPEG-4 Part 2 video"},
    };
    for (const auto& c : cases) {
        std::string path = dir.File(c.name);
        std::string command = "ffmpeg -nostdin -loglevel error -y " + c.ffmpeg + " '" + path + "'";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
        EXPECT_EQ(play::DescribeFailedOpen(path, play::kNoHttpError), "cannot open " + path + ": " + c.reason);
    }
    std::string text = dir.File("text.m4b");
    ASSERT_TRUE(Write(text, "not an MP4 file at all"));
    EXPECT_EQ(play::DescribeFailedOpen(text, play::kNoHttpError), "cannot open " + text + ": not a playable medium");
}

// The Vorbis reader plays one or two channels: a file of more is told by its channels, read from
// its identification header as the WAV reader's refusal is told.
TEST(PlayFailure, AnOggVorbisFileOfMoreChannelsIsToldWhy)
{
    TempDir dir;
    ASSERT_TRUE(dir.ok());
    const struct {
        int channels;
        const char* reason;
    } cases[] = {{3, "3 channels are not supported"}, {6, "6 channels are not supported"},
                 {2, "not a playable medium"}};  // a stereo file that would play: its refusal is not told
    for (const auto& c : cases) {
        std::string wav = dir.File(std::to_string(c.channels) + ".wav");
        std::string ogg = dir.File(std::to_string(c.channels) + ".ogg");
        std::string command = "sox -D -n -r 22050 -b 16 -c " + std::to_string(c.channels) + " '" + wav +
                              "' synth 0.2 sine 440 && oggenc -Q -o '" + ogg + "' '" + wav + "'";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
        EXPECT_EQ(play::DescribeFailedOpen(ogg, play::kNoHttpError), "cannot open " + ogg + ": " + c.reason);
    }
}

// As for WAV, from the STREAMINFO the FLAC decoder refuses, native or in Ogg.
TEST(PlayFailure, AFlacFileTheDecoderRefusesIsToldWhy)
{
    TempDir dir;
    ASSERT_TRUE(dir.ok());
    const struct {
        const char* name;
        int channels;
        const char* flac;  // options of the flac tool
        const char* reason;
    } cases[] = {
        {"6.flac", 6, "", "6 channels are not supported"},
        {"3.oga", 3, "--ogg", "3 channels are not supported"},
        {"6.aac", 6, "--ogg", "6 channels are not supported"},  // a file goes by its bytes
        {"6", 6, "", "6 channels are not supported"},
        {"2.FLAC", 2, "", "not a playable medium"},  // what the module plays is not refused here
    };
    for (const auto& c : cases) {
        std::string path = dir.File(c.name);
        std::string command = "sox -D -n -r 8000 -b 16 -c " + std::to_string(c.channels) + " '" + path +
                              ".wav' synth 0.1 sine 440 && flac -s -f --channel-map=none " + c.flac + " -o '" + path + "' '" + path + ".wav' 2>/dev/null";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
        EXPECT_EQ(play::DescribeFailedOpen(path, play::kNoHttpError), "cannot open " + path + ": " + c.reason);
    }
    ASSERT_TRUE(Write(dir.File("text.flac"), "not audio"));
    EXPECT_EQ(play::DescribeFailedOpen(dir.File("text.flac"), play::kNoHttpError),
              "cannot open " + dir.File("text.flac") + ": not a playable medium");
    EXPECT_EQ(play::DescribeFailedOpen(dir.File("gone.oga"), play::kNoHttpError),
              "cannot open " + dir.File("gone.oga") + ": no such file");
}
