// Owns a decoder adapter: an adapter ends through its own Release (its destructor is not
// public), which this owner calls.
#pragma once

#include <memory>

namespace vexacast {

struct ReleaseDecoder {
    template <class Decoder>
    void operator()(Decoder* decoder) const
    {
        decoder->Release();
    }
};

template <class Decoder>
using DecoderPtr = std::unique_ptr<Decoder, ReleaseDecoder>;

}  // namespace vexacast
