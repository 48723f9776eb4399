// The unparser: compiled code back to text, the two display forms, the
// argument separator of the moment, cutting at the buffer's end; and the
// round trip compile, unparse, compile over the tables and generated formulas.
#include "model/formula/unparser.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

#include "model/formula/bytecode.h"
#include "model/formula/bytecode_builder.h"
#include "model/formula/compiler.h"
#include "model/intl/intl.h"
#include "model/values/value.h"
#include "tests/model/formula/formula_fixture.h"
#include "tests/model/formula/formula_texts.h"

namespace kw {
namespace {

using kwtest::DescribeCode;
using kwtest::Separators;

// The helpers share one path: compile a text, unparse the code, free the code and return the text.
// Tests that need one piece of code under several settings, or code built by hand, call Text
// directly.
class UnparserTest : public kwtest::FormulaTest {
 protected:
  // Checks on each call that Unparse returns the length without the terminating NUL.
  std::string Text(Moniker code, int display = kUnparseEditor) {
    char buffer[kUnparseBufferSize];
    std::size_t n = Unparse(code, buffer, sizeof buffer, display);
    EXPECT_EQ(n, std::strlen(buffer));
    return buffer;
  }
  // The compiled code belongs to the caller and is released here once its text has been copied
  // out.
  std::string Conclusion(const std::string& text, int display = kUnparseEditor) {
    std::uint16_t error = 0;
    Moniker code = CompileFormula(text.c_str(), &error);
    EXPECT_NE(code, 0) << text << ": error " << error;
    std::string t = Text(code, display);
    BytecodeFree(code);
    return t;
  }
  // Conditions have their own compile entry because they may open with a comparison, as in "<> 0".
  std::string Condition(const std::string& text, int display = kUnparseEditor) {
    std::uint16_t error = 0;
    Moniker code = CompileCondition(text.c_str(), &error);
    EXPECT_NE(code, 0) << text << ": error " << error;
    std::string t = Text(code, display);
    BytecodeFree(code);
    return t;
  }
};

// Parentheses survive even when redundant, as in ((1)), so the code has to record them. Everything
// else comes back in one standard spelling: blanks are dropped, @sum becomes @SUM, 1.50 becomes
// 1.5, .5 becomes 0.5, truth words become Yes and No, and @NOW() loses its empty parentheses.
TEST_F(UnparserTest, WritesTheDesignersParenthesesAndNoBlanks) {
  EXPECT_EQ(Conclusion("1 + 2 * 3"), "1+2*3");
  EXPECT_EQ(Conclusion("(1+2)*3"), "(1+2)*3");
  EXPECT_EQ(Conclusion("((1))"), "((1))");
  EXPECT_EQ(Conclusion("-A%"), "-A%");
  EXPECT_EQ(Conclusion("-(1+2)"), "-(1+2)");
  EXPECT_EQ(Conclusion("-2^2"), "-2^2");
  EXPECT_EQ(Conclusion("2^-2"), "2^-2");
  EXPECT_EQ(Conclusion("2 * - 3 %"), "2*-3%");
  EXPECT_EQ(Conclusion("10%%"), "10%%");
  EXPECT_EQ(Conclusion("@SUM( A , 2 )"), "@SUM(A,2)");
  EXPECT_EQ(Conclusion("@sum(1,@MAX(2,3))"), "@SUM(1,@MAX(2,3))");
  EXPECT_EQ(Conclusion("@IF(k >= 1, \"x\"\"y\", m & n)"), "@IF(k>=1,\"x\"\"y\",m&n)");
  EXPECT_EQ(Conclusion("@NOW"), "@NOW");
  EXPECT_EQ(Conclusion("@NOW()+1"), "@NOW+1");
  EXPECT_EQ(Conclusion("1.50 + .5"), "1.5+0.5");
  EXPECT_EQ(Conclusion("(yes)&FALSE"), "(Yes)&No");
}

// One piece of code is unparsed under four settings without compiling it again, which shows that
// separators are not stored in the code but chosen while writing.
TEST_F(UnparserTest, TheArgumentSeparatorIsTheOneTheScannerReadsNow) {
  std::uint16_t error = 0;
  Moniker code = CompileFormula("@SUM(A,2.5)", &error);
  EXPECT_EQ(Text(code), "@SUM(A,2.5)");
  UseSeparators(Separators::kComma);
  EXPECT_EQ(Text(code), "@SUM(A;2,5)");
  // A decimal comma with sList ',' still separates with ';'.
  Intl().sList[0] = ',';
  EXPECT_EQ(Text(code), "@SUM(A;2,5)");
  UseSeparators(Separators::kPoint);
  Intl().sList[0] = ';';
  EXPECT_EQ(Text(code), "@SUM(A;2.5)");
  BytecodeFree(code);
}

// A bare word is a text constant, not a field reference. The editor form marks it with an
// apostrophe, even when it is empty, and the tree form leaves the mark out. Numbers, truth words
// and Otherwise get none, and an apostrophe typed by the user is not doubled.
TEST_F(UnparserTest, ALoneTextConstantHasAnApostropheInTheEditorOnly) {
  EXPECT_EQ(Conclusion("Price"), "'Price");
  EXPECT_EQ(Conclusion("Price", kUnparseTree), "Price");
  EXPECT_EQ(Conclusion(""), "'");
  EXPECT_EQ(Conclusion("", kUnparseTree), "");
  EXPECT_EQ(Conclusion("'it's"), "'it's");
  EXPECT_EQ(Conclusion("5"), "5");
  EXPECT_EQ(Conclusion("TRUE"), "Yes");
  EXPECT_EQ(Condition("Otherwise"), "Otherwise");
  EXPECT_EQ(Condition("abc"), "'abc");
  EXPECT_EQ(Condition("abc", kUnparseTree), "abc");
}

// Every line is a statement of its own, so each text line gets its own apostrophe. Line ends are
// written as \r\n whatever was typed, and "\r\r" comes back as a single line end.
TEST_F(UnparserTest, ConditionsAndStatements) {
  EXPECT_EQ(Condition("<> 0"), "<>0");
  EXPECT_EQ(Condition(">= Limit * 2"), ">=Limit*2");
  EXPECT_EQ(Conclusion("'a\n+b"), "'a\r\n+b");
  EXPECT_EQ(Conclusion("+1\n"), "+1\r\n");
  EXPECT_EQ(Conclusion("a\r\rb\r\n"), "'a\r\n'b\r\n");
}

// Quotes are needed where the bare name would scan as something else: a truth word, a name holding
// an apostrophe, one that starts with a digit, or one with a leading blank. Unit Price needs none,
// because names may hold inner blanks.
TEST_F(UnparserTest, FieldNamesThatNeedQuotesGetThem) {
  EXPECT_EQ(Conclusion("+'Yes'&'it''s'&'1st'&Unit Price&' lead'"), "+'Yes'&'it''s'&'1st'&Unit Price&' lead'");
}

TEST_F(UnparserTest, TextsInsideExpressionsReadBackAsTexts) {
  // Stored code holds its texts unquoted (tag 0x11) even inside expressions.
  CodeBegin();
  // The code is in postfix order, both operands first and then the operator. The unparser must add
  // the surrounding quotes and double the inner ones, or the text would not compile again.
  CodeEmitWord(kOpConstant, ValueFromString("say \"hi\""));
  CodeEmitWord(kOpConstant, ValueFromString("x"));
  CodeEmit(kOpConcatenate, false);
  Moniker code = CodeEnd();
  EXPECT_EQ(Text(code), "\"say \"\"hi\"\"\"&\"x\"");
  BytecodeFree(code);
}

TEST_F(UnparserTest, StoredFormsOfPlusAndFieldReferences) {
  Moniker field = kwtest::FakeFields::Field("Rate");
  CodeBegin();
  // The operand is emitted before its plus, yet the plus is written in front: "+Rate".
  CodeEmitWord(kOpFieldStored, field);
  CodeEmit(kOpOldPlus, false);
  Moniker code = CodeEnd();
  EXPECT_EQ(Text(code), "+Rate");
  BytecodeFree(code);
}

TEST_F(UnparserTest, AnySumOfOnesUnparses) {
  // Grows by two characters at a time up to the longest line the compiler takes, so the unparser
  // meets the longest chain of additions that can be typed in this form.
  std::string sum = "1";
  while (sum.size() + 2 <= static_cast<std::size_t>(kCompileMaxLine)) sum += "+1";
  EXPECT_EQ(Conclusion(sum), sum);
}

TEST_F(UnparserTest, TextBeyondTheBufferIsCut) {
  std::string line(4000, 'x');
  std::uint16_t error = 0;
  Moniker code = CompileFormula((line + "\n" + line).c_str(), &error);
  ASSERT_NE(code, 0);
  // Each line gains an apostrophe, so the full text is 4001 + 2 + 4001 = 8004 characters, more
  // than the buffer can hold.
  std::string full = "'" + line + "\r\n'" + line;
  EXPECT_EQ(Text(code), full.substr(0, kUnparseBufferSize - 1));
  char small[10];
  // One place is reserved for the NUL, so a buffer of 10 takes 9 characters. The return value
  // counts what was written, not what would have been needed.
  EXPECT_EQ(Unparse(code, small, sizeof small, kUnparseEditor), 9u);
  EXPECT_EQ(std::string(small), full.substr(0, 9));
  // The smallest case: there is room for the NUL alone, so the result is an empty string of length
  // 0.
  EXPECT_EQ(Unparse(code, small, 1, kUnparseEditor), 0u);
  EXPECT_EQ(small[0], '\0');
  BytecodeFree(code);
}

// ---------------------------------------------------------------------------
// The round trip: compiling what the unparser writes gives the same code.

struct RoundTrip {
  std::string text;
  bool condition;
};

class UnparserRoundTrip : public UnparserTest {
 protected:
  // Compile, unparse, compile: the two codes must be the same; returns false
  // when the text does not compile at all.
  bool Check(const std::string& text, bool condition) {
    std::uint16_t error = 0;
    Moniker first = condition ? CompileCondition(text.c_str(), &error) : CompileFormula(text.c_str(), &error);
    // A text that does not compile is reported to the caller and not failed here, because the
    // tables also contain texts that are meant to give errors.
    if (!first) return false;
    std::string written = Text(first);
    Moniker second = condition ? CompileCondition(written.c_str(), &error) : CompileFormula(written.c_str(), &error);
    EXPECT_NE(second, 0) << "text: " << text << "\nwritten: " << written << "\nerror " << error;
    // Guards the comparisons, so that after a failed second compile the first code is still freed
    // below.
    if (second) {
      EXPECT_EQ(DescribeCode(second), DescribeCode(first)) << "text: " << text << "\nwritten: " << written;
      // The written form may differ from the typed one, but unparsing it again must change
      // nothing.
      EXPECT_EQ(Text(second), written);
      BytecodeFree(second);
    }
    BytecodeFree(first);
    return true;
  }
};

TEST_F(UnparserRoundTrip, EveryFormulaOfTheTablesUnderBothSettings) {
  for (Separators seps : {Separators::kPoint, Separators::kComma}) {
    UseSeparators(seps);
    int compiled = 0;
    for (const kwtest::FormulaText& f : kwtest::FormulaTexts()) {
      // A text is checked only under the separators it was written for, since a comma may be a
      // separator in one setting and a decimal sign in the other.
      if (f.seps != seps) continue;
      compiled += Check(f.text, f.condition);
    }
    // Check returns false without failing, so this minimum keeps the test from passing when hardly
    // any text compiles.
    EXPECT_GT(compiled, seps == Separators::kPoint ? 200 : 40);
  }
}

TEST_F(UnparserRoundTrip, GeneratedFormulas) {
  for (Separators seps : {Separators::kPoint, Separators::kComma}) {
    UseSeparators(seps);
    // A fixed seed for each setting gives the same formulas on each run, and different ones for
    // the two settings.
    std::mt19937 rng(seps == Separators::kPoint ? 11 : 12);
    for (int i = 0; i < 3000; ++i) {
      // Every fourth text is a condition, 750 of the 3000. Only conclusions may be given two
      // lines, which is why the generator receives the negated flag.
      bool condition = i % 4 == 3;
      std::string text = kwtest::RandomFormula(rng, seps, !condition);
      if (condition) text = kwtest::RandomConditionPrefix(rng) + text;
      EXPECT_TRUE(Check(text, condition)) << "a generated formula must compile: " << text;
    }
  }
}

}  // namespace
}  // namespace kw
