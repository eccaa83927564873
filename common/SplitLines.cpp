#include "common/SplitLines.h"

#include <cstring>

namespace vexacast {

int16_t SplitLines(int16_t maxPieces, char* text, char** pieces, char separator)
{
    int16_t count = 0;
    if (maxPieces < 1) {
        return 0;
    }
    char* position = text;
    while (position != nullptr && *position != '\0') {
        pieces[count] = position;
        // strchr finds the terminating zero too: a zero separator is never inside the text.
        char* found = separator != '\0' ? std::strchr(position, separator) : nullptr;
        if (found == nullptr) {
            // The last piece stays stored in this slot but is not counted.
            position = nullptr;
        } else {
            *found = '\0';
            char* rest = found + 1;
            if (separator == '\n' && std::strchr(rest, '\r') != nullptr && found != position) {
                found[-1] = '\0';
            }
            position = rest;
            ++count;
        }
        if (count >= maxPieces) {
            break;
        }
    }
    return count;
}

}  // namespace vexacast
