#include "input/StreamParsers.h"

#include <strings.h>

#include <climits>
#include <cstdlib>
#include <cstring>

#include "common/SplitLines.h"
#include "input/MpegFrameHeader.h"

namespace vexacast {

namespace {

constexpr int16_t kMaxPlaylistLines = 40;
constexpr char kMetaInt[] = "icy-metaint:";
constexpr size_t kMetaIntLength = sizeof(kMetaInt) - 1;
// How far the header search looks for the end of a line before it moves on regardless.
constexpr size_t kLineScan = 128;

// The last `mark` in the text that no backslash follows later, or null.
char* LastMarkBeforeAnyBackslash(char* text, char mark)
{
    char* found = nullptr;
    for (char* p = text; *p != '\0'; ++p) {
        if (*p == mark) {
            found = p;
        } else if (*p == '\\') {
            found = nullptr;
        }
    }
    return found;
}

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r';
}

char* UsableEntryValue(char* line)
{
    if (strncasecmp(line, "File", 4) != 0) {
        return nullptr;
    }
    char* equals = LastMarkBeforeAnyBackslash(line, '=');
    if (equals == nullptr) {
        return nullptr;
    }
    char* value = equals + 1;
    // The line split keeps the carriage return of a CR LF line that no later one follows.
    TrimBlanksAtEnd(value);
    char* dot = LastMarkBeforeAnyBackslash(value, '.');
    if (dot == nullptr || strncasecmp(dot, ".mp", 3) == 0) {
        return nullptr;
    }
    return value;
}

}  // namespace

void TrimBlanksAtEnd(char* text)
{
    size_t length = std::strlen(text);
    while (length > 0 && IsBlank(text[length - 1])) {
        text[--length] = '\0';
    }
}

char* TrimBlanks(char* text)
{
    TrimBlanksAtEnd(text);
    while (IsBlank(*text)) {
        ++text;
    }
    return text;
}

std::string_view TrimBlanks(std::string_view text)
{
    while (!text.empty() && IsBlank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && IsBlank(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

char* ChoosePlaylistEntry(char* playlist)
{
    char* value = nullptr;
    return PlaylistEntries(playlist, &value, 1) == 1 ? value : nullptr;
}

int16_t PlaylistEntries(char* playlist, char** values, int16_t max)
{
    char* lines[kMaxPlaylistLines] = {};
    int16_t count = SplitLines(kMaxPlaylistLines, playlist, lines, '\n');
    int16_t found = 0;
    for (int16_t i = 0; i < count && found < max; ++i) {
        if (char* value = UsableEntryValue(lines[i])) {
            values[found++] = value;
        }
    }
    return found;
}

long FindMpegFrames(const uint8_t* bytes, size_t size)
{
    for (size_t i = 0; i + 4 <= size; ++i) {
        MpegFrameHeader first;
        if (!ReadMpegFrameHeader(bytes + i, size - i, &first) || first.frameBytes == 0) {
            continue;
        }
        size_t next = i + first.frameBytes;
        MpegFrameHeader second;
        if (next < size && ReadMpegFrameHeader(bytes + next, size - next, &second) && second.frameBytes != 0 &&
            SameStream(first, second)) {
            return static_cast<long>(i);
        }
    }
    return -1;
}

uint32_t MpegBytesPerSecond(const uint8_t* bytes, size_t size)
{
    long at = FindMpegFrames(bytes, size);
    MpegFrameHeader first;
    return at >= 0 && ReadMpegFrameHeader(bytes + at, size - static_cast<size_t>(at), &first) ? first.bitrate / 8 : 0;
}

bool HeaderBlockEnded(const char* block, size_t length)
{
    if (length >= 4 && std::memcmp(block + length - 4, "\r\n\r\n", 4) == 0) {
        return true;
    }
    return length >= 2 && block[length - 2] == '\n' && block[length - 1] == '\n';
}

const char* HeaderLineValue(const char* header, const char* name)
{
    size_t nameLength = std::strlen(name);
    for (const char* line = header; line != nullptr && *line != '\0';) {
        if (strncasecmp(line, name, nameLength) == 0) {
            return line + nameLength;
        }
        line = std::strchr(line, '\n');
        line = line != nullptr ? line + 1 : nullptr;
    }
    return nullptr;
}

uint32_t IcyBitrateKbps(const char* header)
{
    const char* value = HeaderLineValue(header, "icy-br:");
    if (value == nullptr) {
        return 0;
    }
    char* end = nullptr;
    unsigned long kbps = std::strtoul(value, &end, 10);
    // A list ("128,64") names the first; nonsense gives nothing.
    return kbps > 0 && kbps <= 2048 ? static_cast<uint32_t>(kbps) : 0;
}

MetaInterval ParseMetaInterval(const char* header, size_t length)
{
    MetaInterval result;
    size_t pos = 0;
    while (pos < length) {
        if (length - pos >= kMetaIntLength && std::memcmp(header + pos, kMetaInt, kMetaIntLength) == 0) {
            result.announced = true;
            // The number is read at the first occurrence anywhere in the block, as "%i" reads.
            const char* first = std::strstr(header, kMetaInt);
            const char* number = (first != nullptr ? first : header + pos) + kMetaIntLength;
            char* end = nullptr;
            long value = std::strtol(number, &end, 0);
            if (end != number) {
                value = value > INT32_MAX ? INT32_MAX : (value < INT32_MIN ? INT32_MIN : value);
                result.interval = static_cast<int32_t>(value);
            }
            return result;
        }
        size_t limit = pos + kLineScan < length ? pos + kLineScan : length;
        size_t next = pos + kLineScan;
        for (size_t i = pos; i < limit; ++i) {
            if (header[i] == '\r' && i + 1 < length && header[i + 1] == '\n') {
                next = i + 2;
                break;
            }
        }
        pos = next;
    }
    return result;
}

size_t MetadataTitle(const uint8_t* block, size_t length, char* title, size_t titleSize)
{
    if (titleSize == 0) {
        return 0;
    }
    size_t n = 0;
    while (n < length && n + 1 < titleSize && block[n] != 0) {
        title[n] = static_cast<char>(block[n]);
        ++n;
    }
    title[n] = '\0';
    return n;
}

}  // namespace vexacast
