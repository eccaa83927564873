// AES-128 in CBC mode with PKCS#7 padding, as HLS encrypts whole segments. Pure; any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vexacast::platform {

// False (plain left empty) when size is not a positive multiple of 16 or the padding is wrong.
bool DecryptAes128Cbc(const uint8_t key[16], const uint8_t iv[16], const uint8_t* data, size_t size,
                      std::vector<uint8_t>* plain);

}  // namespace vexacast::platform
