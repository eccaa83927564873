#include "input/TsSegmentWriter.h"

namespace radiotest {

namespace {

constexpr size_t kPacketSize = 188;
constexpr uint16_t kPmtPid = 0x1000;
constexpr uint16_t kAudioPid = 0x100;
constexpr uint16_t kMetadataPid = 0x101;
constexpr uint16_t kProgram = 1;

uint32_t Crc32(const std::vector<uint8_t>& bytes)
{
    uint32_t crc = 0xFFFFFFFF;
    for (uint8_t byte : bytes) {
        crc ^= static_cast<uint32_t>(byte) << 24;
        for (int bit = 0; bit < 8; ++bit) {
            crc = (crc & 0x80000000) != 0 ? crc << 1 ^ 0x04C11DB7 : crc << 1;
        }
    }
    return crc;
}

void Put16(std::vector<uint8_t>& out, uint32_t value)
{
    out.push_back(static_cast<uint8_t>(value >> 8));
    out.push_back(static_cast<uint8_t>(value));
}

// The five bytes of a PTS, marker bits in place.
void PutTimestamp(std::vector<uint8_t>& out, uint64_t pts)
{
    out.push_back(static_cast<uint8_t>(0x21 | ((pts >> 29) & 0x0E)));
    Put16(out, static_cast<uint32_t>(((pts >> 14) & 0xFFFE) | 1));
    Put16(out, static_cast<uint32_t>(((pts << 1) & 0xFFFE) | 1));
}

// What both metadata descriptors begin with: application format and format "ID3 ", service 0.
void PutId3Format(std::vector<uint8_t>& out)
{
    out.insert(out.end(), {0xFF, 0xFF, 'I', 'D', '3', ' ', 0xFF, 'I', 'D', '3', ' ', 0x00});
}

// A PSI section of this table: the syntax header, the body, and the CRC.
std::vector<uint8_t> Table(uint8_t tableId, uint16_t idExtension, const std::vector<uint8_t>& body)
{
    std::vector<uint8_t> section = {tableId};
    Put16(section, 0xB000 | static_cast<uint32_t>(body.size() + 9));
    Put16(section, idExtension);
    section.insert(section.end(), {0xC1, 0x00, 0x00});  // version 0, current; section 0 of 0
    section.insert(section.end(), body.begin(), body.end());
    uint32_t crc = Crc32(section);
    Put16(section, crc >> 16);
    Put16(section, crc & 0xFFFF);
    return section;
}

}  // namespace

void TsSegmentWriter::Packet(std::vector<uint8_t>& out, uint16_t pid, bool start, const uint8_t* payload, size_t size,
                             bool withPcr, uint64_t pcr)
{
    uint8_t& counter = continuity_[pid];
    out.push_back(0x47);
    Put16(out, (start ? 0x4000u : 0u) | pid);
    size_t adaptation = withPcr ? 8 : 0;  // length, flags, PCR
    if (size < kPacketSize - 4 - adaptation) {
        adaptation = kPacketSize - 4 - size;
    }
    out.push_back(static_cast<uint8_t>((adaptation > 0 ? 0x30 : 0x10) | counter));
    counter = static_cast<uint8_t>((counter + 1) & 0x0F);
    if (adaptation > 0) {
        out.push_back(static_cast<uint8_t>(adaptation - 1));
        if (adaptation > 1) {
            out.push_back(withPcr ? 0x10 : 0x00);
            size_t used = 2;
            if (withPcr) {
                // Base in 90 kHz units, six reserved bits, no extension.
                out.push_back(static_cast<uint8_t>(pcr >> 25));
                out.push_back(static_cast<uint8_t>(pcr >> 17));
                out.push_back(static_cast<uint8_t>(pcr >> 9));
                out.push_back(static_cast<uint8_t>(pcr >> 1));
                out.push_back(static_cast<uint8_t>((pcr & 1) << 7 | 0x7E));
                out.push_back(0x00);
                used += 6;
            }
            out.insert(out.end(), adaptation - used, 0xFF);
        }
    }
    out.insert(out.end(), payload, payload + size);
}

void TsSegmentWriter::Section(std::vector<uint8_t>& out, uint16_t pid, std::vector<uint8_t> section)
{
    section.insert(section.begin(), 0x00);  // pointer field
    Packet(out, pid, true, section.data(), section.size(), false, 0);
}

void TsSegmentWriter::Pes(std::vector<uint8_t>& out, uint16_t pid, uint8_t streamId, uint64_t pts, const uint8_t* data,
                          size_t size, bool withPcr)
{
    std::vector<uint8_t> pes = {0x00, 0x00, 0x01, streamId};
    Put16(pes, static_cast<uint32_t>(size + 8));
    pes.insert(pes.end(), {0x84, 0x80, 0x05});  // data aligned; a PTS
    PutTimestamp(pes, pts);
    pes.insert(pes.end(), data, data + size);
    size_t at = 0;
    bool first = true;
    while (at < pes.size()) {
        size_t room = kPacketSize - 4 - (first && withPcr ? 8 : 0);
        size_t n = pes.size() - at < room ? pes.size() - at : room;
        Packet(out, pid, first, pes.data() + at, n, first && withPcr, pts);
        at += n;
        first = false;
    }
}

std::vector<uint8_t> TsSegmentWriter::Segment(const SegmentedAudio& audio, uint64_t k, const std::string& artist,
                                              const std::string& title)
{
    std::vector<uint8_t> out;
    std::vector<uint8_t> pat;
    Put16(pat, kProgram);
    Put16(pat, 0xE000 | kPmtPid);
    Section(out, 0, Table(0x00, 1, pat));

    // The program's metadata pointer descriptor, then the audio and the metadata stream with
    // its metadata descriptor.
    std::vector<uint8_t> pointer = {0x25, 15};
    PutId3Format(pointer);
    pointer.push_back(0x1F);  // no locator record; carried in this program's stream
    Put16(pointer, kProgram);
    std::vector<uint8_t> descriptor = {0x26, 13};
    PutId3Format(descriptor);
    descriptor.push_back(0x0F);  // no decoder configuration, no DSM-CC
    std::vector<uint8_t> pmt;
    Put16(pmt, 0xE000 | kAudioPid);  // the PCR rides on the audio
    Put16(pmt, 0xF000 | static_cast<uint32_t>(pointer.size()));
    pmt.insert(pmt.end(), pointer.begin(), pointer.end());
    pmt.push_back(audio.adts() ? 0x0F : 0x03);
    Put16(pmt, 0xE000 | kAudioPid);
    Put16(pmt, 0xF000);
    pmt.push_back(0x15);
    Put16(pmt, 0xE000 | kMetadataPid);
    Put16(pmt, 0xF000 | static_cast<uint32_t>(descriptor.size()));
    pmt.insert(pmt.end(), descriptor.begin(), descriptor.end());
    Section(out, kPmtPid, Table(0x02, kProgram, pmt));

    const uint64_t pts = audio.Timestamp(k);
    if (!artist.empty() || !title.empty()) {
        std::vector<uint8_t> tag = Id3Tag(false, 0, artist, title);
        Pes(out, kMetadataPid, 0xBD, pts, tag.data(), tag.size(), false);
    }
    std::vector<size_t> starts;
    std::vector<uint8_t> frames = audio.Frames(k, &starts);
    for (size_t f = 0; f < starts.size(); ++f) {
        size_t end = f + 1 < starts.size() ? starts[f + 1] : frames.size();
        uint64_t framePts = (pts + f * audio.samplesPerFrame() * 90000 / audio.sampleRate()) % (uint64_t{1} << 33);
        Pes(out, kAudioPid, 0xC0, framePts, frames.data() + starts[f], end - starts[f], f == 0);
    }
    return out;
}

}  // namespace radiotest
