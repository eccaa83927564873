#include "decoders/MpegDecoder.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <utility>

#include "decoders/GaplessSetting.h"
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
    inSync_ = false;
    bytesWithoutFrame_ = 0;
    audioStart_ = 0;
    trailingTags_ = 0;
    lead_ = 0;
    end_ = 0;
    leadTime_ = mad_timer_zero;
    decoded_ = 0;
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
    gain_ = source_.local ? LeadingTagGain(SourceReader(), fileSize_) : ReplayGain{};
    // A station's stream (or a file fetched as one) plays as it comes: a tag at its start tells
    // nothing of where it ends.
    if (lame_ && source_.local && GaplessPlayback()) {
        TakeLameTag(*lame_, header);
    }
    source_.seek(static_cast<int32_t>(audioStart_));
    readPosition_ = audioStart_;
    synth_.pcm.length = 0;
    pcmIndex_ = 0;
    elapsed_ = mad_timer_zero;
    probedBitrate_ = static_cast<uint32_t>(header.bitrate);
    frameSamples_ = 32 * MAD_NSBSAMPLES(&header);
    frameBytes_ = header.samplerate != 0 ? static_cast<double>(frameSamples_) / 8 * static_cast<double>(header.bitrate) /
                                               header.samplerate
                                         : 0;
    index_.Reset(audioStart_, uint64_t{audioStart_} + AudioBytes(), firstFrame_);
    if (end_ != 0) {
        mad_timer_set(&totalTime_, 0, static_cast<unsigned long>(end_ - lead_), header.samplerate);
    } else if ((xing_.flags & XingHeader::kFrames) != 0) {
        totalTime_ = LengthFromFrames(header.duration, xing_.frames);
    } else {
        totalTime_ = LengthFromBitrate(header.bitrate, AudioBytes());
    }
    bitrateSum_ = 0;
    framesDecoded_ = 0;
    format_->totalSeconds = static_cast<int32_t>(mad_timer_count(totalTime_, MAD_UNITS_SECONDS));
    format_->bitrateKbps = static_cast<int32_t>(header.bitrate / 1000);
    format_->sampleRate = static_cast<int32_t>(header.samplerate);
    format_->stereo = StereoOf(header);
    format_->sixteenBit = 1;
    return 1;
}

namespace {

// Whether the frame whose header libmad has just read is audio, when nothing before vouches for
// it: the header behind it (which libmad's length check leaves in the buffer) is of the same
// stream, or the data end right there. A free-format frame's length is where libmad found the
// next header of the stream, so a second one must follow at that length too, among the bytes
// held.
bool FollowedAlike(const struct mad_stream& stream, const MpegFrameHeader& header, const uint8_t* dataEnd, bool ended)
{
    const uint8_t* next = stream.next_frame;
    if (ended && next == dataEnd) {
        return true;
    }
    MpegFrameHeader following;
    if (next >= dataEnd || !ReadMpegFrameHeader(next, static_cast<size_t>(dataEnd - next), &following) ||
        !SameStream(following, header)) {
        return false;
    }
    if (header.frameBytes != 0) {
        return true;
    }
    // The padding bit adds one slot (four bytes in layer I) to a frame.
    const long slot = header.layer == 1 ? 4 : 1;
    long length = (next - stream.this_frame) - slot * ((stream.this_frame[2] >> 1) & 1) + slot * ((next[2] >> 1) & 1);
    MpegFrameHeader second;
    return (ended && dataEnd - next == length) ||
           (dataEnd - next >= length + 4 && ReadMpegFrameHeader(next + length, 4, &second) &&
            SameStream(second, header));
}

// Leaves a header that is not taken for audio: the search for a frame goes on at the next byte.
void PassOver(struct mad_stream* stream, struct mad_header* header)
{
    stream->next_frame = stream->this_frame + 1;
    stream->sync = 0;
    header->flags &= ~MAD_FLAG_INCOMPLETE;
}

}  // namespace

