// The AES-128-CBC cases against the DLL's CNG backend: a Windows program run under Wine, which
// prints each case that went wrong and fails if any did.
#include <cstdio>

#include "platform/Aes128CbcCases.h"

int main()
{
    const auto failures = vexacast::testing::CheckAes128Cbc();
    for (const auto& failure : failures) {
        std::printf("%s\n", failure.c_str());
    }
    return failures.empty() ? 0 : 1;
}
