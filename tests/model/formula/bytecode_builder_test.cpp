/*
 * Drives the bytecode builder byte by byte and checks either the exact chain of blocks it returns
 * or that a failed or abandoned build gives back all its memory. A build runs from CodeBegin
 * through CodeEmit and CodeEmitWord to CodeEnd, which returns the first block's moniker, or 0 on
 * failure. The builder holds a single open build as global state, so the fixture abandons whatever
 * a test leaves behind. Emitted constants belong to the build and later to the chain, which is why
 * the tests compare the counters of MemoryUsage and free only the chain.
 */
#include "model/formula/bytecode_builder.h"

#include <gtest/gtest.h>

#include <vector>

#include "model/formula/bytecode.h"
#include "model/formula/bytecode_ops.h"
#include "model/core/moniker_heap.h"
#include "tests/model/model_fixture.h"

namespace {

using kw::Moniker;

class BytecodeBuilderTest : public kwtest::LockedModelTest {
 protected:
  // Abandons before the base class tears down, so that a build left open by a failed assertion
  // cannot reach the next test. It also runs when no build is open, which CodeAbandon must accept.
  void TearDown() override {
    kw::CodeAbandon();
    kwtest::LockedModelTest::TearDown();
  }

  // The bytes of one block, its link word excluded.
  static std::vector<int> Code(Moniker block) {
    // The block size counts the two link bytes at the front, so an empty statement is a block of 3
    // bytes and gives {0} here.
    std::size_t size = kw::BytecodeBlockSize(block);
    const auto* p = static_cast<const unsigned char*>(kw::MonikerPtr(block));
    return std::vector<int>(p + 2, p + size);
  }

