// The platform's HMAC-SHA256 against RFC 4231, and its random source.
#include <gtest/gtest.h>

#include <cstring>

#include "link/tests/hmac_vectors.h"

TEST(LinkCrypto, HmacSha256KnownAnswers) {
    for (const HmacVector& vector : Rfc4231Vectors()) EXPECT_EQ(HmacHex(vector), vector.mac) << vector.name;
}

TEST(LinkCrypto, RandomBytesDiffer) {
    uint8_t a[32] = {}, b[32] = {};
    ASSERT_TRUE(RandomBytes(a, sizeof a));
    ASSERT_TRUE(RandomBytes(b, sizeof b));
    EXPECT_NE(std::memcmp(a, b, sizeof a), 0);
}
