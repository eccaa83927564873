#include "platform/Aes128Cbc.h"

#include <openssl/evp.h>

#include <memory>

namespace vexacast::platform {

bool DecryptAes128Cbc(const uint8_t key[16], const uint8_t iv[16], const uint8_t* data, size_t size,
                      std::vector<uint8_t>* plain)
{
    plain->clear();
    if (size == 0 || size % 16 != 0 || size > static_cast<size_t>(INT32_MAX)) {
        return false;
    }
    std::unique_ptr<EVP_CIPHER_CTX, void (*)(EVP_CIPHER_CTX*)> context(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    std::vector<uint8_t> out(size + 16);
    int written = 0;
    int last = 0;
    bool ok = context != nullptr && EVP_DecryptInit_ex(context.get(), EVP_aes_128_cbc(), nullptr, key, iv) == 1 &&
              EVP_DecryptUpdate(context.get(), out.data(), &written, data, static_cast<int>(size)) == 1 &&
              EVP_DecryptFinal_ex(context.get(), out.data() + written, &last) == 1;
    if (!ok) {
        return false;
    }
    out.resize(static_cast<size_t>(written + last));
    plain->swap(out);
    return true;
}

}  // namespace vexacast::platform
