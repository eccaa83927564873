/*
 * Turns playlist text into structures in one pass, line by line, and gives up at the first error.
 * Tags fill a pending variant or segment, and the next URI line completes it and appends it to the
 * result. Keys and maps stay in force for the segments that follow until another tag changes them.
 * When the lines run out, a last step refuses a dangling tag and derives sequence numbers,
 * discontinuity counts and a missing target duration.
 */
#include "input/HlsPlaylist.h"

#include <algorithm>
#include <cmath>

#include "input/HlsAttributeList.h"
#include "input/StreamParsers.h"

namespace vexacast {

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr std::string_view kHeader = "#EXTM3U";

// Walks the lines of a text: LF ends a line, a last line without one counts.
class Lines {
public:
    // The byte-order mark is dropped once, here, so the header comparison sees the first line
    // without it.
    explicit Lines(std::string_view text) : text_(text)
    {
        if (text_.substr(0, kByteOrderMark.size()) == kByteOrderMark) {
            text_.remove_prefix(kByteOrderMark.size());
        }
    }
    // False at the end. raw is the line without its LF.
    bool Next(std::string_view* raw)
    {
        if (text_.empty()) {
            return false;
        }
        size_t end = text_.find('\n');
        *raw = text_.substr(0, end);
        // The LF is removed with its line, so a text that ends in LF yields no extra empty line:
        // "a\nb\n" gives two lines, as "a\nb" does.
        text_.remove_prefix(end == std::string_view::npos ? text_.size() : end + 1);
        ++number_;
        return true;
    }
    size_t number() const { return number_; }

private:
    std::string_view text_;
    size_t number_ = 0;
};

// The value after "name:" when line is that tag, else false.
bool TagValue(std::string_view line, std::string_view name, std::string_view* value)
{
    // "#EXT-X-MEDIA" does not match "#EXT-X-MEDIA-SEQUENCE:5", because what follows the name is
    // '-', not ':'. The order of the tests in Tag therefore does not matter. A bare tag without
    // ':' matches with an empty value.
    if (line.size() < name.size() || line.substr(0, name.size()) != name) {
        return false;
    }
    std::string_view rest = line.substr(name.size());
    if (rest.empty()) {
        *value = rest;
        return true;
    }
    if (rest[0] != ':') {
        return false;  // a longer tag name that begins with this one
    }
    *value = rest.substr(1);
    return true;
}

bool IsYes(const HlsAttribute* attribute)
{
    // A missing attribute reads as no, and so does any other spelling, such as "yes".
    return attribute != nullptr && attribute->value == "YES";
}

// "n[@o]"; hasOffset tells whether "@o" was there.
bool ReadByteRange(std::string_view text, HlsByteRange* range, bool* hasOffset)
{
    size_t at = text.find('@');
    *hasOffset = at != std::string_view::npos;
    uint64_t length = 0;
    uint64_t offset = 0;
    // Without '@', at is npos and substr takes the whole text as the length.
    if (!ReadHlsDecimal(text.substr(0, at), &length)) {
        return false;
    }
    if (*hasOffset && !ReadHlsDecimal(text.substr(at + 1), &offset)) {
        return false;
    }
    // Keeps offset + length within 64 bits. Uri adds these two for the previous segment and relies
    // on the sum not wrapping.
    if (offset > UINT64_MAX - length) {
        return false;
    }
    // Written only once both numbers have been read, so a failure leaves range as it was. Without
    // '@' the offset stays 0: Uri replaces it for a segment, while Map leaves it, so a map's range
    // then begins at byte 0.
    range->present = true;
    range->length = length;
    range->offset = offset;
    return true;
}

// Splits at commas, trims each entry and drops empty ones: "mp4a.40.2, ,avc1" gives two codecs.
std::vector<std::string> CodecList(std::string_view text)
{
    std::vector<std::string> codecs;
    while (!text.empty()) {
        size_t comma = text.find(',');
        std::string_view codec = TrimBlanks(text.substr(0, comma));
        if (!codec.empty()) {
            codecs.emplace_back(codec);
        }
        text.remove_prefix(comma == std::string_view::npos ? text.size() : comma + 1);
    }
    return codecs;
}

// An unknown method is no error at this point. It becomes Other, so the playlist still reads and
// the refusal waits until a segment that uses the key is to be played.
HlsKeyMethod MethodOf(std::string_view name)
{
    if (name == "NONE") {
        return HlsKeyMethod::None;
    }
    if (name == "AES-128") {
        return HlsKeyMethod::Aes128;
    }
    if (name == "SAMPLE-AES") {
        return HlsKeyMethod::SampleAes;
    }
    return HlsKeyMethod::Other;
}

// The state of a single reading. Use a fresh object for each text: Read moves the result out, and
// the pending flags and keys are not reset. It must not be copied either, since master_ and media_
// are references into this object's own playlist_.
class Reader {
public:
    HlsPlaylist Read(std::string_view text);

private:
    // Each returns false with error_ set.
    bool Line(std::string_view line);
    bool Tag(std::string_view line);
    bool Uri(std::string_view line);
    bool MasterTag() { return Kind(true); }
    bool MediaTag() { return Kind(false); }
    bool Kind(bool master);
    bool Fail(HlsError error)
    {
        error_ = error;
        return false;
    }
    // The names and values are views into the text being read, and Find returns pointers into
    // attributes_. Both are used up before the next tag calls this again; what must last is copied
    // into strings.
    bool Attributes(std::string_view list)
    {
        return ReadHlsAttributes(list, &attributes_) || Fail(HlsError::Malformed);
    }
    const HlsAttribute* Find(std::string_view name) const { return FindHlsAttribute(attributes_, name); }
    bool StreamInf(std::string_view value);
    bool Media(std::string_view value);
    bool Key(std::string_view value);
    bool Map(std::string_view value);
    bool Extinf(std::string_view value);
    bool Start(std::string_view value);
    bool Finish();

