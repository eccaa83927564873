#include "decoders/AacDecoder.h"

#include <neaacdec.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <vector>

#include "decoders/FaadOutput.h"
#include "decoders/MpegStream.h"
#include "input/AdtsHeader.h"
#include "input/MediaSource.h"

namespace vexacast {

int32_t AacDecoder::Open(const char* name, platform::WindowHandle notifyWindow, bool directMedia,
                         const StreamLimits& limits)
{
    Close();
    return OpenMedia(OpenMediaSource(name, notifyWindow, directMedia, limits), notifyWindow);
}

int32_t AacDecoder::OpenMedia(std::unique_ptr<MediaSource> media, platform::WindowHandle)
{
    Close();
    media_ = std::move(media);
    local_ = media_->IsLocal();
    fileSize_ = local_ ? media_->GetSize() : 0;
    inputLength_ = 0;
    inputEnded_ = false;
    bytesWithoutFrame_ = 0;
    pcm_ = nullptr;
    pcmFrames_ = pcmIndex_ = pcmChannels_ = 0;
    framesOut_ = frameBytes_ = coreFrames_ = 0;
    core_ = AdtsHeader{};
    fileCoreSamples_ = fileFrameBytes_ = 0;
    fileCoreRate_ = 0;
    ResetFormat();
    gain_ = ReplayGain{};
    secondsBefore_ = 0;
    reconfigured_ = false;
    if (!OpenHandle()) {
        Close();
        return 0;
    }
    if (local_) {
        SkipTags();
        MeasureFile();
    }

    // The first frame decides the format; its sound is the first that plays.
    Input first = Input::Later;
    bool initialised = false;
    while (first != Input::End && pcmFrames_ == 0) {
        if (!initialised) {
            if (Refill() == Input::End && inputLength_ == 0) {
                break;
            }
            long at = FindAdtsFrames(input_, inputLength_);
            if (at < 0) {
                // Keep the tail that may hold the start of a header.
                uint32_t drop = inputLength_ > AdtsHeader::kSize ? inputLength_ - AdtsHeader::kSize : 0;
                bytesWithoutFrame_ += drop;
                Consume(drop);
                if (bytesWithoutFrame_ > kMaxBytesWithoutFrame || inputEnded_) {
                    break;
                }
                continue;
            }
            Consume(static_cast<uint32_t>(at));
            unsigned long rate = 0;
            unsigned char channels = 0;
            if (NeAACDecInit(static_cast<NeAACDecHandle>(handle_), input_, inputLength_, &rate, &channels) < 0) {
                break;
            }
            initialised = true;
        }
        first = DecodeFrame();
        if (first == Input::Later) {
            first = Refill() == Input::End && inputLength_ == 0 ? Input::End : Input::Later;
        }
    }
    if (pcmFrames_ == 0) {
        Close();
        return 0;
    }
    format_->sixteenBit = 1;
    format_->stereo = PcmStereo();
    Format();
    return 1;
}

// ID3v2 tags at the start of a file (a cover picture may take more than the search for the first
// frame allows) are passed over by their sizes.
void AacDecoder::SkipTags()
{
    MediaSource* media = media_.get();
    gain_ = LeadingTagGain(
        [media](uint64_t offset, void* destination, uint32_t count) {
            uint32_t got = 0;
            if (offset > INT32_MAX) {
                return false;
            }
            media->Seek(static_cast<int32_t>(offset));
            media->Read(destination, count, &got);
            return got == count;
        },
        fileSize_);
    audioStart_ = 0;
    for (;;) {
        uint8_t header[10];
        uint32_t got = 0;
        media_->Seek(static_cast<int32_t>(audioStart_));
        media_->Read(header, sizeof header, &got);
        uint32_t tag = Id3v2TagSize(header, got);
        if (tag == 0 || tag > fileSize_ - audioStart_) {
            break;
        }
        audioStart_ += tag;
    }
    media_->Seek(static_cast<int32_t>(audioStart_));
}

// The first frames' sizes say little of a file's length (the encoder's priming, a variable rate):
// its frames are counted by their headers once, from the first that another follows, junk
// between them skipped as the decoder skips it.
void AacDecoder::MeasureFile()
{
    std::vector<uint8_t> buffer;
    std::vector<uint8_t> chunk(kInputBytes);
    bool ended = false;
    uint64_t read = 0;
    auto more = [&](size_t keepFrom) {
        buffer.erase(buffer.begin(), buffer.begin() + static_cast<long>(std::min(keepFrom, buffer.size())));
        uint32_t got = 0;
        if (read >= kMeasuredBytes ||
            (!ended && (media_->Read(chunk.data(), kInputBytes, &got) == 0 || got == 0))) {
            ended = true;
        }
        read += got;
        buffer.insert(buffer.end(), chunk.begin(), chunk.begin() + got);
        return got > 0;
    };
    size_t at = 0;
    bool inFrames = false;
    uint32_t skipped = 0;
    for (;;) {
        if (!inFrames) {
            long found = FindAdtsFrames(buffer.data() + at, buffer.size() - at);
            if (found >= 0) {
                skipped += static_cast<uint32_t>(found);
                at += static_cast<size_t>(found);
                inFrames = true;
                continue;
            }
            // Keep the tail that may hold the start of a header, and a frame after it.
            size_t keep = std::min(buffer.size() - at, size_t{2 * 8192});
            skipped += static_cast<uint32_t>(buffer.size() - at - keep);
            if (skipped > kMaxBytesWithoutFrame || !more(buffer.size() - keep)) {
                break;
            }
            at = 0;
            continue;
        }
        AdtsHeader header;
        if (buffer.size() - at < AdtsHeader::kSize ||
            (ReadAdtsHeader(&buffer[at], buffer.size() - at, &header) && buffer.size() - at < header.frameLength)) {
            if (!more(at)) {
                break;
            }
            at = 0;
            continue;
        }
        if (!ReadAdtsHeader(&buffer[at], buffer.size() - at, &header)) {
            inFrames = false;
            ++at;
            ++skipped;
            continue;
        }
        skipped = 0;
        if (fileCoreRate_ == 0) {
            fileCoreRate_ = header.sampleRate;
        }
        fileCoreSamples_ += header.samples;
        fileFrameBytes_ += header.frameLength;
        at += header.frameLength;
    }
    // Past the bytes counted, the file's frames are taken to be as long as the counted ones.
    uint64_t counted = read - (buffer.size() - std::min(at, buffer.size()));
    uint64_t audioBytes = fileSize_ - audioStart_;
    if (read >= kMeasuredBytes && counted > 0 && counted < audioBytes) {
        fileCoreSamples_ = fileCoreSamples_ * audioBytes / counted;
        fileFrameBytes_ = fileFrameBytes_ * audioBytes / counted;
    }
    media_->Seek(static_cast<int32_t>(audioStart_));
}

AacDecoder::Input AacDecoder::Refill()
{
    if (inputEnded_) {
        return Input::End;
    }
    if (inputLength_ == kInputBytes) {
        return Input::Ready;
    }
    uint32_t got = 0;
    // A stream is read without waiting while it plays, so that a slow one never holds the
    // engine; until the first frame (handle_ without a format yet) it may wait.
    int32_t ok = !local_ && pcmFrames_ + coreFrames_ > 0
                     ? media_->ReadReady(input_ + inputLength_, kInputBytes - inputLength_, &got)
                     : media_->Read(input_ + inputLength_, kInputBytes - inputLength_, &got);
    inputLength_ += got;
    if (ok == 0 || (local_ && got == 0)) {
        inputEnded_ = true;
        return got > 0 ? Input::Ready : Input::End;
    }
    return got > 0 ? Input::Ready : Input::Later;
}

void AacDecoder::Consume(uint32_t bytes)
{
    bytes = std::min(bytes, inputLength_);
    std::memmove(input_, input_ + bytes, inputLength_ - bytes);
    inputLength_ -= bytes;
}

AacDecoder::Input AacDecoder::DecodeFrame()
{
    for (;;) {
        AdtsHeader header;
        bool complete = inputLength_ >= AdtsHeader::kSize;
        if (complete && !ReadAdtsHeader(input_, inputLength_, &header)) {
            if (!SkipToNextSync()) {  // lost sync
                return Input::End;
            }
            continue;
        }
        // A stream's frame of another configuration is taken once the frame behind it agrees.
        bool change = complete && !local_ && core_.sampleRate > 0 && !SameConfiguration(header, core_);
        uint32_t needed = header.frameLength + (change ? AdtsHeader::kSize : 0);
        if (!complete || needed > inputLength_) {
            Input more = Refill();
            if (more == Input::Ready) {
                continue;
            }
            if (more == Input::End && change && header.frameLength <= inputLength_) {
                Consume(header.frameLength);  // a last frame alone cannot show a change
                continue;
            }
            return more;  // a last frame cut short is not played
        }
        if (change) {
            AdtsHeader next;
            if (!ReadAdtsHeader(input_ + header.frameLength, inputLength_ - header.frameLength, &next) ||
                !SameConfiguration(next, header)) {
                if (!SkipToNextSync()) {  // a header alone in junk
                    return Input::End;
                }
                continue;
            }
            if (!Reconfigure()) {
                return Input::End;
            }
        }
        NeAACDecFrameInfo info;
        std::memset(&info, 0, sizeof info);
        void* samples = NeAACDecDecode(static_cast<NeAACDecHandle>(handle_), &info, input_, header.frameLength);
        Consume(header.frameLength);
        if (info.error != 0 || samples == nullptr || info.channels == 0) {
            bytesWithoutFrame_ += header.frameLength;
            if (bytesWithoutFrame_ > kMaxBytesWithoutFrame) {
                return Input::End;
            }
            continue;
        }
        bytesWithoutFrame_ = 0;
        frameBytes_ += header.frameLength;
        ++coreFrames_;
        core_ = header;
        if (format_->sampleRate == 0) {
            format_->sampleRate = static_cast<int32_t>(info.samplerate);
        }
        if (info.samples == 0) {
            continue;
        }
        pcm_ = static_cast<const int16_t*>(samples);
        pcmChannels_ = info.channels;
        // libfaad2 gives a single channel as two alike, as parametric stereo may turn it into
        // two; only a stream that says so is stereo.
        pcmMono_ = header.channels == 1 && info.ps == 0;
        pcmFrames_ = static_cast<uint32_t>(info.samples / info.channels);
        pcmIndex_ = 0;
        if (reconfigured_) {
            // The first sound of the new configuration tells the output format (SBR's rate and
            // parametric stereo show only in decoded frames).
            reconfigured_ = false;
            auto rate = static_cast<int32_t>(info.samplerate);
            int32_t stereo = PcmStereo();
            if (rate != format_->sampleRate || stereo != format_->stereo) {
                // The time played so far carries over, its part of a second counted at the new rate.
                auto oldRate = static_cast<uint64_t>(format_->sampleRate);
                secondsBefore_ += framesOut_ / oldRate;
                framesOut_ = framesOut_ % oldRate * static_cast<uint64_t>(rate) / oldRate + pcmFrames_;
                format_->sampleRate = rate;
                format_->stereo = stereo;
                return Input::NewFormat;
            }
        }
        framesOut_ += pcmFrames_;
        return Input::Ready;
    }
}

// On to the next byte that may begin a header; false once too much has passed without a frame.
bool AacDecoder::SkipToNextSync()
{
    const void* next = std::memchr(input_ + 1, 0xFF, inputLength_ - 1);
    uint32_t skip = next != nullptr ? static_cast<uint32_t>(static_cast<const uint8_t*>(next) - input_) : inputLength_;
    bytesWithoutFrame_ += skip;
    Consume(skip);
    return bytesWithoutFrame_ <= kMaxBytesWithoutFrame;
}

bool AacDecoder::SameConfiguration(const AdtsHeader& a, const AdtsHeader& b)
{
    return a.sampleRate == b.sampleRate && a.channels == b.channels && a.profile == b.profile;
}

// libfaad2 takes a configuration once, at its init: a new one needs a decoder of its own, begun
// on the frame at the start of input_. Its bit rate is counted afresh.
bool AacDecoder::Reconfigure()
{
    NeAACDecClose(static_cast<NeAACDecHandle>(handle_));
    handle_ = nullptr;
    if (!OpenHandle()) {
        return false;
    }
    unsigned long rate = 0;
    unsigned char channels = 0;
    if (NeAACDecInit(static_cast<NeAACDecHandle>(handle_), input_, inputLength_, &rate, &channels) < 0) {
        return false;
    }
    frameBytes_ = coreFrames_ = 0;
    reconfigured_ = true;
    return true;
}

bool AacDecoder::OpenHandle()
{
    handle_ = OpenFaadDecoder();
    return handle_ != nullptr;
}

uint8_t* AacDecoder::Convert(uint8_t* out, uint32_t frames)
{
    out = PutFaadFrames(out, pcm_ + size_t{pcmIndex_} * pcmChannels_, pcmChannels_, frames, format_->stereo != 0);
    pcmIndex_ += frames;
    return out;
}

int32_t AacDecoder::Read(void* destination, uint32_t* count)
{
    if (media_ == nullptr) {
        *count = 0;
        return 0;
    }
    const uint32_t frameBytes = FrameBytes();
    const uint32_t wanted = *count / frameBytes;
    auto* out = static_cast<uint8_t*>(destination);
    uint32_t written = 0;
    while (written < wanted) {
        if (pcmIndex_ < pcmFrames_) {
            uint32_t n = std::min(pcmFrames_ - pcmIndex_, wanted - written);
            out = Convert(out, n);
            written += n;
            continue;
        }
        Input next = DecodeFrame();
        if (next == Input::Later || next == Input::NewFormat) {
            break;  // a new format's sound follows in the next read, once the record tells it
        }
        if (next == Input::End) {
            *count = written * frameBytes;
            return 0;
        }
    }
    *count = written * frameBytes;
    return 1;
}

void AacDecoder::Rebuffer()
{
    if (media_ != nullptr) {
        media_->Rebuffer();
    }
}

void AacDecoder::Seek(int32_t position, int32_t scale)
{
    uint32_t streamLength = media_ != nullptr && !local_ ? media_->StreamLengthMs() : 0;
    if (streamLength > 0 && scale > 0) {
        // The stream's source starts again at the time: nothing held before it is decoded.
        auto ms = static_cast<uint32_t>(streamLength * std::clamp(static_cast<double>(position) / scale, 0.0, 1.0));
        media_->SeekStream(ms);
        inputLength_ = 0;
        inputEnded_ = false;
        pcmFrames_ = pcmIndex_ = 0;
        NeAACDecPostSeekReset(static_cast<NeAACDecHandle>(handle_), -1);
        secondsBefore_ = ms / 1000;
        framesOut_ = uint64_t{ms % 1000} * static_cast<uint64_t>(format_->sampleRate) / 1000;
        return;
    }
    if (media_ == nullptr || !local_ || scale <= 0 || coreFrames_ == 0) {
        return;
    }
    double f = std::clamp(static_cast<double>(position) / scale, 0.0, 1.0);
    auto offset = static_cast<uint32_t>((fileSize_ - audioStart_) * f);
    media_->Seek(static_cast<int32_t>(audioStart_ + offset));
    inputLength_ = 0;
    inputEnded_ = false;
    pcmFrames_ = pcmIndex_ = 0;
    NeAACDecPostSeekReset(static_cast<NeAACDecHandle>(handle_), -1);
    // The frames before the offset, at the file's average frame size (where its frames were
    // counted, else that of those decoded so far), in output frames.
    uint64_t frames = fileCoreSamples_ / kFrameSamples;
    double bytesPerFrame = frames > 0 ? static_cast<double>(fileFrameBytes_) / static_cast<double>(frames)
                                      : static_cast<double>(frameBytes_) / static_cast<double>(coreFrames_);
    double outPerCore = core_.sampleRate > 0 ? kFrameSamples * static_cast<double>(format_->sampleRate) / core_.sampleRate : 0;
    framesOut_ = static_cast<uint64_t>(offset / bytesPerFrame * outPerCore);
}

AudioFormat* AacDecoder::Format()
{
    if (fileCoreSamples_ > 0 && fileCoreRate_ > 0) {
        format_->bitrateKbps = static_cast<int32_t>(fileFrameBytes_ * 8 * fileCoreRate_ / fileCoreSamples_ / 1000);
        format_->totalSeconds = static_cast<int32_t>(fileCoreSamples_ / fileCoreRate_);
    } else if (coreFrames_ > 0 && core_.sampleRate > 0) {
        // Bytes per frame over the time of one frame of the core stream.
        uint64_t bitsPerSecond = frameBytes_ * 8 * core_.sampleRate / (coreFrames_ * kFrameSamples);
        format_->bitrateKbps = static_cast<int32_t>(bitsPerSecond / 1000);
        if (local_ && bitsPerSecond > 0) {
            format_->totalSeconds = static_cast<int32_t>(uint64_t{fileSize_} * 8 / bitsPerSecond);
        }
    }
    if (!local_ && media_ != nullptr && media_->StreamLengthMs() > 0) {
        format_->totalSeconds = static_cast<int32_t>(media_->StreamLengthMs() / 1000);
    } else if (!local_ || format_->totalSeconds < Position()) {
        format_->totalSeconds = Position();
    }
    return format_.get();
}

int32_t AacDecoder::Position()
{
    return format_->sampleRate > 0
               ? static_cast<int32_t>(secondsBefore_ + framesOut_ / static_cast<uint64_t>(format_->sampleRate))
               : 0;
}

void AacDecoder::Close()
{
    if (handle_ != nullptr) {
        NeAACDecClose(static_cast<NeAACDecHandle>(handle_));
        handle_ = nullptr;
    }
    media_.reset();
    pcm_ = nullptr;
    pcmFrames_ = pcmIndex_ = 0;
}

}  // namespace vexacast
