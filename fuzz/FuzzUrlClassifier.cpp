// The classification of a URL or path of any length, as SetCastURL hands it on.
#include <cstdlib>
#include <cstring>

#include "FuzzText.h"
#include "host/UrlClassifier.h"

using namespace vexacast;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<char> text = fuzz::Terminated(data, size);
    UrlClassification result = ClassifyUrl(text.data());
    if (std::memchr(result.url, '\0', sizeof result.url) == nullptr) {
        std::abort();  // the URL to open always fits and is terminated
    }
    if ((result.kind == UrlKind::Refused) != (result.mediaKind == MediaKind::None) ||
        (result.kind == UrlKind::Refused && result.url[0] != '\0') ||
        (result.kind == UrlKind::StreamServer && std::strlen(result.url) < std::strlen(text.data()))) {
        std::abort();  // a refusal leaves nothing to open, and a completion never cuts
    }
    return 0;
}
