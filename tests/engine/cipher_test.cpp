// The block cipher and the codes of passwords: the tables' shape, that a
// piece deciphers to what it was, and codes pinned to known values, so that
// files enciphered by one build stay readable by every later one.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <set>
#include <string>

#include "engine/cipher.h"

namespace {

TEST(Cipher, TheThirdTableUndoesTheSecond) {
  const std::uint8_t* t2 = bv::CipherTable(2);
  const std::uint8_t* t3 = bv::CipherTable(3);
  std::set<int> seen;
  for (int i = 0; i < 256; ++i) {
    seen.insert(t2[i]);
    EXPECT_EQ(t3[t2[i]], i);
  }
  EXPECT_EQ(seen.size(), 256u) << "a permutation";
}

TEST(Cipher, APieceDeciphersToWhatItWasAndDependsOnEachKeyByte) {
  std::mt19937 rng(7);
  const std::uint8_t keys[][4] = {{0, 0, 0, 0}, {255, 255, 255, 255}, {1, 2, 3, 4}, {0x51, 0x43, 0x52, 0x9A}};
  for (const auto& k : keys) {
    std::uint8_t plain[256], piece[256];
    for (auto& b : plain) b = static_cast<std::uint8_t>(rng());
    std::memcpy(piece, plain, sizeof piece);
    bv::CipherBlock256(1, piece, k[0], k[1], k[2], k[3]);
    EXPECT_NE(std::memcmp(piece, plain, sizeof piece), 0);
    for (int which = 0; which < 4; ++which) {
      std::uint8_t other[256], kk[4];
      std::memcpy(other, plain, sizeof other);
      std::memcpy(kk, k, sizeof kk);
      ++kk[which];
      bv::CipherBlock256(1, other, kk[0], kk[1], kk[2], kk[3]);
      EXPECT_NE(std::memcmp(piece, other, sizeof piece), 0) << "key byte " << which;
    }
    bv::CipherBlock256(0, piece, k[0], k[1], k[2], k[3]);
    EXPECT_EQ(std::memcmp(piece, plain, sizeof piece), 0);
  }
}

TEST(Cipher, PasswordCodesAreFixedAndNeverZero) {
  EXPECT_EQ(bv::PasswordCode("SECRET", 6), 0x539A4351u);
  EXPECT_EQ(bv::PasswordCode("a", 1), 0xCC9F030Fu);
  EXPECT_EQ(bv::PasswordCode("ABCDEFGHIJKLMNO", 15), 0xB5DE1ECCu);
  EXPECT_EQ(bv::PasswordCode("", 0), 0u);
  // Codes are case-sensitive, and some passwords share one.
  EXPECT_NE(bv::PasswordCode("secret", 6), bv::PasswordCode("SECRET", 6));
  EXPECT_EQ(bv::PasswordCode("pw1026", 6), bv::PasswordCode("pw1062", 6));
  for (int i = 0; i < 20000; ++i) {
    std::string p = std::to_string(i * 7919);
    ASSERT_NE(bv::PasswordCode(p.data(), p.size()) >> 16, 0u) << p;
  }
}

}  // namespace
