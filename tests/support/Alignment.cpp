#include "support/Alignment.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace media {

std::vector<Span> DigitalSilences(const std::vector<int16_t>& samples, int channels, size_t minFrames,
                                  size_t from)
{
    auto width = static_cast<size_t>(channels);
    size_t frames = samples.size() / width;
    std::vector<Span> runs;
    size_t start = from;
    bool inRun = false;
    for (size_t f = from; f < frames; ++f) {
        auto first = samples.begin() + static_cast<long>(f * width);
        bool zero = std::all_of(first, first + channels, [](int16_t s) { return s == 0; });
        if (zero && !inRun) {
            start = f;
            inRun = true;
        } else if (!zero && inRun) {
            if (f - start >= minFrames) {
                runs.push_back({start, f});
            }
            inRun = false;
        }
    }
    if (inRun && frames - start >= minFrames) {
        runs.push_back({start, frames});
    }
    return runs;
}

SourceAlignment::SourceAlignment(const std::vector<int16_t>& played, const std::vector<int16_t>& source,
                                 int channels, uint32_t sampleRate, size_t blockFrames, int tolerance,
                                 size_t from)
    : played_(played),
      source_(source),
      channels_(channels),
      sampleRate_(sampleRate),
      blockFrames_(blockFrames),
      tolerance_(tolerance)
{
    Block last;  // the last block located
    for (size_t at = from; blockFrames_ > 0 && at + blockFrames_ <= PlayedFrames(); at += blockFrames_) {
        Block block;
        block.played = at;
        auto first = played_.begin() + static_cast<long>(at) * channels_;
        block.silent = std::all_of(first, first + static_cast<long>(blockFrames_) * channels_,
                                   [](int16_t s) { return s == 0; });
        if (!block.silent) {
            long lead = last.source < 0 ? -1 : last.source + static_cast<long>(at - last.played);
            block.source = lead >= 0 && MatchesAt(at, lead, blockFrames_) ? lead : Find(at);
        }
        blocks_.push_back(block);
        if (block.source >= 0) {
            last = block;
        }
    }
}

bool SourceAlignment::MatchesAt(size_t playedFrame, long sourceFrame, size_t frames) const
{
    if (sourceFrame < 0 || static_cast<size_t>(sourceFrame) + frames > SourceFrames() ||
        playedFrame + frames > PlayedFrames()) {
        return false;
    }
    auto width = static_cast<size_t>(channels_);
    const int16_t* p = played_.data() + playedFrame * width;
    const int16_t* s = source_.data() + static_cast<size_t>(sourceFrame) * width;
    for (size_t i = 0; i < frames * width; ++i) {
        if (std::abs(p[i] - s[i]) > tolerance_) {
            return false;
        }
    }
    return true;
}

long SourceAlignment::Find(size_t playedFrame) const
{
    for (size_t s = 0; s + blockFrames_ <= SourceFrames(); ++s) {
        if (MatchesAt(playedFrame, static_cast<long>(s), blockFrames_)) {
            return static_cast<long>(s);
        }
    }
    return -1;
}

size_t SourceAlignment::Located() const
{
    return static_cast<size_t>(
        std::count_if(blocks_.begin(), blocks_.end(), [](const Block& b) { return b.source >= 0; }));
}

SourceAlignment::Reach SourceAlignment::Forward(size_t frame, long source, size_t limit) const
{
    while (frame < limit && MatchesAt(frame, source, 1)) {
        ++frame;
        ++source;
    }
    return {frame, source};
}

SourceAlignment::Reach SourceAlignment::Back(size_t frame, long source, size_t limit) const
{
    while (frame > limit && source > 0 && MatchesAt(frame - 1, source - 1, 1)) {
        --frame;
        --source;
    }
    return {frame, source};
}

long SourceAlignment::Step(long from, long to) const
{
    auto length = static_cast<long>(SourceFrames());
    long step = (to - from) % length;
    if (step > length / 2) {
        step -= length;
    } else if (step < -length / 2) {
        step += length;
    }
    return step;
}

