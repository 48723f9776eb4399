// The compiler: the code of conclusions and conditions, line splitting, the
// grammar's precedence, calls against their signatures, every compile error,
// and the freeing of what a failed compile built.
#include "model/formula/compiler.h"

#include <gtest/gtest.h>

#include <string>

#include "model/formula/bytecode.h"
#include "model/values/name_table.h"
#include "resources/string_table.h"
#include "tests/model/formula/formula_fixture.h"
#include "tests/model/formula/formula_texts.h"

namespace kw {
namespace {

using kwtest::DescribeCode;
using kwtest::Separators;

class CompilerTest : public kwtest::FormulaTest {
 protected:
  // The description of the compiled text, or "error N".
  std::string Conclusion(const std::string& text) { return Compiled(text, false); }
  std::string Condition(const std::string& text) { return Compiled(text, true); }

  std::string Compiled(const std::string& text, bool condition) {
    // The preset value cannot be mistaken for success: a compile that works must itself write 0
    // over it.
    std::uint16_t error = 0xFFFF;
    Moniker code = condition ? CompileCondition(text.c_str(), &error) : CompileFormula(text.c_str(), &error);
    // Failure is told by the 0 moniker alone; nothing was built then, so there is nothing to free.
    if (!code) return "error " + std::to_string(error);
    EXPECT_EQ(error, 0);
    std::string d = DescribeCode(code);
    BytecodeFree(code);
    return d;
  }
};

using Case = kwtest::CompileCase;

class CompilerTable : public CompilerTest, public ::testing::WithParamInterface<Case> {};

TEST_P(CompilerTable, GivesItsCode) {
  const Case& c = GetParam();
  // Must come before the compile, since the same text can split into different tokens under the
  // other separators.
  UseSeparators(c.seps);
  EXPECT_EQ(Compiled(c.text, c.condition), c.code) << (c.condition ? "condition: " : "conclusion: ") << c.text;
}

INSTANTIATE_TEST_SUITE_P(Expressions, CompilerTable, ::testing::ValuesIn(kwtest::CompilerExpressionsCases()));

INSTANTIATE_TEST_SUITE_P(ConclusionLines, CompilerTable, ::testing::ValuesIn(kwtest::CompilerConclusionLinesCases()));

INSTANTIATE_TEST_SUITE_P(Conditions, CompilerTable, ::testing::ValuesIn(kwtest::CompilerConditionsCases()));

INSTANTIATE_TEST_SUITE_P(Errors, CompilerTable, ::testing::ValuesIn(kwtest::CompilerErrorsCases()));

TEST_F(CompilerTest, LongLinesAndLongTexts) {
  // A text line of 4096 characters is too long a token; 4095 are a text.
  EXPECT_EQ(Conclusion(std::string(4096, 'x')), "error 6");
  // In the description a constant is opcode 30 followed by its tag and its text, and the last 0
  // ends the code.
  EXPECT_EQ(Conclusion(std::string(4095, 'x')), "30 #11:" + std::string(4095, 'x') + ", 0");
  // Any line above 4096 characters is too long.
  EXPECT_EQ(Conclusion(std::string(4097, 'x')), "error 3");
  // The apostrophe counts towards the line: 1 + 4096 characters are one too many.
  EXPECT_EQ(Conclusion("'" + std::string(4096, 'x')), "error 3");
  // The first line is good, but one overlong line fails the whole text.
  EXPECT_EQ(Conclusion("1\n" + std::string(4097, '1')), "error 3");
  // Grows by two characters from 1 up to 4095, a line just within the limit made of thousands of
  // short tokens. Neither the line limit nor the token limit may stop it.
  std::string sum = "1";
  while (sum.size() + 2 <= 4096) sum += "+1";
  EXPECT_NE(Conclusion(sum).substr(0, 5), "error");
  // A condition is not split into lines; only its text constant is limited.
  EXPECT_EQ(Condition(std::string(4096, 'x')), "error 6");
  // After a leading apostrophe the rest is taken as text without passing through the token limit;
  // the quoted text in the next check is a token and hits it.
  EXPECT_EQ(Condition("'" + std::string(5000, 'x')), "30 #11:" + std::string(5000, 'x') + ", 0");
  EXPECT_EQ(Condition("(\"" + std::string(5000, 'x') + "\")"), "error 6");
}

TEST_F(CompilerTest, NestingBeyondItsLimitIsTooComplex) {
  // Every parenthesis costs eight levels of the grammar: 31 fit in 256.
  auto nested = [](int n) { return std::string(n, '(') + "1" + std::string(n, ')'); };
  // 31 parentheses need 31 * 8 = 248 levels, while 32 would need 256 and leave no room for what
  // they enclose.
  EXPECT_NE(Conclusion(nested(31)).substr(0, 5), "error");
  EXPECT_EQ(Conclusion(nested(32)), "error 11");
  EXPECT_EQ(Conclusion(nested(300)), "error 11");
  // Signs nest as well: every minus applies to the expression that follows it, so a long run
  // reaches the same limit.
  EXPECT_EQ(Conclusion(std::string(300, '-') + "1"), "error 11");
  EXPECT_EQ(Condition("= " + nested(300)), "error 11");
}

TEST_F(CompilerTest, NamesBecomeFieldsAtOnceAndLongNamesAreCut) {
  std::string name(300, 'n');
  // The name is cut to 254 characters instead of being refused. Opcode 24 refers to the field and
  // 15 is the leading plus.
  EXPECT_EQ(Conclusion("+" + name), "24 '" + std::string(254, 'n') + "', 15, 0");
  EXPECT_EQ(Conclusion("+Early+"), "error 2");
  // Looked up in lower case although the formula wrote "Early", so name lookup must ignore case.
  Moniker entry = NameFind("early", NameKindField);
  ASSERT_NE(entry, 0);
  EXPECT_NE(NameEntryPtr(entry)->wValue, 0u) << "the field exists although the compile failed";
  EXPECT_EQ(Conclusion("+''"), "24 '', 15, 0");
}

TEST_F(CompilerTest, AFailedCompileFreesEveryBlockAndConstant) {
  std::int32_t usage = MemoryUsage().lMonikerUsage;
  // Each text fails only after earlier parts were built: the first and the third in their last
  // line, the second at an unknown function after a line with a text constant.
  for (const char* text : {"1+2\n\"x\"&3\n+(4", "@SUM(1,\"a\",3)\n@FOO", "+1\n" "+2\n" "1 2"}) {
    std::uint16_t error = 0;
    EXPECT_EQ(CompileFormula(text, &error), 0) << text;
    EXPECT_NE(error, 0) << text;
    EXPECT_EQ(MemoryUsage().lDataMemory, 0) << text;
    EXPECT_EQ(MemoryUsage().lCodeMemory, 0) << text;
    EXPECT_EQ(MemoryUsage().lMonikerUsage, usage) << text;
  }
  // The successful compile shows that the same counters also return to their start through
  // BytecodeFree.
  std::uint16_t error = 0;
  Moniker code = CompileFormula("1+2\n\"x\"&3", &error);
  ASSERT_NE(code, 0);
  BytecodeFree(code);
  EXPECT_EQ(MemoryUsage().lDataMemory, 0);
  EXPECT_EQ(MemoryUsage().lMonikerUsage, usage);
}

TEST_F(CompilerTest, TheCallersTextIsNeverWritten) {
  char text[] = "+1\r\n'two\r\r\nthree\n";
  // Copies sizeof text bytes, so the terminating null is compared too. The text mixes several line
  // endings, the places where splitting in the buffer would leave marks.
  std::string before(text, sizeof text);
  std::uint16_t error = 0;
  Moniker code = CompileFormula(text, &error);
  ASSERT_NE(code, 0);
  EXPECT_EQ(std::string(text, sizeof text), before);
  BytecodeFree(code);
  code = CompileCondition(text, &error);
  // Only the buffer matters here; whether a text of several lines compiles as a condition is not
  // asserted.
  EXPECT_EQ(std::string(text, sizeof text), before);
  BytecodeFree(code);
}

TEST_F(CompilerTest, EveryErrorHasItsMessage) {
  const char* texts[] = {"Nesting too deep", "Error in formula", "Line too long", "Problem with expression",
                         "Too many arguments", "Token too long", "Wrong argument count", "Null condition",
                         "Condition contains more than one line", "Unrecognized function name",
                         "Expression too complex"};
  // Relies on the error codes being consecutive from 1, so that code n finds its message in
  // texts[n - 1].
  for (int code = kCompileNestingTooDeep; code <= kCompileTooComplex; ++code) {
    char buf[100];
    ASSERT_GT(StringLoad(kCompileErrorMessageBase + code, buf, sizeof buf), 0) << code;
    EXPECT_STREQ(buf, texts[code - 1]);
  }
}

TEST_F(CompilerTest, ANullConditionIsError8) {
  std::uint16_t error = 0;
  EXPECT_EQ(CompileCondition(nullptr, &error), 0);
  EXPECT_EQ(error, kCompileNullCondition);
}

TEST_F(CompilerTest, ACompileThatSucceedsNeedsNoErrorWord) {
  Moniker code = CompileFormula("+1", nullptr);
  ASSERT_NE(code, 0);
  BytecodeFree(code);
}

using CompilerDeathTest = CompilerTest;

TEST_F(CompilerDeathTest, AFailedCompileWithoutAnErrorWordIsAnInternalError) {
  // The error pointer may be null only while the compile succeeds, because a failure would have
  // nowhere to put its code.
  EXPECT_DEATH(CompileFormula("1+", nullptr), "t8-.*-V-1.0");
  EXPECT_DEATH(CompileCondition(nullptr, nullptr), "t8-.*-V-1.0");
}

}  // namespace
}  // namespace kw
