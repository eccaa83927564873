// The rest of a reply body or a file, appended piece by piece: what a playlist, a segment or a
// key fetch needs whole. Any thread.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vexacast {

// Appends what read(destination, room, &got) gives until a piece comes short (the end: a reader
// fills every piece it can) or more than maxBytes are held, so that a caller can tell an
// oversized body by its size. False when a read failed; what came before it stays appended.
template <class Bytes, class Read>
bool ReadWhole(Bytes* into, size_t maxBytes, Read read)
{
    constexpr uint32_t kPiece = 65536;
    while (into->size() <= maxBytes) {
        size_t have = into->size();
        into->resize(have + kPiece);
        uint32_t got = 0;
        bool ok = read(reinterpret_cast<char*>(into->data()) + have, kPiece, &got);
        into->resize(have + got);
        if (!ok) {
            return false;
        }
        if (got < kPiece) {
            break;
        }
    }
    return true;
}

}  // namespace vexacast
