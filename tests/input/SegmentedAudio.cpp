#include "input/SegmentedAudio.h"

#include <cmath>

#include "support/Media.h"

namespace radiotest {

namespace {

constexpr uint64_t kTimestampWrap = uint64_t{1} << 33;

struct FrameHeader {
    size_t size = 0;
    uint32_t sampleRate = 0;
    uint32_t samples = 0;
};

// An ADTS header (one raw data block) at p, or size 0.
FrameHeader ReadAdts(const uint8_t* p, size_t left)
{
    static const uint32_t rates[] = {96000, 88200, 64000, 48000, 44100, 32000, 24000, 22050, 16000, 12000, 11025, 8000};
    FrameHeader header;
    if (left < 7 || p[0] != 0xFF || (p[1] & 0xF6) != 0xF0 || ((p[2] >> 2) & 0xF) >= 12 || (p[6] & 3) != 0) {
        return header;
    }
    header.size = static_cast<size_t>((p[3] & 3) << 11 | p[4] << 3 | p[5] >> 5);
    header.sampleRate = rates[(p[2] >> 2) & 0xF];
    header.samples = 1024;
    return header.size >= 7 && header.size <= left ? header : FrameHeader{};
}

// An MPEG audio layer II or III header at p, or size 0.
FrameHeader ReadMpeg(const uint8_t* p, size_t left)
{
    static const uint32_t kbps[2][2][16] = {
        // MPEG-1: layer III, layer II
        {{0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0},
         {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 0}},
        // MPEG-2 and 2.5: layers III and II alike
        {{0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0},
         {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0}},
    };
    static const uint32_t rates[] = {44100, 48000, 32000};
    FrameHeader header;
    if (left < 4 || p[0] != 0xFF || (p[1] & 0xE0) != 0xE0) {
        return header;
    }
    int version = (p[1] >> 3) & 3;  // 3: MPEG-1, 2: MPEG-2, 0: MPEG-2.5
    int layer = (p[1] >> 1) & 3;    // 1: III, 2: II
    int rateIndex = (p[2] >> 2) & 3;
    if (version == 1 || (layer != 1 && layer != 2) || rateIndex == 3) {
        return header;
    }
    bool mpeg1 = version == 3;
    uint32_t bitrate = kbps[mpeg1 ? 0 : 1][layer == 1 ? 0 : 1][p[2] >> 4] * 1000;
    uint32_t rate = rates[rateIndex] >> (mpeg1 ? 0 : version == 2 ? 1 : 2);
    if (bitrate == 0) {
        return header;
    }
    uint32_t samples = layer == 1 && !mpeg1 ? 576 : 1152;
    header.size = samples / 8 * bitrate / rate + ((p[2] >> 1) & 1);
    header.sampleRate = rate;
    header.samples = samples;
    return header.size <= left ? header : FrameHeader{};
}

void PutSyncsafe(std::vector<uint8_t>& out, size_t value)
{
    for (int shift = 21; shift >= 0; shift -= 7) {
        out.push_back(static_cast<uint8_t>((value >> shift) & 0x7F));
    }
}

void PutFrame(std::vector<uint8_t>& out, const char* id, const std::vector<uint8_t>& body)
{
    out.insert(out.end(), id, id + 4);
    PutSyncsafe(out, body.size());
    out.push_back(0);
    out.push_back(0);
    out.insert(out.end(), body.begin(), body.end());
}

}  // namespace

std::vector<uint8_t> Id3Tag(bool withTimestamp, uint64_t timestamp, const std::string& artist,
                            const std::string& title)
{
    std::vector<uint8_t> frames;
    if (withTimestamp) {
        const std::string owner = "com.apple.streaming.transportStreamTimestamp";
        std::vector<uint8_t> body(owner.begin(), owner.end());
        body.push_back(0);
        for (int shift = 56; shift >= 0; shift -= 8) {
            body.push_back(static_cast<uint8_t>((timestamp % kTimestampWrap) >> shift));
        }
        PutFrame(frames, "PRIV", body);
    }
    for (const auto& [id, text] : {std::pair<const char*, const std::string&>{"TPE1", artist}, {"TIT2", title}}) {
        if (!text.empty()) {
            std::vector<uint8_t> body{3};  // UTF-8
            body.insert(body.end(), text.begin(), text.end());
            PutFrame(frames, id, body);
        }
    }
    std::vector<uint8_t> tag = {'I', 'D', '3', 4, 0, 0};
    PutSyncsafe(tag, frames.size());
    tag.insert(tag.end(), frames.begin(), frames.end());
    return tag;
}

bool SegmentedAudio::Load(const std::string& path, double segmentSeconds)
{
    bytes_ = media::ReadFile(path);
    frameStarts_.clear();
    cuts_.clear();
    adts_ = ReadAdts(bytes_.data(), bytes_.size()).size > 0;
    size_t at = 0;
    while (at < bytes_.size()) {
        FrameHeader header =
            adts_ ? ReadAdts(bytes_.data() + at, bytes_.size() - at) : ReadMpeg(bytes_.data() + at, bytes_.size() - at);
        if (header.size == 0) {
            break;
        }
        sampleRate_ = header.sampleRate;
        samplesPerFrame_ = header.samples;
        frameStarts_.push_back(at);
        at += header.size;
    }
    if (frameStarts_.empty()) {
        return false;
    }
    size_t frames = frameStarts_.size();
    frameStarts_.push_back(at);
    auto perCut = static_cast<size_t>(std::lround(segmentSeconds * sampleRate_ / samplesPerFrame_));
    perCut = perCut == 0 ? 1 : perCut;
    for (size_t first = 0; first < frames; first += perCut) {
        size_t n = first + perCut <= frames ? perCut : frames - first;
        if (n < perCut / 2 && !cuts_.empty()) {
            cuts_.back().frames += n;  // no short last segment
        } else {
            cuts_.push_back({first, n});
        }
    }
    return true;
}

double SegmentedAudio::Seconds(uint64_t k) const
{
    return static_cast<double>(cuts_[k % cuts_.size()].frames * samplesPerFrame_) / sampleRate_;
}

uint64_t SegmentedAudio::Timestamp(uint64_t k) const
{
    const size_t pass = frameStarts_.size() - 1;
    uint64_t frames = k / cuts_.size() * pass + cuts_[k % cuts_.size()].firstFrame;
    return (kFirstTimestamp + frames * samplesPerFrame_ * 90000 / sampleRate_) % kTimestampWrap;
}

std::vector<uint8_t> SegmentedAudio::Frames(uint64_t k, std::vector<size_t>* starts) const
{
    const Cut& cut = cuts_[k % cuts_.size()];
    size_t begin = frameStarts_[cut.firstFrame];
    if (starts != nullptr) {
        starts->clear();
        for (size_t f = cut.firstFrame; f < cut.firstFrame + cut.frames; ++f) {
            starts->push_back(frameStarts_[f] - begin);
        }
    }
    return std::vector<uint8_t>(bytes_.begin() + static_cast<long>(begin),
                                bytes_.begin() + static_cast<long>(frameStarts_[cut.firstFrame + cut.frames]));
}

std::vector<uint8_t> SegmentedAudio::Packed(uint64_t k, const std::string& artist, const std::string& title) const
{
    std::vector<uint8_t> segment = Id3Tag(true, Timestamp(k), artist, title);
    std::vector<uint8_t> frames = Frames(k);
    segment.insert(segment.end(), frames.begin(), frames.end());
    return segment;
}

}  // namespace radiotest
