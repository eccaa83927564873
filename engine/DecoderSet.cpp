#include "engine/DecoderSet.h"

#include "decoders/DecoderTable.h"

namespace vexacast {

Decoder* DecoderSet::For(MediaKind kind)
{
    auto index = static_cast<int>(kind);
    if (index < 0 || index >= kMediaKindCount) {
        return nullptr;
    }
    std::unique_ptr<Decoder>& slot = decoders_[static_cast<size_t>(index)];
    if (slot == nullptr) {
        slot = CreateDecoder(kind);
    }
    return slot.get();
}

void DecoderSet::Clear()
{
    for (std::unique_ptr<Decoder>& decoder : decoders_) {
        decoder.reset();
    }
}

}  // namespace vexacast
