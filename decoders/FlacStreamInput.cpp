#include "decoders/FlacStreamInput.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "input/MediaSource.h"
#include "input/StreamContent.h"

namespace vexacast {

namespace {

constexpr size_t kReadBytes = 16384;
// The Ogg mapping's first packet: 0x7F "FLAC", its version (2 bytes) and header count (2),
// before the native "fLaC" and STREAMINFO.
constexpr size_t kMappingHead = 9;

}  // namespace

FlacStreamInput::FlacStreamInput(MediaSource* media) : media_(media)
{
    ogg_sync_init(&sync_);
    ogg_stream_init(&stream_, 0);
}

FlacStreamInput::~FlacStreamInput()
{
    ogg_stream_clear(&stream_);
    ogg_sync_clear(&sync_);
}

bool FlacStreamInput::Begin()
{
    while (end_ - begin_ < 4 && !ended_) {
        Take(true);
    }
    ogg_ = end_ - begin_ >= 4 && std::memcmp(staged_.data() + begin_, "OggS", 4) == 0;
    if (ogg_) {
        // What came so far is pages, not yet FLAC.
        size_t size = end_ - begin_;
        std::memcpy(ogg_sync_buffer(&sync_, static_cast<long>(size)), staged_.data() + begin_, size);
        ogg_sync_wrote(&sync_, static_cast<long>(size));
        begin_ = end_ = 0;
        stagedTotal_ = 0;
        TakePages();
    }
    return ogg_;
}

uint8_t* FlacStreamInput::Room(size_t size)
{
    if (begin_ == end_) {
        begin_ = end_ = 0;
    }
    if (staged_.size() - end_ < size) {
        if (begin_ > 0) {
            std::memmove(staged_.data(), staged_.data() + begin_, end_ - begin_);
            end_ -= begin_;
            begin_ = 0;
        }
        if (staged_.size() - end_ < size) {
            staged_.resize(end_ + size);
        }
    }
    return staged_.data() + end_;
}

void FlacStreamInput::Stage(const uint8_t* bytes, size_t size)
{
    std::memcpy(Room(size), bytes, size);
    end_ += size;
    stagedTotal_ += size;
}

// Every whole packet of the pages that have come, staged as native FLAC. A page that begins a
// link starts the stream state anew, whatever came before.
void FlacStreamInput::TakePages()
{
    ogg_page page;
    while (linkKind_ == MediaKind::None && ogg_sync_pageout(&sync_, &page) == 1) {
        if (ogg_page_bos(&page) != 0) {
            std::vector<uint8_t> bytes(page.header, page.header + page.header_len);
            bytes.insert(bytes.end(), page.body, page.body + page.body_len);
            MediaKind kind = OggKindAtStart(bytes.data(), bytes.size());
            if (kind != MediaKind::None && kind != MediaKind::Flac) {
                // This page and everything after it belong to the link's own decoder.
                linkKind_ = kind;
                otherLinkAt_ = stagedTotal_;
                linkBytes_ = std::move(bytes);
                linkBytes_.insert(linkBytes_.end(), sync_.data + sync_.returned, sync_.data + sync_.fill);
                ogg_sync_reset(&sync_);
                return;
            }
            ogg_stream_reset_serialno(&stream_, ogg_page_serialno(&page));
            linkStarted_ = true;
        }
        if (!linkStarted_ || ogg_stream_pagein(&stream_, &page) != 0) {
            continue;  // before the first link's start, or a page of another logical stream
        }
        ogg_packet packet;
        int got = 0;
        while ((got = ogg_stream_packetout(&stream_, &packet)) != 0) {
            if (got < 0) {
                continue;  // a hole: the packet after it is whole again
            }
            const auto* bytes = static_cast<const uint8_t*>(packet.packet);
            auto size = static_cast<size_t>(packet.bytes);
            if (packet.b_o_s != 0) {
                if (stagedTotal_ > 0) {
                    links_.push_back(stagedTotal_);
                }
                if (size >= kMappingHead && std::memcmp(bytes, "\x7f" "FLAC", 5) == 0) {
                    bytes += kMappingHead;
                    size -= kMappingHead;
                }
            }
            Stage(bytes, size);
            packets_.push_back(stagedTotal_);
            // A frame begins with its sync code; metadata blocks never do.
            if (size >= 2 && bytes[0] == 0xFF && (bytes[1] & 0xFE) == 0xF8) {
                frameEnd_ = stagedTotal_;
            }
        }
    }
}

bool FlacStreamInput::Take(bool wait)
{
    if (ended_ || linkKind_ != MediaKind::None) {
        return false;
    }
    uint32_t got = 0;
    int32_t ok = 0;
    if (ogg_) {
        char* room = ogg_sync_buffer(&sync_, static_cast<long>(kReadBytes));
        ok = wait ? media_->Read(room, kReadBytes, &got) : media_->ReadReady(room, kReadBytes, &got);
        ogg_sync_wrote(&sync_, static_cast<long>(got));
        TakePages();
    } else {
        uint8_t* room = Room(kReadBytes);
        ok = wait ? media_->Read(room, kReadBytes, &got) : media_->ReadReady(room, kReadBytes, &got);
        end_ += got;
        stagedTotal_ += got;
    }
    received_ += got;
    // A local file (the fuzzers' stand-in for a stream) ends with a read of nothing.
    ended_ = ok == 0 || (got == 0 && media_->IsLocal());
    return got > 0;
}

bool FlacStreamInput::Gather(size_t ahead)
{
    // Ogg: the library holds no more than the packet it reads, so that a whole frame packet
    // beyond what it read is all it needs.
    auto enough = [this, ahead] { return ogg_ ? frameEnd_ > readTotal_ : end_ - begin_ >= ahead; };
    while (!enough() && Take(false)) {
    }
    return enough() || ended_ || linkKind_ != MediaKind::None;
}

size_t FlacStreamInput::Read(uint8_t* destination, size_t count)
{
    dry_ = false;
    if (LinkAhead() || OtherLinkAhead()) {
        return 0;
    }
    // While opening, up to the source's read wait at a time until it brings something or ends.
    while (begin_ == end_ && waiting_ && !ended_ && linkKind_ == MediaKind::None) {
        Take(true);
    }
    dry_ = begin_ == end_ && !ended_ && linkKind_ == MediaKind::None;
    size_t n = std::min(count, end_ - begin_);
    while (!packets_.empty() && packets_.front() <= readTotal_) {
        packets_.pop_front();
    }
    if (!packets_.empty()) {
        n = std::min<size_t>(n, packets_.front() - readTotal_);  // up to the packet's end, which a link's start is too
    }
    std::memcpy(destination, staged_.data() + begin_, n);
    begin_ += n;
    readTotal_ += n;
    return n;
}

std::vector<uint8_t> FlacStreamInput::TakeLinkBytes()
{
    return std::move(linkBytes_);
}

}  // namespace vexacast
