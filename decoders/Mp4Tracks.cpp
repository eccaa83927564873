#include "decoders/Mp4Tracks.h"

#include <cstring>
#include <iterator>

namespace vexacast {

namespace {

// A file of nothing but tiny boxes, or a moov of a great many tracks, is read no further.
constexpr int kMaxBoxes = 100000;
constexpr size_t kMaxTracks = 64;
// The decoder configuration sits in the first bytes of an esds body.
constexpr uint32_t kEsdsBytes = 64;

constexpr uint8_t kEsDescriptorTag = 3;
constexpr uint8_t kDecoderConfigTag = 4;
constexpr uint8_t kDecoderSpecificTag = 5;
constexpr uint8_t kMpeg4Audio = 0x40;

uint32_t Be32(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 |
           static_cast<uint32_t>(p[2]) << 8 | static_cast<uint32_t>(p[3]);
}

uint64_t Be64(const uint8_t* p)
{
    return static_cast<uint64_t>(Be32(p)) << 32 | Be32(p + 4);
}

struct Box {
    char type[5] = {};
    uint64_t body = 0;  // where its contents begin
    uint64_t end = 0;   // the byte after it
};

class BoxWalk {
public:
    BoxWalk(const ReadAt& readAt, uint64_t fileSize) : readAt_(readAt), fileSize_(fileSize) {}

    // The box at offset inside a parent that ends at end; false where none fits there.
    bool At(uint64_t offset, uint64_t end, Box* box)
    {
        uint8_t header[16];
        if (--budget_ < 0 || end > fileSize_ || offset > end || end - offset < 8 || !readAt_(offset, header, 8)) {
            return false;
        }
        uint64_t size = Be32(header);
        uint64_t headerSize = 8;
        if (size == 1) {
            if (end - offset < 16 || !readAt_(offset + 8, header + 8, 8)) {
                return false;
            }
            size = Be64(header + 8);
            headerSize = 16;
        } else if (size == 0) {
            size = end - offset;  // to the end of what holds it
        }
        if (size < headerSize || size > end - offset) {
            return false;
        }
        std::memcpy(box->type, header + 4, 4);
        box->type[4] = '\0';
        box->body = offset + headerSize;
        box->end = offset + size;
        return true;
    }

    // The first box of the type among those from offset to end.
    bool Find(uint64_t offset, uint64_t end, const char* type, Box* box)
    {
        while (At(offset, end, box)) {
            if (std::memcmp(box->type, type, 4) == 0) {
                return true;
            }
            offset = box->end;
        }
        return false;
    }

