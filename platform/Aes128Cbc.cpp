// The padding is checked here rather than by the system's cipher, so that both backends refuse
// the same segments: Wine's CNG, for one, reads only the last pad byte.
#include "platform/Aes128Cbc.h"

#include <algorithm>

namespace vexacast::platform {

bool DecryptAes128Cbc(const uint8_t key[16], const uint8_t iv[16], const uint8_t* data, size_t size,
                      std::vector<uint8_t>* plain)
{
    plain->clear();
    if (size == 0 || size % kAesBlockSize != 0) {
        return false;
    }
    std::vector<uint8_t> blocks(size);
    if (!DecryptAes128CbcBlocks(key, iv, data, size, blocks.data())) {
        return false;
    }
    const uint8_t pad = blocks.back();
    if (pad == 0 || pad > kAesBlockSize ||
        !std::all_of(blocks.end() - pad, blocks.end(), [pad](uint8_t byte) { return byte == pad; })) {
        return false;
    }
    blocks.resize(size - pad);
    *plain = std::move(blocks);
    return true;
}

}  // namespace vexacast::platform
