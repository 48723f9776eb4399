// What partners send: data blocks read within their size, line ends, and
// the item pairs of a client link.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "links/dde/dde_wire.h"
#include "model/app/field.h"
#include "model/values/name_table.h"
#include "tests/model/app/app_fixture.h"

namespace {

// Lays out a block as it comes from a partner: status and format as little-endian words, then the
// bytes of value. No NUL is added, so the cases can leave it out.
std::string Block(const std::string& value, std::uint16_t status = 0, std::uint16_t format = 1) {
  std::string b(4, '\0');
  b[0] = char(status & 0xFF);
  b[1] = char(status >> 8);
  b[2] = char(format & 0xFF);
  b[3] = char(format >> 8);
  return b + value;
}

// The values with an inner or final NUL are given with their length, as a plain literal would stop
// at the first NUL. At most one line end is cut: "a\n\n" keeps its first.
TEST(DdeWire, TextIsReadUpToItsNulOrTheBlocksEndAndLosesOnlyATrailingLineEnd) {
  struct Case {
    std::string value, text;
  } cases[] = {
      {std::string("12.5\r\n\0", 7), "12.5"},
      {std::string("ab\rc\0", 5), "ab\rc"},      // a CR before the last character stays
      {std::string("ab\r\0", 4), "ab"},
      {std::string("ab\n\r\0", 5), "ab"},
      {std::string("a\n\n\0", 4), "a\n"},       // two line ends are two lines
      {std::string("\r\0", 2), ""},
      {std::string("\r\n\0", 3), ""},
      {std::string("\0", 1), ""},
      {"", ""},                                  // no value at all
      {"no nul", "no nul"},                      // the block ends the text
      {std::string("x\0garbage", 9), "x"},
  };
  for (const Case& c : cases) {
    // Starting from a non-empty string shows that the empty cases really write an empty result.
    std::string text = "unchanged";
    std::string b = Block(c.value);
    EXPECT_TRUE(kw::DdeReadText(b.data(), b.size(), &text));
    EXPECT_EQ(c.text, text);
  }
  std::string text = "unchanged";
  // Three bytes cannot hold the 4-byte header. A failed read must leave the caller's string as it
  // was, which the last check confirms.
  EXPECT_FALSE(kw::DdeReadText("\0\0\1", 3, &text)) << "shorter than its header";
  EXPECT_FALSE(kw::DdeReadText(nullptr, 0, &text));
  EXPECT_EQ("unchanged", text);
}

TEST(DdeWire, HeaderAndWrittenBlocksRoundTrip) {
  std::string b;
  kw::DdeWriteTextBlock(kw::kDdeResponse | kw::kDdeRelease, "42", &b);
  // For "42" that is 4 + 2 + 2 = 8 bytes.
  EXPECT_EQ(4u + 2 + 2, b.size()) << "header, text, NUL and a spare byte";
  kw::DdeDataHeader h;
  ASSERT_TRUE(kw::DdeReadDataHeader(b.data(), b.size(), &h));
  EXPECT_EQ(kw::kDdeResponse | kw::kDdeRelease, h.wStatus);
  EXPECT_EQ(kw::kDdeTextFormat, h.wFormat);
  std::string text;
  ASSERT_TRUE(kw::DdeReadText(b.data(), b.size(), &text));
  EXPECT_EQ("42", text);
}

class DdeItemPairsTest : public kwtest::AppTest {
 protected:
  // Writes each pair as item=field, with "-" for a pair that has no field. The strings are copied
  // out before the list is freed.
  std::vector<std::string> Pairs(const char* items, const char* fields) {
    std::vector<std::string> out;
    kw::DdeItemPair* pairs = kw::BuildDdeItemPairs(items, fields);
    for (kw::DdeItemPair* p = pairs; p; p = p->pNext) {
      std::string field = "-";
      if (p->mkField) field = static_cast<const char*>(kw::MonikerPtr(kw::FieldPtr(p->mkField)->mkName));
      out.push_back(std::string(p->pszItem) + "=" + field);
    }
    kw::FreeDdeItemPairs(pairs);
    return out;
  }
};

TEST_F(DdeItemPairsTest, ListsPairByPositionAndTheShorterOneGivesBlanks) {
  // The blank after the first comma is not part of R1C2. Three items against two fields leave the
  // third without a field; in the next case the second field gets an empty item. A null list on
  // either side gives no pairs at all.
  EXPECT_EQ((std::vector<std::string>{"R1C1=Price", "R1C2=Qty", "R1C3=-"}), Pairs("R1C1, R1C2,R1C3", "Price,Qty"));
  EXPECT_EQ((std::vector<std::string>{"A=Price", "=Qty"}), Pairs("A", "Price,Qty"));
  EXPECT_EQ((std::vector<std::string>{"=Price", "B=-"}), Pairs(",B", "Price"));
  EXPECT_TRUE(Pairs("", "").empty());
  EXPECT_TRUE(Pairs(nullptr, "Price").empty());
  EXPECT_TRUE(Pairs("A", nullptr).empty());
  EXPECT_NE(0, kw::NameFind("Qty", kw::NameKindField)) << "a field list makes its fields";
}

}  // namespace
