// Value sizes by class, text equality as a user sees it, and the block walks
// of compiled code (used size, constants).
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "model/bytecode.h"
#include "model/value.h"
#include "tests/model/model_fixture.h"

using namespace kw;

namespace {

class ValueTest : public kwtest::LockedModelTest {};

// Stores the bytes as given, even when they make no valid value. The block comes from MonikerAlloc
// and is not counted in lDataMemory, so the caller frees it with MonikerFree and the same size,
// not with ValueFree.
Moniker Raw(const std::vector<unsigned char>& bytes) {
  Moniker v = MonikerAlloc(bytes.size());
  std::memcpy(MonikerPtr(v), bytes.data(), bytes.size());
  return v;
}

// Numbers, texts and literals take 3 bytes of tag and length word plus the length: 3 + 14 = 17 for
// the number, 3 + 4 = 7 for "abc". The word 0x2C, 0x01 is 300, which gives 303. The other tags are
// a single byte.
TEST_F(ValueTest, SizeFollowsTheClass) {
  struct Case {
    std::vector<unsigned char> bytes;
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
    // The size allocated, not the size reported: the 303-byte case has only its 3 header bytes in
    // the heap.
    MonikerFree(v, c.bytes.size());
  }
}

// Each value is compared by the text it shows. A literal drops its outer quotes and halves the
// doubled ones, so "a""b" shows as a"b and equals A"B, while a text with tag 0x11 keeps its quotes
// as characters. Moniker 0 is the blank value and equals only itself here.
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
    EXPECT_EQ(ValueTextsEqual(c.b, c.a), c.equal) << c.what << " (reversed)";
    ValueFree(c.a);
    ValueFree(c.b);
  }
  // Reaching 0 also shows that the comparisons left no temporary value behind.
  EXPECT_EQ(MemoryUsage().lDataMemory, 0);
}

TEST_F(ValueTest, NumbersCompareThroughTheInstalledFormatter) {
  // A stand-in formatter: the payload's first byte as a number text.
  ValueNumberGeneralText = [](Moniker v) {
    // Byte 3 is the first after the tag and the length word, so both numbers below show as "5".
    return std::to_string(static_cast<const unsigned char*>(MonikerPtr(v))[3]);
  };
  std::vector<unsigned char> five(17, 0), fiveAgain(17, 0);
  five[0] = fiveAgain[0] = 0x01;
  five[1] = fiveAgain[1] = 14;
  five[3] = 5;
  fiveAgain[3] = 5;
  fiveAgain[4] = 9;  // other bytes, same text
  Moniker a = Raw(five), b = Raw(fiveAgain), t = kwtest::MakeText("5");
  // The two numbers differ in byte 4, so a comparison of bytes would fail here; only their texts
  // are equal.
  EXPECT_TRUE(ValueTextsEqual(a, b));
  EXPECT_TRUE(ValueTextsEqual(a, t)) << "a number and a text of the same General text";
  MonikerFree(a, 17);
  MonikerFree(b, 17);
  ValueFree(t);
}

// Puts two zero bytes before the code, where a block keeps its header. Sizes and frees must count
// them: a code of one byte makes a block of 3.
Moniker Block(const std::vector<unsigned char>& code) {
  std::vector<unsigned char> bytes = {0, 0};
  bytes.insert(bytes.end(), code.begin(), code.end());
  return Raw(bytes);
}

// The size is the 2 header bytes plus all opcodes and operands up to and including the end, which
// is opcode 0 or 22. Opcodes 24, 25 and 30 carry 2 operand bytes and 23 carries 3, so {23, 0, 22,
// 0, 0} gives 2 + 4 + 1 = 7. In the last case the walk stops at the first 0, one byte before the
// block's end.
TEST_F(ValueTest, BlockSizeWalksTheOperands) {
  struct Case {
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
    MonikerFree(b, c.code.size() + 2);
  }
}

// Opcodes 24 and 30 both carry a moniker, but only that of 30 is owned by the code. The constants
// take 7 bytes for "one" and 1 for the word, so data memory falls by 8 and the field's value stays
// readable.
TEST_F(ValueTest, FreeConstantsFreesOnlyConstantOperands) {
  Moniker c1 = kwtest::MakeText("one"), c2 = kwtest::MakeWord(0x21);
  Moniker field = kwtest::MakeText("not a constant");
  std::int32_t data = MemoryUsage().lDataMemory;
  auto lo = [](Moniker m) { return static_cast<unsigned char>(m); };
  auto hi = [](Moniker m) { return static_cast<unsigned char>(m >> 8); };
  Moniker b = Block({30, lo(c1), hi(c1), 24, lo(field), hi(field), 30, lo(c2), hi(c2), 9, 0});
  BytecodeFreeConstants(b);
  EXPECT_EQ(MemoryUsage().lDataMemory, data - 7 - 1);
  EXPECT_EQ(kwtest::TextOf(field), "not a constant");
  // 2 header bytes and 11 bytes of code; freeing the constants leaves the block itself to its
  // owner.
  MonikerFree(b, 13);
  ValueFree(field);
  EXPECT_EQ(MemoryUsage().lDataMemory, 0);
}

using ValueDeathTest = ValueTest;

// EXPECT_EXIT runs each call in a child process, so the heap of this test stays intact. The values
// are not freed one by one; the heap reset in TearDown takes them.
TEST_F(ValueDeathTest, AnUnknownClassOrAnUnformattedNumberIsAnInternalError) {
  Moniker bad = Raw({0x50});
  EXPECT_EXIT(ValueSize(bad), ::testing::ExitedWithCode(1), "8-232-V-1\\.0");
  Moniker odd = Raw({0x22});
  Moniker yes = kwtest::MakeWord(0x21);
  EXPECT_EXIT(ValueTextsEqual(odd, yes), ::testing::ExitedWithCode(1), "39-1042-V-1\\.0");
  std::vector<unsigned char> number(17, 0);
  number[0] = 0x01;
  number[1] = 14;
  Moniker n = Raw(number);
  // The pattern matches the echo of the box on stderr, where a tab is written as \t.
  EXPECT_EXIT(ValueTextsEqual(n, yes), ::testing::ExitedWithCode(1), "box 1519 .*\\\\t8-.*-V-1\\.0")
      << "no formatter installed: no guess";
}

TEST_F(ValueDeathTest, ABlockWithoutItsEndStopsAtTheSegmentEnd) {
  // With the whole segment filled, no stray byte behind the block can end the walk by chance.
  Moniker b = MonikerAlloc(kMonikerMaxBlock);  // fills segment 0
  std::memset(MonikerPtr(b), 6, kMonikerMaxBlock);  // add, add, add ... never an end
  EXPECT_EXIT(BytecodeBlockSize(b), ::testing::ExitedWithCode(1), "box 1519 .*\\\\t8-.*-V-1\\.0");
}

}  // namespace
