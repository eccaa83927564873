/*
 * Turns each line that CheckAes128Cbc returns into a test failure.
 */
#include <gtest/gtest.h>

#include "Aes128CbcCases.h"

TEST(Aes128Cbc, KnownVectorsPaddingAndSizes)
{
    for (const std::string& failure : vexacast::testing::CheckAes128Cbc()) {
        ADD_FAILURE() << failure;
    }
}
