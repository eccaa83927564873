// Layer III frames whose side information points past the data they bring: libmad must refuse
// them, not read or write outside its buffers. Each input is decoded by libmad itself from a
// buffer that ends at a page the process may not touch (so a read past it faults in any build,
// sanitized or not, with any libmad), and played through the MPEG adapter from a file.
#include <sys/mman.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <mad.h>

#include <cstring>
#include <string>
#include <vector>

#include "decoders/MpegDecoder.h"
#include "decoders/MpegTestMedia.h"
#include "support/Media.h"

using namespace vexacast;

namespace {

// One granule of a mono MPEG-1 side information. Zero everywhere is silence.
struct Granule {
    uint32_t part23Bits = 0;
    uint32_t scalefacCompress = 0;
    bool shortBlocks = false;
};

// An MPEG-1 Layer III mono frame of `size` bytes: the header (bitrate index, sample rate index),
// the side information, and zeros for the main data.
std::vector<uint8_t> Frame(uint32_t bitrateIndex, uint32_t rateIndex, size_t size, uint32_t mainDataBegin,
                           Granule gr0 = {}, Granule gr1 = {})
{
    mpegtest::BitWriter w;
    w.Put(0xFFFB, 16);  // sync, MPEG-1, Layer III, no CRC
    w.Put(bitrateIndex, 4);
    w.Put(rateIndex, 2);
    w.Put(0, 2);     // no padding, private bit
    w.Put(3, 2);     // single channel
    w.Put(0, 6);     // mode extension, copyright, original, emphasis
    w.Put(mainDataBegin, 9);
    w.Put(0, 5);     // private bits
    w.Put(0, 4);     // scfsi
    for (const Granule& g : {gr0, gr1}) {
        w.Put(g.part23Bits, 12);
        w.Put(0, 9);     // big_values
        w.Put(0, 8);     // global_gain
        w.Put(g.scalefacCompress, 4);
        if (g.shortBlocks) {
            w.Put(1, 1);  // window switching
            w.Put(2, 2);  // short blocks
            w.Put(0, 1);  // not mixed
            w.Put(0, 10); // two table selects
            w.Put(0, 9);  // subblock gains
        } else {
            w.Put(0, 1);
            w.Put(0, 15);  // three table selects
            w.Put(0, 7);   // region counts
        }
        w.Put(0, 3);  // preflag, scalefac_scale, count1 table
    }
    std::vector<uint8_t> bytes = w.bytes();
    bytes.resize(size, 0);
    return bytes;
}

// 48 kHz at 32 kbit/s: 96-byte frames with 75 bytes of main data (600 bits).
constexpr size_t kSmall = 96;
std::vector<uint8_t> SmallFrame(uint32_t mainDataBegin = 0, Granule gr0 = {}, Granule gr1 = {})
{
    return Frame(1, 1, kSmall, mainDataBegin, gr0, gr1);
}
// Free format at 32 kHz: 620 kbit/s makes 2790-byte frames, 2769 bytes after the side information
// and more than the bit reservoir's buffer holds behind 511 bytes kept from before.
constexpr size_t kFree = 2790;
std::vector<uint8_t> FreeFrame(uint32_t mainDataBegin)
{
    return Frame(0, 2, kFree, mainDataBegin);
}

std::vector<uint8_t> Join(std::initializer_list<std::vector<uint8_t>> parts, int times = 1)
{
    std::vector<uint8_t> all;
    for (int i = 0; i < times; ++i) {
        for (const auto& part : parts) {
            all.insert(all.end(), part.begin(), part.end());
        }
    }
    return all;
}

struct Case {
    const char* name;
    std::vector<uint8_t> bytes;  // the last frame ends the input
    int frames;                  // in the input
};

std::vector<Case> Cases()
{
    return {
        // The Huffman data of the first granule claims 4095 bits of the 600 there are: its start
        // is skipped to 511 bytes on, past the end.
        {"huffman-data-past-the-frame", Join({SmallFrame(), SmallFrame(0, {4095}, {})}, 3), 6},
        // The second granule's 126 bits of short-block scalefactors sit in a part of 10 bits
        // that begins 10 bits before the end of the main data.
        {"scalefactors-past-the-frame",
         Join({SmallFrame(), SmallFrame(0, {590}, {10, 15, true})}, 3), 6},
        // A frame takes 511 bytes from the reservoir and brings 2769 of its own: more than the
        // reservoir's buffer holds.
        {"main-data-past-the-reservoir", Join({FreeFrame(0), FreeFrame(511), FreeFrame(0), FreeFrame(0)}, 2),
         8},
    };
}

// Bytes followed by MAD_BUFFER_GUARD zeros and then a page that faults when touched.
class FencedBuffer {
public:
    explicit FencedBuffer(const std::vector<uint8_t>& bytes)
    {
        size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
        length_ = bytes.size() + MAD_BUFFER_GUARD;
        size_t pages = (length_ + page - 1) / page;
        mapped_ = (pages + 1) * page;
        void* memory = mmap(nullptr, mapped_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (memory == MAP_FAILED) {
            memory_ = nullptr;
            return;
        }
        memory_ = static_cast<uint8_t*>(memory);
        mprotect(memory_ + pages * page, page, PROT_NONE);
        data_ = memory_ + pages * page - length_;
        std::memcpy(data_, bytes.data(), bytes.size());
        std::memset(data_ + bytes.size(), 0, MAD_BUFFER_GUARD);
    }
    ~FencedBuffer()
    {
        if (memory_ != nullptr) {
            munmap(memory_, mapped_);
        }
    }
    const uint8_t* data() const { return data_; }
    size_t length() const { return length_; }

private:
    uint8_t* memory_ = nullptr;
    uint8_t* data_ = nullptr;
    size_t mapped_ = 0;
    size_t length_ = 0;
};

// The frames libmad decodes from the input.
int DecodeWithLibmad(const std::vector<uint8_t>& bytes)
{
    FencedBuffer buffer(bytes);
    int frames = 0;
    if (buffer.data() != nullptr) {
        mpegtest::DecodeFrames(buffer.data(), buffer.length(), [&frames](const mad_stream&, const mad_pcm&) {
            ++frames;
            return true;
        });
    }
    return frames;
}

class MpegHeapFault : public ::testing::TestWithParam<Case> {};

}  // namespace

TEST_P(MpegHeapFault, LibmadRefusesTheFaultyFrames)
{
    int frames = DecodeWithLibmad(GetParam().bytes);
    EXPECT_GT(frames, 0) << "the sound frames around the faulty ones decode";
    EXPECT_LT(frames, GetParam().frames) << "the faulty frames are refused";
}

TEST_P(MpegHeapFault, TheAdapterPlaysOrRefusesAFileOfThem)
{
    media::TempDir dir;
    // Repeated, so that faulty frames also come at the end of the adapter's input buffer.
    std::vector<uint8_t> bytes;
    while (bytes.size() < 3 * MpegDecoder::kInputBytes) {
        bytes.insert(bytes.end(), GetParam().bytes.begin(), GetParam().bytes.end());
    }
    std::string path = dir.File("faulty.mp3");
    ASSERT_TRUE(media::WriteFile(path, bytes));
    auto decoder = std::make_unique<MpegDecoder>();
    if (decoder->Open(path.c_str(), nullptr) == 1) {
        std::vector<uint8_t> region(16384);
        int reads = 0;
        for (uint32_t count = region.size(); reads < 10000; ++reads, count = region.size()) {
            if (decoder->Read(region.data(), &count) == 0) {
                break;
            }
        }
        EXPECT_LT(reads, 10000) << "the medium ends";
    }
}

INSTANTIATE_TEST_SUITE_P(Inputs, MpegHeapFault, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             std::string name = info.param.name;
                             for (char& c : name) {
                                 c = c == '-' ? '_' : c;
                             }
                             return name;
                         });
