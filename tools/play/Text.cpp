#include "tools/play/Text.h"

#include <cstdint>
#include <cstdio>

namespace play {
namespace {

// The length of the valid UTF-8 sequence at s[i] with its code point in *code; 0 when the
// bytes there are not one.
size_t Utf8SequenceAt(const std::string& s, size_t i, uint32_t* code)
{
    auto c = static_cast<uint8_t>(s[i]);
    size_t extra = 0;
    *code = c;
    if (c >= 0xC2 && c <= 0xDF) {
        extra = 1;
        *code = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
        extra = 2;
        *code = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        extra = 3;
        *code = c & 0x07;
    } else if (c >= 0x80) {
        return 0;
    }
    if (i + extra >= s.size() && extra > 0) {
        return 0;
    }
    for (size_t k = 1; k <= extra; ++k) {
        auto next = static_cast<uint8_t>(s[i + k]);
        if ((next & 0xC0) != 0x80) {
            return 0;
        }
        *code = *code << 6 | (next & 0x3F);
    }
    bool overlong = (extra == 2 && *code < 0x800) || (extra == 3 && *code < 0x10000);
    if (overlong || (*code >= 0xD800 && *code <= 0xDFFF) || *code > 0x10FFFF) {
        return 0;
    }
    return extra + 1;
}

bool IsValidUtf8(const std::string& s)
{
    uint32_t code = 0;
    for (size_t i = 0, n = 0; i < s.size(); i += n) {
        if ((n = Utf8SequenceAt(s, i, &code)) == 0) {
            return false;
        }
    }
    return true;
}

// C0, DEL and C1: what a terminal may take as the start of a command.
bool IsControl(uint32_t code)
{
    return code < 0x20 || (code >= 0x7F && code <= 0x9F);
}

void AppendUtf8(std::string& out, uint32_t code)
{
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | code >> 6);
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | code >> 12);
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

// Windows-1252 at 0x80..0x9F; five positions are unassigned and shown as the replacement mark.
const uint16_t kCp1252High[32] = {
    0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD, 0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178,
};

}  // namespace

std::string ToUtf8(const std::string& bytes)
{
    if (IsValidUtf8(bytes)) {
        return bytes;
    }
    std::string out;
    for (char ch : bytes) {
        auto c = static_cast<uint8_t>(ch);
        AppendUtf8(out, c >= 0x80 && c <= 0x9F ? kCp1252High[c - 0x80] : c);
    }
    return out;
}

std::string JsonString(const std::string& utf8)
{
    std::string out = "\"";
    uint32_t code = 0;
    for (size_t i = 0, n = 0; i < utf8.size(); i += n) {
        n = Utf8SequenceAt(utf8, i, &code);
        if (n == 0) {
            out += utf8[i];
            n = 1;
        } else if (code == '"' || code == '\\') {
            out += '\\';
            out += static_cast<char>(code);
        } else if (code == '\n') {
            out += "\\n";
        } else if (code == '\r') {
            out += "\\r";
        } else if (code == '\t') {
            out += "\\t";
        } else if (IsControl(code)) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", code);
            out += escaped;
        } else {
            out.append(utf8, i, n);
        }
    }
    return out + "\"";
}

std::string TerminalSafe(const std::string& bytes)
{
    std::string out;
    uint32_t code = 0;
    for (size_t i = 0, n = 0; i < bytes.size(); i += n) {
        n = Utf8SequenceAt(bytes, i, &code);
        if (n == 0 || IsControl(code)) {
            // A stray byte is shown as itself; a C1 character by its code point.
            uint32_t shown = n == 0 ? static_cast<uint8_t>(bytes[i]) : code;
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, n == 2 ? "\\u%04X" : "\\x%02X", shown);
            out += escaped;
            n = n == 0 ? 1 : n;
        } else {
            out.append(bytes, i, n);
        }
    }
    return out;
}

}  // namespace play