std::string SourceAlignment::Replays() const
{
    std::string replays;
    const Block* before = nullptr;
    for (size_t i = 0; i < blocks_.size(); ++i) {
        const Block& block = blocks_[i];
        if (block.source < 0) {
            continue;
        }
        long lead = before == nullptr ? -1 : before->source + static_cast<long>(block.played - before->played);
        if (before != nullptr && block.source != lead) {
            // Where the sound before reached, and where this sound took the source up, to the frame.
            Reach reached = Forward(before->played + blockFrames_, before->source + static_cast<long>(blockFrames_),
                                    block.played);
            Reach resumed = Back(block.played, block.source, reached.frame);
            long step = Step(reached.source, resumed.source);
            if (step < 0) {
                // As much as the sound goes straight on from here, up to what was heard already.
                size_t end = block.played + blockFrames_;
                for (size_t j = i + 1; j < blocks_.size(); ++j) {
                    if (blocks_[j].source != block.source + static_cast<long>(blocks_[j].played - block.played)) {
                        break;
                    }
                    end = blocks_[j].played + blockFrames_;
                }
                long twice = std::min<long>(-step, static_cast<long>(end - resumed.frame));
                replays += (replays.empty() ? "at " : "; at ") + Seconds(static_cast<long>(resumed.frame)) +
                           " of the recording the sound goes back to " + Seconds(resumed.source) +
                           " of the source after it had reached " + Seconds(reached.source) + ": " + Seconds(twice) +
                           " of the source from " + Seconds(resumed.source) + " on heard twice";
            }
        }
        before = &block;
    }
    return replays;
}

long SourceAlignment::ReachedBefore(size_t end) const
{
    for (auto it = blocks_.rbegin(); it != blocks_.rend(); ++it) {
        if (it->source >= 0 && it->played + blockFrames_ <= end) {
            return Forward(it->played + blockFrames_, it->source + static_cast<long>(blockFrames_), end).source;
        }
    }
    return -1;
}

long SourceAlignment::ResumedAfter(size_t begin) const
{
    for (const Block& block : blocks_) {
        if (block.source >= 0 && block.played >= begin) {
            return Back(block.played, block.source, begin).source;
        }
    }
    return -1;
}

std::string SourceAlignment::CheckContinuations(const std::vector<Span>& gaps, size_t maxSkipFrames) const
{
    for (const Span& gap : gaps) {
        long reached = ReachedBefore(gap.begin);
        long resumed = ResumedAfter(gap.end);
        std::string where = "the gap of silence at " +
                            Range(static_cast<long>(gap.begin), static_cast<long>(gap.end)) + " of the recording";
        if (reached < 0) {
            return "no sound of the source before " + where;
        }
        if (resumed < 0) {
            return "no sound of the source after " + where;
        }
        long step = Step(reached, resumed);
        if (step < 0) {
            return "after " + where + " the sound goes back to " + Seconds(resumed) +
                   " of the source, which had reached " + Seconds(reached) + ": " + Seconds(-step) + " heard twice";
        }
        if (static_cast<size_t>(step) > maxSkipFrames) {
            return "after " + where + " the sound takes the source up at " + Seconds(resumed) +
                   ", which had reached " + Seconds(reached) + ": " + Seconds(step) + " lost, more than " +
                   Seconds(static_cast<long>(maxSkipFrames));
        }
    }
    return "";
}

std::string SourceAlignment::Map() const
{
    std::string text;
    size_t i = 0;
    while (i < blocks_.size()) {
        size_t j = i + 1;
        if (blocks_[i].source >= 0) {
            while (j < blocks_.size() && blocks_[j].source == blocks_[j - 1].source + static_cast<long>(blockFrames_)) {
                ++j;
            }
        } else {
            while (j < blocks_.size() && blocks_[j].source < 0 && blocks_[j].silent == blocks_[i].silent) {
                ++j;
            }
        }
        auto begin = static_cast<long>(blocks_[i].played);
        auto end = static_cast<long>(blocks_[j - 1].played + blockFrames_);
        text += (text.empty() ? "" : "; ") + Range(begin, end) + ": ";
        if (blocks_[i].source >= 0) {
            text += "source " + Range(blocks_[i].source, blocks_[i].source + (end - begin));
        } else {
            text += blocks_[i].silent ? "silence" : "?";
        }
        i = j;
    }
    return text;
}

std::string SourceAlignment::Seconds(long frames) const
{
    char text[32];
    std::snprintf(text, sizeof(text), "%.2f s", static_cast<double>(frames) / sampleRate_);
    return text;
}

std::string SourceAlignment::Range(long begin, long end) const
{
    std::string first = Seconds(begin);
    return first.substr(0, first.size() - 2) + "-" + Seconds(end);
}

}  // namespace media
