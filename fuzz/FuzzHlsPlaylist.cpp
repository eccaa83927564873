// An HLS playlist as fetched: whatever it reads as must hold together, and so must the choices
// made from it and its URIs resolved against a playlist URL and against its own first line.
#include <strings.h>

#include <cstdlib>
#include <string>
#include <string_view>

#include "input/HlsAttributeList.h"
#include "input/HlsLiveEdge.h"
#include "input/HlsPlaylist.h"
#include "input/HlsVariantChoice.h"
#include "input/UriReference.h"

using namespace vexacast;

namespace {

void Require(bool condition)
{
    if (!condition) {
        std::abort();
    }
}

void CheckResolved(std::string_view firstLine, const std::string& uri)
{
    for (std::string_view base : {std::string_view("https://cdn.example:8443/live/radio/index.m3u8?t=1"), firstLine}) {
        std::string target;
        if (ResolveUriReference(base, uri, &target)) {
            Require(strncasecmp(target.c_str(), "http://", 7) == 0 || strncasecmp(target.c_str(), "https://", 8) == 0);
            Require(target.find('#') == std::string::npos);
        } else {
            Require(target.empty());
        }
    }
}

void CheckMedia(std::string_view base, const HlsMediaPlaylist& media)
{
    Require(media.targetDuration >= 1 && media.targetDuration <= kMaxHlsSeconds);
    Require(media.segments.size() <= kMaxHlsEntries && media.keys.size() <= kMaxHlsEntries &&
            media.maps.size() <= kMaxHlsEntries);
    uint64_t discontinuity = media.discontinuitySequence;
    for (size_t i = 0; i < media.segments.size(); ++i) {
        const HlsSegment& s = media.segments[i];
        Require(s.sequence == media.mediaSequence + i);
        Require(s.discontinuitySequence >= discontinuity);
        discontinuity = s.discontinuitySequence;
        Require(s.duration >= 0 && s.duration <= kMaxHlsSeconds);
        Require(!s.uri.empty());
        Require(s.key >= -1 && s.key < static_cast<int32_t>(media.keys.size()));
        Require(s.map >= -1 && s.map < static_cast<int32_t>(media.maps.size()));
        Require(!s.range.present || s.range.offset <= UINT64_MAX - s.range.length);
        CheckResolved(base, s.uri);
    }
    for (const HlsKey& key : media.keys) {
        Require(key.method != HlsKeyMethod::None && !key.uri.empty());
        CheckResolved(base, key.uri);
    }
    const size_t start = HlsStartSegment(media);
    Require(media.segments.empty() ? start == 0 : start < media.segments.size());
    Require(HlsReloadDelayMs(media.targetDuration, false) <= HlsReloadDelayMs(media.targetDuration, true));
}

void CheckMaster(std::string_view base, const HlsMasterPlaylist& master)
{
    Require(master.variants.size() <= kMaxHlsEntries && master.audio.size() <= kMaxHlsEntries);
    for (uint64_t cap : {uint64_t{0}, uint64_t{64000}}) {
        std::vector<size_t> order = ChooseHlsVariants(master, cap);
        std::vector<bool> seen(master.variants.size());
        for (size_t index : order) {
            Require(index < master.variants.size() && !seen[index]);
            seen[index] = true;
        }
    }
    for (const HlsVariant& variant : master.variants) {
        Require(!variant.uri.empty());
        CheckResolved(base, variant.uri);
        int32_t rendition = ChooseHlsRendition(master, variant.audioGroup);
        Require(rendition >= -1 && rendition < static_cast<int32_t>(master.audio.size()));
        Require(rendition < 0 || (master.audio[static_cast<size_t>(rendition)].groupId == variant.audioGroup &&
                                  !master.audio[static_cast<size_t>(rendition)].uri.empty()));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::string_view base = text.substr(0, text.find('\n'));
    const bool hls = IsHlsText(text);
    HlsPlaylist playlist = ReadHlsPlaylist(text);
    if (playlist.error != HlsError::None) {
        size_t lines = 1;
        for (char c : text) {
            lines += c == '\n' ? 1 : 0;
        }
        Require(playlist.errorLine <= lines);
    } else if (playlist.master) {
        Require(hls);  // a master playlist needs an "#EXT-X-" tag
        CheckMaster(base, playlist.masterPlaylist);
    } else {
        CheckMedia(base, playlist.mediaPlaylist);
    }
    // The attribute list of the first tag's value, as any tag's would be read.
    std::vector<HlsAttribute> attributes;
    const std::string_view list = base.substr(base.find(':') == std::string_view::npos ? base.size() : base.find(':') + 1);
    if (ReadHlsAttributes(list, &attributes)) {
        for (const HlsAttribute& a : attributes) {
            Require(!a.name.empty() && a.name.data() >= list.data() && a.value.data() >= list.data() &&
                    a.value.data() + a.value.size() <= list.data() + list.size());
            uint64_t number = 0;
            double real = 0;
            uint8_t iv[16];
            ReadHlsDecimal(a.value, &number);
            ReadHlsFloat(a.value, true, &real);
            ReadHlsHex(a.value, iv, sizeof iv);
        }
    }
    return 0;
}
