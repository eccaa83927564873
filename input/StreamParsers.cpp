#include "input/StreamParsers.h"

#include <strings.h>

#include <climits>
#include <cstdlib>
#include <cstring>

#include "SplitLines.h"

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
    char* dot = LastMarkBeforeAnyBackslash(value, '.');
    if (dot == nullptr || strncasecmp(dot, ".mp", 3) == 0) {
        return nullptr;
    }
    return value;
}

// Copies the text up to its first blank into out (at most size - 1 characters), as "%s" reads.
void CopyWord(const char* text, char* out, size_t size)
{
    size_t n = 0;
    while (text[n] != '\0' && text[n] != ' ' && text[n] != '\t' && text[n] != '\r' &&
           text[n] != '\n' && n + 1 < size) {
        out[n] = text[n];
        ++n;
    }
    out[n] = '\0';
}

const char* SkipBlanks(const char* text)
{
    while (*text == ' ' || *text == '\t' || *text == '\r' || *text == '\n' || *text == '\v' ||
           *text == '\f') {
        ++text;
    }
    return text;
}

}  // namespace

char* ChoosePlaylistEntry(char* playlist)
{
    char* lines[kMaxPlaylistLines] = {};
    int16_t count = SplitLines(kMaxPlaylistLines, playlist, lines, '\n');
    for (int16_t i = 0; i < count; ++i) {
        if (char* value = UsableEntryValue(lines[i])) {
            return value;
        }
    }
    return nullptr;
}

bool HeaderBlockEnded(const char* block, size_t length)
{
    if (length >= 4 && std::memcmp(block + length - 4, "\r\n\r\n", 4) == 0) {
        return true;
    }
    return length >= 2 && block[length - 2] == '\n' && block[length - 1] == '\n';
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

bool SplitUrlParts(const char* url, UrlParts* parts)
{
    const char* rest = url;
    if (const char* scheme = std::strstr(url, "://")) {
        rest = scheme + 3;
    }
    std::strcpy(parts->path, "/");
    parts->host[0] = '\0';
    parts->port = 0;

    const char* colon = std::strchr(rest, ':');
    const char* hostEnd = colon != nullptr ? colon : std::strchr(rest, '/');
    if (hostEnd == nullptr) {
        hostEnd = rest + std::strlen(rest);
    }
    size_t hostLength = static_cast<size_t>(hostEnd - rest);
    if (hostLength == 0) {
        if (colon == nullptr) {
            parts->port = 80;
        }
        return false;
    }
    if (hostLength >= sizeof(parts->host)) {
        hostLength = sizeof(parts->host) - 1;
    }
    std::memcpy(parts->host, rest, hostLength);
    parts->host[hostLength] = '\0';

    const char* after = hostEnd;
    if (colon != nullptr) {
        const char* digits = colon + 1;
        char* end = nullptr;
        unsigned long port = std::strtoul(digits, &end, 10);
        if (end == digits) {
            return false;
        }
        parts->port = static_cast<uint16_t>(port & 0xFFFFu);
        after = end;
    } else {
        parts->port = 80;
    }
    if (*after == '/') {
        CopyWord(SkipBlanks(after + 1), parts->path + 1, sizeof(parts->path) - 1);
    }
    return colon == nullptr || parts->port != 0;
}
