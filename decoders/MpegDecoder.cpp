#include "decoders/MpegDecoder.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <utility>

#include "decoders/Pcm16.h"
#include "input/MediaSource.h"

namespace vexacast {

namespace {

// Left and right output channel; module-wide and never reset, so they carry over between media.
DitherState gDither[2];

}  // namespace

int32_t MpegDecoder::Open(const char* name, platform::WindowHandle notifyWindow, bool directMedia,
                          const StreamLimits& limits)
{
    Close();
    return OpenMedia(OpenMediaSource(name, notifyWindow, directMedia, limits), notifyWindow);
}

int32_t MpegDecoder::OpenMedia(std::unique_ptr<MediaSource> opened, platform::WindowHandle)
{
    Close();
    media_ = std::move(opened);
    MediaSource* media = media_.get();
    MpegSource source;
    source.read = [media](void* destination, uint32_t count, uint32_t* delivered) {
        return media->Read(destination, count, delivered);
    };
    source.seek = [media](int32_t offset) { media->Seek(offset); };
    source.size = [media] { return media->GetSize(); };
    source.close = [this] { media_ = nullptr; };
    source.local = media->IsLocal();
    if (!source.local) {
        source.readReady = [media](void* destination, uint32_t count, uint32_t* delivered) {
            return media->ReadReady(destination, count, delivered);
        };
        source.rebuffer = [media] { media->Rebuffer(); };
        source.lengthMs = [media] { return media->StreamLengthMs(); };
        source.seekTime = [media](uint32_t ms) { media->SeekStream(ms); };
    }
    return OpenSource(std::move(source));
}

int32_t MpegDecoder::OpenSource(MpegSource source)
{
    Close();
    source_ = std::move(source);
    if (!source_.read) {
        if (source_.close) {
            source_.close();
        }
        source_ = MpegSource{};
        return 0;
    }
    if (!source_.seek) {
        source_.seek = [](int32_t) {};
    }
    if (!source_.size) {
        source_.size = [] { return 0u; };
    }
    open_ = true;
    mad_stream_init(&stream_);
    mad_frame_init(&frame_);
    mad_synth_init(&synth_);
    inputLength_ = 0;
    inputEnded_ = false;
    held_ = false;
    bytesWithoutFrame_ = 0;
    audioStart_ = 0;
    trailingTags_ = 0;
    struct mad_header header;
    if (!Probe(&header)) {
        Close();
        return 0;
    }
    frame_.header = header;
    // The probed bytes of a stream are decoded first, before anything more is asked of it: a
    // stream that has brought nothing since must not look dry while they wait.
    mad_stream_buffer(&stream_, input_, inputLength_);
    fileSize_ = source_.size();
    trailingTags_ = ReadTrailingTags();
    source_.seek(static_cast<int32_t>(audioStart_));
    synth_.pcm.length = 0;
    pcmIndex_ = 0;
    elapsed_ = mad_timer_zero;
    totalTime_ = (xing_.flags & XingHeader::kFrames) != 0 ? LengthFromFrames(header.duration, xing_.frames)
                                                          : LengthFromBitrate(header.bitrate, AudioBytes());
    bitrateSum_ = 0;
    framesDecoded_ = 0;
    format_->totalSeconds = static_cast<int32_t>(mad_timer_count(totalTime_, MAD_UNITS_SECONDS));
    format_->bitrateKbps = static_cast<int32_t>(header.bitrate / 1000);
    format_->sampleRate = static_cast<int32_t>(header.samplerate);
    format_->stereo = StereoOf(header);
    format_->sixteenBit = 1;
    return 1;
}

// Decodes the first frames from a buffer of its own. A source that cannot be read again (a
// network stream) leaves the probed bytes in input_, to be decoded as the start of the medium;
// a local medium learns where its audio starts.
bool MpegDecoder::Probe(struct mad_header* found)
{
    constexpr uint32_t kTagHeader = 10;  // what Id3v2TagSize needs to see
    uint8_t probe[kProbeBytes + MAD_BUFFER_GUARD];
    struct mad_stream stream;
    struct mad_frame frame;
    mad_stream_init(&stream);
    mad_frame_init(&frame);
    xing_ = XingHeader{};
    uint32_t buffered = 0;
    int decoded = 0;
    uint64_t scanned = 0;
    uint64_t allowed = ScanLimit();
    uint64_t tags = 0;     // the ID3v2 tags at the start
    uint64_t skip = 0;     // of them, still to pass over
    bool atTag = true;     // another tag may start at probe[0]
    const uint64_t size = source_.local ? source_.size() : 0;
    for (;;) {
        bool ended = false;
        if (buffered < kProbeBytes) {
            if (scanned >= allowed) {
                break;
            }
            uint32_t got = 0;
            int32_t ok = source_.read(probe + buffered, kProbeBytes - buffered, &got);
            buffered += got;
            scanned += got;
            // A network read that ran out still hands over what it had; one that brings nothing
            // with 1 has only found nothing there yet, and the stream may go on.
            ended = ok == 0 || (got == 0 && source_.local);
            if (got == 0 && !ended) {
                break;
            }
        }
        // Tags at the start are passed over, not decoded (a picture in one may hold what looks
        // like frames), and are no reason to give up. A local medium's are no longer than it.
        while (buffered > 0 && (skip > 0 || (atTag && buffered >= kTagHeader))) {
            if (skip == 0) {
                skip = Id3v2TagSize(probe, buffered);
                skip = source_.local ? std::min(skip, size > tags ? size - tags : 0) : skip;
                atTag = skip != 0;
                tags += skip;
                allowed += skip;
                continue;
            }
            auto n = static_cast<uint32_t>(std::min<uint64_t>(skip, buffered));
            std::memmove(probe, probe + n, buffered - n);
            buffered -= n;
            skip -= n;
        }
        if (!ended && (skip > 0 || (atTag && buffered < kTagHeader))) {
            continue;
        }
        uint32_t length = buffered;
        if (ended) {
            // As the refill does at the end: a lone last frame decodes only with the guard.
            std::memset(probe + buffered, 0, MAD_BUFFER_GUARD);
            length += MAD_BUFFER_GUARD;
        }
        mad_stream_buffer(&stream, probe, length);
        for (;;) {
            if (mad_frame_decode(&frame, &stream) != 0) {
                if (MAD_RECOVERABLE(stream.error)) {
                    continue;
                }
                break;
            }
            *found = frame.header;
            if (++decoded == 2 || (decoded == 1 && ParseXingHeader(stream.anc_ptr, stream.anc_bitlen, &xing_))) {
                break;
            }
        }
        if (decoded > 0 || stream.error != MAD_ERROR_BUFLEN || ended) {
            break;
        }
        const uint8_t* rest = stream.next_frame != nullptr ? stream.next_frame : probe;
        uint32_t kept = static_cast<uint32_t>(probe + buffered - rest);
        if (kept == kProbeBytes) {
            break;  // one frame larger than the probe: nothing to make room with
        }
        std::memmove(probe, rest, kept);
        buffered = kept;
    }
    mad_frame_finish(&frame);
    mad_stream_finish(&stream);
    if (decoded > 0 && !source_.local) {
        std::memcpy(input_, probe, buffered);  // without the guard, which the refill puts at the end
        inputLength_ = buffered;
    }
    if (decoded > 0 && source_.local) {
        audioStart_ = static_cast<uint32_t>(tags);
    }
    return decoded > 0;
}

uint32_t MpegDecoder::ScanLimit() const
{
    return source_.local ? kMaxLocalBytesWithoutFrame : kMaxBytesWithoutFrame;
}

// The tags at the end of a local medium, from its last bytes. Leaves the source anywhere.
uint32_t MpegDecoder::ReadTrailingTags()
{
    if (!source_.local || fileSize_ <= audioStart_) {
        return 0;
    }
    uint32_t room = fileSize_ - audioStart_;
    auto size = static_cast<uint32_t>(std::min<size_t>(room, kTrailingTagBytes));
    if (fileSize_ - size > static_cast<uint32_t>(INT32_MAX)) {
        return 0;  // beyond where the source seeks
    }
    uint8_t tail[kTrailingTagBytes];
    source_.seek(static_cast<int32_t>(fileSize_ - size));
    uint32_t got = 0;
    while (got < size) {
        uint32_t n = 0;
        if (source_.read(tail + got, size - got, &n) == 0 || n == 0) {
            break;
        }
        got += n;
    }
    return got == size ? TrailingTagSize(tail, size, room) : 0;
}

uint32_t MpegDecoder::AudioBytes() const
{
    uint64_t tags = uint64_t{audioStart_} + trailingTags_;
    return fileSize_ > tags ? static_cast<uint32_t>(fileSize_ - tags) : 0;
}

int32_t MpegDecoder::Read(void* destination, uint32_t* count)
{
    auto* start = static_cast<uint8_t*>(destination);
    if (!open_) {
        *count = 0;
        return 0;
    }
    uint32_t wanted = *count / (format_->stereo != 0 ? 4u : 2u);
    uint8_t* out = start;
    while (wanted > 0) {
        uint32_t available = synth_.pcm.length - pcmIndex_;
        if (available > wanted) {
            available = wanted;
        }
        if (available > 0) {
            out = Convert(out, available);
            pcmIndex_ += available;
            wanted -= available;
            if (wanted == 0) {
                break;
            }
        }
        Input input = held_ ? Input::Ready : DecodeFrame();
        held_ = false;
        if (input == Input::Ready && !source_.local && OtherFormat(frame_.header)) {
            input = ConfirmFormat();
            if (input == Input::End) {
                continue;  // a header alone in junk: its frame is not played
            }
            // Its sound waits in frame_ for the next read, after the old format's, which ends here.
            held_ = true;
            if (input == Input::Ready) {
                format_->sampleRate = static_cast<int32_t>(frame_.header.samplerate);
                format_->stereo = StereoOf(frame_.header);
            }
            *count = static_cast<uint32_t>(out - start);
            return 1;
        }
        if (input != Input::Ready) {
            // What was written before the end (or before the source ran dry) still plays.
            *count = static_cast<uint32_t>(out - start);
            return input == Input::Later ? 1 : 0;
        }
        auto kbps = static_cast<uint32_t>(frame_.header.bitrate / 1000);
        bitrateSum_ += kbps;
        ++framesDecoded_;
        // The host reads the record by pointer at any time: write only what changes.
        if (format_->bitrateKbps != static_cast<int32_t>(kbps)) {
            format_->bitrateKbps = static_cast<int32_t>(kbps);
        }
        mad_synth_frame(&synth_, &frame_);
        pcmIndex_ = 0;
        mad_timer_add(&elapsed_, frame_.header.duration);
    }
    *count = static_cast<uint32_t>(out - start);
    return 1;
}

uint8_t* MpegDecoder::Convert(uint8_t* out, uint32_t frames)
{
    const mad_fixed_t* left = synth_.pcm.samples[0] + pcmIndex_;
    if (format_->stereo == 0) {
        DitherState mono = gDither[0];
        for (uint32_t i = 0; i < frames; ++i) {
            out = PutPcm16(out, DitherSample(left[i], &mono));
        }
        gDither[0] = mono;
        return out;
    }
    // A single-channel frame in a stereo medium feeds both outputs, each through its own dither.
    const mad_fixed_t* right = synth_.pcm.channels == 2 ? synth_.pcm.samples[1] + pcmIndex_ : left;
    DitherState l = gDither[0];
    DitherState r = gDither[1];
    for (uint32_t i = 0; i < frames; ++i) {
        out = PutPcm16(out, DitherSample(left[i], &l));
        out = PutPcm16(out, DitherSample(right[i], &r));
    }
    gDither[0] = l;
    gDither[1] = r;
    return out;
}

bool MpegDecoder::OtherFormat(const struct mad_header& header) const
{
    return static_cast<int32_t>(header.samplerate) != format_->sampleRate ||
           StereoOf(header) != format_->stereo;
}

// A frame of another format is taken when the header right behind it is of that format too: a
// false sync in junk is a header alone, and a real change of the station's source goes on. Ready
// when it agrees, End when it does not, Later while the next frame has not all arrived (frame_
// keeps the decoded frame meanwhile).
MpegDecoder::Input MpegDecoder::ConfirmFormat()
{
    for (;;) {
        struct mad_stream peek = stream_;  // libmad's header decode leaves the frame's data alone
        struct mad_header next;
        mad_header_init(&next);
        if (mad_header_decode(&next, &peek) == 0) {
            // Right behind the frame, not found past junk after it.
            return peek.this_frame == stream_.next_frame && next.samplerate == frame_.header.samplerate &&
                           StereoOf(next) == StereoOf(frame_.header)
                       ? Input::Ready
                       : Input::End;
        }
        if (peek.error != MAD_ERROR_BUFLEN || inputEnded_) {
            return Input::End;
        }
        Input input = Refill();
        if (input == Input::Later) {
            return input;
        }
    }
}

// Skips what libmad can skip; refills on the rest. Later when the source has nothing more yet.
MpegDecoder::Input MpegDecoder::DecodeFrame()
{
    while (mad_frame_decode(&frame_, &stream_) != 0) {
        if (MAD_RECOVERABLE(stream_.error)) {
            continue;
        }
        if (bytesWithoutFrame_ >= ScanLimit()) {
            return Input::End;
        }
        Input input = Refill();
        if (input != Input::Ready) {
            return input;
        }
    }
    bytesWithoutFrame_ = 0;
    return Input::Ready;
}

MpegDecoder::Input MpegDecoder::Refill()
{
    if (stream_.next_frame != nullptr) {
        auto kept = static_cast<uint32_t>(input_ + inputLength_ - stream_.next_frame);
        std::memmove(input_, stream_.next_frame, kept);
        inputLength_ = kept;
    }
    if (inputEnded_) {
        mad_stream_buffer(&stream_, input_, inputLength_);  // consistent for a call after the end
        return Input::End;
    }
    return Fill();
}

// Reads behind the bytes held. At the end of the source MAD_BUFFER_GUARD zeros go behind the
// last bytes, without which libmad will not decode the final frame.
MpegDecoder::Input MpegDecoder::Fill()
{
    uint32_t got = 0;
    uint32_t room = kInputBytes - inputLength_;
    bool ready = source_.readReady && room > 0;
    int32_t ok = ready ? source_.readReady(input_ + inputLength_, room, &got)
                       : source_.read(input_ + inputLength_, room, &got);
    inputLength_ += got;
    bytesWithoutFrame_ += got;
    Input input = Input::Ready;
    if (ready && ok != 0 && got == 0) {
        input = Input::Later;  // nothing has arrived yet: the held bytes wait for the rest
    } else if (ok == 0 || got == 0) {
        std::memset(input_ + inputLength_, 0, MAD_BUFFER_GUARD);
        inputLength_ += MAD_BUFFER_GUARD;
        inputEnded_ = true;
    }
    mad_stream_buffer(&stream_, input_, inputLength_);
    return input;
}

void MpegDecoder::Rebuffer()
{
    if (open_ && source_.rebuffer) {
        source_.rebuffer();
    }
}

void MpegDecoder::Seek(int32_t position, int32_t scale)
{
    if (open_ && !source_.local && scale > 0) {
        SeekStream(std::clamp(static_cast<double>(position) / scale, 0.0, 1.0));
    }
    if (!open_ || !source_.local || scale <= 0) {
        return;
    }
    position = std::clamp(position, 0, scale);
    double f = static_cast<double>(position) / scale;
    // The timer follows the linear fraction even where the table of contents moves the bytes.
    auto ms = static_cast<long>(static_cast<double>(mad_timer_count(totalTime_, MAD_UNITS_MILLISECONDS)) * f);
    mad_timer_set(&elapsed_, static_cast<unsigned long>(ms / 1000), static_cast<unsigned long>(ms % 1000), 1000);
    if ((xing_.flags & XingHeader::kToc) != 0) {
        f = TocFraction(f, xing_.toc);
    }
    source_.seek(static_cast<int32_t>(audioStart_ + static_cast<double>(AudioBytes()) * f));
    inputLength_ = 0;
    inputEnded_ = false;
    bytesWithoutFrame_ = 0;
    Fill();
    mad_frame_mute(&frame_);
    mad_synth_mute(&synth_);
    if (position != 0) {
        // Two frames refill the bit reservoir and the overlap; the second primes the synthesis.
        for (int decoded = 0; decoded < 2;) {
            if (mad_frame_decode(&frame_, &stream_) != 0) {
                if (MAD_RECOVERABLE(stream_.error)) {
                    continue;
                }
                break;
            }
            mad_timer_add(&elapsed_, frame_.header.duration);
            if (++decoded == 2) {
                mad_synth_frame(&synth_, &frame_);
            }
        }
    }
    synth_.pcm.length = 0;
    pcmIndex_ = 0;
}

void MpegDecoder::SeekStream(double fraction)
{
    uint32_t length = source_.lengthMs ? source_.lengthMs() : 0;
    if (length == 0 || !source_.seekTime) {
        return;
    }
    auto ms = static_cast<uint32_t>(length * fraction);
    source_.seekTime(ms);
    // The stream's source starts again at the time: nothing held before it is decoded.
    mad_timer_set(&elapsed_, ms / 1000, ms % 1000, 1000);
    inputLength_ = 0;
    inputEnded_ = false;
    bytesWithoutFrame_ = 0;
    mad_stream_buffer(&stream_, input_, 0);
    mad_frame_mute(&frame_);
    mad_synth_mute(&synth_);
    synth_.pcm.length = 0;
    pcmIndex_ = 0;
}

AudioFormat* MpegDecoder::Format()
{
    if (open_ && source_.lengthMs && source_.lengthMs() > 0) {
        format_->totalSeconds = static_cast<int32_t>(source_.lengthMs() / 1000);
        return format_.get();
    }
    if (!open_ || (xing_.flags & XingHeader::kFrames) != 0 || framesDecoded_ == 0) {
        return format_.get();
    }
    uint32_t averageKbps = bitrateSum_ / framesDecoded_;
    totalTime_ = LengthFromBitrate(averageKbps * 1000ul, AudioBytes());
    if (mad_timer_compare(elapsed_, totalTime_) > 0) {
        // Played past the estimate: the medium is longer than it looked (or still growing).
        totalTime_ = elapsed_;
        fileSize_ = source_.size();
    }
    auto seconds = static_cast<int32_t>(mad_timer_count(totalTime_, MAD_UNITS_SECONDS));
    if (format_->totalSeconds != seconds) {
        format_->totalSeconds = seconds;
    }
    return format_.get();
}

int32_t MpegDecoder::Position()
{
    return static_cast<int32_t>(mad_timer_count(elapsed_, MAD_UNITS_SECONDS));
}

void MpegDecoder::Close()
{
    if (!open_) {
        return;
    }
    open_ = false;
    if (source_.close) {
        source_.close();
    }
    source_ = MpegSource{};
    mad_frame_finish(&frame_);
    mad_stream_finish(&stream_);
}

}  // namespace vexacast
