#include "platform/Aes128Cbc.h"

#include <openssl/evp.h>

#include <algorithm>
#include <climits>
#include <memory>

namespace vexacast::platform {

bool DecryptAes128CbcBlocks(const uint8_t key[16], const uint8_t iv[16], const uint8_t* data, size_t size,
                            uint8_t* plain)
{
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> context(EVP_CIPHER_CTX_new(),
                                                                            EVP_CIPHER_CTX_free);
    if (!context || EVP_DecryptInit_ex(context.get(), EVP_aes_128_cbc(), nullptr, key, iv) != 1 ||
        EVP_CIPHER_CTX_set_padding(context.get(), 0) != 1) {
        return false;
    }
    // The calls take int lengths: larger input goes in whole-block pieces, the chain carried on.
    constexpr size_t kMostAtOnce = INT_MAX / kAesBlockSize * kAesBlockSize;
    for (size_t done = 0; done < size;) {
        const int piece = static_cast<int>(std::min(size - done, kMostAtOnce));
        int written = 0;
        if (EVP_DecryptUpdate(context.get(), plain + done, &written, data + done, piece) != 1 || written != piece) {
            return false;
        }
        done += static_cast<size_t>(piece);
    }
    int tail = 0;
    return EVP_DecryptFinal_ex(context.get(), plain + size, &tail) == 1 && tail == 0;
}

}  // namespace vexacast::platform
