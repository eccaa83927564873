// The attribute lists of HLS tags (NAME=value,NAME="quoted",...) and the value types they carry:
// decimal integers, decimal floats, hexadecimal sequences. Pure; any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace vexacast {

struct HlsAttribute {
    std::string_view name;
    std::string_view value;  // a quoted string without its quotes
    bool quoted = false;
};

// Splits list into its attributes, in order, viewing into list. A name is one or more of A-Z, 0-9
// and '-'; blanks before a name are passed over (some servers write ", "). False for a malformed
// list: a missing '=', an empty or lower-case name, a quote left open, a quote inside an unquoted
// value or text between a closing quote and the next comma.
bool ReadHlsAttributes(std::string_view list, std::vector<HlsAttribute>* attributes);

// The first attribute named name, or null.
const HlsAttribute* FindHlsAttribute(const std::vector<HlsAttribute>& attributes, std::string_view name);

// A decimal-integer: 1 to 20 digits and nothing else, at most 2^64 - 1.
bool ReadHlsDecimal(std::string_view text, uint64_t* value);

// A decimal-floating-point (digits, an optional '.' and digits; signed when allowSign), finite.
// No exponent, no blanks, no hexadecimal.
bool ReadHlsFloat(std::string_view text, bool allowSign, double* value);

// A hexadecimal-sequence ("0x" or "0X" and 1 to 2 * size digits) as a big-endian number of size
// bytes, right-aligned: "0x1" gives 00 .. 00 01.
bool ReadHlsHex(std::string_view text, uint8_t* bytes, size_t size);

}  // namespace vexacast
