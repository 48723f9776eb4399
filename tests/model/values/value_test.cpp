// Values: sizes by class, constructors, equality and text equality, quoting,
// and the walks of compiled code (used size, constants, field references).
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <initializer_list>
#include <vector>

#include "model/formula/bytecode.h"
#include "model/values/value.h"
#include "model/decimal/decimal_text.h"
#include "model/values/eval_values.h"
#include "tests/model/intl/intl_cases.h"
#include "tests/model/model_fixture.h"

using namespace kw;

namespace {

// Builds values and blocks of compiled code, often byte by byte, and checks what the value and
// bytecode functions make of them. A value is a moniker of a block whose first byte is its tag,
// and moniker 0 is the blank value. A code block starts with a two-byte link to the next block,
// followed by opcodes and their operands. Several tests end by expecting lDataMemory to be 0, so
// what they create has to be freed first.
class ValueTest : public kwtest::LockedModelTest {};

// Copies the bytes unchecked, which lets a test build damaged values. Free the result with
// MonikerFree and the count of bytes given, since the size the bytes claim can differ: one row
// below claims 303 and holds 3.
Moniker Raw(const std::vector<unsigned char>& bytes) {
  Moniker v = MonikerAlloc(bytes.size());
  std::memcpy(MonikerPtr(v), bytes.data(), bytes.size());
  return v;
}

TEST_F(ValueTest, SizeFollowsTheClass) {
  struct Case {
    std::vector<unsigned char> bytes;
    // Tags 0x01, 0x10 and 0x11 are followed by a length word, so the size is 3 plus that length:
    // 14 gives 17, 4 gives 7 and 0x012C, which is 300, gives 303. The word tags are a single byte.
    std::size_t size;
  } cases[] = {
      {{0x01, 14, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 17},
      {{0x11, 4, 0, 'a', 'b', 'c', 0}, 7},
      {{0x10, 1, 0, 0}, 4},
      {{0x11, 0x2C, 0x01}, 303},  // the length word, least significant byte first
      {{0x20}, 1}, {{0x21}, 1}, {{0x34}, 1}, {{0x38}, 1}, {{0x40}, 1},
  };
  for (const Case& c : cases) {
    Moniker v = Raw(c.bytes);
    EXPECT_EQ(ValueSize(v), c.size) << int(c.bytes[0]);
    MonikerFree(v, c.bytes.size());
  }
}

TEST_F(ValueTest, TextsEqualIgnoringCaseByTheirGeneralText) {
  struct Case {
    Moniker a, b;
    bool equal;
    const char* what;
  } cases[] = {
      {0, 0, true, "two blanks"},
      {kwtest::MakeText(""), 0, false, "an empty text is not the blank value"},
      {kwtest::MakeText("Abc"), kwtest::MakeText("ABC"), true, "case ignored"},
      {kwtest::MakeText("Abc"), kwtest::MakeText("Abd"), false, "different texts"},
      {kwtest::MakeText("caf\xe9"), kwtest::MakeText("CAF\xc9"), true, "accented letters fold too"},
      {kwtest::MakeWord(0x21), kwtest::MakeText("yes"), true, "Yes shows as its word"},
      {kwtest::MakeWord(0x20), kwtest::MakeText("FALSE"), false, "No shows as No, not FALSE"},
      {kwtest::MakeWord(0x34), kwtest::MakeText("na"), true, "NA"},
      {kwtest::MakeWord(0x38), kwtest::MakeText("Err"), true, "ERR"},
      {kwtest::MakeWord(0x40), kwtest::MakeText("otherwise"), true, "Otherwise"},
      {kwtest::MakeText("\"a\"\"b\"", 0x10), kwtest::MakeText("A\"B"), true, "a literal loses its quotes"},
      {kwtest::MakeText("\"\"", 0x10), kwtest::MakeText(""), true, "an empty literal"},
      {kwtest::MakeText("\"x\"", 0x10), kwtest::MakeText("\"x\"", 0x11), false, "a text keeps its quotes"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ValueTextsEqual(c.a, c.b), c.equal) << c.what;
    // The operands can be of different kinds, such as tag 0x21 and the text yes, so both orders
    // are tried.
    EXPECT_EQ(ValueTextsEqual(c.b, c.a), c.equal) << c.what << " (reversed)";
    ValueFree(c.a);
    ValueFree(c.b);
  }
  // All operands are freed by now, so a remainder would mean that a comparison kept some memory.
  EXPECT_EQ(MemoryUsage().lDataMemory, 0);
}

TEST_F(ValueTest, NumbersCompareByTheirGeneralText) {
  // 5, 5.00 written with other bytes, a text 5 and 5.1: equal by their General texts.
  std::vector<unsigned char> five(17, 0), fiveAgain(17, 0), fivePointOne(17, 0);
  // Byte 0 is the tag, bytes 1 and 2 the length, byte 5 the scale, and the digits start at byte 7,
  // low byte first. So 0x01F4, or 500, with scale 2 is 5.00, and 51 with scale 1 is 5.1.
  five[0] = fiveAgain[0] = fivePointOne[0] = 0x01;
  five[1] = fiveAgain[1] = fivePointOne[1] = 14;
  five[7] = 5;
  fiveAgain[5] = 2;  // scale 2
  fiveAgain[7] = 0xF4;
  fiveAgain[8] = 0x01;  // 500
  fivePointOne[5] = 1;
  fivePointOne[7] = 51;
  Moniker a = Raw(five), b = Raw(fiveAgain), c = Raw(fivePointOne), t = kwtest::MakeText("5");
  EXPECT_TRUE(ValueTextsEqual(a, b));
  EXPECT_TRUE(ValueTextsEqual(a, t)) << "a number and a text of the same General text";
  EXPECT_FALSE(ValueTextsEqual(a, c));
  MonikerFree(a, 17);
  MonikerFree(b, 17);
  MonikerFree(c, 17);
  ValueFree(t);
}

// Puts a zero link in front of the code, which is why sizes and free counts are the code's length
// plus 2.
Moniker Block(const std::vector<unsigned char>& code) {
  std::vector<unsigned char> bytes = {0, 0};
  bytes.insert(bytes.end(), code.begin(), code.end());
  return Raw(bytes);
}

TEST_F(ValueTest, BlockSizeWalksTheOperands) {
  struct Case {
    // Opcodes 24, 25 and 30 take two operand bytes and 23 takes three; 0 or 22 ends the block when
    // met as an opcode. In {30, 22, 0, 0} the 22 is therefore data and the last 0 is the end: 2
    // link bytes and 4 of code make 6.
    std::vector<unsigned char> code;
    std::size_t size;
  } cases[] = {
      {{0}, 3},
      {{22}, 3},
      {{30, 0, 0, 0}, 6},
      {{30, 22, 0, 0}, 6},        // an operand byte 22 is not the end
      {{24, 0, 0, 25, 0, 22, 6, 0}, 10},
      {{23, 0, 22, 0, 0}, 7},     // call: word and count, then the end
      {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 20, 21, 22}, 20},
      {{99, 17, 0, 0}, 5},        // unknown opcodes carry no operand
  };
  for (const Case& c : cases) {
    Moniker b = Block(c.code);
    EXPECT_EQ(BytecodeBlockSize(b), c.size);
    // The count is the allocated one, not the walked one: the last row holds 6 bytes, but its walk
    // ends after 5.
    MonikerFree(b, c.code.size() + 2);
  }
}

TEST_F(ValueTest, FreeConstantsFreesOnlyConstantOperands) {
  Moniker c1 = kwtest::MakeText("one"), c2 = kwtest::MakeWord(0x21);
  Moniker field = kwtest::MakeText("not a constant");
  std::int32_t data = MemoryUsage().lDataMemory;
  // Operands hold a moniker as two bytes, low byte first.
  auto lo = [](Moniker m) { return static_cast<unsigned char>(m); };
  auto hi = [](Moniker m) { return static_cast<unsigned char>(m >> 8); };
  Moniker b = Block({30, lo(c1), hi(c1), 24, lo(field), hi(field), 30, lo(c2), hi(c2), 9, 0});
  BytecodeFreeConstants(b);
  // The text takes a tag, a length word and "one" with its ending zero, 7 bytes in all, and the
  // word takes 1. The code block was allocated after data was read and does not enter this figure.
  EXPECT_EQ(MemoryUsage().lDataMemory, data - 7 - 1);
  // The operand of opcode 24 is a moniker too, but the field it names does not belong to the code
  // and must survive.
  EXPECT_EQ(kwtest::TextOf(field), "not a constant");
  MonikerFree(b, 13);
  ValueFree(field);
  EXPECT_EQ(MemoryUsage().lDataMemory, 0);
}

using ValueDeathTest = ValueTest;

TEST_F(ValueDeathTest, AnUnknownClassIsAnInternalError) {
  Moniker bad = Raw({0x50});
  // The exit happens in a child process, so the test program itself goes on.
  EXPECT_EXIT(ValueSize(bad), ::testing::ExitedWithCode(1), "8-232-V-1\\.0");
}

TEST_F(ValueTest, OddTagsAndDamagedNumbersShowAsErr) {
  // What a repaint compares or shows never stops the program.
  Moniker odd = Raw({0x22});
  Moniker err = kwtest::MakeText("ERR");
  // Tag 0x22 has no word of its own, yet it compares as ERR, where 0x50 ends the program in
  // ValueSize.
  EXPECT_TRUE(ValueTextsEqual(odd, err));
  std::vector<unsigned char> number(17, 0);
  number[0] = 0x01;
  number[1] = 14;
  number[5] = 29;  // 29 places: no valid number
  Moniker n = Raw(number);
  EXPECT_TRUE(ValueTextsEqual(n, err));
  MonikerFree(odd, 1);
  MonikerFree(n, 17);
  ValueFree(err);
}

TEST_F(ValueDeathTest, ABlockWithoutItsEndStopsAtTheSegmentEnd) {
  Moniker b = MonikerAlloc(kMonikerMaxBlock);  // fills segment 0
  // Opcode 6 has no operand, so the walk moves one byte at a time and meets neither 0 nor 22. It
  // has to stop with the message box instead of reading past the segment.
  std::memset(MonikerPtr(b), 6, kMonikerMaxBlock);  // add, add, add ... never an end
  EXPECT_EXIT(BytecodeBlockSize(b), ::testing::ExitedWithCode(1), "box 1519 .*\\\\t8-.*-V-1\\.0");
}

}  // namespace

