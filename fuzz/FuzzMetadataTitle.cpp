// A metadata block as the receiver stores it (at most 255 * 16 bytes) turned into the posted
// title, and the title the callback window forwards from it.
#include <cstdlib>
#include <initializer_list>
#include <cstring>

#include "host/CallbackWindow.h"
#include "input/StreamParsers.h"

using namespace vexacast;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    constexpr size_t kMaxMetadata = 255 * 16;
    size_t length = size < kMaxMetadata ? size : kMaxMetadata;
    for (size_t titleSize : {size_t{512}, size_t{1}, size_t{0}}) {
        char title[512];
        size_t n = MetadataTitle(data, length, title, titleSize);
        if (titleSize == 0) {
            if (n != 0) {
                std::abort();
            }
            continue;
        }
        if (n >= titleSize || std::strlen(title) != n) {
            std::abort();  // the title is cut to its room and always terminated
        }
        const char* forwarded = callback::TitleOf(title);
        if (forwarded < title || forwarded > title + n) {
            std::abort();
        }
    }
    return 0;
}
