/*
 * Plays FLAC by letting libFLAC pull bytes and push frames through static callbacks. Both ways of
 * opening end in Start, which reads the metadata and decodes one frame ahead to learn the format.
 * From then on Read empties pcm_ and calls DecodeFrame for more, and each step there may run the
 * read, metadata and write callbacks before it returns. A null input_ marks a local file
 * throughout, whose bytes come from file_ within the current link's bounds. The time played is
 * kept in three parts, linkSeconds_, secondsBefore_ and framesOut_, which must be moved on
 * together.
 */
#include "decoders/FlacDecoder.h"

#include <strings.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <utility>

#include "decoders/Dither.h"
#include "decoders/FileReadAt.h"
#include "decoders/LinkTitle.h"
#include "decoders/Pcm16.h"
#include "input/MediaSource.h"

namespace vexacast {

namespace {

// Left and right output channel; module-wide and never reset, so they carry over between media.
DitherState gDither[2];

// The client pointer is the this that Start gives to libFLAC's init call.
FlacDecoder* Self(void* client)
{
    return static_cast<FlacDecoder*>(client);
}

// One sample of `bits` bits to the output's 16: exact up to 16 bits, dithered above; a value
// beyond its width (a damaged frame) is clipped.
int16_t ToSample(FLAC__int32 sample, uint32_t bits, DitherState* dither)
{
    if (bits <= 16) {
        // Multiplied in 64 bits so that neither a negative nor an oversized sample overflows: an
        // 8-bit 100 becomes 25600, while a damaged 200 becomes 51200 and is clipped to 32767.
        int64_t value = int64_t{sample} * (int64_t{1} << (16 - bits));
        return static_cast<int16_t>(std::clamp<int64_t>(value, INT16_MIN, INT16_MAX));
    }
    // To the dither's fixed point, whose full scale is a 29-bit sample's.
    constexpr uint32_t kFixedBits = kDitherFractionBits + 1;
    // With 29 fixed bits a 24-bit sample is multiplied by 32 and a 32-bit one shifted right by 3.
    int64_t fixed = bits <= kFixedBits ? int64_t{sample} * (int64_t{1} << (kFixedBits - bits))
                                       : int64_t{sample} >> (bits - kFixedBits);
    return DitherSample(static_cast<int32_t>(std::clamp<int64_t>(fixed, INT32_MIN, INT32_MAX)), dither);
}

}  // namespace

FlacDecoder::~FlacDecoder()
{
    // decoder_ is a raw pointer, so only this call frees it.
    Close();
}

int32_t FlacDecoder::Open(const char* name, platform::WindowHandle notifyWindow, bool directMedia,
                          const StreamLimits& limits)
{
    Close();
    std::unique_ptr<MediaSource> media = OpenMediaSource(name, notifyWindow, directMedia, limits);
    // A network source goes on to OpenMedia, which makes input_; on the local path input_ stays
    // null after the Close above.
    if (!media->IsLocal()) {
        return OpenMedia(std::move(media), notifyWindow);
    }
    media_ = std::move(media);
    file_ = media_->LocalFileHandle();
    fileSize_ = platform::FileSize(file_);
    uint8_t head[4] = {};
    uint32_t got = 0;
    // A file shorter than four bytes is not turned away by its count here; got is tested below,
    // where it merely rules out Ogg. The seek undoes the read of the head.
    if (file_ == platform::kInvalidFile || fileSize_ < 0 || !platform::ReadFile(file_, head, sizeof head, &got) ||
        !platform::SeekFile(file_, 0, platform::SeekOrigin::Begin, nullptr)) {
        Close();
        return 0;
    }
    const bool ogg = got == sizeof head && std::memcmp(head, "OggS", 4) == 0;
    links_.clear();
    if (ogg) {
        links_ = ReadOggFlacLinks(FileReadAt(file_), static_cast<uint64_t>(fileSize_));
    }
    // A native file, or an Ogg file for which no links were found, becomes one link over the whole
    // file. Its sample count, rate and channels are 0, so code that divides by a link's rate must
    // first check that there is more than one link.
    if (links_.empty()) {
        links_.push_back({0, static_cast<uint64_t>(fileSize_), 0, 0, 0});
    }
    link_ = 0;
    linkStart_ = links_[0].start;
    linkEnd_ = links_[0].end;
    linkSeconds_ = 0;
    // The link reader moves the file's position, so it is set again here. filePosition_ must match
    // it from now on, as the callbacks count from filePosition_ and do not ask the file.
    if (!platform::SeekFile(file_, static_cast<int64_t>(linkStart_), platform::SeekOrigin::Begin, nullptr)) {
        Close();
        return 0;
    }
    filePosition_ = linkStart_;
    return Start(ogg) ? 1 : 0;
}

int32_t FlacDecoder::OpenMedia(std::unique_ptr<MediaSource> media, platform::WindowHandle notifyWindow)
{
    // The new source is still held by the parameter, so releasing the old media_ does not touch
    // it.
    Close();
    media_ = std::move(media);
    window_ = notifyWindow;
    // Otherwise a new stream whose first title equals the last one told would stay silent about
    // it.
    lastTitle_.clear();
    input_ = std::make_unique<FlacStreamInput>(media_.get());
    input_->Begin();
    // An Ogg stream comes as the native stream its packets carry.
    return Start(false) ? 1 : 0;
}

// Expects media_ and either input_ or the file and link fields to be set already. On failure it
// closes everything, so the caller need only pass the result on.
bool FlacDecoder::Start(bool ogg)
{
    totalSamples_ = 0;
    maxFrameBytes_ = 0;
    infoChannels_ = 0;
    metadataBytes_ = 4;
    refused_ = false;
    gain_ = ReplayGain{};
    bytesWithoutFrame_ = 0;
    largestFrame_ = 0;
    pcm_.clear();
    pcmAt_ = 0;
    decoder_ = FLAC__stream_decoder_new();
    if (decoder_ == nullptr) {
        Close();
        return false;
    }
    const bool local = input_ == nullptr;
    // Every block is seen, to be counted out of the bit rate (a picture may be larger than the sound).
    FLAC__stream_decoder_set_metadata_respond_all(decoder_);
    // The two init functions share one signature. A stream gets no seek, tell, length or end
    // callbacks, and libFLAC then treats it as unseekable.
    auto init = ogg ? FLAC__stream_decoder_init_ogg_stream : FLAC__stream_decoder_init_stream;
    // The order matters: refused_ and infoChannels_ are filled in by callbacks while the metadata
    // is processed, so they are tested after it.
    if (init(decoder_, ReadCallback, local ? SeekCallback : nullptr, local ? TellCallback : nullptr,
             local ? LengthCallback : nullptr, local ? EofCallback : nullptr, WriteCallback, MetadataCallback,
             ErrorCallback, this) != FLAC__STREAM_DECODER_INIT_STATUS_OK ||
        !FLAC__stream_decoder_process_until_end_of_metadata(decoder_) || refused_ || infoChannels_ > kMaxChannels ||
        (local && infoChannels_ == 0)) {
        // A local file begins with its STREAMINFO; a stream may have been joined after it.
        Close();
        return false;
    }
    // The first frame gives the rate and channels for the record and stays in pcm_ for the first
    // Read. open_ is still false, so DecodeFrame skips Gather, and input that runs dry ends the
    // opening instead of postponing it.
    if (DecodeFrame() != Step::Frame) {
        Close();
        return false;
    }
    if (input_ != nullptr) {
        input_->StopWaiting();
    }
    // Set before the call of Format below, which fills in a stream's figures only when open_ is
    // true.
    open_ = true;
    ResetFormat(static_cast<int32_t>(pcmRate_));
    format_->stereo = pcmChannels_ == 2 ? 1 : 0;
    framesOut_ = 0;
    secondsBefore_ = 0;
    // A stream taken over from another decoder keeps counting from the time already played there.
    linkSeconds_ = media_->SecondsPlayed();
    if (local && links_.size() > 1) {
        double seconds = 0;
        for (const OggFlacLink& link : links_) {
            // Divided link by link because rates may differ: 441000 samples at 44100 and 480000 at
            // 48000 make 20 seconds.
            seconds += static_cast<double>(link.samples) / link.sampleRate;
        }
        format_->totalSeconds = static_cast<int32_t>(seconds);
        // The min keeps the unsigned subtraction from wrapping if the metadata counted exceeds the
        // file's size.
        auto bytes = static_cast<double>(static_cast<uint64_t>(fileSize_) - std::min<uint64_t>(metadataBytes_, fileSize_));
        format_->bitrateKbps = seconds > 0 ? static_cast<int32_t>(bytes * 8.0 / seconds / 1000.0 + 0.5) : 0;
    } else if (local && totalSamples_ > 0) {
        format_->totalSeconds = static_cast<int32_t>(totalSamples_ / pcmRate_);
        // Kept as a fraction, so a file shorter than a second does not divide by zero.
        double seconds = static_cast<double>(totalSamples_) / pcmRate_;
        auto bytes = static_cast<double>(static_cast<uint64_t>(fileSize_) - std::min<uint64_t>(metadataBytes_, fileSize_));
        // 4000000 bytes of sound over 40 seconds give 800 kbps; the 0.5 rounds to the nearest.
        format_->bitrateKbps = static_cast<int32_t>(bytes * 8.0 / seconds / 1000.0 + 0.5);
    }
    Format();
    return true;
}

FlacDecoder::Step FlacDecoder::DecodeFrame()
{
    // Without a STREAMINFO size the first call gathers 16384 bytes; a largest frame of 20000 asks
    // for 40000, and one of 40000 is held to 65536.
    const size_t ahead = maxFrameBytes_ > 0
                             ? maxFrameBytes_
                             : std::clamp<size_t>(static_cast<size_t>(2 * largestFrame_), kMinFrameBytes, kMaxFrameBytes);
    // One libFLAC step may handle metadata or skip damaged bytes without giving a frame, so
    // several are tried, but a bounded number.
    for (int failures = 0; failures < kMaxReadFailures; ++failures) {
        // Returning before libFLAC is touched leaves its state whole, so the next Read can simply
        // try again.
        if (input_ != nullptr && open_ && !input_->Gather(ahead)) {
            return Step::Later;
        }
        // Emptied first, so that sound in pcm_ after the step can only have come from this step's
        // write callback.
        pcm_.clear();
        pcmAt_ = 0;
        bool ok = FLAC__stream_decoder_process_single(decoder_) != 0;
        if (!pcm_.empty()) {
            return Step::Frame;
        }
        FLAC__StreamDecoderState state = FLAC__stream_decoder_get_state(decoder_);
        if (input_ != nullptr && input_->OtherLinkAhead() && !refused_) {
            // The source moves on together with the bytes already taken from it and the time
            // played, and this decoder reports its end.
            PassOn(std::move(media_), input_->TakeLinkBytes(), input_->LinkKind(), PlayedSeconds());
            return Step::End;
        }
        // The end libFLAC saw is only the link's end when another link of the same stream waits
        // behind it.
        if (state == FLAC__STREAM_DECODER_END_OF_STREAM && input_ != nullptr && input_->LinkAhead() && !refused_) {
            if (!EnterLink()) {
                return Step::End;
            }
            continue;
        }
        if (state == FLAC__STREAM_DECODER_END_OF_STREAM && input_ == nullptr && link_ + 1 < links_.size() && !refused_) {
            const OggFlacLink& done = links_[link_];
            // The finished link is counted by its full sample count, and the two counters for the
            // time within a link are cleared with it, or its time would count twice. This is done
            // before EnterFileLink moves link_.
            linkSeconds_ += static_cast<double>(done.samples) / done.sampleRate;
            secondsBefore_ = 0;
            framesOut_ = 0;
            if (!EnterFileLink(link_ + 1)) {
                return Step::End;
            }
            continue;
        }
        // bytesWithoutFrame_ grows only in a stream's reads, so that limit never ends a local
        // file.
        if (refused_ || state == FLAC__STREAM_DECODER_END_OF_STREAM || bytesWithoutFrame_ > kMaxBytesWithoutFrame) {
            return Step::End;
        }
        // A failed read leaves the decoder aborted, whatever the step returned.
        if (!ok || state == FLAC__STREAM_DECODER_ABORTED) {
            // A stream that ran dry inside a frame: that frame is lost, the next one is looked for.
            if (input_ != nullptr && input_->Dry() && FLAC__stream_decoder_flush(decoder_)) {
                // After the flush libFLAC searches for the next frame's start. An open stream is
                // tried again at a later Read; one still being opened fails.
                return open_ ? Step::Later : Step::End;
            }
            return Step::End;
        }
    }
    return Step::End;
}

bool FlacDecoder::EnterLink()
{
    // Must come before the reset, since the metadata read below already takes its bytes from the
    // new link.
    input_->NextLink();
    // Zero lets MetadataCallback accept the new link's STREAMINFO; the frame sizes learnt from the
    // old link are dropped too. Unlike a file's link, one without STREAMINFO is let through.
    infoChannels_ = 0;
    maxFrameBytes_ = 0;
    largestFrame_ = 0;
    return FLAC__stream_decoder_reset(decoder_) && FLAC__stream_decoder_process_until_end_of_metadata(decoder_) &&
           !refused_ && infoChannels_ <= kMaxChannels;
}

void FlacDecoder::TakeGain(const FLAC__StreamMetadata_VorbisComment& comment)
{
    if (input_ != nullptr) {
        return;
    }
    // This class clears gain_ only in Start, so the comments of a chained file's later links go
    // into the same gain_.
    for (uint32_t i = 0; i < comment.num_comments; ++i) {
        const FLAC__StreamMetadata_VorbisComment_Entry& entry = comment.comments[i];
        gain_.TakeComment(std::string_view(reinterpret_cast<const char*>(entry.entry), entry.length));
    }
}

bool FlacDecoder::EnterFileLink(size_t link)
{
    // The bounds are set before the reset because its seek and the reads after it already use
    // them. link must be a valid index, and the time counters are left to the callers.
    link_ = link;
    linkStart_ = links_[link].start;
    linkEnd_ = links_[link].end;
    infoChannels_ = 0;
    maxFrameBytes_ = 0;
    // The reset seeks to the link's start (its offset 0) and takes the serial number it finds.
    return FLAC__stream_decoder_reset(decoder_) && FLAC__stream_decoder_process_until_end_of_metadata(decoder_) &&
           !refused_ && infoChannels_ >= 1 && infoChannels_ <= kMaxChannels;
}

void FlacDecoder::TellTitle(const FLAC__StreamMetadata_VorbisComment& comment)
{
    if (input_ == nullptr) {
        return;
    }
    // Each field's first entry: "NAME=value", the name in any case.
    auto field = [&comment](const char* name) -> std::string {
        const size_t length = std::strlen(name);
        for (uint32_t i = 0; i < comment.num_comments; ++i) {
            const FLAC__StreamMetadata_VorbisComment_Entry& entry = comment.comments[i];
            const auto* text = reinterpret_cast<const char*>(entry.entry);
            // The length test comes first, so text[length] lies inside the entry. For "TITLE=Song"
            // the name is 5 long, the sign is at index 5 and the value is the last 4 characters.
            if (entry.length > length && text[length] == '=' && strncasecmp(text, name, length) == 0) {
                return std::string(text + length + 1, entry.length - length - 1);
            }
        }
        return {};
    };
    std::string artist = field("ARTIST");
    std::string title = LinkTitle(artist.c_str(), field("TITLE").c_str());
    // A link that repeats the same title, or has none, posts nothing.
    if (!title.empty() && title != lastTitle_) {
        lastTitle_ = title;
        PostLinkTitle(window_, title);
    }
}

FLAC__StreamDecoderReadStatus FlacDecoder::ReadCallback(const FLAC__StreamDecoder*, FLAC__byte buffer[], size_t* bytes,
                                                        void* client)
{
    FlacDecoder* self = Self(client);
    if (self->input_ != nullptr) {
        // On entry *bytes is the room in libFLAC's buffer, on return the number of bytes put
        // there.
        size_t n = self->input_->Read(buffer, *bytes);
        *bytes = n;
        self->bytesWithoutFrame_ += n;
        // Stops libFLAC from searching endlessly within one step; DecodeFrame then finds the same
        // limit passed and ends the medium.
        if (self->bytesWithoutFrame_ > kMaxBytesWithoutFrame) {
            return FLAC__STREAM_DECODER_READ_STATUS_ABORT;
        }
        if (n == 0) {
            // The two cases must stay apart: DecodeFrame flushes and carries on after a dry abort,
            // but takes an end of stream as the end of the link or the medium.
            return self->input_->Dry() ? FLAC__STREAM_DECODER_READ_STATUS_ABORT : FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM;
        }
        return FLAC__STREAM_DECODER_READ_STATUS_CONTINUE;
    }
    uint32_t got = 0;
    const uint64_t left = self->linkEnd_ > self->filePosition_ ? self->linkEnd_ - self->filePosition_ : 0;
    // Held to the link's end, so libFLAC never reads into the next one: with 1000 bytes left a
    // request for 8192 reads 1000, and the next gets 0 and the end. The 1 GiB cap keeps the count
    // within 32 bits.
    auto count = static_cast<uint32_t>(std::min<uint64_t>(std::min<uint64_t>(*bytes, left), 1u << 30));
    if (count > 0 && !platform::ReadFile(self->file_, buffer, count, &got)) {
        *bytes = 0;
        return FLAC__STREAM_DECODER_READ_STATUS_ABORT;
    }
    self->filePosition_ += got;
    *bytes = got;
    return got == 0 ? FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM : FLAC__STREAM_DECODER_READ_STATUS_CONTINUE;
}

// A local file's offsets are the current link's: libFLAC sees each link as a file of its own.
FLAC__StreamDecoderSeekStatus FlacDecoder::SeekCallback(const FLAC__StreamDecoder*, FLAC__uint64 offset, void* client)
{
    FlacDecoder* self = Self(client);
    const uint64_t at = self->linkStart_ + offset;
    // An offset exactly at the link's end is allowed; the next read then reports the end.
    if (at > self->linkEnd_ || !platform::SeekFile(self->file_, static_cast<int64_t>(at), platform::SeekOrigin::Begin, nullptr)) {
        return FLAC__STREAM_DECODER_SEEK_STATUS_ERROR;
    }
    // Moved only after the seek succeeded, so it keeps matching the file.
    self->filePosition_ = at;
    return FLAC__STREAM_DECODER_SEEK_STATUS_OK;
}

FLAC__StreamDecoderTellStatus FlacDecoder::TellCallback(const FLAC__StreamDecoder*, FLAC__uint64* offset, void* client)
{
    FlacDecoder* self = Self(client);
    *offset = static_cast<FLAC__uint64>(self->filePosition_ - self->linkStart_);
    return FLAC__STREAM_DECODER_TELL_STATUS_OK;
}

// libFLAC bounds its search for a seek target by this length, so it must be the link's own and not
// the whole file's.
FLAC__StreamDecoderLengthStatus FlacDecoder::LengthCallback(const FLAC__StreamDecoder*, FLAC__uint64* length,
                                                            void* client)
{
    FlacDecoder* self = Self(client);
    *length = static_cast<FLAC__uint64>(self->linkEnd_ - self->linkStart_);
    return FLAC__STREAM_DECODER_LENGTH_STATUS_OK;
}

FLAC__bool FlacDecoder::EofCallback(const FLAC__StreamDecoder*, void* client)
{
    FlacDecoder* self = Self(client);
    return self->filePosition_ >= self->linkEnd_;
}

void FlacDecoder::MetadataCallback(const FLAC__StreamDecoder*, const FLAC__StreamMetadata* metadata, void* client)
{
    FlacDecoder* self = Self(client);
    // Each block has a 4-byte header outside its length: a STREAMINFO of 34 bytes adds 38, which
    // with the initial 4 makes 42.
    self->metadataBytes_ += 4 + metadata->length;
    if (metadata->type == FLAC__METADATA_TYPE_VORBIS_COMMENT) {
        self->TellTitle(metadata->data.vorbis_comment);
        self->TakeGain(metadata->data.vorbis_comment);
    }
    // A medium has one, first; another of a damaged one is not believed.
    if (metadata->type != FLAC__METADATA_TYPE_STREAMINFO || self->infoChannels_ != 0) {
        return;
    }
    const FLAC__StreamMetadata_StreamInfo& info = metadata->data.stream_info;
    // STREAMINFO may leave the total and the largest frame at 0 for unknown; Start then sets no
    // length or bit rate from the total, and DecodeFrame falls back on the frames seen.
    self->totalSamples_ = info.total_samples;
    self->maxFrameBytes_ = info.max_framesize;
    self->infoChannels_ = info.channels;
}

FLAC__StreamDecoderWriteStatus FlacDecoder::WriteCallback(const FLAC__StreamDecoder*, const FLAC__Frame* frame,
                                                          const FLAC__int32* const buffer[], void* client)
{
    return Self(client)->TakeFrame(*frame, buffer);
}

FLAC__StreamDecoderWriteStatus FlacDecoder::TakeFrame(const FLAC__Frame& frame, const FLAC__int32* const buffer[])
{
    const FLAC__FrameHeader& header = frame.header;
    // refused_ outlives the abort, so DecodeFrame and Start can tell a format that cannot be
    // played from a failed read and do not try to recover.
    if (header.channels == 0 || header.channels > kMaxChannels || header.sample_rate == 0) {
        refused_ = true;
        return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
    }
    // An estimate from the bytes handed over since the last frame, which include what libFLAC
    // buffered ahead. It stays 0 for a local file.
    largestFrame_ = std::max(largestFrame_, bytesWithoutFrame_);
    bytesWithoutFrame_ = 0;
    // The frame's format is only noted here. The record changes in EnterFormat, when Read reaches
    // this sound.
    pcmRate_ = header.sample_rate;
    pcmChannels_ = header.channels;
    // Two bytes per sample: a stereo block of 4096 takes 16384 bytes.
    pcm_.resize(size_t{header.blocksize} * header.channels * 2);
    pcmAt_ = 0;
    uint8_t* out = pcm_.data();
    const uint32_t bits = header.bits_per_sample;
    if (header.channels == 1) {
        // The dither state is worked on as a local copy and written back after the block, so the
        // noise shaping runs on unbroken into the next frame.
        DitherState mono = gDither[0];
        for (uint32_t i = 0; i < header.blocksize; ++i) {
            out = PutPcm16(out, ToSample(buffer[0][i], bits, &mono));
        }
        gDither[0] = mono;
    } else {
        DitherState l = gDither[0];
        DitherState r = gDither[1];
        for (uint32_t i = 0; i < header.blocksize; ++i) {
            out = PutPcm16(out, ToSample(buffer[0][i], bits, &l));
            out = PutPcm16(out, ToSample(buffer[1][i], bits, &r));
        }
        gDither[0] = l;
        gDither[1] = r;
    }
    return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
}

bool FlacDecoder::EnterFormat()
{
    auto rate = static_cast<int32_t>(pcmRate_);
    int32_t stereo = pcmChannels_ == 2 ? 1 : 0;
    if (rate == format_->sampleRate && stereo == format_->stereo) {
        return false;
    }
    // Turned into seconds while the record still has the old rate: 441000 frames at 44100 become
    // 10 seconds. After the change the same count would mean another time.
    secondsBefore_ += static_cast<double>(framesOut_) / format_->sampleRate;
    framesOut_ = 0;
    format_->sampleRate = rate;
    format_->stereo = stereo;
    return true;
}

// Returns 0 at the end of the medium, possibly with the last bytes in the same call, so the caller
// must use *count either way. A result of 1 with few or no bytes means more may follow.
int32_t FlacDecoder::Read(void* destination, uint32_t* count)
{
    if (!open_) {
        *count = 0;
        return 0;
    }
    auto* out = static_cast<uint8_t*>(destination);
    const uint32_t frameBytes = FrameBytes();
    // Rounded down to whole sample frames: with 4-byte frames a request for 1023 bytes gives at
    // most 1020. frameBytes stays valid for the whole call because a change of format ends the
    // loop.
    const uint32_t wanted = *count / frameBytes * frameBytes;
    uint32_t written = 0;
    while (written < wanted) {
        if (pcmAt_ < pcm_.size()) {
            if (EnterFormat()) {
                break;  // the new format's sound follows in the next read, once the record tells it
            }
            auto n = static_cast<uint32_t>(std::min<size_t>(pcm_.size() - pcmAt_, wanted - written));
            std::memcpy(out + written, pcm_.data() + pcmAt_, n);
            pcmAt_ += n;
            written += n;
            framesOut_ += n / frameBytes;
            continue;
        }
        // Reached only when pcm_ is used up, as DecodeFrame discards whatever is still in it.
        Step step = DecodeFrame();
        if (step == Step::Later) {
            break;
        }
        if (step == Step::End) {
            *count = written;
            return 0;
        }
    }
    *count = written;
    return 1;
}

void FlacDecoder::Rebuffer()
{
    if (input_ != nullptr) {
        media_->Rebuffer();
    }
}

void FlacDecoder::Seek(int32_t position, int32_t scale)
{
    // Without a known total there is nothing to take the fraction of; a chained file uses the sum
    // of its links instead.
    if (!open_ || input_ != nullptr || scale <= 0 || (totalSamples_ == 0 && links_.size() <= 1)) {
        return;
    }
    double f = std::clamp(static_cast<double>(position) / scale, 0.0, 1.0);
    // Must precede the seek, during which libFLAC already calls the write callback with the
    // target's frame. Clearing afterwards would lose that sound.
    pcm_.clear();
    pcmAt_ = 0;
    if (links_.size() > 1) {
        SeekChained(f);
        return;
    }
    // Held to the last sample: of 1000000 samples, 50 / 100 goes to 500000 and 100 / 100 to
    // 999999.
    auto target = std::min(static_cast<uint64_t>(static_cast<double>(totalSamples_) * f), totalSamples_ - 1);
    // The frame that holds the target is handed over from the target on.
    if (FLAC__stream_decoder_seek_absolute(decoder_, target)) {
        framesOut_ = target;
    } else if (FLAC__stream_decoder_get_state(decoder_) == FLAC__STREAM_DECODER_SEEK_ERROR) {
        // After a seek error libFLAC decodes nothing more until it is flushed.
        FLAC__stream_decoder_flush(decoder_);
    }
}

void FlacDecoder::SeekChained(double fraction)
{
    double total = 0;
    for (const OggFlacLink& link : links_) {
        total += static_cast<double>(link.samples) / link.sampleRate;
    }
    // The link the time falls in (the last for the very end), and the seconds before it.
    double target = total * fraction;
    double before = 0;
    size_t link = 0;
    // Stops short of the last link, so rounding cannot run past the list. With links of 10 and 20
    // seconds, a fraction of 0.5 is second 15: the second link, 5 seconds in.
    for (; link + 1 < links_.size(); ++link) {
        double seconds = static_cast<double>(links_[link].samples) / links_[link].sampleRate;
        if (target < before + seconds) {
            break;
        }
        before += seconds;
    }
    const OggFlacLink& to = links_[link];
    // Also keeps the samples - 1 below from wrapping.
    if (to.samples == 0) {
        return;
    }
    auto sample = std::min(static_cast<uint64_t>((target - before) * to.sampleRate), to.samples - 1);
    // The sample number counts from the link's own start, so libFLAC must be on that link before
    // it seeks.
    if (link != link_ && !EnterFileLink(link)) {
        open_ = false;  // the file changed under the decoder: it ends
        return;
    }
    linkSeconds_ = before;
    secondsBefore_ = 0;
    // The link's format from its first sound on, so that the output is ready for it.
    format_->sampleRate = static_cast<int32_t>(to.sampleRate);
    // The counter set below is in the new link's rate. With the old format left in the record,
    // EnterFormat would turn it into seconds at the wrong rate.
    format_->stereo = to.channels == 2 ? 1 : 0;
    if (FLAC__stream_decoder_seek_absolute(decoder_, sample)) {
        framesOut_ = sample;
    } else {
        // The seek failed, so the position shown falls back to the link's beginning.
        framesOut_ = 0;
        if (FLAC__stream_decoder_get_state(decoder_) == FLAC__STREAM_DECODER_SEEK_ERROR) {
            FLAC__stream_decoder_flush(decoder_);
        }
    }
}

AudioFormat* FlacDecoder::Format()
{
    if (open_ && input_ != nullptr) {
        format_->totalSeconds = Position();
        // This decoder's own: what it received was not played before it took the stream over.
        double seconds = secondsBefore_ + static_cast<double>(framesOut_) / format_->sampleRate;
        // Under a second the figure would swing wildly, and at 0 it would divide by zero. Later,
        // 160000 bytes over 10 seconds give 128 kbps.
        if (seconds >= 1.0) {
            auto kbps = static_cast<int32_t>(static_cast<double>(input_->Received()) * 8.0 / seconds / 1000.0 + 0.5);
            if (format_->bitrateKbps != kbps) {
                format_->bitrateKbps = kbps;
            }
        }
    }
    return format_.get();
}

double FlacDecoder::PlayedSeconds() const
{
    if (!open_ || format_->sampleRate <= 0) {
        return 0;
    }
    // Counts sound delivered, not sound decoded: 10 seconds of earlier links and 22050 frames at
    // 44100 make 10.5, which Position cuts to 10.
    return linkSeconds_ + secondsBefore_ + static_cast<double>(framesOut_) / format_->sampleRate;
}

int32_t FlacDecoder::Position()
{
    return static_cast<int32_t>(PlayedSeconds());
}

void FlacDecoder::Close()
{
    // libFLAC goes first because its callbacks use the members below, then input_, which was given
    // media_'s raw pointer. file_ belongs to media_ and is only forgotten here. Every step
    // tolerates being repeated, so a failed Start and the destructor may both call this.
    if (decoder_ != nullptr) {
        FLAC__stream_decoder_delete(decoder_);
        decoder_ = nullptr;
    }
    open_ = false;
    input_.reset();
    media_.reset();
    window_ = nullptr;
    file_ = platform::kInvalidFile;
    links_.clear();
    pcm_.clear();
    pcmAt_ = 0;
}

}  // namespace vexacast
