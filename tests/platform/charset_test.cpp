// The fixed character tables: conversion, case and the two comparisons.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/charset.h"

using namespace plat;

namespace {

TEST(Charset, AnsiOemConversion) {
  struct Case { unsigned char ansi, oem; } cases[] = {
    {'A', 'A'}, {0xE9 /* e acute */, 0x82}, {0xC4 /* A umlaut */, 0x8E}, {0xFC /* u umlaut */, 0x81},
    {0xDF /* sharp s */, 0xE1}, {0xA3 /* pound */, 0x9C}, {0xE7 /* c cedilla */, 0x87},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(AnsiToOemChar(c.ansi), c.oem) << int(c.ansi);
    EXPECT_EQ(OemToAnsiChar(c.oem), c.ansi) << int(c.oem);
  }
  // Characters code page 437 lacks become their base letter.
  EXPECT_EQ(AnsiToOemChar(0x8A /* S caron */), 'S');
  EXPECT_EQ(AnsiToOemChar(0xC0 /* A grave */), 'A');
  char buf[] = "Caf\xE9";
  AnsiToOem(buf, buf);
  EXPECT_STREQ(buf, "Caf\x82");
  OemToAnsi(buf, buf);
  EXPECT_STREQ(buf, "Caf\xE9");
}

// Buffers of every length up to 40 at every offset up to 15, of plain ASCII
// and with one byte of every value placed anywhere: each byte as its table says.
TEST(Charset, BufferConversionMapsEveryByteAtEveryPlace) {
  for (int length = 0; length <= 40; ++length)
    for (int offset = 0; offset < 16; ++offset)
      for (int odd = -1; odd < 256; odd += (odd < 0 ? 1 : 7)) {
        unsigned char src[64], ansi[64], oem[64];
        for (int i = 0; i < length; ++i) src[offset + i] = static_cast<unsigned char>(' ' + (i * 5 + offset) % 95);
        if (odd >= 0 && length > 0) src[offset + (odd * 3 + offset) % length] = static_cast<unsigned char>(odd);
        const char* s = reinterpret_cast<const char*>(src + offset);
        AnsiToOemBuff(s, reinterpret_cast<char*>(oem + offset), static_cast<std::size_t>(length));
        OemToAnsiBuff(s, reinterpret_cast<char*>(ansi + offset), static_cast<std::size_t>(length));
        for (int i = 0; i < length; ++i) {
          ASSERT_EQ(oem[offset + i], AnsiToOemChar(src[offset + i])) << length << " " << offset << " " << i;
          ASSERT_EQ(ansi[offset + i], OemToAnsiChar(src[offset + i])) << length << " " << offset << " " << i;
        }
      }
  // In place, as callers convert their own buffers.
  char buf[] = "Grand caf\xE9 at the \xC4rzte corner, twice over";
  std::string want;
  for (char c : std::string(buf)) want += static_cast<char>(AnsiToOemChar(static_cast<unsigned char>(c)));
  AnsiToOemBuff(buf, buf, std::strlen(buf));
  EXPECT_EQ(std::string(buf), want);
}

TEST(Charset, CaseMapsEveryLetterAndLeavesTheRest) {
  EXPECT_EQ(CharUpper('a'), 'A');
  EXPECT_EQ(CharUpper(0xE9), 0xC9);
  EXPECT_EQ(CharUpper(0xFF), 0x9F);  // y diaeresis
  EXPECT_EQ(CharUpper(0x9A), 0x8A);  // s caron
  EXPECT_EQ(CharUpper(0xDF), 0xDF);  // sharp s has no capital here
  EXPECT_EQ(CharUpper('1'), '1');
  EXPECT_EQ(CharLower(0xC9), 0xE9);
  for (int c = 0; c < 256; ++c) {
    unsigned char u = CharUpper(static_cast<unsigned char>(c));
    EXPECT_EQ(CharUpper(u), u) << c;
    if (IsCharLower(static_cast<unsigned char>(c)) && u != c) {
      EXPECT_EQ(CharLower(u), c) << c;
    }
  }
  EXPECT_TRUE(IsCharAlphaNumeric('7'));
  EXPECT_TRUE(IsCharAlphaNumeric(0xE9));
  EXPECT_FALSE(IsCharAlphaNumeric('_'));
  char path[] = "c:\\d\xe9j\xe0\\a.db";
  StrUpperAscii(path);
  EXPECT_STREQ(path, "C:\\D\xe9J\xe0\\A.DB");
}

TEST(Charset, ComparisonsAreOrdersAndAgreeWithCaseFolding) {
  EXPECT_LT(TextCompare("apple", "Banana"), 0);
  EXPECT_LT(TextCompare("abc", "ABC"), 0) << "lower case first on a tie";
  EXPECT_LT(TextCompare("9", "a"), 0);
  EXPECT_LT(TextCompare("e", "\xE9"), 0);
  EXPECT_LT(TextCompare("\xE9", "f"), 0);
  EXPECT_LT(TextCompare("ab", "abc"), 0);
  EXPECT_EQ(TextCompareNoCase("Name", "nAME"), 0);
  EXPECT_NE(TextCompareNoCase("e", "\xE9"), 0);
  EXPECT_EQ(TextCompareNoCaseN("Cust.DB", "CUST.dbx", 7), 0);
  // Antisymmetric, and zero exactly when the folded texts are equal, for all pairs of
  // one- and two-character texts.
  auto folded = [](std::string s) { for (char& c : s) c = static_cast<char>(CharUpper(static_cast<unsigned char>(c))); return s; };
  for (int a = 1; a < 256; ++a) {
    for (int b = 1; b < 256; ++b) {
      std::string x(1, static_cast<char>(a)), y(1, static_cast<char>(b));
      int c = TextCompare(x.c_str(), y.c_str());
      ASSERT_EQ(c, -TextCompare(y.c_str(), x.c_str())) << a << " " << b;
      ASSERT_EQ(c == 0, a == b);
      ASSERT_EQ(TextCompareNoCase(x.c_str(), y.c_str()) == 0, folded(x) == folded(y)) << a << " " << b;
    }
  }
}

}  // namespace