namespace kw {
namespace {

class ValueRecTest : public kwtest::LockedModelTest {
 protected:
  const unsigned char* Bytes(Moniker v) { return static_cast<const unsigned char*>(MonikerPtr(v)); }
  Moniker Number(const char* text) {
    // Lets tests write numbers with a point whatever settings are in force.
    ScopedFileDecimalPoint point;
    Decimal d;
    EXPECT_NE(DecFromString(&d, text), nullptr) << text;
    return ValueFromDecimal(&d);
  }
  // Copies the text and frees the original, so the caller owns nothing. The decimal separator
  // follows the settings: 1234,5 under a decimal comma.
  std::string General(Moniker v) {
    char* s = ValueToLocalText(v, 0, 0);
    std::string out = s;
    LocalStrFree(s);
    return out;
  }
};

TEST_F(ValueRecTest, LayoutOfEachKind) {
  Decimal d{1, 2, {0x3039, 0, 0, 0, 0}};  // -123.45
  Moniker n = ValueFromDecimal(&d);
  // After the tag come words with the low byte first: length 14, sign 1, scale 2, then 0x3039,
  // which is 12345, as 39 30. Sign, scale and ten digit bytes make the 14.
  const unsigned char expectNumber[] = {0x01, 14, 0, 1, 0, 2, 0, 0x39, 0x30, 0, 0, 0, 0, 0, 0, 0, 0};
  ASSERT_EQ(ValueSize(n), sizeof expectNumber);
  EXPECT_EQ(std::memcmp(Bytes(n), expectNumber, sizeof expectNumber), 0);
  Decimal back;
  ASSERT_TRUE(ValueGetDecimal(n, &back));
  // Comparing bytes also proves that the scale comes back as it went in.
  EXPECT_EQ(std::memcmp(&back, &d, sizeof d), 0);

  Moniker t = ValueFromString("ab");
  EXPECT_STREQ(ValueTextPtr(t), "ab");
  // The length word counts the ending zero, so "ab" has length 3.
  const unsigned char expectText[] = {0x11, 3, 0, 'a', 'b', 0};
  ASSERT_EQ(ValueSize(t), sizeof expectText);
  EXPECT_EQ(std::memcmp(Bytes(t), expectText, sizeof expectText), 0);

  Moniker na = ValueNewNA();
  EXPECT_EQ(ValueSize(na), 1u);
  EXPECT_EQ(Bytes(na)[0], kTagNA);
  EXPECT_EQ(MemoryUsage().lDataMemory, 17 + 6 + 1);
  ValueFree(n);
  ValueFree(t);
  ValueFree(na);
  EXPECT_EQ(MemoryUsage().lDataMemory, 0);
}

TEST_F(ValueRecTest, FromTextReadsNumbersDatesWordsThenText) {
  kwtest::UseUsSettings();
  // Only the Yes and No words turn into tags; Otherwise and NA stay texts although they have tags
  // as well. A date becomes a day number and a time a fraction of a day, 10:30 being 10.5 / 24 =
  // 0.4375, and the two add up in either order.
  struct Case { const char* text; std::uint8_t tag; const char* general; } cases[] = {
      {"yes", kTagYes, "Yes"},        {"TRUE", kTagYes, "Yes"},         {"no", kTagNo, "No"},
      {"False", kTagNo, "No"},        {"Otherwise", kTagText, "Otherwise"}, {"", kTagText, ""},
      {"$1,234.50", kTagNumber, "1234.5"}, {"12/31/91", kTagNumber, "33603"},
      {"10:30", kTagNumber, "0.4375"}, {"12/31/91 10:30", kTagNumber, "33603.4375"},
      {"10:30 12/31/91", kTagNumber, "33603.4375"}, {"abc", kTagText, "abc"},
      {" 5", kTagNumber, "5"},        {"NA", kTagText, "NA"},
  };
  for (const Case& c : cases) {
    Moniker v = ValueFromText(c.text);
    ASSERT_NE(v, 0) << c.text;
    EXPECT_EQ(ValueTagOf(v), c.tag) << c.text;
    EXPECT_EQ(General(v), c.general) << c.text;
    ValueFree(v);
  }
  Moniker empty = ValueFromText("");
  // Tag, length word and ending zero make 4 bytes.
  EXPECT_EQ(ValueSize(empty), 4u) << "an empty text, not the blank value";
  ValueFree(empty);
  // A null text gives a text value as well, not moniker 0.
  Moniker none = ValueFromText(nullptr);
  EXPECT_EQ(ValueTagOf(none), kTagText);
  ValueFree(none);
}

TEST_F(ValueRecTest, FromTextUnderADecimalComma) {
  kwtest::UseEuropeanSettings();
  // 18:00 is 18 / 24 = 0.75. "1.5" stays a text because the point separates thousands here and a
  // single digit is no group.
  struct Case { const char* text; std::uint8_t tag; const char* general; } cases[] = {
      {"1.234,5", kTagNumber, "1234,5"}, {"31.12.1991", kTagNumber, "33603"},
      {"18:00 Uhr", kTagNumber, "0,75"}, {"1.5", kTagText, "1.5"},
  };
  for (const Case& c : cases) {
    Moniker v = ValueFromText(c.text);
    EXPECT_EQ(ValueTagOf(v), c.tag) << c.text;
    EXPECT_EQ(General(v), c.general) << c.text;
    ValueFree(v);
  }
}

TEST_F(ValueRecTest, KeywordsAndTheirTags) {
  // Moniker 0 means that the text is no keyword. Otherwise counts as one only in ValueWordTag, and
  // only when its second argument is true.
  EXPECT_EQ(ValueFromKeyword("Otherwise"), 0);
  EXPECT_EQ(ValueFromKeyword("maybe"), 0);
  EXPECT_EQ(ValueFromKeyword(nullptr), 0);
  Moniker yes = ValueFromKeyword("yEs");
  EXPECT_EQ(ValueIsYes(yes), 1);
  ValueFree(yes);
  EXPECT_EQ(ValueWordTag("otherwise", true), kTagOtherwise);
  EXPECT_EQ(ValueWordTag("otherwise", false), 0);
  EXPECT_EQ(ValueWordTag("false", true), kTagNo);
}

TEST_F(ValueRecTest, Predicates) {
  Moniker yes = kwtest::MakeWord(kTagYes), no = kwtest::MakeWord(kTagNo);
  Moniker na = kwtest::MakeWord(kTagNA), err = kwtest::MakeWord(kTagErr);
  // The predicates go by the tag and not by the shown word, so the text "Yes" is not the value
  // Yes.
  Moniker other = kwtest::MakeWord(kTagOtherwise), text = kwtest::MakeText("Yes");
  EXPECT_EQ(ValueIsYes(yes), 1);
  EXPECT_EQ(ValueIsYes(no), 0);
  EXPECT_EQ(ValueIsYes(text), 0);
  EXPECT_EQ(ValueIsYes(0), 0);
  EXPECT_EQ(ValueIsOtherwise(other), 1);
  EXPECT_EQ(ValueIsOtherwise(text), 0);
  EXPECT_EQ(ValueIsOtherwise(0), 0);
  EXPECT_EQ(ValueIsError(na), 1);
  EXPECT_EQ(ValueIsError(err), 1);
  EXPECT_EQ(ValueIsError(no), 0);
  EXPECT_EQ(ValueIsError(0), 0);
  for (Moniker v : {yes, no, na, err, other, text}) ValueFree(v);
}

TEST_F(ValueRecTest, Equality) {
  Moniker abc = ValueFromString("Abc"), ABC = ValueFromString("ABC"), abc2 = ValueFromString("Abc");
  Moniker one = Number("1.0"), oneOO = Number("1.00"), two = Number("2");
  // A text of the same size as a number, with different bytes.
  Moniker same = ValueFromString("0123456789abc");
  // 13 characters, the ending zero and 3 leading bytes make 17, the size of a number. Equal sizes
  // must not lead a number and a text to be compared as the same kind.
  ASSERT_EQ(ValueSize(same), ValueSize(one));
  EXPECT_EQ(ValuesEqual(0, 0), 1);
  EXPECT_EQ(ValuesEqual(abc, 0), 0);
  EXPECT_EQ(ValuesEqual(0, abc), 0);
  EXPECT_EQ(ValuesEqual(abc, abc2), 1);
  EXPECT_EQ(ValuesEqual(abc, ABC), 0);
  EXPECT_EQ(ValueTextsEqual(abc, ABC), true);
  // The scales differ, so the bytes do too; numbers are equal by value, while texts above must
  // match in case.
  EXPECT_EQ(ValuesEqual(one, oneOO), 1);
  EXPECT_EQ(ValuesEqual(one, two), 0);
  EXPECT_EQ(ValuesEqual(one, same), 0);
  EXPECT_EQ(ValuesEqual(same, one), 0);
  EXPECT_EQ(ValueTextsEqual(0, 0), true);
  EXPECT_EQ(ValueTextsEqual(one, 0), false);
  EXPECT_EQ(ValueTextsEqual(one, oneOO), true);
  Moniker textOne = ValueFromString("1");
  EXPECT_EQ(ValueTextsEqual(one, textOne), true) << "General texts, not values";
  EXPECT_EQ(ValueTextEquals(one, "1"), 1);
  EXPECT_EQ(ValueTextEquals(abc, "aBC"), 1);
  EXPECT_EQ(ValueTextEquals(abc, "ab"), 0);
  // A null string stands for the blank value, and an empty string does not match it.
  EXPECT_EQ(ValueTextEquals(0, nullptr), 1);
  EXPECT_EQ(ValueTextEquals(0, ""), 0);
  EXPECT_EQ(ValueTextEquals(abc, nullptr), 0);
  for (Moniker v : {abc, ABC, abc2, one, oneOO, two, same, textOne}) ValueFree(v);
}

TEST_F(ValueRecTest, EqualityGivesTheMuteStateBack) {
  Moniker one = Number("1.0"), oneOO = Number("1.00");
  // Both states are tried, because a comparison that always left the mute off would pass with
  // false alone.
  for (bool before : {false, true}) {
    EvalMute(before);
    EXPECT_EQ(ValuesEqual(one, oneOO), 1);
    EXPECT_EQ(DecMuted(), before);
  }
  // The mute state outlives the test, so it is switched off for those that follow.
  EvalMute(false);
  ValueFree(one);
  ValueFree(oneOO);
}

TEST_F(ValueRecTest, NumbersEqualOnlyForNumbers) {
  Moniker one = Number("1"), text = ValueFromString("1");
  EXPECT_EQ(ValueNumbersEqual(one, one), 1);
  // A text that reads as 1 is not converted; an operand that is no number gives 0.
  EXPECT_EQ(ValueNumbersEqual(one, text), 0);
  EXPECT_EQ(ValueNumbersEqual(0, one), 0);
  ValueFree(one);
  ValueFree(text);
}

TEST_F(ValueRecTest, TagWords) {
  EXPECT_STREQ(ValueTagWord(kTagYes), "Yes");
  EXPECT_STREQ(ValueTagWord(kTagNo), "No");
  EXPECT_STREQ(ValueTagWord(kTagNA), "NA");
  EXPECT_STREQ(ValueTagWord(kTagErr), "ERR");
  EXPECT_STREQ(ValueTagWord(kTagOtherwise), "Otherwise");
}

TEST_F(ValueRecTest, Quoting) {
  // A name gets quotes only when it needs them: a leading digit, a quote inside, a trailing blank,
  // no characters, or a word such as TRUE. A text is put in quotes in every row, and only its
  // double quotes are doubled.
  struct Case { const char* in; const char* name; const char* text; } cases[] = {
      {"Price", "Price", "\"Price\""},
      {"Unit Price", "Unit Price", "\"Unit Price\""},
      {"1st", "'1st'", "\"1st\""},
      {"it's", "'it''s'", "\"it's\""},
      {"say \"hi\"", "'say \"hi\"'", "\"say \"\"hi\"\"\""},
      {"", "''", "\"\""},
      {"TRUE", "'TRUE'", "\"TRUE\""},
      {"Otherwise", "Otherwise", "\"Otherwise\""},
      {"trailing ", "'trailing '", "\"trailing \""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(QuoteName(c.in), c.name) << c.in;
    EXPECT_EQ(QuoteText(c.in), c.text) << c.in;
  }
  std::string quotes(3000, '\'');
  // 3000 quotes doubled are 6000, and the outer pair makes 6002.
  EXPECT_EQ(QuoteName(quotes.c_str()).size(), 6002u) << "every quote doubled, no buffer to overrun";
}

TEST_F(ValueRecTest, LongTextsAreCutToWhatAValueHolds) {
  std::string huge(70000, 'x');
  Moniker v = ValueFromString(huge.c_str());
  EXPECT_EQ(ValueSize(v), kMonikerMaxBlock);
  // Tag, length word and ending zero take 4 bytes of the largest block; the characters beyond the
  // rest are dropped from the end.
  EXPECT_EQ(ValueTextOf(v), huge.substr(0, kMonikerMaxBlock - 4));
  ValueFree(v);
}

// A block of code: the link word, then the bytes.
Moniker Chain(Moniker next, std::initializer_list<unsigned> code) {
  Moniker b = MonikerAlloc(2 + code.size());
  auto* p = static_cast<unsigned char*>(MonikerPtr(b));
  // The link is the moniker of the following block, so a chain has to be built from its last block
  // backwards.
  p[0] = static_cast<unsigned char>(next & 0xFF);
  p[1] = static_cast<unsigned char>(next >> 8);
  std::size_t i = 2;
  for (unsigned c : code) p[i++] = static_cast<unsigned char>(c);
  return b;
}

TEST_F(ValueRecTest, SingleConstant) {
  Moniker c = kwtest::MakeWord(kTagOtherwise);
  Moniker single = Chain(0, {kOpConstant, c & 0xFFu, static_cast<unsigned>(c >> 8), kOpEnd});
  // The result is the constant's own moniker, not that of a copy.
  EXPECT_EQ(BytecodeSingleConstant(single), c);
  Moniker second = Chain(0, {kOpConstant, c & 0xFFu, static_cast<unsigned>(c >> 8), kOpEnd});
  Moniker two = Chain(second, {kOpConstant, c & 0xFFu, static_cast<unsigned>(c >> 8), kOpNextStatement});
  EXPECT_EQ(BytecodeSingleConstant(two), 0) << "two statements";
  Moniker negated = Chain(0, {kOpConstant, c & 0xFFu, static_cast<unsigned>(c >> 8), kOpNegate, kOpEnd});
  // With an operator behind it the constant is no longer the whole formula.
  EXPECT_EQ(BytecodeSingleConstant(negated), 0);
  EXPECT_EQ(BytecodeSingleConstant(0), 0);
}

TEST_F(ValueRecTest, FieldReferencesAcrossBlocks) {
  // Fields are only monikers here: 0x104, 0x208, 0x30C, 0x410.
  Moniker last = Chain(0, {kOpFieldStored, 0x0C, 0x03, kOpField, 0x10, 0x04, kOpAdd, kOpEnd});
  // The call's three operand bytes and the constant's two must be stepped over without being taken
  // for field references.
  Moniker first = Chain(last, {kOpCall, 0x18, 0x00, 2, kOpConstant, 0x24, 0x00, kOpField, 0x04, 0x01,
                               kOpPercent, kOpField, 0x08, 0x02, kOpMultiply, kOpNextStatement});
  for (bool alsoStored : {false, true}) {
    Moniker block = first;
    // Block and offset are the place of the walk. Each call moves them on, through the link into
    // the next block, and at the end it returns 0 and leaves block at 0.
    std::uint16_t offset = 0;
    std::vector<Moniker> seen;
    while (Moniker f = BytecodeNextFieldRef(&block, &offset, alsoStored)) seen.push_back(f);
    std::vector<Moniker> expect = {0x104, 0x208};
    // The stored field lies between 0x208 and 0x410 in the code, and references come back in code
    // order.
    if (alsoStored) expect.push_back(0x30C);
    expect.push_back(0x410);
    EXPECT_EQ(seen, expect) << alsoStored;
    EXPECT_EQ(block, 0);
  }
}

}  // namespace
}  // namespace kw
