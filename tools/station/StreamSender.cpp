#include "tools/station/StreamSender.h"

#include <algorithm>
#include <cstdlib>

#include "platform/Thread.h"
#include "tools/station/ReplyHead.h"

using namespace vexacast;

namespace station {

StreamSender::StreamSender(Connection& connection, const StationOptions& options, const AudioLoop& audio)
    : connection_(connection),
      options_(options),
      audio_(audio),
      metadata_(options),
      faultContent_(options.endlessHeader),
      fault_(options.endlessHeader || options.garbageAfterHeader),
      position_(audio.begin)
{
}

void StreamSender::Serve(const Request& request)
{
    if (options_.stallOpen) {
        connection_.HoldUntilClientGone();
        return;
    }
    if (StatusCode(options_) != 200) {
        SendErrorPage(connection_, request.SplitHeader(options_.splitHeader), options_);
        return;
    }
    bool metadata = !options_.noMetaint && request.wantsMetadata;
    if (!SendStreamHead(request, metadata)) {
        return;
    }
    interval_ = metadata && !fault_ ? std::strtol(options_.metaintText.c_str(), nullptr, 0) : 0;
    untilMetadata_ = interval_;
    start_ = platform::NowMs();
    long long limit = options_.stallAfter >= 0 ? options_.stallAfter : options_.closeAfter;
    for (;;) {
        uint64_t due = DueBytes();
        if (audioSent_ >= due) {
            platform::SleepMs(10);
            continue;
        }
        FillChunk(std::min<uint64_t>(due - audioSent_, 16384));
        bool last = limit >= 0 && bodySent_ + static_cast<long long>(chunk_.size()) >= limit;
        if (last) {
            chunk_.resize(static_cast<size_t>(limit - bodySent_));
        }
        if (!SendChunk()) {
            return;
        }
        if (last) {
            if (options_.stallAfter >= 0) {
                connection_.HoldUntilClientGone();
            }
            return;
        }
    }
}

bool StreamSender::SendStreamHead(const Request& request, bool metadata)
{
    std::string head = options_.statusLine + "\r\nicy-name:" + options_.name +
                       "\r\nicy-genre:Demo\r\nContent-Type: " + options_.contentType + "\r\nicy-br:" +
                       std::to_string(static_cast<int>(audio_.bytesPerSecond * 8 / 1000 + 0.5)) +
                       "\r\nicy-pub:0\r\n";
    if (metadata) {
        head += "icy-metaint:" + options_.metaintText + "\r\n";
    }
    if (!options_.endlessHeader) {
        head += "\r\n";
    }
    return SendHead(connection_, head, request.SplitHeader(options_.splitHeader), options_);
}

uint64_t StreamSender::DueBytes() const
{
    double elapsed = static_cast<double>(platform::NowMs() - start_) / 1000.0;
    return static_cast<uint64_t>(options_.burst + elapsed * audio_.bytesPerSecond * options_.speed);
}

void StreamSender::FillChunk(uint64_t budget)
{
    chunk_.clear();
    while (budget > 0) {
        if (interval_ > 0 && untilMetadata_ == 0) {
            chunk_ += metadata_.Next(static_cast<double>(audioSent_) / audio_.bytesPerSecond);
            untilMetadata_ = interval_;
        }
        size_t take = std::min<size_t>(budget, audio_.end - position_);
        if (interval_ > 0) {
            take = std::min<size_t>(take, static_cast<size_t>(untilMetadata_));
            untilMetadata_ -= static_cast<long>(take);
        }
        if (fault_) {
            faultContent_.Append(&chunk_, take);
        } else {
            chunk_.append(reinterpret_cast<const char*>(audio_.bytes.data() + position_), take);
        }
        position_ += take;
        if (position_ == audio_.end) {
            position_ = audio_.begin;
        }
        budget -= take;
        audioSent_ += take;
    }
}

bool StreamSender::SendChunk()
{
    // The pause falls inside this chunk: its head goes now, the rest after the pause, and the
    // pace starts again from there, as if the pause had not been.
    if (!paused_ && options_.pauseAfter >= 0 &&
        bodySent_ + static_cast<long long>(chunk_.size()) >= options_.pauseAfter) {
        auto head = static_cast<size_t>(options_.pauseAfter - bodySent_);
        if (!SendBody(chunk_.substr(0, head))) {
            return false;
        }
        bodySent_ += static_cast<long long>(head);
        chunk_.erase(0, head);
        uint64_t pauseStart = platform::NowMs();
        platform::SleepMs(options_.pauseMs);
        start_ += platform::NowMs() - pauseStart;
        paused_ = true;
    }
    if (!SendBody(chunk_)) {
        return false;
    }
    bodySent_ += static_cast<long long>(chunk_.size());
    return true;
}

bool StreamSender::SendBody(const std::string& piece)
{
    size_t atOnce = piece.size();
    if (options_.drip > 0) {
        long long left = static_cast<long long>(options_.burst) - bodySent_;
        atOnce = left <= 0 ? 0 : std::min<size_t>(piece.size(), static_cast<size_t>(left));
    }
    if (!connection_.Send(piece.data(), atOnce)) {
        return false;
    }
    auto gapMs = static_cast<uint32_t>(1000.0 / std::max(options_.drip, 1e-3));
    for (size_t i = atOnce; i < piece.size(); ++i) {
        platform::SleepMs(gapMs);
        if (!connection_.Send(piece.data() + i, 1)) {
            return false;
        }
    }
    return true;
}

}  // namespace station
