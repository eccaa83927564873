#include "common/ReplayGain.h"

#include <charconv>
#include <cmath>

namespace vexacast {

namespace {

// Far beyond any tag a scanner writes; a factor above it already saturates every sample.
constexpr double kLimitDb = 90;
// Opus's R128 gains aim at -23 LUFS, ReplayGain's reference level is 5 dB louder.
constexpr double kR128ToReplayGainDb = 5;

bool SameName(std::string_view name, std::string_view upper)
{
    if (name.size() != upper.size()) {
        return false;
    }
    for (size_t i = 0; i < name.size(); ++i) {
        char c = name[i] >= 'a' && name[i] <= 'z' ? static_cast<char>(name[i] - 'a' + 'A') : name[i];
        if (c != upper[i]) {
            return false;
        }
    }
    return true;
}

// The leading number of the text (blanks and a plus sign before it allowed, a unit such as
// " dB" after it), read the same in every locale.
bool LeadingNumber(std::string_view text, double* value)
{
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) {
        ++i;
    }
    if (i < text.size() && text[i] == '+') {
        ++i;
    }
    const char* begin = text.data() + i;
    const char* end = text.data() + text.size();
    double number = 0;
    std::from_chars_result result = std::from_chars(begin, end, number, std::chars_format::general);
    if (result.ec != std::errc() || !std::isfinite(number)) {
        return false;
    }
    *value = number;
    return true;
}

void Set(double value, double* field, bool* known)
{
    *field = value;
    *known = true;
}

}  // namespace

void ReplayGain::Take(std::string_view name, std::string_view value)
{
    double number = 0;
    if (!LeadingNumber(value, &number)) {
        return;
    }
    const bool gainInRange = std::fabs(number) <= kLimitDb;
    if (SameName(name, "REPLAYGAIN_TRACK_GAIN") && gainInRange) {
        Set(number, &trackGain, &hasTrackGain);
    } else if (SameName(name, "REPLAYGAIN_ALBUM_GAIN") && gainInRange) {
        Set(number, &albumGain, &hasAlbumGain);
    } else if (SameName(name, "REPLAYGAIN_TRACK_PEAK") && number > 0) {
        Set(number, &trackPeak, &hasTrackPeak);
    } else if (SameName(name, "REPLAYGAIN_ALBUM_PEAK") && number > 0) {
        Set(number, &albumPeak, &hasAlbumPeak);
    } else if (SameName(name, "R128_TRACK_GAIN") && std::fabs(number / 256) <= kLimitDb) {
        Set(number / 256 + kR128ToReplayGainDb, &trackGain, &hasTrackGain);
    } else if (SameName(name, "R128_ALBUM_GAIN") && std::fabs(number / 256) <= kLimitDb) {
        Set(number / 256 + kR128ToReplayGainDb, &albumGain, &hasAlbumGain);
    }
}

void ReplayGain::TakeComment(std::string_view comment)
{
    size_t equals = comment.find('=');
    if (equals != std::string_view::npos) {
        Take(comment.substr(0, equals), comment.substr(equals + 1));
    }
}

double ReplayGain::Factor(ReplayGainMode mode) const
{
    if (mode == ReplayGainMode::Off || !Known()) {
        return 1.0;
    }
    const bool album = mode == ReplayGainMode::Album ? hasAlbumGain : !hasTrackGain;
    const double gain = album ? albumGain : trackGain;
    double factor = std::pow(10.0, gain / 20);
    double peak = 0;
    if (album ? hasAlbumPeak : hasTrackPeak) {
        peak = album ? albumPeak : trackPeak;
    } else if (album ? hasTrackPeak : hasAlbumPeak) {
        peak = album ? trackPeak : albumPeak;
    }
    if (peak > 0 && factor * peak > 1.0) {
        factor = 1.0 / peak;
    }
    return factor;
}

}  // namespace vexacast
