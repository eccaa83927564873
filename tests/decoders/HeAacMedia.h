// HE-AAC test media. No encoder we can install makes HE-AAC, so it is made here: ffmpeg's AAC-LC
// at half the rate (a mono core), and into each frame a spectral band replication element (and for
// v2 a parametric stereo one) of the plainest form the format allows: one envelope over the frame,
// its bands all at one low energy, the least noise, no inverse filtering or added tones, and for v2
// stereo parameters left at their defaults (both channels alike). Decoders find both implicitly,
// as in the ADTS streams of stations: they double the rate, and v2 turns the mono core to stereo.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace media {

// v1 on a mono or a stereo core (its channels coded apart), v2 on a mono core.
enum class HeAac { V1Mono, V1Stereo, V2 };

// The signal of seconds at outputRate (44100 or 48000; the core runs at half of it) as HE-AAC of
// version into an ADTS file at path.
bool EncodeHeAac(const std::string& path, HeAac version, uint32_t outputRate, double seconds, int coreKbps = 32);

// One ADTS frame of AAC-LC (a single channel element, or a channel pair for V1Stereo) with the
// elements of version added, or empty when the frame is not of that form.
std::vector<uint8_t> AddSpectralBandReplication(const std::vector<uint8_t>& frame, HeAac version);

}  // namespace media
