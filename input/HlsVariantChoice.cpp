/*
 * Ranks a master playlist's variants and picks an audio rendition from a group. ChooseHlsVariants
 * sorts variants into audio-only and video ones with the two codec tests, then orders the indexes
 * by bandwidth against a cap. ChooseHlsRendition is a separate pass over the audio renditions.
 * Nothing here keeps state, and the results are indexes, so they hold only while the playlist's
 * lists stay unchanged.
 */
#include "input/HlsVariantChoice.h"

#include <strings.h>

#include <algorithm>

namespace vexacast {

namespace {

bool SameText(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

bool StartsWith(std::string_view text, std::string_view prefix)
{
    return text.size() >= prefix.size() && SameText(text.substr(0, prefix.size()), prefix);
}

// Audio and subtitle codecs as RFC 6381 names them in HLS; whatever else is named is video.
constexpr std::string_view kNotVideo[] = {"mp4a", "ac-3", "ec-3", "ac-4", "opus", "flac", "alac", "mhm1",
                                          "mha1", "dtsc", "dtse", "dtsh", "dtsl", "stpp", "wvtt"};

bool Decodable(const HlsVariant& variant)
{
    return variant.codecs.empty() ||
           std::any_of(variant.codecs.begin(), variant.codecs.end(), [](const std::string& c) { return IsDecodableHlsCodec(c); });
}

bool NamesVideo(const HlsVariant& variant)
{
    return std::any_of(variant.codecs.begin(), variant.codecs.end(), [](const std::string& c) { return IsVideoHlsCodec(c); });
}

}  // namespace

bool IsDecodableHlsCodec(std::string_view codec)
{
    for (std::string_view known : {"mp4a.40.2", "mp4a.40.5", "mp4a.40.29", "mp4a.40.34", "mp4a.6B", "mp4a.69"}) {
        if (SameText(codec, known)) {
            return true;
        }
    }
    return false;
}

bool IsVideoHlsCodec(std::string_view codec)
{
    for (std::string_view prefix : kNotVideo) {
        // The prefix has to be the whole codec or be followed by a dot: "mp4a.40.2" matches mp4a,
        // while "mp4a2" would not and would count as video.
        if (StartsWith(codec, prefix) && (codec.size() == prefix.size() || codec[prefix.size()] == '.')) {
            return false;
        }
    }
    return true;
}

std::vector<size_t> ChooseHlsVariants(const HlsMasterPlaylist& master, uint64_t maxBandwidth)
{
    std::vector<size_t> audioOnly;
    std::vector<size_t> withVideo;
    for (size_t i = 0; i < master.variants.size(); ++i) {
        const HlsVariant& variant = master.variants[i];
        // A variant without a CODECS list passes Decodable and names no video, so it lands in
        // audioOnly.
        if (Decodable(variant)) {
            (NamesVideo(variant) ? withVideo : audioOnly).push_back(i);
        }
    }
    std::vector<size_t> chosen = audioOnly.empty() ? withVideo : audioOnly;
    const uint64_t cap = maxBandwidth == 0 ? UINT64_MAX : maxBandwidth;
    std::stable_sort(chosen.begin(), chosen.end(), [&](size_t a, size_t b) {
        const uint64_t x = master.variants[a].bandwidth;
        const uint64_t y = master.variants[b].bandwidth;
        const bool xFits = x <= cap;
        const bool yFits = y <= cap;
        if (xFits != yFits) {
            return xFits;
        }
        // With a cap of 128000, bandwidths 64000, 192000, 96000 and 256000 come out as 96000,
        // 64000, 192000, 256000. The comparisons have to stay strict: equal bandwidths must
        // compare false both ways for stable_sort to keep their order.
        return xFits ? x > y : x < y;
    });
    return chosen;
}

int32_t ChooseHlsRendition(const HlsMasterPlaylist& master, std::string_view group)
{
    int32_t autoselect = -1;
    int32_t withUri = -1;
    for (size_t i = 0; i < master.audio.size(); ++i) {
        const HlsRendition& rendition = master.audio[i];
        if (rendition.groupId != group) {
            continue;
        }
        if (rendition.isDefault) {
            // The first default of the group settles the choice at once, even when an earlier
            // rendition was already noted in autoselect or withUri.
            return rendition.uri.empty() ? -1 : static_cast<int32_t>(i);
        }
        if (rendition.uri.empty()) {
            continue;
        }
        if (rendition.autoselect && autoselect < 0) {
            autoselect = static_cast<int32_t>(i);
        }
        if (withUri < 0) {
            withUri = static_cast<int32_t>(i);
        }
    }
    return autoselect >= 0 ? autoselect : withUri;
}

}  // namespace vexacast