    HlsPlaylist playlist_;
    HlsMasterPlaylist& master_ = playlist_.masterPlaylist;
    HlsMediaPlaylist& media_ = playlist_.mediaPlaylist;
    HlsError error_ = HlsError::None;
    std::vector<HlsAttribute> attributes_;
    // At most one of these two becomes true, as Kind refuses the second.
    bool sawMaster_ = false;
    bool sawMedia_ = false;
    bool sawTargetDuration_ = false;
    // What applies to the next URI line.
    bool variantPending_ = false;
    HlsVariant variant_;
    bool segmentPending_ = false;
    HlsSegment segment_;
    bool rangeHasOffset_ = false;
    // What is in force for every segment from here on.
    int32_t key_ = -1;
    int32_t map_ = -1;
    // These two describe the key tags since the last URI line. They let Key prefer the identity
    // format whichever order the formats are listed in.
    bool identityKeySinceSegment_ = false;
    bool otherKeySinceSegment_ = false;  // the last of keys, which an identity one replaces
};

// Errors found on a line carry its number. A text that is too large, one without any line and the
// errors of Finish leave errorLine at 0.
HlsPlaylist Reader::Read(std::string_view text)
{
    if (text.size() > kMaxHlsPlaylistBytes) {
        playlist_.error = HlsError::TooLarge;
        return std::move(playlist_);
    }
    Lines lines(text);
    std::string_view raw;
    bool first = true;
    while (lines.Next(&raw)) {
        // Measured before trimming, so blanks and a carriage return count towards the limit. The
        // first line is held to it too.
        if (raw.size() > kMaxHlsLineBytes) {
            error_ = HlsError::LineTooLong;
        } else if (first) {
            if (TrimBlanks(raw) != kHeader) {
                error_ = HlsError::NotHls;
            }
            first = false;
        } else {
            // The result is not looked at: each failure goes through Fail, and error_ is tested
            // below for all three branches.
            Line(TrimBlanks(raw));
        }
        if (error_ != HlsError::None) {
            playlist_.error = error_;
            playlist_.errorLine = lines.number();
            return std::move(playlist_);
        }
    }
    // Still true only when there was no line at all, as with an empty text or a lone byte-order
    // mark.
    if (first) {
        playlist_.error = HlsError::NotHls;
    } else if (!Finish()) {
        playlist_.error = error_;
    }
    return std::move(playlist_);
}

bool Reader::Line(std::string_view line)
{
    if (line.empty()) {
        return true;
    }
    if (line[0] == '#') {
        // A '#' line that does not begin with "#EXT" is a comment. Dropping it here keeps it from
        // being taken for a URI.
        return line.substr(0, 4) == "#EXT" ? Tag(line) : true;
    }
    return Uri(line);
}

bool Reader::Kind(bool master)
{
    // Looks at the flag of the other kind: a master tag fails once a media tag was seen, and the
    // reverse.
    if (master ? sawMedia_ : sawMaster_) {
        return Fail(HlsError::Mixed);
    }
    (master ? sawMaster_ : sawMedia_) = true;
    return true;
}

bool Reader::Tag(std::string_view line)
{
    std::string_view value;
    if (TagValue(line, "#EXTINF", &value)) {
        return MediaTag() && Extinf(value);
    }
    if (TagValue(line, "#EXT-X-STREAM-INF", &value)) {
        return MasterTag() && StreamInf(value);
    }
    if (TagValue(line, "#EXT-X-MEDIA", &value)) {
        return MasterTag() && Media(value);
    }
    if (TagValue(line, "#EXT-X-I-FRAME-STREAM-INF", &value) || TagValue(line, "#EXT-X-SESSION-DATA", &value) ||
        TagValue(line, "#EXT-X-SESSION-KEY", &value)) {
        return MasterTag();
    }
    if (TagValue(line, "#EXT-X-TARGETDURATION", &value)) {
        uint64_t seconds = 0;
        // The upper limit also makes the cast to 32 bits below exact.
        if (!ReadHlsDecimal(value, &seconds) || seconds > kMaxHlsSeconds) {
            return Fail(HlsError::Malformed);
        }
        media_.targetDuration = static_cast<uint32_t>(seconds);
        sawTargetDuration_ = true;
        return MediaTag();
    }
    if (TagValue(line, "#EXT-X-MEDIA-SEQUENCE", &value)) {
        return MediaTag() && (ReadHlsDecimal(value, &media_.mediaSequence) || Fail(HlsError::Malformed));
    }
    if (TagValue(line, "#EXT-X-DISCONTINUITY-SEQUENCE", &value)) {
        return MediaTag() &&
               (ReadHlsDecimal(value, &media_.discontinuitySequence) || Fail(HlsError::Malformed));
    }
    if (TagValue(line, "#EXT-X-ENDLIST", &value)) {
        media_.endList = true;
        return MediaTag();
    }
    if (TagValue(line, "#EXT-X-PLAYLIST-TYPE", &value)) {
        media_.type = value == "VOD" ? HlsPlaylistType::Vod
                      : value == "EVENT" ? HlsPlaylistType::Event
                                         : HlsPlaylistType::None;
        return MediaTag();
    }
    if (TagValue(line, "#EXT-X-DISCONTINUITY", &value)) {
        // Stored in the segment being built, so it applies to the next URI line whether it stands
        // before or after the EXTINF. EXT-X-BYTERANGE works the same way.
        segment_.discontinuity = true;
        return MediaTag();
    }
    if (TagValue(line, "#EXT-X-BYTERANGE", &value)) {
        return MediaTag() && (ReadByteRange(value, &segment_.range, &rangeHasOffset_) || Fail(HlsError::Malformed));
    }
    if (TagValue(line, "#EXT-X-KEY", &value)) {
        return MediaTag() && Key(value);
    }
    if (TagValue(line, "#EXT-X-MAP", &value)) {
        return MediaTag() && Map(value);
    }
    if (TagValue(line, "#EXT-X-START", &value)) {
        // Allowed in both kinds of playlist, so it does not call MediaTag and does not decide the
        // kind. The values land in media_ either way.
        return Start(value);
    }
    return true;  // a tag of no consequence here, or one unknown, which clients pass over
}

// "9.009,News" gives 9.009 and "News". Without a comma the whole value is the duration and the
// title is empty. A signed duration is refused.
bool Reader::Extinf(std::string_view value)
{
    size_t comma = value.find(',');
    double duration = 0;
    if (!ReadHlsFloat(TrimBlanks(value.substr(0, comma)), false, &duration) || duration > kMaxHlsSeconds) {
        return Fail(HlsError::Malformed);
    }
    // A second EXTINF before a URI line means the first one never got its URI.
    if (segmentPending_) {
        return Fail(HlsError::MissingUri);
    }
    segmentPending_ = true;
    segment_.duration = duration;
    segment_.title = comma == std::string_view::npos ? std::string() : std::string(value.substr(comma + 1));
    return true;
}

bool Reader::StreamInf(std::string_view value)
{
    if (variantPending_) {
        return Fail(HlsError::MissingUri);
    }
    if (!Attributes(value)) {
        return false;
    }
    // Clears what the previous variant left, so an absent CODECS or AUDIO does not inherit old
    // values.
    variant_ = HlsVariant{};
    const HlsAttribute* bandwidth = Find("BANDWIDTH");
    const HlsAttribute* average = Find("AVERAGE-BANDWIDTH");
    // BANDWIDTH is required. AVERAGE-BANDWIDTH may be missing, but when present it has to read.
    if (bandwidth == nullptr || !ReadHlsDecimal(bandwidth->value, &variant_.bandwidth) ||
        (average != nullptr && !ReadHlsDecimal(average->value, &variant_.averageBandwidth))) {
        return Fail(HlsError::Malformed);
    }
    if (const HlsAttribute* codecs = Find("CODECS")) {
        variant_.codecs = CodecList(codecs->value);
    }
    if (const HlsAttribute* audio = Find("AUDIO")) {
        variant_.audioGroup = audio->value;
    }
    variantPending_ = true;
    return true;
}

bool Reader::Media(std::string_view value)
{
    if (!Attributes(value)) {
        return false;
    }
    const HlsAttribute* type = Find("TYPE");
    const HlsAttribute* group = Find("GROUP-ID");
    const HlsAttribute* name = Find("NAME");
    // Tested before the type, so a subtitle or video entry without a name also refuses the
    // playlist.
    if (type == nullptr || group == nullptr || name == nullptr) {
        return Fail(HlsError::Malformed);
    }
    if (type->value != "AUDIO") {
        return true;
    }
    if (master_.audio.size() >= kMaxHlsEntries) {
        return Fail(HlsError::TooMany);
    }
    HlsRendition rendition;
    rendition.groupId = group->value;
    rendition.name = name->value;
    rendition.isDefault = IsYes(Find("DEFAULT"));
    rendition.autoselect = IsYes(Find("AUTOSELECT"));
    if (const HlsAttribute* uri = Find("URI")) {
        rendition.uri = uri->value;
    }
    master_.audio.push_back(std::move(rendition));
    return true;
}

// Works out the key for the segments that follow. Between two segments, a key of another format
// followed by an identity one leaves the identity key in force, and so does the opposite order.
// Segments refer to keys by index, so entries already used by one must stay where they are.
bool Reader::Key(std::string_view value)
{
    if (!Attributes(value)) {
        return false;
    }
    const HlsAttribute* method = Find("METHOD");
    const HlsAttribute* uri = Find("URI");
    const HlsAttribute* iv = Find("IV");
    const HlsAttribute* format = Find("KEYFORMAT");
    if (method == nullptr || method->value.empty()) {
        return Fail(HlsError::Malformed);
    }
    HlsKey key;
    key.method = MethodOf(method->value);
    key.methodName = method->value;
    if (iv != nullptr) {
        if (!ReadHlsHex(iv->value, key.iv.data(), key.iv.size())) {
            return Fail(HlsError::Malformed);
        }
        key.hasIv = true;
    }
    // A missing KEYFORMAT means identity.
    const bool identity = format == nullptr || format->value == "identity";
    if (!identity) {
        // Another format neither displaces an identity key of the same group nor ends encryption
        // with its own NONE.
        if (identityKeySinceSegment_ || key.method == HlsKeyMethod::None) {
            return true;
        }
        key.keyFormat = format->value;
        // Overrides the method even when the tag named a known one; methodName still holds the
        // text as written.
        key.method = HlsKeyMethod::Other;
    } else {
        identityKeySinceSegment_ = true;
        // The entry to remove is the last one, and no segment can refer to it, because the flag is
        // cleared at each segment. key_ is reset as its index would point past the end, which
        // matters when the identity key is NONE and nothing is pushed.
        if (otherKeySinceSegment_) {
            media_.keys.pop_back();
            key_ = -1;
            otherKeySinceSegment_ = false;
        }
    }
    // NONE needs no URI, so this comes before the URI test. Later segments are then unencrypted.
    if (key.method == HlsKeyMethod::None && identity) {
        key_ = -1;
        return true;
    }
    if (uri == nullptr || uri->value.empty()) {
        return Fail(HlsError::Malformed);
    }
    // Tested before adding, which also keeps the index well within int32_t.
    if (media_.keys.size() >= kMaxHlsEntries) {
        return Fail(HlsError::TooMany);
    }
    key.uri = uri->value;
    media_.keys.push_back(std::move(key));
    key_ = static_cast<int32_t>(media_.keys.size() - 1);
    otherKeySinceSegment_ = !identity;
    return true;
}

bool Reader::Map(std::string_view value)
{
    if (!Attributes(value)) {
        return false;
    }
    const HlsAttribute* uri = Find("URI");
    const HlsAttribute* range = Find("BYTERANGE");
    HlsMap map;
    bool hasOffset = false;
    if (uri == nullptr || uri->value.empty() || (range != nullptr && !ReadByteRange(range->value, &map.range, &hasOffset))) {
        return Fail(HlsError::Malformed);
    }
    if (media_.maps.size() >= kMaxHlsEntries) {
        return Fail(HlsError::TooMany);
    }
    map.uri = uri->value;
    media_.maps.push_back(std::move(map));
    // Earlier maps stay in the list, since segments already read hold their indices.
    map_ = static_cast<int32_t>(media_.maps.size() - 1);
    return true;
}

bool Reader::Start(std::string_view value)
{
    if (!Attributes(value)) {
        return false;
    }
    const HlsAttribute* offset = Find("TIME-OFFSET");
    if (offset == nullptr || !ReadHlsFloat(offset->value, true, &media_.startOffset)) {
        return Fail(HlsError::Malformed);
    }
    // Set only after the offset was read, so hasStart implies a finite startOffset.
    media_.hasStart = true;
    media_.startPrecise = IsYes(Find("PRECISE"));
    return true;
}

// Completes whichever item is pending. A variant and a segment cannot both be pending, as Kind has
// refused that mix.
bool Reader::Uri(std::string_view line)
{
    if (variantPending_) {
        if (master_.variants.size() >= kMaxHlsEntries) {
            return Fail(HlsError::TooMany);
        }
        variant_.uri = line;
        master_.variants.push_back(std::move(variant_));
        variantPending_ = false;
        return true;
    }
    if (!segmentPending_) {
        return Fail(HlsError::Malformed);
    }
    if (media_.segments.size() >= kMaxHlsEntries) {
        return Fail(HlsError::TooMany);
    }
    // Set first, because the range check below compares it with the previous segment's URI. The
    // comparison is on the text as written.
    segment_.uri = line;
    if (segment_.range.present && !rangeHasOffset_) {
        // The range goes on from the end of the previous segment's, in the same resource.
        const HlsSegment* previous = media_.segments.empty() ? nullptr : &media_.segments.back();
        if (previous == nullptr || !previous->range.present || previous->uri != segment_.uri) {
            return Fail(HlsError::Malformed);
        }
        // After a range of 1000 bytes at 500, a range of "200" starts at 1500. The sum cannot
        // wrap, and the next test gives the same guarantee to the segment after this one.
        uint64_t offset = previous->range.offset + previous->range.length;
        if (offset > UINT64_MAX - segment_.range.length) {
            return Fail(HlsError::Malformed);
        }
        segment_.range.offset = offset;
    }
    // Taken at the URI line, so a key or map tag counts wherever it stood before it, even after
    // the EXTINF.
    segment_.key = key_;
    segment_.map = map_;
    media_.segments.push_back(std::move(segment_));
    // A discontinuity, title or byte range applies to one segment only. key_ and map_ are left
    // alone, as they carry on.
    segment_ = HlsSegment{};
    segmentPending_ = false;
    rangeHasOffset_ = false;
    identityKeySinceSegment_ = false;
    otherKeySinceSegment_ = false;
    return true;
}

// Runs once, after the last line. What depends on the whole playlist is worked out here, since
// EXT-X-MEDIA-SEQUENCE could also come after segments.
bool Reader::Finish()
{
    if (variantPending_ || segmentPending_) {
        return Fail(HlsError::MissingUri);
    }
    playlist_.master = sawMaster_;
    if (sawMaster_) {
        return true;
    }
    const size_t count = media_.segments.size();
    // The last segment gets mediaSequence + count - 1. Starting at 2^64 - 1, one segment passes
    // and two are refused.
    if (count > 0 && media_.mediaSequence > UINT64_MAX - (count - 1)) {
        return Fail(HlsError::Malformed);
    }
    uint64_t discontinuities = media_.discontinuitySequence;
    double longest = 0;
    for (size_t i = 0; i < count; ++i) {
        HlsSegment& segment = media_.segments[i];
        segment.sequence = media_.mediaSequence + i;
        // A discontinuity counts from its own segment on: base 5 with a mark on the second of
        // three segments gives 5, 6, 6. At the maximum the count stays put instead of wrapping to
        // 0.
        if (segment.discontinuity && discontinuities < UINT64_MAX) {
            ++discontinuities;
        }
        segment.discontinuitySequence = discontinuities;
        longest = std::max(longest, segment.duration);
    }
    // A longest segment of 9.6 s gives 10, and a playlist without segments gives 1. The limit on
    // durations keeps the cast in range.
    if (!sawTargetDuration_ || media_.targetDuration == 0) {
        media_.targetDuration = std::max<uint32_t>(1, static_cast<uint32_t>(std::ceil(longest)));
    }
    return true;
}

}  // namespace

// Only tells the two formats apart and stops at the first "#EXT-X-" line, so a true result does
// not mean that ReadHlsPlaylist will succeed. A list with just the header and EXTINF lines gives
// false.
bool IsHlsText(std::string_view text)
{
    Lines lines(text);
    std::string_view raw;
    if (!lines.Next(&raw) || TrimBlanks(raw) != kHeader) {
        return false;
    }
    while (lines.Next(&raw)) {
        if (TrimBlanks(raw).substr(0, 7) == "#EXT-X-") {
            return true;
        }
    }
    return false;
}

HlsPlaylist ReadHlsPlaylist(std::string_view text)
{
    return Reader().Read(text);
}

}  // namespace vexacast