    // Count bytes at offset when they lie inside end.
    bool Read(uint64_t offset, uint64_t end, void* destination, uint32_t count)
    {
        return offset <= end && count <= end - offset && readAt_(offset, destination, count);
    }

private:
    const ReadAt& readAt_;
    uint64_t fileSize_;
    int budget_ = kMaxBoxes;
};

// One descriptor of an esds body: its tag and where its contents lie in bytes.
bool Descriptor(const uint8_t* bytes, size_t size, size_t* at, uint8_t* tag, size_t* length)
{
    if (*at >= size) {
        return false;
    }
    *tag = bytes[(*at)++];
    *length = 0;
    for (int i = 0; i < 4; ++i) {
        if (*at >= size) {
            return false;
        }
        uint8_t b = bytes[(*at)++];
        *length = *length << 7 | (b & 0x7F);
        if ((b & 0x80) == 0) {
            break;
        }
    }
    return true;
}

// The object type and audio object type of an esds body (after its version and flags).
void ReadDecoderConfig(const uint8_t* bytes, size_t size, Mp4Track* track)
{
    size_t at = 0;
    uint8_t tag = 0;
    size_t length = 0;
    if (!Descriptor(bytes, size, &at, &tag, &length)) {
        return;
    }
    if (tag == kEsDescriptorTag) {
        if (at + 3 > size) {
            return;
        }
        uint8_t flags = bytes[at + 2];
        at += 3;  // ES_ID, flags
        if ((flags & 0x80) != 0) {
            at += 2;  // the stream it depends on
        }
        if ((flags & 0x40) != 0) {
            at += at < size ? 1u + bytes[at] : 1u;  // a URL
        }
        if ((flags & 0x20) != 0) {
            at += 2;  // the OCR stream
        }
        if (!Descriptor(bytes, size, &at, &tag, &length)) {
            return;
        }
    }
    if (tag != kDecoderConfigTag || at >= size) {
        return;
    }
    track->objectType = bytes[at];
    at += 13;  // object type, stream type, buffer size, maximum and average bit rate
    if (track->objectType != kMpeg4Audio || !Descriptor(bytes, size, &at, &tag, &length) ||
        tag != kDecoderSpecificTag || at >= size) {
        return;
    }
    uint8_t type = bytes[at] >> 3;
    if (type == 31 && at + 1 < size) {  // an escape to six more bits
        type = static_cast<uint8_t>(32 + ((bytes[at] & 0x07) << 3 | bytes[at + 1] >> 5));
    }
    track->audioObjectType = type;
}

// The codec of a sample entry: for "mp4a", its esds, directly inside or in a QuickTime "wave".
void ReadSampleEntry(BoxWalk& walk, const Box& entry, Mp4Track* track)
{
    std::memcpy(track->codec, entry.type, 5);
    if (std::strcmp(track->codec, "mp4a") != 0) {
        return;
    }
    // Reserved bytes and the data reference (8), then the sound description (20), longer in
    // QuickTime's versions 1 (16 more) and 2 (36 more).
    uint8_t version[2];
    if (!walk.Read(entry.body + 8, entry.end, version, 2)) {
        return;
    }
    uint64_t children = entry.body + 28 + (version[1] == 1 ? 16 : version[1] == 2 ? 36 : 0);
    Box esds;
    Box wave;
    if (!walk.Find(children, entry.end, "esds", &esds) &&
        !(walk.Find(children, entry.end, "wave", &wave) && walk.Find(wave.body, wave.end, "esds", &esds))) {
        return;
    }
    uint8_t bytes[kEsdsBytes];
    uint64_t available = esds.end - esds.body;
    auto size = static_cast<uint32_t>(available < kEsdsBytes ? available : kEsdsBytes);
    if (size > 4 && walk.Read(esds.body, esds.end, bytes, size)) {
        ReadDecoderConfig(bytes + 4, size - 4, track);  // after the version and flags
    }
}

// A movie or media header's time scale and duration: after its version and flags, two times of
// 4 bytes (8 in version 1), then the scale (4) and the duration (4, or 8).
bool ReadTimes(BoxWalk& walk, const Box& header, uint32_t* timeScale, uint64_t* duration)
{
    uint8_t bytes[32];
    if (!walk.Read(header.body, header.end, bytes, 1)) {
        return false;
    }
    bool wide = bytes[0] == 1;
    uint32_t size = wide ? 32 : 20;
    if (!walk.Read(header.body, header.end, bytes, size)) {
        return false;
    }
    *timeScale = Be32(bytes + (wide ? 20 : 12));
    *duration = wide ? Be64(bytes + 24) : Be32(bytes + 16);
    return true;
}

// The one edit of the media that an edit list holds, empty edits before it passed over.
void ReadEdit(BoxWalk& walk, const Box& elst, Mp4Track* track)
{
    uint8_t head[8];
    if (!walk.Read(elst.body, elst.end, head, 8)) {
        return;
    }
    bool wide = head[0] == 1;
    uint32_t entrySize = wide ? 20 : 12;
    uint32_t count = Be32(head + 4);
    uint64_t at = elst.body + 8;
    bool found = false;
    for (uint32_t i = 0; i < count; ++i, at += entrySize) {
        uint8_t entry[20];
        if (!walk.Read(at, elst.end, entry, entrySize)) {
            return;
        }
        uint64_t duration = wide ? Be64(entry) : Be32(entry);
        auto start = static_cast<int64_t>(wide ? Be64(entry + 8) : static_cast<uint64_t>(static_cast<int32_t>(Be32(entry + 4))));
        if (start == -1 && !found) {
            continue;  // an empty edit: a pause before the media
        }
        if (found || start < 0) {
            track->editStart = -1;  // more than one edit of the media
            return;
        }
        found = true;
        track->editStart = start;
        track->editDuration = duration;
    }
}

Mp4Track ReadTrack(BoxWalk& walk, const Box& trak)
{
    Mp4Track track;
    Box edts;
    Box elst;
    if (walk.Find(trak.body, trak.end, "edts", &edts) && walk.Find(edts.body, edts.end, "elst", &elst)) {
        ReadEdit(walk, elst, &track);
    }
    Box mdia;
    if (!walk.Find(trak.body, trak.end, "mdia", &mdia)) {
        return track;
    }
    Box mdhd;
    if (walk.Find(mdia.body, mdia.end, "mdhd", &mdhd)) {
        ReadTimes(walk, mdhd, &track.timeScale, &track.duration);
    }
    Box hdlr;
    uint8_t handler[4];
    // Version and flags, a predefined field, then the handler's type.
    if (walk.Find(mdia.body, mdia.end, "hdlr", &hdlr) && walk.Read(hdlr.body + 8, hdlr.end, handler, 4)) {
        std::memcpy(track.handler, handler, 4);
    }
    Box minf;
    Box stbl;
    Box stsd;
    Box entry;
    // The description box: version and flags, the count of entries, then the entries.
    if (walk.Find(mdia.body, mdia.end, "minf", &minf) && walk.Find(minf.body, minf.end, "stbl", &stbl) &&
        walk.Find(stbl.body, stbl.end, "stsd", &stsd) && walk.At(stsd.body + 8, stsd.end, &entry)) {
        ReadSampleEntry(walk, entry, &track);
    }
    return track;
}

struct CodecName {
    const char* codec;
    const char* name;
};

constexpr CodecName kCodecNames[] = {
    {"alac", "ALAC"},   {"ac-3", "AC-3"},   {"ec-3", "E-AC-3"},  {"ac-4", "AC-4"},   {"Opus", "Opus"},
    {"fLaC", "FLAC"},   {".mp3", "MP3"},    {"samr", "AMR"},     {"sawb", "AMR-WB"}, {"dtsc", "DTS"},
    {"dtsh", "DTS-HD"}, {"mha1", "MPEG-H"}, {"lpcm", "PCM"},     {"sowt", "PCM"},    {"twos", "PCM"},
    {"ipcm", "PCM"},    {"fpcm", "PCM"},    {"ulaw", "mu-law"},  {"alaw", "A-law"},  {"avc1", "H.264"},
    {"avc3", "H.264"},  {"hvc1", "HEVC"},   {"hev1", "HEVC"},    {"mp4v", "MPEG-4 Part 2"},
    {"av01", "AV1"},    {"vp09", "VP9"},    {"vp08", "VP8"},     {"s263", "H.263"},  {"jpeg", "Motion JPEG"},
    {"mjpa", "Motion JPEG"}, {"apch", "ProRes"}, {"apcn", "ProRes"}, {"tx3g", "timed text"},
    {"wvtt", "WebVTT"}, {"stpp", "TTML"},
};

struct TypeName {
    uint8_t type;
    const char* name;
};

// objectTypeIndication of an "mp4a" entry.
constexpr TypeName kObjectTypeNames[] = {
    {0x66, "MPEG-2 AAC Main"}, {0x67, "MPEG-2 AAC-LC"}, {0x68, "MPEG-2 AAC SSR"}, {0x69, "MP3"},
    {0x6B, "MP3"},             {0xA5, "AC-3"},          {0xA6, "E-AC-3"},         {0xA9, "DTS"},
    {0xAD, "Opus"},            {0xDD, "Vorbis"},
};

// The audio object types of MPEG-4 audio.
constexpr TypeName kAudioObjectTypeNames[] = {
    {1, "AAC Main"},  {2, "AAC-LC"},  {3, "AAC SSR"},  {4, "AAC-LTP"},  {5, "HE-AAC"},  {17, "ER AAC-LC"},
    {23, "AAC-LD"},   {29, "HE-AAC v2"}, {32, "MP1"},  {33, "MP2"},     {34, "MP3"},     {36, "ALS"},
    {39, "AAC-ELD"},  {42, "xHE-AAC"},
};

const char* NameIn(const CodecName* rows, size_t count, const char* codec)
{
    for (size_t i = 0; i < count; ++i) {
        if (std::strcmp(rows[i].codec, codec) == 0) {
            return rows[i].name;
        }
    }
    return nullptr;
}

const char* NameIn(const TypeName* rows, size_t count, uint8_t type)
{
    for (size_t i = 0; i < count; ++i) {
        if (rows[i].type == type) {
            return rows[i].name;
        }
    }
    return nullptr;
}

}  // namespace

bool Mp4Track::IsAac() const
{
    if (std::strcmp(codec, "mp4a") != 0) {
        return false;
    }
    if (objectType == kMpeg4Audio) {
        return audioObjectType == 1 || audioObjectType == 2 || audioObjectType == 4 || audioObjectType == 5 ||
               audioObjectType == 29;
    }
    return objectType == 0x66 || objectType == 0x67;
}

std::string Mp4Track::CodecName() const
{
    if (std::strcmp(codec, "mp4a") == 0) {
        if (objectType == kMpeg4Audio) {
            const char* name = NameIn(kAudioObjectTypeNames, std::size(kAudioObjectTypeNames), audioObjectType);
            return name != nullptr ? name : "MPEG-4 audio of object type " + std::to_string(audioObjectType);
        }
        const char* name = NameIn(kObjectTypeNames, std::size(kObjectTypeNames), objectType);
        return name != nullptr ? name : "MPEG-4 audio";
    }
    const char* name = NameIn(kCodecNames, std::size(kCodecNames), codec);
    if (name != nullptr) {
        return name;
    }
    std::string quoted = "\"";
    for (const char* c = codec; *c != '\0'; ++c) {
        quoted += *c >= 0x20 && *c < 0x7F ? *c : '?';
    }
    return quoted + "\"";
}

Mp4Contents ReadMp4Contents(const ReadAt& readAt, uint64_t fileSize)
{
    Mp4Contents contents;
    BoxWalk walk(readAt, fileSize);
    Box box;
    uint64_t offset = 0;
    bool first = true;
    while (walk.At(offset, fileSize, &box)) {
        // A file of another kind may happen to begin with eight bytes that read as a box.
        if (first && std::strcmp(box.type, "ftyp") != 0 && std::strcmp(box.type, "moov") != 0) {
            return contents;
        }
        first = false;
        if (std::strcmp(box.type, "moov") == 0) {
            contents.isMp4 = true;
            Box mvhd;
            uint64_t duration = 0;
            if (walk.Find(box.body, box.end, "mvhd", &mvhd)) {
                ReadTimes(walk, mvhd, &contents.movieTimeScale, &duration);
            }
            Box trak;
            uint64_t at = box.body;
            while (contents.tracks.size() < kMaxTracks && walk.Find(at, box.end, "trak", &trak)) {
                contents.tracks.push_back(ReadTrack(walk, trak));
                at = trak.end;
            }
            break;
        }
        offset = box.end;
    }
    return contents;
}

Mp4Contents ReadMp4Bytes(const uint8_t* bytes, uint64_t size)
{
    return ReadMp4Contents(MemoryReadAt(bytes, size), size);
}

}  // namespace vexacast
