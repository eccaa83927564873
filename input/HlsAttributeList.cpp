/*
 * Splits the attribute list of an HLS playlist tag into names and values, and turns single values
 * into numbers or bytes. ReadHlsAttributes checks only the list's syntax; a caller then picks a
 * value with FindHlsAttribute and passes it to the reader for its type. The readers are strict:
 * the whole text must fit the form, or they return false.
 */
#include "input/HlsAttributeList.h"

#include <cmath>
#include <cstring>

#include "common/HexDigit.h"

namespace vexacast {

namespace {

bool IsNameChar(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

}  // namespace

// Each round takes one NAME=value and the comma after it. An empty list gives true with no
// attributes; after a false, *attributes may hold those read before the error. Repeated names are
// all kept.
bool ReadHlsAttributes(std::string_view list, std::vector<HlsAttribute>* attributes)
{
    attributes->clear();
    size_t i = 0;
    const size_t n = list.size();
    while (i < n) {
        while (i < n && (list[i] == ' ' || list[i] == '\t')) {
            ++i;
        }
        size_t nameStart = i;
        while (i < n && IsNameChar(list[i])) {
            ++i;
        }
        if (i == nameStart || i == n || list[i] != '=') {
            return false;
        }
        HlsAttribute attribute;
        attribute.name = list.substr(nameStart, i - nameStart);
        ++i;
        // A quoted value runs to the next quote, so commas inside it do not split it: A="x,y",B=2
        // gives x,y and 2. There is no escape for a quote.
        if (i < n && list[i] == '"') {
            size_t close = list.find('"', i + 1);
            if (close == std::string_view::npos) {
                return false;
            }
            attribute.value = list.substr(i + 1, close - i - 1);
            attribute.quoted = true;
            i = close + 1;
            if (i < n && list[i] != ',') {
                return false;
            }
        } else {
            size_t end = list.find(',', i);
            if (end == std::string_view::npos) {
                end = n;
            }
            attribute.value = list.substr(i, end - i);
            // A quote inside an unquoted value, as in A=x"y", is refused. An empty value, as in
            // A=, passes.
            if (attribute.value.find('"') != std::string_view::npos) {
                return false;
            }
            i = end;
        }
        attributes->push_back(attribute);
        if (i < n) {
            ++i;  // the comma
            // Checked here because the loop would otherwise simply end and accept the list.
            if (i == n) {
                return false;  // a list does not end in a comma
            }
        }
    }
    return true;
}

// The first match wins, and case matters. The pointer goes into the vector, so it holds only until
// that is changed.
const HlsAttribute* FindHlsAttribute(const std::vector<HlsAttribute>& attributes, std::string_view name)
{
    for (const HlsAttribute& attribute : attributes) {
        if (attribute.name == name) {
            return &attribute;
        }
    }
    return nullptr;
}

bool ReadHlsDecimal(std::string_view text, uint64_t* value)
{
    // 20 digits is the length of the largest uint64_t; leading zeros count towards it.
    if (text.empty() || text.size() > 20) {
        return false;
    }
    uint64_t result = 0;
    for (char c : text) {
        if (!IsDigit(c)) {
            return false;
        }
        const uint64_t digit = static_cast<uint64_t>(c - '0');
        // Tested before multiplying, as the product could wrap. After 1844674407370955161 a digit
        // 5 still fits and gives the maximum, while a 6 is refused.
        if (result > (UINT64_MAX - digit) / 10) {
            return false;
        }
        result = result * 10 + digit;
    }
    *value = result;
    return true;
}

bool ReadHlsFloat(std::string_view text, bool allowSign, double* value)
{
    bool negative = false;
    if (allowSign && !text.empty() && text[0] == '-') {
        negative = true;
        text.remove_prefix(1);
    }
    double result = 0;
    size_t i = 0;
    size_t digits = 0;
    for (; i < text.size() && IsDigit(text[i]); ++i, ++digits) {
        result = result * 10 + (text[i] - '0');
    }
    // digits counts both sides of the point, so "5." and ".5" pass but "." does not. An exponent
    // or a plus sign stops the scan early and fails the length test below.
    if (i < text.size() && text[i] == '.') {
        double scale = 0.1;
        for (++i; i < text.size() && IsDigit(text[i]); ++i, ++digits) {
            result += (text[i] - '0') * scale;
            scale /= 10;
        }
    }
    // A long enough run of digits overflows to infinity, hence the finite test.
    if (digits == 0 || i != text.size() || !std::isfinite(result)) {
        return false;
    }
    *value = negative ? -result : result;
    return true;
}

bool ReadHlsHex(std::string_view text, uint8_t* bytes, size_t size)
{
    if (text.size() < 3 || text[0] != '0' || (text[1] != 'x' && text[1] != 'X')) {
        return false;
    }
    std::string_view digits = text.substr(2);
    if (digits.size() > 2 * size) {
        return false;
    }
    // Digits are merged in with OR and short values are padded on the left, so the bytes must
    // start at zero. 0x1A3 into 4 bytes gives 00 00 01 A3: 3 and A fill the last byte, 1 the one
    // before. On a bad digit the buffer has already been overwritten.
    std::memset(bytes, 0, size);
    // From the last digit backwards, two to a byte.
    for (size_t k = 0; k < digits.size(); ++k) {
        int d = HexDigit(digits[digits.size() - 1 - k]);
        if (d < 0) {
            return false;
        }
        uint8_t& byte = bytes[size - 1 - k / 2];
        byte = static_cast<uint8_t>(byte | (k % 2 == 0 ? d : d << 4));
    }
    return true;
}

}  // namespace vexacast
