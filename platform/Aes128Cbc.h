// AES-128 in CBC mode with PKCS#7 padding: the cipher of encrypted HLS segments, each segment
// encrypted whole. The cipher itself is the system's (OpenSSL's libcrypto, Windows' CNG).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vexacast::platform {

constexpr size_t kAesBlockSize = 16;

// Decrypts size bytes of data into *plain, without the padding. False, with *plain left empty,
// when size is not a positive multiple of the block size, when the padding is wrong (a last byte
// outside 1 to 16, or pad bytes that differ from it) or when the system's cipher fails. A pure
// function of its inputs: any thread.
bool DecryptAes128Cbc(const uint8_t key[16], const uint8_t iv[16], const uint8_t* data, size_t size,
                      std::vector<uint8_t>* plain);

// What each backend supplies: CBC decryption of whole blocks with nothing removed, size a positive
// multiple of the block size and plain room for size bytes; false when the system's cipher fails.
bool DecryptAes128CbcBlocks(const uint8_t key[16], const uint8_t iv[16], const uint8_t* data, size_t size,
                            uint8_t* plain);

}  // namespace vexacast::platform
