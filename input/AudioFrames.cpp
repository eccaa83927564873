/*
 * Tells how long a compressed audio frame plays and builds a silent frame to stand in for it. Both
 * functions try the ADTS header first and fall back to MPEG audio; the two are told apart by the
 * layer bits, which ADTS requires to be zero. The silent frame reuses the real one's header, so
 * the format stays the same.
 */
#include "input/AudioFrames.h"

#include <cstring>

#include "input/AdtsHeader.h"
#include "input/MpegFrameHeader.h"

namespace vexacast {

namespace {

// One raw data block: a single (or channel pair) element whose channels have max_sfb 0 and no
// pulse, TNS or gain data, then the end element.
constexpr uint8_t kSilentMono[] = {0x00, 0x00, 0x00, 0x07};
constexpr uint8_t kSilentStereo[] = {0x20, 0x00, 0x00, 0x00, 0x00, 0x00, 0x0E};

double MpegFrameSeconds(const uint8_t* frame, size_t size)
{
    MpegFrameHeader header;
    // 0 doubles as the failure mark that MakeSilentFrame tests for.
    return ReadMpegFrameHeader(frame, size, &header) ? static_cast<double>(header.samples) / header.sampleRate : 0;
}

}  // namespace

double AudioFrameSeconds(const uint8_t* frame, size_t size)
{
    AdtsHeader adts;
    if (ReadAdtsHeader(frame, size, &adts)) {
        return static_cast<double>(adts.samples) / adts.sampleRate;
    }
    return MpegFrameSeconds(frame, size);
}

bool MakeSilentFrame(const uint8_t* frame, size_t size, std::vector<uint8_t>* silent, double* seconds)
{
    AdtsHeader adts;
    if (ReadAdtsHeader(frame, size, &adts)) {
        const uint8_t* block = adts.channels == 1 ? kSilentMono : adts.channels == 2 ? kSilentStereo : nullptr;
        // Channel counts other than 1 and 2, including 0 for a layout told inside the stream, have
        // no silent block here; *silent is still untouched.
        if (block == nullptr) {
            return false;
        }
        size_t blockSize = adts.channels == 1 ? sizeof(kSilentMono) : sizeof(kSilentStereo);
        size_t length = AdtsHeader::kSize + blockSize;
        // The copied header keeps profile, rate and channels; the CRC flag, length and block count
        // are then rewritten to match the new body. Mono is 7 + 4 = 11 bytes, so bytes 4 and 5
        // become 0x01 and 0x7F. The time is that of one block, even if the real frame held
        // several. frame must not point into *silent.
        silent->assign(frame, frame + AdtsHeader::kSize);
        (*silent)[1] |= 0x01;  // no CRC
        (*silent)[3] = static_cast<uint8_t>(((*silent)[3] & 0xFC) | (length >> 11));
        (*silent)[4] = static_cast<uint8_t>((length >> 3) & 0xFF);
        (*silent)[5] = static_cast<uint8_t>(((length & 7u) << 5) | 0x1F);
        (*silent)[6] = 0xFC;  // one raw data block
        silent->insert(silent->end(), block, block + blockSize);
        *seconds = 1024.0 / adts.sampleRate;
        return true;
    }
    // The size test comes first because the header bytes are read right after it. *seconds is set
    // within the condition and may be 0 on failure.
    if (size < 4 || frame[0] != 0xFF || (frame[1] & 0xE0) != 0xE0 || (*seconds = MpegFrameSeconds(frame, size)) == 0) {
        return false;
    }
    // The size is kept because the copied header still implies the original frame length.
    silent->assign(size, 0);
    std::memcpy(silent->data(), frame, 4);
    (*silent)[1] |= 0x01;  // no CRC
    return true;
}

}  // namespace vexacast
