// Splits a zero-terminated text in place at one separator character.
#pragma once

#include <cstdint>

namespace vexacast {

// Stores the start of each piece in pieces[0..] and returns how many pieces were ended by a
// separator (at most maxPieces). What callers rely on:
// - the text after the last separator is stored in the next slot but not counted; `pieces` needs
//   maxPieces entries, since nothing is stored once the count has reached the maximum;
// - empty pieces between two separators are counted;
// - with '\n' as separator, the last character of a piece is also cut when a '\r' occurs anywhere
//   later in the text, so a CR LF line keeps its '\r' when no '\r' follows later.
// A null text, or a maximum below 1, gives 0 and stores nothing. A zero separator splits nothing.
int16_t SplitLines(int16_t maxPieces, char* text, char** pieces, char separator);

}  // namespace vexacast
