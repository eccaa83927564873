// SplitLines with any maximum and separator (the first two bytes) over the rest as text. The
// pieces array has exactly the maximum's entries, so a store past it is caught.
#include <cstdlib>
#include <memory>

#include "FuzzText.h"
#include "common/SplitLines.h"

using namespace vexacast;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2) {
        return 0;
    }
    auto maxPieces = static_cast<int16_t>(static_cast<int8_t>(data[0]));
    auto separator = static_cast<char>(data[1]);
    std::vector<char> text = fuzz::Terminated(data + 2, size - 2);
    size_t slots = maxPieces > 0 ? static_cast<size_t>(maxPieces) : 0;
    auto pieces = std::make_unique<char*[]>(slots);
    int16_t count = SplitLines(maxPieces, text.data(), pieces.get(), separator);
    if (count < 0 || count > (maxPieces > 0 ? maxPieces : 0)) {
        std::abort();
    }
    const char* end = text.data() + text.size();
    for (int16_t i = 0; i < count; ++i) {
        if (pieces[i] < text.data() || pieces[i] >= end) {
            std::abort();  // a counted piece lies inside the text
        }
    }
    // The null text stores nothing and counts nothing.
    if (SplitLines(maxPieces, nullptr, pieces.get(), separator) != 0) {
        std::abort();
    }
    return 0;
}
