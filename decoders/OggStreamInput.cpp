#include "decoders/OggStreamInput.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "input/MediaSource.h"
#include "input/StreamContent.h"

namespace vexacast {

OggStreamInput::OggStreamInput(MediaSource* media, MediaKind kind) : media_(media), kind_(kind)
{
    ogg_sync_init(&sync_);
}

OggStreamInput::~OggStreamInput()
{
    ogg_sync_clear(&sync_);
}

bool OggStreamInput::SourceEnded(int32_t ok, uint32_t got) const
{
    // A local file (the fuzzers' stand-in for a stream) ends with a read of nothing.
    return ok == 0 || (got == 0 && media_->IsLocal() != 0);
}

bool OggStreamInput::StagePage()
{
    if (linkKind_ != MediaKind::None) {
        return false;
    }
    ogg_page page;
    int got = 0;
    while ((got = ogg_sync_pageout(&sync_, &page)) != 0) {
        if (got < 0) {
            continue;  // bytes between pages, which the library would pass over too
        }
        const size_t header = static_cast<size_t>(page.header_len);
        const size_t body = static_cast<size_t>(page.body_len);
        staged_.resize(header + body);
        std::memcpy(staged_.data(), page.header, header);
        std::memcpy(staged_.data() + header, page.body, body);
        if (ogg_page_bos(&page) != 0) {
            MediaKind kind = OggKindAtStart(staged_.data(), staged_.size());
            if (kind != MediaKind::None && kind != kind_) {
                // This page and everything after it belong to the link's own decoder.
                linkKind_ = kind;
                linkBytes_ = staged_;
                linkBytes_.insert(linkBytes_.end(), sync_.data + sync_.returned, sync_.data + sync_.fill);
                ogg_sync_reset(&sync_);
                begin_ = end_ = 0;
                return false;
            }
        }
        begin_ = 0;
        end_ = staged_.size();
        return true;
    }
    return false;
}

size_t OggStreamInput::Read(void* destination, size_t count)
{
    dry_ = false;
    while (begin_ == end_ && !StagePage() && !ended_ && linkKind_ == MediaKind::None) {
        // While opening, up to the source's read wait at a time until it brings something or ends.
        uint32_t got = 0;
        char* room = ogg_sync_buffer(&sync_, static_cast<long>(kCapacity));
        int32_t ok = waiting_ ? media_->Read(room, static_cast<uint32_t>(kCapacity), &got)
                              : media_->ReadReady(room, static_cast<uint32_t>(kCapacity), &got);
        ogg_sync_wrote(&sync_, static_cast<long>(got));
        ended_ = SourceEnded(ok, got);
        if (got == 0 && !waiting_) {
            break;
        }
    }
    dry_ = begin_ == end_ && !ended_ && linkKind_ == MediaKind::None;
    size_t n = std::min(count, end_ - begin_);
    if (n > 0) {
        std::memcpy(destination, staged_.data() + begin_, n);
    }
    begin_ += n;
    return n;
}

std::vector<uint8_t> OggStreamInput::TakeLinkBytes()
{
    return std::move(linkBytes_);
}

}  // namespace vexacast
