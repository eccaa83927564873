/*
 * Walks a chained Ogg FLAC file page by page and notes a link wherever a new group of streams
 * begins with a FLAC header. A link stays open until the next one begins or the walk ends; only
 * then does finish fill in its end and, if needed, its samples. The walk follows one serial number
 * per link, that of the link's first page.
 */
#include "decoders/OggFlacLinks.h"

#include <algorithm>

#include "decoders/FlacHeader.h"
#include "decoders/OggPages.h"

namespace vexacast {

std::vector<OggFlacLink> ReadOggFlacLinks(const ReadAt& readAt, uint64_t fileSize)
{
    std::vector<OggFlacLink> links;
    uint32_t serial = 0;
    int64_t lastGranule = -1;
    bool previousBegan = false;
    bool foreign = false;  // the page before began a stream: the same link's group of them
    auto finish = [&links, &lastGranule](uint64_t end) {
        OggFlacLink& link = links.back();
        link.end = end;
        // A STREAMINFO count of 0 means unknown.
        if (link.samples == 0 && lastGranule > 0) {
            link.samples = static_cast<uint64_t>(lastGranule);
        }
    };
    uint64_t offset = 0;
    OggPage page;
    while (offset < fileSize && ReadOggPage(readAt, offset, &page)) {
        // Streams multiplexed in one link have their first pages side by side, so only the first
        // of such a run opens a link.
        if (page.beginsStream && !previousBegan) {
            uint8_t head[kFlacHeadBytes];
            auto size = static_cast<uint32_t>(std::min<uint64_t>(sizeof head, fileSize - offset));
            FlacStreamInfo info;
            if (!readAt(offset, head, size) || !ParseFlacStreamInfo(head, size, &info) || info.sampleRate == 0) {
                foreign = true;  // a link of another codec: what follows is not played here
                break;
            }
            if (!links.empty()) {
                finish(offset);
            }
            links.push_back({offset, 0, info.totalSamples, info.sampleRate, info.channels});
            serial = page.serial;
            // Forgotten here, or a link without granule positions would take over the length of
            // the one before.
            lastGranule = -1;
        }
        previousBegan = page.beginsStream;
        if (!links.empty() && page.serial == serial && page.granule >= 0) {
            lastGranule = page.granule;
        }
        offset += page.bytes;
    }
    if (!links.empty()) {
        // After a foreign link the last one ends where that begins; after a damaged page it still
        // runs to the end of the file.
        finish(foreign ? offset : fileSize);
    }
    return links;
}

}  // namespace vexacast
