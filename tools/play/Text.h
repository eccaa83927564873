// Texts from stations arrive as bytes of an unknown charset; the terminal and JSON want UTF-8.
#pragma once

#include <string>

namespace play {

// Valid UTF-8 as it is; anything else read as Windows-1252.
std::string ToUtf8(const std::string& bytes);
// A JSON string literal (with quotes) of UTF-8 text; every control character escaped.
std::string JsonString(const std::string& utf8);
// The text with nothing a terminal could take as a command: C0 controls, DEL and bytes that are
// not UTF-8 shown as \xHH, C1 controls (U+0080..U+009F) as \u00HH; the rest as it is. Every
// print of outside text (station names, titles, directory entries, URLs and paths) goes through it.
std::string TerminalSafe(const std::string& bytes);

}  // namespace play
