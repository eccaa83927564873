#include "decoders/HeAacMedia.h"

#include "support/Media.h"

namespace media {

namespace {

class BitWriter {
public:
    void Put(uint32_t value, int bits)
    {
        for (int i = bits - 1; i >= 0; --i) {
            if (used_ % 8 == 0) {
                bytes_.push_back(0);
            }
            if (((value >> i) & 1) != 0) {
                bytes_.back() = static_cast<uint8_t>(bytes_.back() | (0x80 >> (used_ % 8)));
            }
            ++used_;
        }
    }
    void PutBits(const std::vector<uint8_t>& from, size_t count)
    {
        for (size_t i = 0; i < count; ++i) {
            Put((from[i / 8] >> (7 - i % 8)) & 1, 1);
        }
    }
    size_t bits() const { return used_; }
    const std::vector<uint8_t>& bytes() const { return bytes_; }  // the last one padded with zeros

private:
    std::vector<uint8_t> bytes_;
    size_t used_ = 0;
};

bool Bit(const std::vector<uint8_t>& bytes, size_t at)
{
    return ((bytes[at / 8] >> (7 - at % 8)) & 1) != 0;
}

constexpr size_t kAdtsHeader = 7;  // without a CRC
constexpr uint32_t kIdFil = 6;
constexpr uint32_t kIdEnd = 7;
constexpr uint32_t kExtSbrData = 13;
constexpr uint32_t kExtensionPs = 2;
// The start and stop bands (4 bits each) and the linear scale with its finest steps give, at an
// output rate of 44.1 or 48 kHz, 28 bands above the core of which one envelope at low frequency
// resolution codes every second: 14 values, each after the first a delta of 0.
constexpr uint32_t kStartFreq = 5;
constexpr uint32_t kStopFreq = 8;
constexpr int kLowResolutionBands = 14;
constexpr uint32_t kEnvelopeEnergy = 12;  // 1.5 dB steps: quiet
constexpr uint32_t kNoiseFloor = 20;      // the larger, the less noise
// The code of a delta of 0 in the 1.5 dB envelope table along frequency.
constexpr uint32_t kZeroDeltaCode = 0;
constexpr int kZeroDeltaBits = 2;

// One channel's time grid, coding directions, inverse filtering, envelope and noise floor.
void ChannelGrid(BitWriter& w)
{
    w.Put(0, 2);  // frame class: fixed borders
    w.Put(0, 2);  // one envelope
    w.Put(0, 1);  // low frequency resolution
}
void ChannelDirections(BitWriter& w)
{
    w.Put(0, 1);  // the envelope coded along frequency
    w.Put(0, 1);  // the noise floor too
}
void ChannelEnvelope(BitWriter& w)
{
    w.Put(kEnvelopeEnergy, 7);
    for (int band = 1; band < kLowResolutionBands; ++band) {
        w.Put(kZeroDeltaCode, kZeroDeltaBits);
    }
}

// The spectral band replication data of the core's element, with its extension type.
BitWriter SbrPayload(HeAac version)
{
    BitWriter w;
    w.Put(kExtSbrData, 4);
    w.Put(1, 1);  // a header in every frame, as stations send it for listeners who join
    w.Put(0, 1);  // amplitude resolution 1.5 dB
    w.Put(kStartFreq, 4);
    w.Put(kStopFreq, 4);
    w.Put(0, 3);  // crossover band
    w.Put(0, 2);
    w.Put(1, 1);  // the first extra header part follows
    w.Put(0, 1);  // the second does not: limiter and smoothing as by default
    w.Put(0, 2);  // linear frequency scale
    w.Put(0, 1);  // without alternate scale
    w.Put(0, 2);  // one noise band
    w.Put(0, 1);  // no extra data bits
    if (version == HeAac::V1Stereo) {
        w.Put(0, 1);  // the channels coded apart, each part for both in turn
        ChannelGrid(w);
        ChannelGrid(w);
        ChannelDirections(w);
        ChannelDirections(w);
        w.Put(0, 4);  // no inverse filtering, either channel
        ChannelEnvelope(w);
        ChannelEnvelope(w);
        w.Put(kNoiseFloor, 5);
        w.Put(kNoiseFloor, 5);
        w.Put(0, 2);  // no added sinusoids
        w.Put(0, 1);  // no extended data
        return w;
    }
    ChannelGrid(w);
    ChannelDirections(w);
    w.Put(0, 2);  // no inverse filtering
    ChannelEnvelope(w);
    w.Put(kNoiseFloor, 5);
    w.Put(0, 1);  // no added sinusoids
    if (version == HeAac::V1Mono) {
        w.Put(0, 1);
    } else {
        w.Put(1, 1);  // extended data: parametric stereo, 2 bytes
        w.Put(2, 4);
        w.Put(kExtensionPs, 2);
        w.Put(1, 1);  // its header
        w.Put(0, 1);  // no intensity differences
        w.Put(0, 1);  // no coherence
        w.Put(0, 1);  // no extension
        w.Put(0, 1);  // frame class: fixed
        w.Put(1, 2);  // one envelope
        w.Put(0, 7);  // the rest of the two bytes
    }
    return w;
}

}  // namespace

std::vector<uint8_t> AddSpectralBandReplication(const std::vector<uint8_t>& frame, HeAac version)
{
    bool adts = frame.size() > kAdtsHeader && frame[0] == 0xFF && (frame[1] & 0xF7) == 0xF1 && (frame[6] & 3) == 0;
    if (!adts) {
        return {};
    }
    std::vector<uint8_t> raw(frame.begin() + kAdtsHeader, frame.end());
    // The block ends with the end element (three 1 bits), then zeros to the byte.
    size_t last = raw.size() * 8;
    while (last > 0 && !Bit(raw, last - 1)) {
        --last;
    }
    // The element the data belongs to comes first: a single channel (0) or a channel pair (1).
    bool pair = version == HeAac::V1Stereo;
    if (last < 6 || !Bit(raw, last - 2) || !Bit(raw, last - 3) || Bit(raw, 0) || Bit(raw, 1) || Bit(raw, 2) != pair) {
        return {};
    }
    size_t elements = last - 3;
    BitWriter sbr = SbrPayload(version);
    size_t count = sbr.bytes().size();

    BitWriter block;
    block.PutBits(raw, elements);
    block.Put(kIdFil, 3);
    if (count < 15) {
        block.Put(static_cast<uint32_t>(count), 4);
    } else {
        block.Put(15, 4);
        block.Put(static_cast<uint32_t>(count - 14), 8);
    }
    block.PutBits(sbr.bytes(), count * 8);
    block.Put(kIdEnd, 3);

    std::vector<uint8_t> out(frame.begin(), frame.begin() + kAdtsHeader);
    size_t length = kAdtsHeader + block.bytes().size();
    out[3] = static_cast<uint8_t>((out[3] & 0xFC) | ((length >> 11) & 3));
    out[4] = static_cast<uint8_t>((length >> 3) & 0xFF);
    out[5] = static_cast<uint8_t>((out[5] & 0x1F) | ((length & 7) << 5));
    out.insert(out.end(), block.bytes().begin(), block.bytes().end());
    return out;
}

bool EncodeHeAac(const std::string& path, HeAac version, uint32_t outputRate, double seconds, int coreKbps)
{
    uint32_t coreRate = outputRate / 2;
    std::string wav = path + ".wav";
    std::string core = path + ".core.aac";
    int channels = version == HeAac::V1Stereo ? 2 : 1;
    if (!WriteWav16(wav, coreRate, channels, Signal(coreRate, channels, seconds)) ||
        !Run("ffmpeg -nostdin -loglevel error -y -i '" + wav + "' -c:a aac -flags +bitexact -b:a " +
             std::to_string(coreKbps) + "k -f adts '" + core + "'")) {
        return false;
    }
    std::vector<uint8_t> bytes = ReadFile(core);
    std::vector<uint8_t> out;
    size_t at = 0;
    while (at + kAdtsHeader <= bytes.size()) {
        size_t length = ((bytes[at + 3] & 3u) << 11) | (bytes[at + 4] << 3) | (bytes[at + 5] >> 5);
        if (length < kAdtsHeader || at + length > bytes.size()) {
            return false;
        }
        std::vector<uint8_t> frame = AddSpectralBandReplication(
            std::vector<uint8_t>(bytes.begin() + static_cast<long>(at), bytes.begin() + static_cast<long>(at + length)),
            version);
        if (frame.empty()) {
            return false;
        }
        out.insert(out.end(), frame.begin(), frame.end());
        at += length;
    }
    return at == bytes.size() && !out.empty() && WriteFile(path, out);
}

}  // namespace media
