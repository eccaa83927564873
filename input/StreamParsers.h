// Pure parsers of what a radio server sends the receiver: the playlist's entries, the response
// header block, the metadata blocks. No I/O; any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace vexacast {

// The value of the first usable "File" line of a playlist (at most 40 lines; a last line that no
// line feed ends is not among them), or null. Splits the text in place; the result points into
// it. A usable value has a full stop whose tail does not begin with ".mp": a server address, not
// a media file. Blanks and carriage returns that end a value are not part of it.
char* ChoosePlaylistEntry(char* playlist);
// Every usable value of the playlist, in order, as ChoosePlaylistEntry judges them: at most max
// stored in values. Splits the text in place. Returns how many were stored.
int16_t PlaylistEntries(char* playlist, char** values, int16_t max);

// Ends the text before the blanks, tabs and carriage returns that close it.
void TrimBlanksAtEnd(char* text);
// The same, and the text from its first character that is none of these.
char* TrimBlanks(char* text);
// The same for a text that is not zero-terminated, as a view into it.
std::string_view TrimBlanks(std::string_view text);

// Where the first MPEG audio frame header begins that another one of the same version, layer and
// rate follows at its frame's length; -1 when no such pair is there.
long FindMpegFrames(const uint8_t* bytes, size_t size);
// Bytes per second of the MPEG audio at the start of bytes: the bit rate of the first frame
// header that another one follows at its frame's length. 0 when no such pair is there.
uint32_t MpegBytesPerSecond(const uint8_t* bytes, size_t size);

// True when the header block is complete: it ends with an empty line ("\r\n\r\n", or "\n\n").
bool HeaderBlockEnded(const char* block, size_t length);

// Where the value of the header block's first line named name (which ends in its colon; any
// case, at a line start) begins, or null. The value runs to the line's end.
const char* HeaderLineValue(const char* header, const char* name);

// The number of the header block's "icy-br:" line (any case, at a line start), or 0.
uint32_t IcyBitrateKbps(const char* header);

struct MetaInterval {
    bool announced = false;   // an "icy-metaint:" line was found
    int32_t interval = 4096;  // its number ("%i": decimal, 0x hexadecimal, 0 octal), else 4096
};
// Looks for an "icy-metaint:" line (exact case) from line start to line start. The header is
// terminated after its length bytes.
MetaInterval ParseMetaInterval(const char* header, size_t length);

// The text of a metadata block up to its first zero byte, at most titleSize - 1 characters,
// terminated. Returns the characters copied.
size_t MetadataTitle(const uint8_t* block, size_t length, char* title, size_t titleSize);

}  // namespace vexacast