// Decodes the first frames from a buffer of its own. A source that cannot be read again (a
// network stream) leaves the probed bytes in input_ from the first frame on, to be decoded as
// the start of the medium; a local medium learns where its audio starts.
bool MpegDecoder::Probe(struct mad_header* found)
{
    constexpr uint32_t kTagHeader = 10;  // what Id3v2TagSize needs to see
    uint8_t probe[kProbeBytes + MAD_BUFFER_GUARD];
    struct mad_stream stream;
    struct mad_frame frame;
    mad_stream_init(&stream);
    mad_frame_init(&frame);
    xing_ = XingHeader{};
    vbr_ = false;
    uint32_t buffered = 0;
    int decoded = 0;
    uint64_t scanned = 0;
    uint64_t allowed = ScanLimit();
    uint64_t tags = 0;     // the ID3v2 tags at the start
    uint64_t skip = 0;     // of them, still to pass over
    bool atTag = true;     // another tag may start at probe[0]
    bool synced = false;   // the next header follows a frame taken
    uint64_t firstAt = 0;  // where the first frame taken starts in the medium
    MpegFrameHeader last;
    unsigned long firstBitrate = 0;
    LameTag lame;
    bool hasLame = false;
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
        const uint64_t base = scanned - buffered;  // where probe[0] lies in the medium
        mad_stream_buffer(&stream, probe, length);
        for (;;) {
            if (mad_header_decode(&frame.header, &stream) != 0) {
                if (MAD_RECOVERABLE(stream.error)) {
                    synced = false;
                    continue;
                }
                break;
            }
            MpegFrameHeader header;
            ReadMpegFrameHeader(stream.this_frame, 4, &header);
            if (!(synced && SameStream(header, last)) &&
                !FollowedAlike(stream, header, probe + buffered, ended)) {
                PassOver(&stream, &frame.header);
                synced = false;
                continue;
            }
            const uint8_t* at = stream.this_frame;
            if (mad_frame_decode(&frame, &stream) != 0) {
                if (MAD_RECOVERABLE(stream.error)) {
                    continue;
                }
                break;
            }
            synced = true;
            last = header;
            *found = frame.header;
            if (++decoded == 1) {
                firstAt = base + static_cast<uint64_t>(at - probe);
                firstFrame_ = header;
                hasLame = ParseLameTag(at, static_cast<size_t>(stream.next_frame - at), &lame);
                if (ParseXingHeader(stream.anc_ptr, stream.anc_bitlen, &xing_)) {
                    vbr_ = true;
                    break;
                }
                firstBitrate = frame.header.bitrate;
            } else {
                // An Info frame's bit rate is the stream's; a Xing frame is not followed here.
                vbr_ = frame.header.bitrate != firstBitrate;
                break;
            }
        }
        if (decoded > 0 || stream.error != MAD_ERROR_BUFLEN || ended) {
            if (decoded > 0 && !source_.local) {
                // Without the guard, which the refill puts at the end.
                auto from = static_cast<uint32_t>(firstAt - base);
                std::memcpy(input_, probe + from, buffered - from);
                inputLength_ = buffered - from;
            }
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
    if (decoded > 0 && source_.local) {
        audioStart_ = static_cast<uint32_t>(std::min<uint64_t>(firstAt, UINT32_MAX));
    }
    lame_ = hasLame ? lame : std::optional<LameTag>();
    return decoded > 0;
}

void MpegDecoder::TakeLameTag(const LameTag& tag, const struct mad_header& header)
{
    uint64_t samples = 32 * MAD_NSBSAMPLES(&header);
    uint64_t coded = uint64_t{tag.frames} * samples;
    if (tag.frames != 0 && uint64_t{tag.delay} + tag.padding >= coded) {
        return;  // counts that do not fit the frames: not believed
    }
    // The tag frame's samples first, then what the encoder and libmad put before the sound.
    lead_ = samples + tag.delay + kDecoderDelay;
    mad_timer_set(&leadTime_, 0, static_cast<unsigned long>(lead_), header.samplerate);
    // Where the file holds more (or less) than the encoder wrote, as files joined into one do,
    // its end is the file's own.
    uint64_t audio = AudioBytes();
    uint64_t slack = firstFrame_.frameBytes != 0 ? firstFrame_.frameBytes : 2881;
    bool whole = tag.bytes == 0 || (tag.bytes <= audio + slack && audio <= tag.bytes + slack);
    end_ = tag.frames != 0 && whole ? lead_ + coded - tag.delay - tag.padding : 0;
}

uint32_t MpegDecoder::ScanLimit() const
{
    return source_.local ? kMaxLocalBytesWithoutFrame : kMaxBytesWithoutFrame;
}

// The tags at the end of a local medium, read back from its end. Leaves the source anywhere.
uint32_t MpegDecoder::ReadTrailingTags()
{
    if (!source_.local || fileSize_ <= audioStart_) {
        return 0;
    }
    return TrailingTagSize(SourceReader(), fileSize_, fileSize_ - audioStart_);
}

ReadAt MpegDecoder::SourceReader()
{
    return [this](uint64_t offset, void* destination, uint32_t count) {
        if (offset > static_cast<uint64_t>(INT32_MAX)) {
            return false;  // beyond where the source seeks
        }
        source_.seek(static_cast<int32_t>(offset));
        uint32_t got = 0;
        while (got < count) {
            uint32_t n = 0;
            if (source_.read(static_cast<uint8_t*>(destination) + got, count - got, &n) == 0 || n == 0) {
                break;
            }
            got += n;
        }
        return got == count;
    };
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
        uint64_t at = decoded_ - available;  // the decoded sample next delivered
        if (at < lead_) {
            auto skipped = static_cast<uint32_t>(std::min<uint64_t>(available, lead_ - at));
            pcmIndex_ += skipped;
            available -= skipped;
            at += skipped;
        }
        if (end_ != 0) {
            if (at >= end_) {
                *count = static_cast<uint32_t>(out - start);
                return 0;
            }
            available = static_cast<uint32_t>(std::min<uint64_t>(available, end_ - at));
        }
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
            if (pcmIndex_ < synth_.pcm.length) {
                continue;  // the end of what plays came first
            }
        }
        Input input = held_ ? Input::Ready : DecodeFrame();
        held_ = false;
        if (input == Input::Ready && !source_.local && OtherFormat(frame_.header)) {
            // Its sound waits in frame_ for the next read, after the old format's, which ends here.
            held_ = true;
            format_->sampleRate = static_cast<int32_t>(frame_.header.samplerate);
            format_->stereo = StereoOf(frame_.header);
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
        vbr_ = vbr_ || frame_.header.bitrate != probedBitrate_;
        // The host reads the record by pointer at any time: write only what changes.
        if (format_->bitrateKbps != static_cast<int32_t>(kbps)) {
            format_->bitrateKbps = static_cast<int32_t>(kbps);
        }
        mad_synth_frame(&synth_, &frame_);
        pcmIndex_ = 0;
        decoded_ += synth_.pcm.length;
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

// Skips what libmad can skip and what is not audio; refills on the rest. Later when the source
// has nothing more yet.
MpegDecoder::Input MpegDecoder::NextHeader()
{
    for (;;) {
        if (mad_header_decode(&frame_.header, &stream_) == 0) {
            MpegFrameHeader header;
            ReadMpegFrameHeader(stream_.this_frame, 4, &header);
            if ((inSync_ && SameStream(header, last_)) ||
                FollowedAlike(stream_, header, input_ + inputLength_ - (inputEnded_ ? MAD_BUFFER_GUARD : 0),
                              inputEnded_)) {
                inSync_ = true;
                last_ = header;
                return Input::Ready;
            }
            PassOver(&stream_, &frame_.header);
            inSync_ = false;
            continue;
        }
        if (MAD_RECOVERABLE(stream_.error)) {
            inSync_ = false;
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
}

MpegDecoder::Input MpegDecoder::DecodeFrame()
{
    for (;;) {
        Input input = NextHeader();
        if (input != Input::Ready) {
            return input;
        }
        if (mad_frame_decode(&frame_, &stream_) == 0) {
            bytesWithoutFrame_ = 0;
            return Input::Ready;
        }
        // A damaged frame (its data, or a bit reservoir reaching before a seek) is skipped; the
        // next follows it.
        if (MAD_RECOVERABLE(stream_.error)) {
            continue;
        }
        if (bytesWithoutFrame_ >= ScanLimit()) {
            return Input::End;
        }
        input = Refill();
        if (input != Input::Ready) {
            return input;
        }
    }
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

// Reads behind the bytes held, a local medium up to the tags after its audio. At the end of the
// source MAD_BUFFER_GUARD zeros go behind the last bytes, without which libmad will not decode
// the final frame.
MpegDecoder::Input MpegDecoder::Fill()
{
    uint32_t got = 0;
    uint32_t room = kInputBytes - inputLength_;
    if (source_.local && trailingTags_ != 0) {
        uint64_t audioEnd = uint64_t{audioStart_} + AudioBytes();
        room = static_cast<uint32_t>(std::min<uint64_t>(room, audioEnd > readPosition_ ? audioEnd - readPosition_ : 0));
    }
    bool ready = source_.readReady && room > 0;
    int32_t ok = room == 0 ? 0
                 : ready   ? source_.readReady(input_ + inputLength_, room, &got)
                           : source_.read(input_ + inputLength_, room, &got);
    inputLength_ += got;
    readPosition_ += got;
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
    if (position == 0) {
        Restart(audioStart_);
        decoded_ = 0;
        elapsed_ = mad_timer_zero;
    } else if (position == scale) {
        // The end: nothing more plays, and the time is the length.
        Restart(fileSize_);
        decoded_ = end_;
        elapsed_ = totalTime_;
        mad_timer_add(&elapsed_, leadTime_);
    } else if (vbr_ && firstFrame_.frameBytes != 0) {
        SeekToFrame(f);
    } else {
        SeekByBytes(f);
    }
    synth_.pcm.length = 0;
    pcmIndex_ = 0;
}

void MpegDecoder::Restart(uint64_t offset)
{
    offset = std::min<uint64_t>(offset, INT32_MAX);
    source_.seek(static_cast<int32_t>(offset));
    readPosition_ = offset;
    inputLength_ = 0;
    inputEnded_ = false;
    bytesWithoutFrame_ = 0;
    inSync_ = false;
    held_ = false;
    Fill();
    mad_frame_mute(&frame_);
    mad_synth_mute(&synth_);
}

uint64_t MpegDecoder::TotalSamples() const
{
    if (end_ != 0) {
        return end_ - lead_;
    }
    if ((xing_.flags & XingHeader::kFrames) != 0) {
        return uint64_t{xing_.frames} * frameSamples_;
    }
    auto ms = static_cast<uint64_t>(mad_timer_count(totalTime_, MAD_UNITS_MILLISECONDS));
    return ms * static_cast<uint64_t>(format_->sampleRate) / 1000;
}

void MpegDecoder::SetElapsed(uint64_t samples)
{
    mad_timer_set(&elapsed_, 0, static_cast<unsigned long>(samples), static_cast<unsigned long>(format_->sampleRate));
}

uint64_t MpegDecoder::OffsetOf(const unsigned char* at) const
{
    uint32_t held = inputLength_ - (inputEnded_ ? MAD_BUFFER_GUARD : 0);
    return readPosition_ - held + static_cast<uint64_t>(at - input_);
}

// The frame of the time, found by walking the headers up to it: a few frames before it are
// decoded again to fill the bit reservoir and the synthesis, and the sound goes on from it.
void MpegDecoder::SeekToFrame(double fraction)
{
    uint64_t target = lead_ + static_cast<uint64_t>(static_cast<double>(TotalSamples()) * fraction);
    uint64_t frame = (target + frameSamples_ / 2) / frameSamples_;
    // Frames before it that hold, however small they are, the 511 bytes (255 at half rates) a
    // frame may take from those before: its data then all lies in the bit reservoir.
    constexpr uint64_t kPriming = 24;
    uint64_t entry = 0;
    uint64_t offset = 0;
    if (!index_.Find(SourceReader(), frame > kPriming ? frame - kPriming : 0, &entry, &offset)) {
        SeekByBytes(fraction);
        return;
    }
    if (index_.Ended() && frame >= index_.Frames()) {
        frame = index_.Frames();  // beyond the last frame found: the end
        entry = frame;
        offset = uint64_t{audioStart_} + AudioBytes();
    }
    Restart(offset);
    for (uint64_t at = entry; at < frame; ++at) {
        if (NextHeader() != Input::Ready) {
            break;
        }
        if (mad_frame_decode(&frame_, &stream_) == 0 && at + 1 == frame) {
            mad_synth_frame(&synth_, &frame_);
        }
    }
    decoded_ = frame * frameSamples_;
    SetElapsed(decoded_);
}

// Constant bit rate: the byte at the fraction, where libmad takes up the next whole frame; two
// frames prime the decoder, and the frame's number follows from its place.
void MpegDecoder::SeekByBytes(double fraction)
{
    // The timer follows the linear fraction where the frames' place tells nothing.
    auto ms = static_cast<long>(static_cast<double>(mad_timer_count(totalTime_, MAD_UNITS_MILLISECONDS)) * fraction);
    mad_timer_set(&elapsed_, static_cast<unsigned long>(ms / 1000), static_cast<unsigned long>(ms % 1000), 1000);
    double f = fraction;
    if ((xing_.flags & XingHeader::kToc) != 0) {
        f = TocFraction(f, xing_.toc);
    }
    Restart(audioStart_ + static_cast<uint64_t>(static_cast<double>(AudioBytes()) * f));
    // Two frames refill the bit reservoir and the overlap; the second primes the synthesis.
    int primed = 0;
    while (primed < 2 && DecodeFrame() == Input::Ready) {
        mad_timer_add(&elapsed_, frame_.header.duration);
        if (++primed == 2) {
            mad_synth_frame(&synth_, &frame_);
        }
    }
    if (frameBytes_ > 0 && !vbr_ && stream_.next_frame != nullptr) {
        double frames = static_cast<double>(OffsetOf(stream_.next_frame) - audioStart_) / frameBytes_;
        decoded_ = static_cast<uint64_t>(frames + 0.5) * frameSamples_;
        SetElapsed(decoded_);
    } else {
        decoded_ = static_cast<uint64_t>(mad_timer_count(elapsed_, MAD_UNITS_MILLISECONDS)) *
                   static_cast<uint64_t>(format_->sampleRate) / 1000;
    }
}

void MpegDecoder::SeekStream(double fraction)
{
    uint32_t length = source_.lengthMs ? source_.lengthMs() : 0;
    if (length == 0 || !source_.seekTime) {
        return;
    }
    auto ms = static_cast<uint32_t>(length * fraction);
    source_.seekTime(ms);
    // The stream's source starts again at the time: nothing held before it is decoded, and
    // nothing of it is left out.
    mad_timer_set(&elapsed_, ms / 1000, ms % 1000, 1000);
    lead_ = 0;
    end_ = 0;
    leadTime_ = mad_timer_zero;
    decoded_ = 0;
    inSync_ = false;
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
    if (!open_ || (xing_.flags & XingHeader::kFrames) != 0 || end_ != 0 || framesDecoded_ == 0) {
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
    if (mad_timer_compare(elapsed_, leadTime_) <= 0) {
        return 0;
    }
    mad_timer_t heard = leadTime_;
    mad_timer_negate(&heard);
    mad_timer_add(&heard, elapsed_);
    return static_cast<int32_t>(mad_timer_count(heard, MAD_UNITS_SECONDS));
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
