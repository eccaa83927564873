// AAC and MPEG streams whose frames change rate or channels part way, as a station's source that
// another replaces: served over loopback, the bytes of one stretch then the other. The decoder ends
// the read where the new format begins, tells it in the record and delivers its sound from the next
// read; a lone frame of another format in the stream changes nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "decoders/AacDecoder.h"
#include "decoders/AacMedia.h"
#include "decoders/HeAacMedia.h"
#include "decoders/MpegDecoder.h"
#include "decoders/MpegTestMedia.h"
#include "directory/LoopbackServer.h"
#include "input/AdtsHeader.h"
#include "input/MediaSource.h"
#include "support/Media.h"

using namespace vexacast;

namespace {

enum class Kind { Aac, Mpeg };

struct Decoded {
    std::vector<int16_t> samples;
    int32_t sampleRate = 0;
    int32_t stereo = 0;
};

// What a stream decoder delivered, split where its format record changed.
struct Delivered {
    std::vector<Decoded> formats;
    bool changedWithSoundOfItsOwn = false;  // a read that changed the format also gave sound of it
    int32_t position = 0;
};

std::vector<int16_t> Samples(const uint8_t* bytes, size_t count)
{
    std::vector<int16_t> samples(count / 2);
    for (size_t i = 0; i < samples.size(); ++i) {
        samples[i] = static_cast<int16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
    }
    return samples;
}

template <class Decoder>
Delivered Decode(Decoder& decoder, const std::vector<uint8_t>& stream, uint32_t region)
{
    Delivered run;
    std::string header = "HTTP/1.0 200 OK\r\nContent-Type: application/octet-stream\r\n\r\n";
    std::string response = header + std::string(stream.begin(), stream.end());
    LoopbackServer server(LoopbackServer::Mode::Answer, response);
    auto media = std::make_unique<MediaSource>();
    media->Open(server.Url("/stream").c_str(), nullptr, true);
    if (decoder.OpenMedia(std::move(media)) != 1) {
        ADD_FAILURE() << "the stream did not open";
        return run;
    }
    std::vector<uint8_t> chunk(region);
    for (;;) {
        AudioFormat before = *decoder.Format();
        if (run.formats.empty() || run.formats.back().sampleRate != before.sampleRate ||
            run.formats.back().stereo != before.stereo) {
            run.formats.push_back(Decoded{{}, before.sampleRate, before.stereo});
        }
        uint32_t count = region;
        int32_t more = decoder.Read(chunk.data(), &count);
        const AudioFormat& after = *decoder.Format();
        if ((after.sampleRate != before.sampleRate || after.stereo != before.stereo) && more != 0 &&
            count == region) {
            run.changedWithSoundOfItsOwn = true;  // a full region cannot have ended at the change
        }
        std::vector<int16_t> samples = Samples(chunk.data(), count);
        run.formats.back().samples.insert(run.formats.back().samples.end(), samples.begin(), samples.end());
        if (more == 0) {
            break;
        }
        if (count == 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));  // the rest is on its way
        }
    }
    run.position = decoder.Position();
    return run;
}

template <class Kind>
std::unique_ptr<Kind> Make()
{
    return std::make_unique<Kind>();
}

// The file's sound as the decoder gives it when it opens the file alone.
template <class Decoder>
std::vector<int16_t> DecodeFile(const std::string& path)
{
    std::unique_ptr<Decoder> decoder = Make<Decoder>();
    std::vector<int16_t> samples;
    if (decoder->Open(path.c_str(), nullptr) != 1) {
        return samples;
    }
    std::vector<uint8_t> chunk(16384);
    for (int32_t more = 1; more != 0;) {
        uint32_t count = static_cast<uint32_t>(chunk.size());
        more = decoder->Read(chunk.data(), &count);
        std::vector<int16_t> part = Samples(chunk.data(), count);
        samples.insert(samples.end(), part.begin(), part.end());
    }
    return samples;
}

// The bytes of one whole frame from the middle of a file of the kind.
std::vector<uint8_t> MiddleFrame(Kind kind, const std::vector<uint8_t>& bytes)
{
    size_t at = 0;
    size_t length = 0;
    if (kind == Kind::Aac) {
        AdtsHeader header;
        for (int i = 0; i < 20 && ReadAdtsHeader(&bytes[at], bytes.size() - at, &header); ++i) {
            at += header.frameLength;
        }
        ReadAdtsHeader(&bytes[at], bytes.size() - at, &header);
        length = header.frameLength;
    } else {
        std::vector<uint8_t> guarded = bytes;
        guarded.resize(bytes.size() + MAD_BUFFER_GUARD, 0);
        int frames = 0;
        mpegtest::DecodeFrames(guarded.data(), guarded.size(), [&](const mad_stream& stream, const mad_pcm&) {
            at = static_cast<size_t>(stream.this_frame - guarded.data());
            length = static_cast<size_t>(stream.next_frame - stream.this_frame);
            return ++frames < 20;
        });
    }
    return std::vector<uint8_t>(bytes.begin() + static_cast<long>(at), bytes.begin() + static_cast<long>(at + length));
}