  static std::vector<Moniker> Blocks(Moniker chain) {
    std::vector<Moniker> out;
    // A next moniker of 0 ends the chain.
    for (Moniker b = chain; b; b = kw::BytecodeNextBlock(b)) out.push_back(b);
    return out;
  }
};

TEST_F(BytecodeBuilderTest, StatementsBecomeExactBlocksInOrder) {
  std::int32_t usage = kw::MemoryUsage().lMonikerUsage;
  Moniker one = kwtest::MakeText("1", 0x11);
  Moniker two = kwtest::MakeText("2", 0x11);
  kw::CodeBegin();
  kw::CodeEmitWord(kw::kOpConstant, one);
  kw::CodeEmit(kw::kOpNextStatement, true);
  kw::CodeEmitWord(kw::kOpConstant, two);
  kw::CodeEmit(kw::kOpNegate, false);
  Moniker chain = kw::CodeEnd();
  ASSERT_NE(chain, 0);
  EXPECT_FALSE(kw::CodeIsOpen());

  std::vector<Moniker> blocks = Blocks(chain);
  ASSERT_EQ(blocks.size(), 2u);
  // A constant takes three bytes: opcode 30, then the low and the high byte of its moniker. Byte
  // 22 closes a statement that has a successor; the final 0 in the second block comes from
  // CodeEnd.
  EXPECT_EQ(Code(blocks[0]), (std::vector<int>{30, one & 0xFF, one >> 8, 22}));
  EXPECT_EQ(Code(blocks[1]), (std::vector<int>{30, two & 0xFF, two >> 8, 1, 0}));
  // The link word counts too: 2 + 4 bytes for the first block and 2 + 5 for the second.
  EXPECT_EQ(kw::MemoryUsage().lCodeMemory, 6 + 7);

  kw::BytecodeFree(chain);
  EXPECT_EQ(kw::MemoryUsage().lCodeMemory, 0);
  EXPECT_EQ(kw::MemoryUsage().lDataMemory, 0);
  EXPECT_EQ(kw::MemoryUsage().lMonikerUsage, usage);
}

TEST_F(BytecodeBuilderTest, NothingEmittedGivesOneEmptyStatement) {
  kw::CodeBegin();
  Moniker chain = kw::CodeEnd();
  ASSERT_NE(chain, 0);
  EXPECT_EQ(kw::BytecodeNextBlock(chain), 0);
  EXPECT_EQ(Code(chain), std::vector<int>{0});
  kw::BytecodeFree(chain);
}

TEST_F(BytecodeBuilderTest, ALongStatementGrowsTheWorkBlockAndKeepsEveryByte) {
  std::vector<Moniker> values;
  kw::CodeBegin();
  for (int i = 0; i < 100; ++i) {
    values.push_back(kwtest::MakeText("x", 0x11));
    kw::CodeEmitWord(kw::kOpConstant, values.back());
    if (i > 0) kw::CodeEmit(kw::kOpConcatenate, false);
  }
  Moniker chain = kw::CodeEnd();
  ASSERT_NE(chain, 0);
  std::vector<int> code = Code(chain);
  // 100 constants of 3 bytes, 99 concatenation bytes and the closing 0 make 400 bytes.
  ASSERT_EQ(code.size(), 100u * 3 + 99 + 1);
  std::size_t at = 0;
  for (int i = 0; i < 100; ++i) {
    EXPECT_EQ(code[at], 30);
    EXPECT_EQ(code[at + 1] | code[at + 2] << 8, values[i]);
    at += 3;
    if (i > 0) {
      EXPECT_EQ(code[at++], 8);
    }
  }
  EXPECT_EQ(code[at], 0);
  kw::BytecodeFree(chain);
  EXPECT_EQ(kw::MemoryUsage().lDataMemory, 0);
}

TEST_F(BytecodeBuilderTest, AnOperandByteThatLooksLikeAnEndIsAnOperand) {
  kw::CodeBegin();
  // A call whose count byte is 22 and whose name word holds a 0 byte.
  kw::CodeEmit(kw::kOpCall, false);
  // The call owes three operand bytes: 0 and 22 form the name word 0x1600, the second 22 is the
  // count. Neither value may be taken for the end of a statement or of the code, so no end flag is
  // passed.
  kw::CodeEmit(0, false);
  kw::CodeEmit(22, false);
  kw::CodeEmit(22, false);
  Moniker chain = kw::CodeEnd();
  ASSERT_NE(chain, 0);
  EXPECT_EQ(Code(chain), (std::vector<int>{23, 0, 22, 22, 0}));
  kw::BytecodeFree(chain);
}

// Bytes that cannot form statements fail the whole build and free all of it.
struct BadBytes {
  const char* name;
  // The flag must be true on the next-statement byte that closes a statement, and false on other
  // bytes.
  std::vector<std::pair<int, bool>> bytes;  // {byte, statementEnd}
};

class BytecodeBuilderBadBytes : public BytecodeBuilderTest,
                                public ::testing::WithParamInterface<BadBytes> {};

TEST_P(BytecodeBuilderBadBytes, FailTheBuildAndFreeEverything) {
  std::int32_t usage = kw::MemoryUsage().lMonikerUsage;
  kw::CodeBegin();
  // A finished statement with a constant before the bad bytes.
  kw::CodeEmitWord(kw::kOpConstant, kwtest::MakeText("a", 0x11));
  kw::CodeEmit(kw::kOpNextStatement, true);
  kw::CodeEmitWord(kw::kOpConstant, kwtest::MakeText("b", 0x11));
  for (auto [byte, end] : GetParam().bytes) kw::CodeEmit(static_cast<std::uint8_t>(byte), end);
  // The emit calls report nothing, so a bad byte shows only here. The failed CodeEnd must still
  // close the build and free the finished first block along with both constants.
  EXPECT_EQ(kw::CodeEnd(), 0);
  EXPECT_FALSE(kw::CodeIsOpen());
  EXPECT_EQ(kw::MemoryUsage().lCodeMemory, 0);
  EXPECT_EQ(kw::MemoryUsage().lDataMemory, 0);
  EXPECT_EQ(kw::MemoryUsage().lMonikerUsage, usage);
}

// The operand cases depend on how many bytes an opcode owes. Byte 24 owes a word, so after 5 the
// flagged 22 falls on its second operand byte; byte 23 owes three bytes and gets only one.
INSTANTIATE_TEST_SUITE_P(
    Cases, BytecodeBuilderBadBytes,
    ::testing::Values(BadBytes{"EndByteInsideAStatement", {{0, false}, {1, false}}},
                      BadBytes{"NextStatementWithoutEnd", {{22, false}}},
                      BadBytes{"EndOnAnotherByte", {{6, true}}},
                      BadBytes{"StatementEndsInsideAnOperand", {{24, false}, {5, false}, {22, true}}},
                      BadBytes{"BuildEndsInsideAnOperand", {{23, false}, {5, false}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(BytecodeBuilderTest, AConstantHandedToAFailedBuildIsFreed) {
  kw::CodeBegin();
  kw::CodeEmit(0, false);
  // A 0 byte with more code after it already rules out success, yet the builder still takes
  // ownership of this constant and has to free it.
  kw::CodeEmitWord(kw::kOpConstant, kwtest::MakeText("late", 0x11));
  EXPECT_EQ(kw::CodeEnd(), 0);
  EXPECT_EQ(kw::MemoryUsage().lDataMemory, 0);
}

TEST_F(BytecodeBuilderTest, AbandoningFreesTheConstantsOfTheOpenStatement) {
  kw::CodeBegin();
  kw::CodeEmitWord(kw::kOpConstant, kwtest::MakeText("a", 0x11));
  kw::CodeEmit(kw::kOpNextStatement, true);
  kw::CodeEmitWord(kw::kOpConstant, kwtest::MakeText("b", 0x11));
  // The opcode stands without its moniker, so the cleanup must not read a constant from the
  // operand bytes that never came.
  kw::CodeEmit(kw::kOpConstant, false);  // an operand still owed
  kw::CodeAbandon();
  EXPECT_FALSE(kw::CodeIsOpen());
  EXPECT_EQ(kw::MemoryUsage().lDataMemory, 0);
  EXPECT_EQ(kw::MemoryUsage().lCodeMemory, 0);
  // A new build may start.
  kw::CodeBegin();
  kw::BytecodeFree(kw::CodeEnd());
}

using BytecodeBuilderDeathTest = BytecodeBuilderTest;

// EXPECT_DEATH runs its statement in a child process, so the build opened between the checks stays
// open in the parent until TearDown.
TEST_F(BytecodeBuilderDeathTest, MisuseIsAnInternalErrorOfTheBuilder) {
  EXPECT_DEATH(kw::CodeEmit(1, false), "t8-.*-V-1.0");
  EXPECT_DEATH(kw::CodeEnd(), "t8-.*-V-1.0");
  kw::CodeBegin();
  EXPECT_DEATH(kw::CodeBegin(), "t8-.*-V-1.0");
}

}  // namespace
