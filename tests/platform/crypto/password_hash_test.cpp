/*
 * Compares password hashes for one and two rounds with published 32-byte values, then checks the
 * limits of both calls involved. EqualInConstantTime does the comparing, so it is tested here as
 * well, with differing values and differing lengths.
 */
#include <gtest/gtest.h>

#include <array>
#include <string_view>

#include "platform/crypto.h"
#include "tests/support/byte_text.h"

namespace torven::platform::crypto {
namespace {

using torven::testing::Bytes;

// PBKDF2-HMAC-SHA256 vectors published with the algorithm's test suites.
TEST(PasswordHashTest, MatchesPublishedVectors) {
  constexpr std::array<std::uint8_t, 32> kOneRound{0x12, 0x0f, 0xb6, 0xcf, 0xfc, 0xf8, 0xb3, 0x2c, 0x43, 0xe7, 0x22,
                                                   0x52, 0x56, 0xc4, 0xf8, 0x37, 0xa8, 0x65, 0x48, 0xc9, 0x2c, 0xcc,
                                                   0x35, 0x48, 0x08, 0x05, 0x98, 0x7c, 0xb7, 0x0b, 0xe1, 0x7b};
  constexpr std::array<std::uint8_t, 32> kTwoRounds{0xae, 0x4d, 0x0c, 0x95, 0xaf, 0x6b, 0x46, 0xd3, 0x2d, 0x0a, 0xdf,
                                                    0xf9, 0x28, 0xf0, 0x6d, 0xd0, 0x2a, 0x30, 0x3f, 0x8e, 0xf3, 0xc2,
                                                    0x51, 0xdf, 0xd6, 0xe2, 0xd8, 0x5a, 0x95, 0x47, 0x4c, 0x43};
  auto one = HashPassword(Bytes("password"), Bytes("salt"), 1);
  auto two = HashPassword(Bytes("password"), Bytes("salt"), 2);
  // Both results are dereferenced below, so a failure has to end the test here.
  ASSERT_TRUE(one.ok() && two.ok());
  EXPECT_TRUE(EqualInConstantTime(*one, kOneRound));
  EXPECT_TRUE(EqualInConstantTime(*two, kTwoRounds));
  EXPECT_FALSE(EqualInConstantTime(*one, kTwoRounds));
  // The two spans agree in their first 30 bytes, so the length alone makes them unequal.
  EXPECT_FALSE(EqualInConstantTime(std::span(*one).first(31), std::span(kOneRound).first(30)));
  // An empty password is accepted, whereas an empty salt or a round count of zero is refused as a
  // bad parameter.
  EXPECT_TRUE(HashPassword({}, Bytes("salt"), 1).ok());
  EXPECT_EQ(HashPassword(Bytes("password"), {}, 1).error(), kErrorInvalidParameter);
  EXPECT_EQ(HashPassword(Bytes("password"), Bytes("salt"), 0).error(), kErrorInvalidParameter);
}

}  // namespace
}  // namespace torven::platform::crypto