// A frame of the second file somewhere among the first file's frames: where it sits in the stream.
std::vector<uint8_t> WithLoneFrame(Kind kind, const std::vector<uint8_t>& first, const std::vector<uint8_t>& second)
{
    std::vector<uint8_t> lone = MiddleFrame(kind, second);
    std::vector<uint8_t> anchor = MiddleFrame(kind, first);  // a frame boundary a little way in
    size_t at = static_cast<size_t>(std::search(first.begin(), first.end(), anchor.begin(), anchor.end()) - first.begin());
    std::vector<uint8_t> stream(first.begin(), first.begin() + static_cast<long>(at));
    stream.insert(stream.end(), lone.begin(), lone.end());
    stream.insert(stream.end(), first.begin() + static_cast<long>(at), first.end());
    return stream;
}

struct Case {
    const char* name;
    Kind kind;
    std::string first;   // 44.1 kHz stereo
    std::string second;  // what the source becomes
    int32_t secondRate;  // as the decoder gives it
    int32_t secondStereo;
};

class StreamFormatChangeTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        dir_ = new media::TempDir;
        auto file = [](const char* name) { return dir_->File(name); };
        ASSERT_TRUE(media::EncodeAac(file("lc.aac"), 44100, 2, 3.0));
        ASSERT_TRUE(media::EncodeAac(file("lc-22-mono.aac"), 22050, 1, 3.0, 32));
        ASSERT_TRUE(media::EncodeAac(file("lc-48-mono.aac"), 48000, 1, 3.0, 64));
        ASSERT_TRUE(media::EncodeHeAac(file("he-v2.aac"), media::HeAac::V2, 44100, 3.0));
        ASSERT_TRUE(mpegtest::MakeWav(file("44.wav"), 44100, 2, 3.0));
        ASSERT_TRUE(mpegtest::MakeWav(file("22.wav"), 22050, 1, 3.0));
        ASSERT_TRUE(mpegtest::MakeWav(file("48.wav"), 48000, 2, 3.0));
        ASSERT_TRUE(mpegtest::EncodeCbr(file("44.wav"), file("44.mp3"), 128, false, true));
        ASSERT_TRUE(mpegtest::EncodeCbr(file("22.wav"), file("22-mono.mp3"), 32, true, true));
        ASSERT_TRUE(mpegtest::EncodeCbr(file("48.wav"), file("48.mp3"), 128, false, true));
    }
    static void TearDownTestSuite() { delete dir_; }

    static std::vector<Case> Cases()
    {
        auto file = [](const char* name) { return dir_->File(name); };
        // libfaad2 takes a core of 22.05 kHz for one that spectral band replication doubles, so
        // that AAC-LC at 22.05 kHz comes out at 44.1 kHz. HE-AAC v2 comes out at 44.1 kHz stereo
        // as the first stretch does: a new decoder, and the output goes on.
        return {
            {"MPEG 22.05 kHz mono", Kind::Mpeg, file("44.mp3"), file("22-mono.mp3"), 22050, 0},
            {"MPEG 48 kHz", Kind::Mpeg, file("44.mp3"), file("48.mp3"), 48000, 1},
            {"AAC-LC 22.05 kHz mono", Kind::Aac, file("lc.aac"), file("lc-22-mono.aac"), 44100, 0},
            {"AAC-LC 48 kHz mono", Kind::Aac, file("lc.aac"), file("lc-48-mono.aac"), 48000, 0},
            {"HE-AAC v2", Kind::Aac, file("lc.aac"), file("he-v2.aac"), 44100, 1},
        };
    }

    static Delivered DecodeStream(Kind kind, const std::vector<uint8_t>& stream, uint32_t region)
    {
        if (kind == Kind::Aac) {
            auto decoder = Make<AacDecoder>();
            return Decode(*decoder, stream, region);
        }
        auto decoder = Make<MpegDecoder>();
        return Decode(*decoder, stream, region);
    }

    static std::vector<int16_t> DecodeAlone(Kind kind, const std::string& path)
    {
        return kind == Kind::Aac ? DecodeFile<AacDecoder>(path) : DecodeFile<MpegDecoder>(path);
    }

    static media::TempDir* dir_;
};
media::TempDir* StreamFormatChangeTest::dir_ = nullptr;

