// The evaluator: formula text to result under both separator settings, the
// comparison rules, NA, ERR and blank unwinding one statement, conditions
// against their tested value, nested evaluations, the decimal error handler,
// and code that the compiler would not make.
#include "model/formula/evaluator.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "model/formula/bytecode.h"
#include "model/formula/bytecode_builder.h"
#include "model/formula/compiler.h"
#include "model/decimal/decimal.h"
#include "model/formula/function_table.h"
#include "model/formula/functions.h"
#include "model/values/name_table.h"
#include "model/values/value.h"
#include "tests/model/formula/formula_fixture.h"
#include "tests/model/formula/formula_texts.h"

namespace kw {
namespace {

using kwtest::FakeFields;
using kwtest::Separators;

// A result as the tables write it: texts in double quotes, blank as <blank>,
// every other value by its display text.
std::string Result(Moniker v) {
  // Moniker 0 is the blank value, which is different from an empty text, written as "".
  if (!v) return "<blank>";
  // The quotes keep a text apart from a number or truth value that displays the same, such as "5"
  // and 5.
  if (ValueClass(ValueTagOf(v)) == kClassText) return "\"" + kwtest::Display(v) + "\"";
  return kwtest::Display(v);
}

class EvaluatorTest : public kwtest::FormulaTest {
 protected:
  void SetUp() override {
    kwtest::FormulaTest::SetUp();
    FakeFields::SetValue(FakeFields::Field("Price"), kwtest::Number("5"));
    FakeFields::SetValue(FakeFields::Field("Qty"), kwtest::Number("3"));
    FakeFields::SetValue(FakeFields::Field("Name"), ValueFromString("Widget"));
    FakeFields::SetValue(FakeFields::Field("Flag"), ValueOfTag(kTagYes));
    FakeFields::SetValue(FakeFields::Field("Missing"), ValueOfTag(kTagNA));
    // Creates the field without storing a value, so reading it gives blank.
    FakeFields::Field("Blankfield");
  }

  // Compiles and runs a conclusion; the result as the tables write it.
  std::string Run(const std::string& text) {
    std::uint16_t error = 0;
    Moniker code = CompileFormula(text.c_str(), &error);
    if (!code) return "compile error " + std::to_string(error);
    Moniker v = EvaluateConclusion(code);
    std::string r = Result(v);
    // The result belongs to the caller and is freed apart from the code it came from.
    ValueFree(v);
    BytecodeFree(code);
    // The nesting depth must be back at 0 even when statements were unwound by ERR or NA.
    EXPECT_EQ(EvalDepth(), 0);
    return r;
  }

