#include "platform/Aes128Cbc.h"

#include <climits>
#include <cstring>

#include "platform/win32/Win32.h"

#include <bcrypt.h>

namespace vexacast::platform {
namespace {

bool Succeeded(NTSTATUS status)
{
    return status >= 0;
}

}  // namespace

bool DecryptAes128CbcBlocks(const uint8_t key[16], const uint8_t iv[16], const uint8_t* data, size_t size,
                            uint8_t* plain)
{
    BCRYPT_ALG_HANDLE algorithm = nullptr;
    if (size > ULONG_MAX || !Succeeded(::BCryptOpenAlgorithmProvider(&algorithm, BCRYPT_AES_ALGORITHM, nullptr, 0))) {
        return false;
    }
    BCRYPT_KEY_HANDLE handle = nullptr;
    // The system keeps the key object's memory (Windows 7 and later), the chain's state a copy of
    // the IV that the call advances.
    UCHAR chain[kAesBlockSize];
    std::memcpy(chain, iv, sizeof(chain));
    ULONG written = 0;
    const bool done =
        Succeeded(::BCryptSetProperty(algorithm, BCRYPT_CHAINING_MODE,
                                      reinterpret_cast<PUCHAR>(const_cast<wchar_t*>(BCRYPT_CHAIN_MODE_CBC)),
                                      sizeof(BCRYPT_CHAIN_MODE_CBC), 0)) &&
        Succeeded(::BCryptGenerateSymmetricKey(algorithm, &handle, nullptr, 0, const_cast<PUCHAR>(key),
                                               kAesBlockSize, 0)) &&
        Succeeded(::BCryptDecrypt(handle, const_cast<PUCHAR>(data), static_cast<ULONG>(size), nullptr, chain,
                                  sizeof(chain), plain, static_cast<ULONG>(size), &written, 0)) &&
        written == size;
    if (handle != nullptr) {
        ::BCryptDestroyKey(handle);
    }
    ::BCryptCloseAlgorithmProvider(algorithm, 0);
    return done;
}

}  // namespace vexacast::platform
