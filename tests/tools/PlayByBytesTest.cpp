// vexacast-play on local files whose names do not say what they hold, or say something else: each
// is heard as a reference decoder decodes it, and each that does not open is told by what it is,
// as a ".mp3" is.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "support/Alignment.h"
#include "support/Comparison.h"
#include "support/Media.h"
#include "tools/PlayRun.h"

namespace {

constexpr uint32_t kRate = 44100;

}  // namespace

TEST(PlayByBytes, AFileIsHeardAsWhatItHoldsWhateverItsName)
{
    media::TempDir dir;
    std::string wav = dir.File("source.wav");
    ASSERT_TRUE(media::WriteWav16(wav, kRate, 2, media::Signal(kRate, 2, 1.5)));
    const struct {
        const char* name;
        std::string encode;
        const char* decoder;  // ffmpeg's reference decoder; its own for the codec when empty
        int tolerance;        // per sample, in LSB: decoders of one codec round differently
    } cases[] = {
        {"aac.mp3", "ffmpeg -nostdin -loglevel error -y -i {in} -c:a aac -b:a 128k -f adts {out}", "", 8},
        {"voice.ogg", "opusenc --quiet {in} {out}", "libopus", 4},
        {"mp3.ogg", "lame --quiet -b 128 {in} {out}", "", 8},
        {"flac.wav", "flac -s -f -o {out} {in}", "", 0},
        {"vorbis.oga", "oggenc -Q -o {out} {in}", "libvorbis", 4},
        {"tagged", "lame --quiet -b 128 --tt Title --add-id3v2 {in} {out}", "", 8},
        {"phone", "ffmpeg -nostdin -loglevel error -y -i {in} -c:a aac -b:a 128k -f mp4 {out}", "", 8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = dir.File(c.name);
        std::string recording = dir.File(std::string(c.name) + ".heard.wav");
        ASSERT_TRUE(media::Encode(c.encode, wav, path));
        media::Wav reference;
        std::string decoded = path + ".reference.wav";
        std::string with = *c.decoder != '\0' ? std::string("-c:a ") + c.decoder + " " : std::string();
        ASSERT_TRUE(media::Run("ffmpeg -nostdin -loglevel error -y " + with + "-i '" + path + "' -c:a pcm_s16le '" +
                               decoded + "'"));
        ASSERT_TRUE(media::ReadWav(decoded, &reference));
        playtest::PlayRun run = playtest::Play("", "--record '" + recording + "' '" + path + "'", "virtual:20");
        EXPECT_EQ(run.status, 0) << run.output;
        media::Wav heard;
        if (run.status != 0 || !media::ReadWav(recording, &heard)) {
            ADD_FAILURE() << "nothing recorded";
            continue;
        }
        EXPECT_EQ(heard.sampleRate, reference.sampleRate);
        EXPECT_EQ(heard.channels, reference.channels);
        // Every 50 ms block heard is found in the reference; a loaded machine may lay silence
        // between two of them, and a block it cuts is not looked for.
        std::vector<int16_t> played = media::Samples16(heard);
        std::vector<int16_t> source = media::Samples16(reference);
        size_t block = reference.sampleRate / 20;
        media::SourceAlignment alignment(played, source, reference.channels, reference.sampleRate, block,
                                         c.tolerance, media::FirstNonZero(played) / reference.channels);
        EXPECT_EQ(alignment.Replays(), "") << alignment.Map();
        EXPECT_GE(alignment.Located(), alignment.blocks().size() * 9 / 10) << alignment.Map();
        size_t sound = 0;
        for (const auto& b : alignment.blocks()) {
            sound += b.silent ? 0 : 1;
        }
        EXPECT_GE(sound * block, source.size() / reference.channels * 9 / 10) << "most of the file is heard";
    }
}

TEST(PlayByBytes, AFileThatDoesNotOpenIsToldWhatItIs)
{
    media::TempDir dir;
    std::string wav = dir.File("six.wav");
    ASSERT_TRUE(media::WriteWav16(wav, 8000, 6, media::Signal(8000, 6, 0.2)));
    ASSERT_TRUE(media::Encode("flac -s -f --channel-map=none -o {out} {in}", wav, dir.File("six.opus")));
    ASSERT_TRUE(media::Run("ffmpeg -nostdin -loglevel error -y -f lavfi -i testsrc=size=32x32:rate=5:duration=0.4 "
                           "-c:v mpeg4 -f mp4 '" + dir.File("film") + "'"));
    ASSERT_TRUE(media::Run("ffmpeg -nostdin -loglevel error -y -f lavfi -i sine=d=0.3 -ar 16000 -c:a libspeex -f ogg '" +
                           dir.File("speech.ogg") + "'"));
    struct Case {
        std::string name;
        std::string reason;
    };
    std::vector<Case> cases = {
        {"six.opus", "6 channels are not supported"},
        {"film", "the MP4 holds no audio, only MPEG-4 Part 2 video"},
        {"speech.ogg", "the file holds Ogg Speex, which is not supported"},
    };
    for (std::string extension : {".aac", ".opus", ".m4a", ".flac", ".oga", ""}) {
        ASSERT_EQ(mkdir(dir.File("folder" + extension).c_str(), 0700), 0);
        ASSERT_TRUE(media::WriteFile(dir.File("empty" + extension), {}));
        ASSERT_TRUE(media::WriteFile(dir.File("text" + extension), {'n', 'o', 't', ' ', 'a', 'u', 'd', 'i', 'o'}));
        cases.push_back({"missing" + extension, "no such file"});
        cases.push_back({"folder" + extension, "is a directory"});
        cases.push_back({"empty" + extension, "not a playable medium"});
        cases.push_back({"text" + extension, "not a playable medium"});
        if (geteuid() != 0) {  // root reads any file
            ASSERT_TRUE(media::WriteFile(dir.File("locked" + extension), {'x'}));
            ASSERT_EQ(chmod(dir.File("locked" + extension).c_str(), 0), 0);
            cases.push_back({"locked" + extension, "permission denied"});
        }
    }
    for (const Case& c : cases) {
        std::string path = dir.File(c.name);
        playtest::PlayRun run = playtest::Play("", "'" + path + "'");
        EXPECT_EQ(run.status, 1) << c.name << ": " << run.output;
        EXPECT_NE(run.output.find("cannot open " + path + ": " + c.reason + "\n"), std::string::npos)
            << c.name << ": " << run.output;
    }
}