  // Compiles a condition and tests subject against it.
  int Test(Moniker subject, const std::string& condition) {
    std::uint16_t error = 0;
    Moniker code = CompileCondition(condition.c_str(), &error);
    EXPECT_NE(code, 0) << condition << ": error " << error;
    // -2 lies outside the results the tests expect from an evaluation: 1 for a match, 0 for none
    // and -1 for blank.
    if (!code) return -2;
    int r = EvaluateCondition(subject, code);
    BytecodeFree(code);
    return r;
  }
};

using Case = kwtest::EvalCase;

class EvaluatorTable : public EvaluatorTest, public ::testing::WithParamInterface<Case> {};

TEST_P(EvaluatorTable, GivesItsResult) {
  UseSeparators(GetParam().seps);
  EXPECT_EQ(Run(GetParam().text), GetParam().result) << GetParam().text;
  // Checked after the run, so code memory left over by any table row shows in that row.
  EXPECT_EQ(MemoryUsage().lCodeMemory, 0);
}

INSTANTIATE_TEST_SUITE_P(Operators, EvaluatorTable, ::testing::ValuesIn(kwtest::EvaluatorOperatorsCases()));

INSTANTIATE_TEST_SUITE_P(Functions, EvaluatorTable, ::testing::ValuesIn(kwtest::EvaluatorFunctionsCases()));

TEST_F(EvaluatorTest, MaxAndMinKeepTheLaterOfEqualValues) {
  std::uint16_t error = 0;
  for (const char* text : {"@MAX(1,1.0)", "@MIN(1,1.0)", "@MAX(0.5,1.00,1)"}) {
    Moniker code = CompileFormula(text, &error);
    Moniker v = EvaluateConclusion(code);
    Decimal d;
    ASSERT_TRUE(ValueGetDecimal(v, &d));
    // The scale tells equal values apart: @MAX(1,1.0) must return the 1.0 with scale 1, while in
    // the third text the final 1 with scale 0 replaces the equal 1.00.
    EXPECT_EQ(d.scale, std::string(text) == "@MAX(0.5,1.00,1)" ? 0 : 1) << text;
    ValueFree(v);
    BytecodeFree(code);
  }
}

TEST_F(EvaluatorTest, SumTakesTheLargestScaleOfItsArguments) {
  std::uint16_t error = 0;
  Moniker code = CompileFormula("@SUM(1.50,2)", &error);
  Moniker v = EvaluateConclusion(code);
  Decimal d;
  ASSERT_TRUE(ValueGetDecimal(v, &d));
  // 1.50 has scale 2 and 2 has scale 0, so the sum 3.50 keeps 2.
  EXPECT_EQ(d.scale, 2);
  ValueFree(v);
  BytecodeFree(code);
}

TEST_F(EvaluatorTest, MessageShowsItsTextAsItIs) {
  env.ClearBoxes();
  int beeps = env.beeps();
  // Doubled quotes inside the formula's text stand for one quote. The percent sequences must come
  // through unchanged, which they would not if the text were used as a format string.
  EXPECT_EQ(Run("@MESSAGE(\"100%d %s \"\"done\"\"\")"), "\"100%d %s \"done\"\"");
  ASSERT_EQ(env.boxes().size(), 1u);
  EXPECT_EQ(env.boxes()[0].text, "100%d %s \"done\"");
  EXPECT_EQ(env.boxes()[0].caption, "Kandelwick");
  EXPECT_EQ(env.boxes()[0].style, 0x30u);
  EXPECT_EQ(env.beeps(), beeps + 1);
  EXPECT_EQ(Run("@MESSAGE(@NA)"), "NA");
  EXPECT_EQ(env.boxes().size(), 1u) << "an NA argument unwinds before the box";
}

TEST_F(EvaluatorTest, ConditionsTestTheirSubject) {
  Moniker seven = kwtest::Number("7");
  Moniker abc = ValueFromString("ABC");
  Moniker na = ValueOfTag(kTagNA);
  Moniker err = ValueOfTag(kTagErr);
  Moniker yes = ValueOfTag(kTagYes);
  EXPECT_EQ(Test(seven, "> 5"), 1);
  EXPECT_EQ(Test(seven, "< 5"), 0);
  EXPECT_EQ(Test(seven, "7"), 1);
  // Equality goes by numeric value, so the scale of 7.00 makes no difference.
  EXPECT_EQ(Test(seven, "7.00"), 1);
  EXPECT_EQ(Test(seven, "(3+4)"), 1);
  EXPECT_EQ(Test(seven, "<> Price"), 1);
  // A text subject against a number is no match, not an error.
  EXPECT_EQ(Test(abc, "> 5"), 0);
  // Text comparison ignores case.
  EXPECT_EQ(Test(abc, "abc"), 1);
  EXPECT_EQ(Test(abc, "'abc"), 1);
  EXPECT_EQ(Test(abc, ">= \"abb\""), 1);
  EXPECT_EQ(Test(yes, "yes"), 1);
  EXPECT_EQ(Test(yes, "TRUE"), 1);
  EXPECT_EQ(Test(yes, "No"), 0);
  EXPECT_EQ(Test(na, "@NA"), 1);
  EXPECT_EQ(Test(na, "> 1"), 0);
  // The condition's own ERR does not surface as a failure; it is compared with 7 and does not
  // match.
  EXPECT_EQ(Test(seven, "1/0"), 0);
  EXPECT_EQ(Test(err, "1/0"), 1) << "the unwound ERR is compared with the subject";
  // A blank operand gives the third result, -1, which callers must keep apart from a plain
  // mismatch.
  EXPECT_EQ(Test(seven, "> Blankfield"), -1);
  EXPECT_EQ(Test(seven, "Otherwise"), 0);
  // EvaluateCondition leaves the subject with its caller, which is what lets one value serve many
  // conditions above.
  for (Moniker v : {seven, abc, na, err, yes}) ValueFree(v);
}

// ---------------------------------------------------------------------------
// The field reference pushes a value the statement owns.

Moniker g_priceField = 0;

// Stands in for a link @function that stores a new value into a field.
void StoreIntoPrice(int, int count) {
  // An implementation must take exactly its count of arguments off the stack and push one result;
  // otherwise the calling statement would work on the wrong values.
  for (int i = 0; i < count; ++i) EvalPop();
  FakeFields::SetValue(g_priceField, ValueFromString("replaced"));
  EvalPushLogical(1);
}

TEST_F(EvaluatorTest, AFieldStoredIntoByACallKeepsTheValueTheStatementRead) {
  g_priceField = FakeFields::Field("Price");
  FunctionImpl saved = FunctionTable[kFnNext].pfnImpl;
  FunctionTable[kFnNext].pfnImpl = StoreIntoPrice;
  // Price is pushed as 5 before the call replaces the field's value. The concatenation runs after
  // that and must still see 5, followed by the Yes that the call pushed.
  EXPECT_EQ(Run("+Price & @NEXT(\"Items\")"), "\"5Yes\"");
  // Proves that the store really took place during the first run.
  EXPECT_EQ(Run("+Price"), "\"replaced\"");
  FunctionTable[kFnNext].pfnImpl = saved;
}

// The same for a text field: its value is copied, not referred to.
void StoreIntoName(int, int count) {
  for (int i = 0; i < count; ++i) EvalPop();
  FakeFields::SetValue(FakeFields::Field("Name"), ValueFromString("replaced"));
  EvalPushLogical(1);
}

TEST_F(EvaluatorTest, ATextFieldStoredIntoByACallKeepsTheValueTheStatementRead) {
  FunctionImpl saved = FunctionTable[kFnNext].pfnImpl;
  FunctionTable[kFnNext].pfnImpl = StoreIntoName;
  // The first Name is read before the call and stays "Widget"; the second is read after it and
  // gives the new text.
  EXPECT_EQ(Run("+Name & @NEXT(\"Items\") & Name"), "\"WidgetYesreplaced\"");
  FunctionTable[kFnNext].pfnImpl = saved;
}

// A number value whose payload is not the 14 bytes of a number reads as no
// number wherever it is used, as the field's own value would.
TEST_F(EvaluatorTest, AMalformedNumberInAFieldIsNoNumber) {
  // Five bytes are the tag and a payload of four, far short of the 14 a number needs. Arithmetic
  // on it must go ERR and a comparison must be false, without reading past the payload.
  Moniker bad = ValueAlloc(5);
  const std::uint8_t bytes[] = {kTagNumber, 2, 0, 7, 0};
  std::memcpy(MonikerPtr(bad), bytes, sizeof bytes);
  FakeFields::SetValue(FakeFields::Field("Broken"), bad);
  EXPECT_EQ(Run("+Broken+1"), "ERR");
  EXPECT_EQ(Run("+Broken=1"), "No");
  EXPECT_EQ(Run("@TYPE(Broken)"), "1");
}

// Every evaluation gives back all it took from the heap, whatever its
// statements made: numbers, texts, truth values, errors, temporaries beyond
// the statement's scratch room, nested calls.
TEST_F(EvaluatorTest, AnEvaluationLeavesTheHeapAsItFoundIt) {
  const std::string longText = "\"" + std::string(300, 'x') + "\"";
  // Name has 6 characters and the four long texts 300 each, so the length is 6 + 4 * 300 = 1206,
  // and 2412 when the chain is joined to itself.
  const std::string manyTexts = "+Name&" + longText + "&" + longText + "&" + longText + "&" + longText;
  // The expected results also pin the arithmetic: 5 * 3 * 1.1 - 1 = 15.5, and the nested sums give
  // 1 + 2 + (3 + 4 + 11) = 21. @MID counts from 0, so position 1 with length 3 of "Widget" is
  // "idg".
  struct Case {
    std::string formula, result;
  } cases[] = {
      {"+Price*Qty*(1+10%)-1", "15.5"},
      {"@IF(Price*Qty>10,Price*Qty*0.9,0)", "13.5"},
      {"+Name&\" \"&@MID(Name,1,3)&@UPPER(Name)", "\"Widget idgWIDGET\""},
      {"@LENGTH(" + manyTexts + ")", "1206"},
      {"@LENGTH(" + manyTexts + "&" + manyTexts + ")", "2412"},
      {"+Price>2\n@NOT(Flag)\n+Missing\n1/0", "ERR"},
      {"@SUM(1,2,@SUM(3,4,@SUM(5,6)))&Name", "\"21Widget\""},
      {"+Price=5", "Yes"},
      {"@IF(Name=\"widget\",@NA,2)", "NA"},
      {"-Price", "-5"},
  };
  for (const Case& c : cases) {
    const std::int32_t usage = MemoryUsage().lMonikerUsage, data = MemoryUsage().lDataMemory;
    std::uint16_t error = 0;
    Moniker code = CompileFormula(c.formula.c_str(), &error);
    ASSERT_NE(code, 0) << c.formula;
    // Taken between compile and run, so that a moniker lost by the evaluation can be told from one
    // lost by freeing the code.
    const std::int32_t withCode = MemoryUsage().lMonikerUsage;
    Moniker v = EvaluateConclusion(code);
    EXPECT_EQ(Result(v), c.result) << c.formula;
    ValueFree(v);
    EXPECT_EQ(MemoryUsage().lMonikerUsage, withCode) << c.formula;
    BytecodeFree(code);
    EXPECT_EQ(MemoryUsage().lMonikerUsage, usage) << c.formula;
    EXPECT_EQ(MemoryUsage().lDataMemory, data) << c.formula;
  }
}

// ---------------------------------------------------------------------------
// Nested evaluations.

Moniker g_innerCode = 0;
// A function implementation receives only two integers, so what the inner run saw travels to the
// test through these globals.
std::string g_innerResult;
int g_innerDepth = 0;

void RunInner(int, int count) {
  for (int i = 0; i < count; ++i) EvalPop();
  // EvalDepth counts the evaluations now running, so the one started next will be one deeper: 2
  // when the outer formula is the only one.
  g_innerDepth = EvalDepth() + 1;
  // Runs while the outer statement is still in progress, so the inner evaluation must leave the
  // outer stack, temporaries and error handling untouched.
  Moniker v = EvaluateConclusion(g_innerCode);
  g_innerResult = Result(v);
  ValueFree(v);
  EvalPushLogical(1);
}

TEST_F(EvaluatorTest, ANestedEvaluationRunsInItsOwnContext) {
  std::uint16_t error = 0;
  g_innerCode = CompileFormula("1/0\n2*3", &error);
  FunctionImpl saved = FunctionTable[kFnTop].pfnImpl;
  FunctionTable[kFnTop].pfnImpl = RunInner;
  // The inner ERR stays in its own statement; the outer one goes on.
  EXPECT_EQ(Run("(@TOP(\"x\") & 1) & (2/4)"), "\"Yes10.5\"");
  // The inner code is "1/0" and then "2*3"; its result is that of the last statement, so the
  // earlier ERR is gone.
  EXPECT_EQ(g_innerResult, "6");
  EXPECT_EQ(g_innerDepth, 2);
  BytecodeFree(g_innerCode);
  g_innerCode = CompileFormula("1/0", &error);
  EXPECT_EQ(Run("@TOP(\"x\")&(1/1)"), "\"Yes1\"");
  // Here the inner evaluation as a whole ends in ERR, and the outer formula still completes,
  // because the error only becomes the inner result.
  EXPECT_EQ(g_innerResult, "ERR");
  BytecodeFree(g_innerCode);
  FunctionTable[kFnTop].pfnImpl = saved;
}

TEST_F(EvaluatorTest, ADecimalReportOutsideAnEvaluationIsRecorded) {
  EXPECT_EQ(Run("1/0"), "ERR");  // installs the evaluator's handler
  // Clears the record first, so that the code read below can only come from the division in this
  // test.
  DecDefaultErrorRecord() = DecErrorRecord{0, 0};
  Decimal one, zero, r;
  DecFromLong(&one, 1);
  DecFromLong(&zero, 0);
  // The handler is still installed but no evaluation is running, so there is no statement to
  // unwind. The division has to return normally, with a null result and the error in the default
  // record.
  EXPECT_EQ(DecDivide(&r, &one, &zero), nullptr);
  EXPECT_EQ(DecDefaultErrorRecord().code, DecErrDivideByZero);
  // Takes the evaluator's handler out again, as it is global state that later tests would share.
  DecSetErrorHandler(nullptr);
}

// @SUM of 13 arguments with the next @SUM as its last: each level keeps 12
// values on the stack while the inner one runs.
std::string NestedSums(int calls) {
  std::string s = "1";
  // Each turn wraps the text so far as the thirteenth argument. With n calls both the sum and the
  // deepest stack are 12 * n + 1: 13 for one call, 49 for four.
  for (int i = 0; i < calls; ++i) {
    std::string outer = "@SUM(";
    for (int j = 0; j < 12; ++j) outer += "1,";
    s = outer + s + ")";
  }
  return s;
}

TEST_F(EvaluatorTest, TheStackLimitMakesTheStatementErr) {
  // Four calls need 49 entries at most; five need 61.
  EXPECT_EQ(Run(NestedSums(4)), "49");
  EXPECT_EQ(Run(NestedSums(5)), "ERR");
  // The overflow costs only its own statement; the next one starts with an empty stack and gives
  // 7.
  EXPECT_EQ(Run(NestedSums(5) + "\n7"), "7");
}

TEST_F(EvaluatorTest, ALongChainOfConcatenationsDoesNotFillTheHeap) {
  // Every step makes a longer text; the steps before are given back on the way.
  std::string text = "1";
  while (text.size() + 2 <= static_cast<std::size_t>(kCompileMaxLine)) text += "&1";
  // The line reaches 4095 characters, which hold 2048 ones. Keeping each intermediate text until
  // the statement ended would take about two million characters in all.
  EXPECT_EQ(Run(text), "\"" + std::string(2048, '1') + "\"");
  std::string mixed = "+Name";
  while (mixed.size() + 12 <= static_cast<std::size_t>(kCompileMaxLine)) mixed += "&@MID(Name,1,2)";
  // substr drops the leading plus, which is not needed inside the call. Each appended piece is 15
  // characters long and adds 2 to the length, after the 5 characters of "+Name"; 272 pieces give 6
  // + 2 * 272 = 550.
  EXPECT_EQ(Run("@LENGTH(" + mixed.substr(1) + ")"), std::to_string(6 + 2 * ((mixed.size() - 5) / 15)));
}

TEST_F(EvaluatorTest, TemporariesAreFreedWithTheirStatement) {
  std::int32_t data = MemoryUsage().lDataMemory;
  // The statements leave behind long texts, sums and an ERR; only the last one supplies the
  // result, and nothing of the others may remain.
  EXPECT_EQ(Run("@REPEAT(\"abc\",100)&Name\n@SUM(1,2,3)&\"x\"\n1/0\n+Price"), "5");
  EXPECT_EQ(MemoryUsage().lDataMemory, data);
}

// ---------------------------------------------------------------------------
// Code the compiler would not make: each statement goes ERR, the next runs.

struct BadCode {
  const char* name;
  // Entry -2 stands for the call opcode and the name word only, so the number after it in the list
  // is the argument count.
  std::vector<int> bytes;  // -1: a constant 1, -2: the name entry of @ABS
};

class EvaluatorBadCode : public EvaluatorTest, public ::testing::WithParamInterface<BadCode> {};

TEST_P(EvaluatorBadCode, MakesItsStatementErr) {
  Moniker abs = NameFind("@ABS", NameKindFunction);
  ASSERT_NE(abs, 0);
  std::int32_t data = MemoryUsage().lDataMemory;
  CodeBegin();
  for (int b : GetParam().bytes) {
    if (b == -1) {
      CodeEmitWord(kOpConstant, kwtest::Number("1"));
    } else if (b == -2) {
      // Written byte by byte, low byte first, which is the order CodeEmitWord would produce.
      CodeEmit(kOpCall, false);
      CodeEmit(static_cast<std::uint8_t>(abs & 0xFF), false);
      CodeEmit(static_cast<std::uint8_t>(abs >> 8), false);
    } else {
      CodeEmit(static_cast<std::uint8_t>(b), false);
    }
  }
  // Closes the bad statement properly. The builder checks only how bytes form statements, so it
  // accepts code that the evaluator cannot run.
  CodeEmit(kOpNextStatement, true);
  CodeEmitWord(kOpConstant, kwtest::Number("1"));
  CodeEmitWord(kOpConstant, kwtest::Number("1"));
  CodeEmit(kOpAdd, false);
  // The second end byte leaves an empty statement at the tail, whose result is the empty text.
  CodeEmit(kOpNextStatement, true);
  Moniker code = CodeEnd();
  ASSERT_NE(code, 0);
  Moniker v = EvaluateConclusion(code);
  EXPECT_EQ(Result(v), "\"\"") << "the last, empty statement";
  ValueFree(v);
  // The bad statement alone.
  Moniker first = code;
  Moniker rest = BytecodeNextBlock(first);
  // Cuts the chain after the bad statement, so that its own ERR becomes the result instead of
  // being replaced by later statements.
  BytecodeSetNextBlock(first, 0);
  v = EvaluateConclusion(first);
  EXPECT_EQ(Result(v), "ERR");
  ValueFree(v);
  // The link must be restored before the free below, or the blocks after the first would never be
  // released.
  BytecodeSetNextBlock(first, rest);
  v = EvaluateConclusion(rest);
  EXPECT_EQ(Result(v), "\"\"");
  ValueFree(v);
  BytecodeFree(code);
  EXPECT_EQ(MemoryUsage().lDataMemory, data);
}

std::vector<int> Constants(int n) { return std::vector<int>(n, -1); }

// Fifty constants are one more than the 49 entries the stack holds. {-2, 1} calls @ABS for one
// value on an empty stack, while {-1, -1, -2, 2} has the values but a count that @ABS does not
// take. The last case calls through name word 0, which names no entry.
INSTANTIATE_TEST_SUITE_P(
    Cases, EvaluatorBadCode,
    ::testing::Values(
        BadCode{"UnknownByte", {-1, 40}},
        BadCode{"TokenCode", {-1, 31}},
        BadCode{"OldFieldReference", {25, 1, 0}},
        BadCode{"Underflow", {-1, 6}},
        BadCode{"UnaryUnderflow", {1}},
        BadCode{"ParenUnderflow", {21}},
        BadCode{"ValuesLeft", {-1, -1}},
        BadCode{"Overflow", Constants(50)},
        BadCode{"CallWithTooFewValues", {-2, 1}},
        BadCode{"CallWithAWrongCount", {-1, -1, -2, 2}},
        BadCode{"CallOfRowZero", {23, 0, 0, 0}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(EvaluatorTest, ConditionCodeOfTwoStatementsIsNoMatch) {
  CodeBegin();
  CodeEmitWord(kOpConstant, kwtest::Number("7"));
  CodeEmit(kOpNextStatement, true);
  CodeEmitWord(kOpConstant, kwtest::Number("7"));
  Moniker code = CodeEnd();
  Moniker seven = kwtest::Number("7");
  // Either statement alone would match the subject 7, so the 0 can only come from there being two
  // of them.
  EXPECT_EQ(EvaluateCondition(seven, code), 0);
  ValueFree(seven);
  BytecodeFree(code);
}

using EvaluatorDeathTest = EvaluatorTest;

TEST_F(EvaluatorDeathTest, AConditionNeedsASubjectAndCode) {
  std::uint16_t error = 0;
  Moniker code = CompileCondition("> 1", &error);
  // Subject and code are both required, and a 0 for either ends the process. That happens in the
  // child process of EXPECT_DEATH, so the parent still owns the code and the value and frees them.
  EXPECT_DEATH(EvaluateCondition(0, code), "t39-.*-V-1.0");
  Moniker v = kwtest::Number("1");
  EXPECT_DEATH(EvaluateCondition(v, 0), "t39-.*-V-1.0");
  ValueFree(v);
  BytecodeFree(code);
}

}  // namespace
}  // namespace kw
