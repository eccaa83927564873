// Texts that travel by pointer with a posted message (the stream's header and titles).
//
// The poster makes a copy here and posts it; the receiving window releases it once handled, and
// the poster releases it itself when the post fails. Whatever a destroyed window never handled
// is released at shutdown. Any thread.
#pragma once

#include <cstddef>

namespace vexacast {

// A zero-terminated copy of length bytes of text. Never null.
char* MakePostedText(const char* text, size_t length);
// Frees a text made above; a text already released (or null) is ignored.
void ReleasePostedText(char* text);
// Frees every text not yet released.
void ReleaseAllPostedTexts();

}  // namespace vexacast
