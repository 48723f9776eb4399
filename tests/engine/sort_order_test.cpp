/*
 * Checks the engine's text collation, key comparison and case mapping against the four built-in
 * sort orders. A test selects an order by its letter, loads it into state the whole engine shares,
 * and then compares texts; without a load the comparison is plain byte order. The fixture resets
 * that state after each test, so no order leaks into the next one. Some tests read the tables
 * themselves, while others see them only through comparisons. A last group covers what depends on
 * the loaded order: case maps, letter tests, and the check that a table was made under the same
 * order.
 */
#include "engine/sort_order.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "engine/frame.h"

namespace {

// Gives a view, not a copy: the pointer is good only while the string lives and is not changed.
const std::uint8_t* B(const std::string& s) { return reinterpret_cast<const std::uint8_t*>(s.data()); }

class SortTest : public ::testing::Test {
 protected:
  void TearDown() override { bv::SortStateReset(); }
  void Use(char letter) {
    bv::SortState s;
    // A failed assertion leaves only this helper; the calling test goes on with whatever order was
    // loaded before.
    ASSERT_TRUE(bv::SortOrderSelect(letter, &s));
    bv::SortStateLoad(s);
  }
  // Compares two texts as fields of one width (zero-padded).
  int Cmp(const std::string& a, const std::string& b) {
    // The extra byte gives even the longer text an ending zero, so "Mull" against "Muller" is
    // compared over 7 bytes.
    std::size_t n = std::max(a.size(), b.size()) + 1;
    std::string x = a, y = b;
    x.resize(n, '\0');
    y.resize(n, '\0');
    return bv::CollateCompare(B(x), B(y), n);
  }
  void ExpectAscending(const std::vector<std::string>& list) {
    // Written as i + 1 < size() because size() - 1 would wrap around on an empty list. Only
    // neighbours are compared; the random test below covers transitivity.
    for (std::size_t i = 0; i + 1 < list.size(); ++i)
      EXPECT_LT(Cmp(list[i], list[i + 1]), 0) << "'" << list[i] << "' < '" << list[i + 1] << "'";
  }
};

TEST_F(SortTest, TitlesGiveTheIds) {
  const std::pair<char, int> ids[] = {
      {'a', bv::kSortIdAscii}, {'i', bv::kSortIdIntl}, {'n', bv::kSortIdNordan}, {'s', bv::kSortIdSwedfin}};
  for (auto [letter, id] : ids) {
    const bv::SortOrderTable* t = bv::BuiltinSortTable(letter);
    ASSERT_NE(t, nullptr);
    // Starts at a value no title gives, so a parse that reports success without storing an id
    // fails the next check.
    int got = -1;
    EXPECT_EQ(bv::SortTitleParse(*t, &got), 1);
    EXPECT_EQ(got, id) << letter;
    EXPECT_EQ(t->bytes[50], 2);
    const char* title = reinterpret_cast<const char*>(t->bytes);
    EXPECT_EQ(std::string(title, 8), "Brelvan ");
    EXPECT_NE(std::memchr(title, 0x1A, 50), nullptr);
  }
  const char* nordan = reinterpret_cast<const char*>(bv::BuiltinSortTable('n')->bytes);
  // Building the string from a bare pointer stops at the first zero byte, so this also shows that
  // a zero follows the 0x1A.
  EXPECT_EQ(std::string(nordan), "Brelvan \"nordan\" sort definition version 3.5 \x1A");
  EXPECT_EQ(bv::BuiltinSortTable('x'), nullptr);
  EXPECT_EQ(bv::SortIdByte(bv::kSortIdIntl), 183);
  // The id is the sum of the name's character codes and the byte is its low eight bits: "nordan"
  // adds up to 642, and 642 - 2 * 256 = 130.
  EXPECT_EQ(bv::SortIdByte(bv::kSortIdNordan), 130);
  EXPECT_EQ(bv::SortIdByte(bv::kSortIdSwedfin), 240);
}

TEST_F(SortTest, TitleParseRefusesMissingQuotesAndLongNames) {
  bv::SortOrderTable t = {};
  auto title = [&](const char* s) {
    // Clearing first matters for the shorter titles: after "asciiX" the unclosed "open" would
    // otherwise run into the old closing quote and parse as a name.
    std::memset(t.bytes, 0, bv::kSortTitleSize);
    std::memcpy(t.bytes, s, std::strlen(s));
  };
  int id = -7;
  title("Brelvan \"abcdefghijk\" sort");  // 11 characters
  EXPECT_EQ(bv::SortTitleParse(t, &id), 0);
  title("Brelvan \"abcdefghij\" sort");
  EXPECT_EQ(bv::SortTitleParse(t, &id), 1);
  // Ten characters is the longest name taken; the sum is 1015, which shows that the id itself is
  // not cut to a byte.
  EXPECT_EQ(id, 'a' + 'b' + 'c' + 'd' + 'e' + 'f' + 'g' + 'h' + 'i' + 'j');
  title("Brelvan \"asciiX\"");
  EXPECT_EQ(bv::SortTitleParse(t, &id), 1);
  // A name that begins with "ascii" gives 0 instead of its sum, which would be 609 here.
  EXPECT_EQ(id, 0);
  title("Brelvan \"open");
  EXPECT_EQ(bv::SortTitleParse(t, &id), 0);
  title("no quotes");
  EXPECT_EQ(bv::SortTitleParse(t, &id), 0);
  std::memset(t.bytes, '"', bv::kSortTitleSize);  // quotes everywhere, empty name
  EXPECT_EQ(bv::SortTitleParse(t, &id), 1);
  EXPECT_EQ(id, 0 + 0);
}

// A weight places each code in one full order, while a class groups the forms of a letter.
// Comparison needs both: classes decide first and weights break ties, so the two must never
// disagree.
TEST_F(SortTest, TablesFollowTheirRules) {
  for (char letter : {'i', 'n', 's'}) {
    const bv::SortOrderTable& t = *bv::BuiltinSortTable(letter);
    bool seen[256] = {};
    for (int c = 0; c < 256; ++c) {
      // 256 codes with 256 distinct weights use every value once, so two different bytes can never
      // compare as equal.
      ASSERT_FALSE(seen[t.Weight(c)]) << letter << " weight of " << c << " is not distinct";
      seen[t.Weight(c)] = true;
      if (c <= 64) {
        EXPECT_EQ(t.Weight(c), c);
        EXPECT_EQ(t.Class(c), c);
      }
      if (c != 0) {
        EXPECT_NE(t.Class(c), 0);
      }
    }
    for (int c = 0; c < 256; ++c)
      for (int d = 0; d < 256; ++d) {
        // Ordering by weight must keep each class together; a class that fell back as weights rise
        // would make the two levels contradict each other.
        if (t.Weight(c) < t.Weight(d)) {
          ASSERT_LE(t.Class(c), t.Class(d)) << letter << " " << c << " " << d;
        }
        // Codes share a class only as letters (A..Z or the letters after Z).
        if (c != d && t.Class(c) == t.Class(d)) {
          ASSERT_GE(t.Class(c), 'A') << letter << " " << c << " " << d;
        }
      }
    for (int i = 0; i < 26; ++i) {
      EXPECT_EQ(t.Class('a' + i), 'A' + i);
      EXPECT_EQ(t.Class('A' + i), 'A' + i);
      EXPECT_LT(t.Weight('a' + i), t.Weight('A' + i));
    }
  }
  const bv::SortOrderTable& intl = *bv::BuiltinSortTable('i');
  // Codes up to 64 keep their own value, so the letters begin at 65: the small a, its four
  // accented forms, then the capital.
  const std::pair<int, int> weights[] = {{'a', 65}, {0x84, 66}, {0xA0, 67}, {0x85, 68}, {0x83, 69},
                                         {'A', 70}, {0x8E, 71}, {'z', 145}, {'Z', 146}};
  for (auto [code, w] : weights) EXPECT_EQ(intl.Weight(code), w) << code;
  // Expansions: intl only.
  EXPECT_EQ(intl.Expansion(0x84), 'e');
  // The expansion is the second letter a code stands for, in the case of the code itself: 0x84
  // counts as "ae", 0x9A as "UE".
  EXPECT_EQ(intl.Expansion(0x9A), 'E');
  EXPECT_EQ(intl.Expansion(0xE1), 's');
  for (int c = 0; c < 256; ++c) {
    EXPECT_EQ(bv::BuiltinSortTable('n')->Expansion(c), 0);
    EXPECT_EQ(bv::BuiltinSortTable('s')->Expansion(c), 0);
  }
}

TEST_F(SortTest, AsciiIsByteOrder) {
  // Nothing is loaded here, so capitals (65 to 90) come before small letters (97 to 122).
  ExpectAscending({"A", "B", "Z", "a", "b", "z"});
  EXPECT_GT(Cmp("a", "Z"), 0);
  EXPECT_EQ(Cmp("same", "same"), 0);
}

TEST_F(SortTest, IntlOrder) {
  Use('i');
  ExpectAscending({"a", "A", "b", "B", "z", "Z", "\x86", "\x8F", "[", "\x91"});
  ExpectAscending({"ad", "ae", "\x84", "\x8E", "af"});  // ä equals ae at the first level, after it
  // The code 0x81 reads as "ue", so these names fall before "Mull" because e comes before l; plain
  // "Mueller" wins the tie.
  ExpectAscending({"Mueller", "M\x81ller", "M\x9Aller", "Mull", "Muller"});
  // The literal is split because a hex escape takes every hex digit after it, and the "e" would
  // become part of the code.
  ExpectAscending({"stra", "strasse", "stra\xE1" "e", "strat"});
  ExpectAscending({"e", "\x89", "\x82", "\x8A", "\x88", "E", "\x90", "f"});
  ExpectAscending({"", "\x01", "0", "9", "A"});
  EXPECT_LT(Cmp("a", "A"), 0);
  // Case only breaks ties: a small letter precedes its own capital, but any form of a precedes b.
  EXPECT_LT(Cmp("A", "b"), 0);
}

TEST_F(SortTest, NordanOrder) {
  Use('n');
  ExpectAscending({"y", "\x81", "Y", "\x9A", "z", "Z", "\x91", "\x84", "\x92", "\x8E", "\x9B", "\x94", "\x9D",
                   "\x99", "\x86", "\x8F"});
  // The weight of 0x81 is below that of Y, so a comparison by weight alone would put "\x81s"
  // first. The shared class lets the second letter decide: r, s, t.
  ExpectAscending({"Yr", "\x81s", "Yt"});  // ü is a Y
  EXPECT_GT(Cmp("\x84", "ae"), 0);           // no expansions: ä is after z
}

TEST_F(SortTest, SwedfinOrder) {
  Use('s');
  ExpectAscending({"z", "Z", "\x91", "\x92", "\xED", "\xE8", "\x86", "\x8F", "\x84", "\x8E", "\x94", "\x99",
                   "\x81", "\x9A"});
  // Here 0x81 is a letter of its own at the end of the alphabet, unlike the order above where it
  // is a form of y.
  EXPECT_GT(Cmp("\x81", "y"), 0);
}

TEST_F(SortTest, ZeroByteEndsAField) {
  for (char letter : {'a', 'i', 'n', 's'}) {
    Use(letter);
    // The explicit length keeps the bytes behind the embedded zero; they differ and must not
    // count.
    std::string a("AB\0XY", 5), b("AB\0QZ", 5);
    EXPECT_EQ(bv::CollateCompare(B(a), B(b), 5), 0) << letter;
    std::string c("AB\0", 3), d("ABC", 3);
    EXPECT_LT(bv::CollateCompare(B(c), B(d), 3), 0) << letter;
    EXPECT_EQ(bv::CollateCompare(B(a), B(b), 0), 0);
  }
}

// A comparison of random fields: antisymmetric, transitive, and zero only for
// fields whose bytes are equal up to the first zero byte.
TEST_F(SortTest, EveryOrderIsATotalOrderOfTheBytes) {
  // Letters with their accented forms, expanding letters and a few others,
  // so that ties at the first level are frequent.
  const std::string alphabet = std::string("aAeEsSuUoOyYzZ") + "\x84\x8E\x81\x9A\x94\x99\xE1\x86\x8F\x91\x92\x9B\x9D" +
                               "\x82\x90\xED\xE8 !0" + std::string(1, '\0');
  for (char letter : {'a', 'i', 'n', 's'}) {
    Use(letter);
    // A fixed seed per order gives the same fields on every run, so a failure can be repeated.
    std::mt19937 rng(static_cast<unsigned>(letter));
    const std::size_t n = 6;
    std::vector<std::string> fields;
    for (int i = 0; i < 400; ++i) {
      std::string f(n, '\0');
      std::size_t len = rng() % (n + 1);
      // The alphabet holds a zero byte too, so some fields have leftover bytes after their end.
      for (std::size_t k = 0; k < len; ++k) f[k] = alphabet[rng() % alphabet.size()];
      fields.push_back(f);
    }
    auto cmp = [&](const std::string& x, const std::string& y) { return bv::CollateCompare(B(x), B(y), n); };
    auto sign = [](int v) { return (v > 0) - (v < 0); };
    auto upToZero = [](const std::string& s) { return std::string(s.c_str()); };
    for (const std::string& x : fields)
      for (const std::string& y : fields) {
        int r = cmp(x, y);
        // Only the sign of a result has meaning, so the two directions are compared by sign. The
        // loops also pair each field with itself, which must give 0.
        ASSERT_EQ(sign(r), -sign(cmp(y, x))) << letter;
        ASSERT_EQ(r == 0, upToZero(x) == upToZero(y)) << letter;
      }
    std::vector<std::string> sorted = fields;
    // std::sort needs a consistent strict order or its behaviour is undefined; the assertions
    // above have already checked every pair for that.
    std::sort(sorted.begin(), sorted.end(), [&](const std::string& x, const std::string& y) { return cmp(x, y) < 0; });
    for (std::size_t i = 0; i + 1 < sorted.size(); ++i) ASSERT_LE(cmp(sorted[i], sorted[i + 1]), 0) << letter;
    // All triples of 400 fields would be 64 million, so random ones are drawn, and only those
    // already in order test anything.
    for (int t = 0; t < 20000; ++t) {
      const std::string& x = fields[rng() % fields.size()];
      const std::string& y = fields[rng() % fields.size()];
      const std::string& z = fields[rng() % fields.size()];
      if (cmp(x, y) <= 0 && cmp(y, z) <= 0) {
        ASSERT_LE(cmp(x, z), 0) << letter;
      }
    }
  }
}

TEST_F(SortTest, KeysCollateAlphaFieldsOnly) {
  // The low byte of a type is its class and the high byte its size, so the key is 3 + 2 = 5 bytes
  // long.
  const std::uint16_t types[] = {0x0301, 0x0203};  // A3, short
  std::string a("abc\x80\x01", 5), b("ABC\x7F\xFF", 5);
  EXPECT_GT(bv::KeyCompare(types, 2, B(a), B(b), 5), 0);  // byte order: 'a' after 'A'
  Use('i');
  // The first field is settled completely, ties included, before the next is looked at: the larger
  // short in a does not matter.
  EXPECT_LT(bv::KeyCompare(types, 2, B(a), B(b), 5), 0);  // collated: a before A
  std::string c("abc\x80\x01", 5), d("abc\x7F\xFF", 5);
  EXPECT_GT(bv::KeyCompare(types, 2, B(c), B(d), 5), 0);  // the short as bytes
  EXPECT_EQ(bv::KeyCompare(types, 2, B(c), B(d), 3), 0);  // only the first field's bytes
  const std::uint16_t other[] = {0x0307};  // class 7 is in the alpha group
  EXPECT_LT(bv::KeyCompare(other, 1, B(a), B(b), 3), 0);
}

TEST_F(SortTest, CaseMaps) {
  EXPECT_EQ(bv::ToUpper('a'), 'A');
  EXPECT_EQ(bv::ToUpper(0x84), 0x84);
  EXPECT_EQ(bv::ToLower('Q'), 'q');
  EXPECT_TRUE(bv::IsLetter('x'));
  EXPECT_FALSE(bv::IsLetter(0x84));
  EXPECT_TRUE(bv::IsDigit('7'));
  EXPECT_FALSE(bv::IsDigit('a'));
  for (char letter : {'i', 'n', 's'}) {
    Use(letter);
    // The maps are not inverses: 0x82 goes up to a plain E, while 0x90 comes down to 0x82.
    const std::pair<int, int> up[] = {{'a', 'A'}, {0x81, 0x9A}, {0x84, 0x8E}, {0x86, 0x8F}, {0x87, 0x80},
                                      {0x91, 0x92}, {0x94, 0x99}, {0xA4, 0xA5}, {0x82, 'E'}, {0x83, 'A'},
                                      {0x98, 'Y'}, {0xA3, 'U'}, {'A', 'A'}, {'1', '1'}, {0xE1, 0xE1}};
    for (auto [c, u] : up) EXPECT_EQ(bv::ToUpper(c), u) << letter << " " << c;
    const std::pair<int, int> low[] = {{'A', 'a'}, {0x80, 0x87}, {0x8E, 0x84}, {0x8F, 0x86}, {0x90, 0x82},
                                       {0x92, 0x91}, {0x99, 0x94}, {0x9A, 0x81}, {0xA5, 0xA4}, {'a', 'a'}};
    for (auto [c, l] : low) EXPECT_EQ(bv::ToLower(c), l) << letter << " " << c;
    // Letters in both cases are letters (a drive letter "c" too).
    for (int c : {int{'a'}, int{'c'}, int{'Z'}, 0x84, 0x8E, 0x82, 0xE1}) EXPECT_TRUE(bv::IsLetter(c)) << letter << " " << c;
    for (int c : {int{'1'}, int{' '}, int{'\\'}, 0xB0, 0}) EXPECT_FALSE(bv::IsLetter(c)) << letter << " " << c;
  }
  Use('n');
  EXPECT_EQ(bv::ToUpper(0x9B), 0x9D);
  EXPECT_EQ(bv::ToLower(0x9D), 0x9B);
  EXPECT_EQ(bv::ToUpper(0xED), 0xED);
  Use('i');
  EXPECT_EQ(bv::ToUpper(0xED), 0xE8);
  EXPECT_EQ(bv::ToLower(0xE8), 0xED);
  EXPECT_EQ(bv::ToUpper(0x9B), 0x9B);
}

TEST_F(SortTest, TableOfAnotherOrderIsRefused) {
  Use('i');
  // The argument is the sort byte a table carries, here the one of intl.
  EXPECT_EQ(bv::CheckTableSort(183), 0);
  EXPECT_EQ(bv::CheckTableSort(0), bv::kErrSortMismatch);
  EXPECT_EQ(bv::ErrorWord(), bv::kErrSortMismatch);
  bv::SetError(0);
  bv::SortStateReset();
  EXPECT_EQ(bv::CheckTableSort(0), 0);
  EXPECT_EQ(bv::CheckTableSort(130), bv::kErrSortMismatch);
  // The fixture resets only the sort state, so the error word has to be cleared by hand.
  bv::SetError(0);
}

}  // namespace
