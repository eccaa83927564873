// Texts from stations arrive as bytes of an unknown charset; the terminal and JSON want UTF-8.
#pragma once

#include <string>

namespace play {

// Valid UTF-8 as it is; anything else read as Windows-1252.
std::string ToUtf8(const std::string& bytes);
// A JSON string literal (with quotes) of UTF-8 text.
std::string JsonString(const std::string& utf8);

}  // namespace play