// The largest difference of two decodes of the same frames from sample `from` on (sizes apart: a
// difference of 1 << 16). AAC's are alike; MPEG's dither is never reset, so that two decodes lie
// within twice its reach of each other.
int Worst(const std::vector<int16_t>& a, const std::vector<int16_t>& b, size_t from = 0)
{
    if (a.size() != b.size()) {
        return 1 << 16;
    }
    int worst = 0;
    for (size_t i = from; i < a.size(); ++i) {
        worst = std::max(worst, std::abs(a[i] - b[i]));
    }
    return worst;
}
int Tolerance(Kind kind)
{
    return kind == Kind::Mpeg ? 2 * mpegtest::kDitherTolerance : 0;
}
// MPEG's synthesis goes on from the first stretch into the second's first frame.
size_t Settling(Kind kind)
{
    return kind == Kind::Mpeg ? 1152 * 2 : 0;
}

TEST_F(StreamFormatChangeTest, TheReadEndsWhereTheNewFormatBeginsAndItsSoundFollowsTheRecord)
{
    for (const Case& c : Cases()) {
        std::vector<uint8_t> first = media::ReadFile(c.first);
        std::vector<uint8_t> second = media::ReadFile(c.second);
        std::vector<uint8_t> stream = first;
        stream.insert(stream.end(), second.begin(), second.end());
        const std::vector<int16_t> firstAlone = DecodeAlone(c.kind, c.first);
        const std::vector<int16_t> secondAlone = DecodeAlone(c.kind, c.second);
        ASSERT_FALSE(firstAlone.empty()) << c.name;
        ASSERT_FALSE(secondAlone.empty()) << c.name;
        // Regions of an odd size, so that a frame's sound seldom ends one.
        for (uint32_t region : {4096u * 3 + 12, 65536u}) {
            Delivered run = DecodeStream(c.kind, stream, region);
            bool changes = c.secondRate != 44100 || c.secondStereo != 1;
            ASSERT_EQ(run.formats.size(), changes ? 2u : 1u) << c.name;
            EXPECT_EQ(run.formats[0].sampleRate, 44100) << c.name;
            EXPECT_EQ(run.formats[0].stereo, 1) << c.name;
            EXPECT_EQ(run.formats.back().sampleRate, c.secondRate) << c.name;
            EXPECT_EQ(run.formats.back().stereo, c.secondStereo) << c.name;
            EXPECT_FALSE(run.changedWithSoundOfItsOwn) << c.name;
            if (changes) {
                // All of the first stretch in its format, all of the second in its own: not a
                // frame of either told in the other's.
                EXPECT_LE(Worst(run.formats[0].samples, firstAlone), Tolerance(c.kind)) << c.name;
                EXPECT_LE(Worst(run.formats[1].samples, secondAlone, Settling(c.kind) * 2 / (c.secondStereo + 1)),
                          Tolerance(c.kind))
                    << c.name;
            } else {
                // Parametric stereo and the doubled rate from the new decoder, the sound whole.
                const std::vector<int16_t>& heard = run.formats[0].samples;
                ASSERT_GE(heard.size(), firstAlone.size()) << c.name;
                std::vector<int16_t> head(heard.begin(), heard.begin() + static_cast<long>(firstAlone.size()));
                std::vector<int16_t> rest(heard.begin() + static_cast<long>(firstAlone.size()), heard.end());
                EXPECT_LE(Worst(head, firstAlone), Tolerance(c.kind)) << c.name;
                EXPECT_LE(Worst(rest, secondAlone), Tolerance(c.kind)) << c.name;
            }
            // The time of both stretches, the first's counted on at the second's rate.
            double seconds = static_cast<double>(firstAlone.size()) / 2 / 44100 +
                             static_cast<double>(secondAlone.size()) / (c.secondStereo != 0 ? 2 : 1) / c.secondRate;
            EXPECT_EQ(run.position, static_cast<int32_t>(seconds)) << c.name;
        }
    }
}

TEST_F(StreamFormatChangeTest, ALoneFrameOfAnotherFormatAmongTheFramesChangesNothing)
{
    for (const Case& c : Cases()) {
        std::vector<uint8_t> stream = WithLoneFrame(c.kind, media::ReadFile(c.first), media::ReadFile(c.second));
        const std::vector<int16_t> firstAlone = DecodeAlone(c.kind, c.first);
        Delivered run = DecodeStream(c.kind, stream, 4096 * 3 + 12);
        EXPECT_EQ(run.formats.size(), 1u) << c.name;
        ASSERT_FALSE(run.formats.empty()) << c.name;
        EXPECT_EQ(run.formats[0].sampleRate, 44100) << c.name;
        EXPECT_EQ(run.formats[0].stereo, 1) << c.name;
        // The lone frame is not heard, and the first stretch is: all of it from AAC's decoder,
        // which goes on as it was; MPEG's next frames, whose bit reservoir the lone one broke, may
        // be lost.
        const std::vector<int16_t>& heard = run.formats[0].samples;
        if (c.kind == Kind::Aac) {
            EXPECT_EQ(heard, firstAlone) << c.name;
        } else {
            EXPECT_LE(heard.size(), firstAlone.size()) << c.name;
            EXPECT_GE(heard.size() + 2 * 1152 * 2, firstAlone.size()) << c.name;
        }
    }
}

}  // namespace
