// What a network stream carries, decided once its reply header and first bytes have arrived:
// the Content-Type where it names a kind, the bytes where it is missing or generic. Pure; any
// thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "common/MediaKind.h"

namespace vexacast {

// The media type of the header block's Content-Type line, lower case, without its parameters
// and blanks ("audio/aacp" for "Content-Type: Audio/AACP; charset=x"); empty when there is none.
std::string ContentTypeOf(const char* header);

// The kind of decoder for a stream of this media type (as ContentTypeOf gives it) that begins
// with these bytes: Mpeg, Aac, Opus, VorbisStream or Flac; a named MPEG or AAC type yields to bytes that
// plainly are another kind. MediaKind::None when no decoder of the module takes it. A missing or
// generic type with bytes of no known kind gives MediaKind::Mpeg: the MPEG decoder looks further
// into the stream for its first frame.
MediaKind DecideStreamKind(const std::string& contentType, const uint8_t* bytes, size_t size);

// The bytes begin a native FLAC stream ("fLaC").
bool BeginsNativeFlac(const uint8_t* bytes, size_t size);

// The decoder kind of the Ogg stream whose first page starts bytes, by its first packet:
// VorbisStream, Opus or Flac; MediaKind::None for another codec or bytes that begin with no page.
MediaKind OggKindAtStart(const uint8_t* bytes, size_t size);

// What the bytes look like when they say nothing better: "Ogg Speex"-like names of an Ogg stream's
// codec, for the host's message about a stream that is refused; empty when nothing is known.
std::string OggCodecName(const uint8_t* bytes, size_t size);

}  // namespace vexacast
