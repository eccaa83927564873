// The loudness a medium's tags record for ReplayGain: the track's and the album's gain in dB and
// peak (1.0 full scale), each only where a tag gave it, and the linear factor a listener's
// choice of track or album gain makes of them. Pure; any thread.
#pragma once

#include <string_view>

namespace vexacast {

enum class ReplayGainMode { Off, Track, Album };

class ReplayGain {
public:
    // Takes one tag field when it is a ReplayGain one (names in any case): REPLAYGAIN_TRACK_GAIN,
    // _TRACK_PEAK, _ALBUM_GAIN, _ALBUM_PEAK ("-6.20 dB", "0.988"), or Opus's R128_TRACK_GAIN and
    // R128_ALBUM_GAIN (Q7.8 dB towards -23 LUFS, taken 5 dB louder to ReplayGain's reference).
    // Other fields and values that are no finite number are passed over.
    void Take(std::string_view name, std::string_view value);
    // A Vorbis comment, "NAME=value" (Vorbis, Opus and FLAC files).
    void TakeComment(std::string_view comment);

    // The factor for the PCM: 1 when off or nothing is known. A missing album value falls back
    // to the track's and the other way round; the peak of the gain chosen (or of the other one)
    // limits the factor so that the loudest sample stays within full scale.
    double Factor(ReplayGainMode mode) const;

    bool Known() const { return hasTrackGain || hasAlbumGain; }

    double trackGain = 0;  // dB
    double trackPeak = 0;
    double albumGain = 0;
    double albumPeak = 0;
    bool hasTrackGain = false;
    bool hasTrackPeak = false;
    bool hasAlbumGain = false;
    bool hasAlbumPeak = false;
};

}  // namespace vexacast
