// The check of stored code: everything the compiler makes passes, a stack
// deeper than the evaluator's included; code with an opcode, a count, a stack
// or an end that the evaluator could not run is refused.
#include "model/formula/bytecode_check.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "model/formula/bytecode.h"
#include "model/formula/bytecode_builder.h"
#include "model/formula/compiler.h"
#include "model/formula/function_table.h"
#include "model/formula/functions.h"
#include "model/values/name_table.h"
#include "tests/model/formula/formula_fixture.h"
#include "tests/model/formula/formula_texts.h"

namespace kw {
namespace {

using kwtest::Separators;

class BytecodeCheckTest : public kwtest::FormulaTest {
 protected:
  // Builds code from a description: numbers are code bytes; "k" a constant,
  // "f" a field, "@NAME/n" a call of NAME with n arguments, "|" the end of a
  // statement with a successor.
  Moniker Build(const std::vector<std::string>& parts) {
    CodeBegin();
    for (const std::string& p : parts) {
      if (p == "k") {
        // Every "k" makes a new constant, because the code owns its constants and BytecodeFree
        // releases them.
        CodeEmitWord(kOpConstant, kwtest::Number("1"));
      } else if (p == "f") {
        CodeEmitWord(kOpField, kwtest::FakeFields::Field("F"));
      } else if (p == "F") {
        // Upper case "F" is the same field under the opcode kOpFieldStored.
        CodeEmitWord(kOpFieldStored, kwtest::FakeFields::Field("F"));
      } else if (p == "|") {
        CodeEmit(kOpNextStatement, true);
      } else if (p[0] == '@') {
        std::size_t slash = p.find('/');
        Moniker entry = NameFind(p.substr(0, slash).c_str(), NameKindFunction);
        EXPECT_NE(entry, 0) << p;
        // The word form writes the opcode and the name entry; the argument count is a separate
        // byte that must follow directly, or the builder would count the next byte as the operand.
        CodeEmitWord(kOpCall, entry);
        CodeEmit(static_cast<std::uint8_t>(std::stoi(p.substr(slash + 1))), false);
      } else {
        CodeEmit(static_cast<std::uint8_t>(std::stoi(p)), false);
      }
    }
    Moniker code = CodeEnd();
    EXPECT_NE(code, 0);
    return code;
  }
  // Validation only reads the code, so it is freed here whatever the verdict.
  bool Valid(const std::vector<std::string>& parts, int kind) {
    Moniker code = Build(parts);
    bool ok = BytecodeValidate(code, kind);
    BytecodeFree(code);
    return ok;
  }
};

TEST_F(BytecodeCheckTest, EverythingTheCompilerMakesPasses) {
  for (Separators seps : {Separators::kPoint, Separators::kComma}) {
    UseSeparators(seps);
    for (const kwtest::FormulaText& f : kwtest::FormulaTexts()) {
      // The separators must match the ones a text was written for, so each pass compiles only its
      // own texts.
      if (f.seps != seps) continue;
      std::uint16_t error = 0;
      Moniker code = f.condition ? CompileCondition(f.text.c_str(), &error) : CompileFormula(f.text.c_str(), &error);
      // The shared table also holds texts meant to fail; only code that exists can be validated.
      if (!code) continue;
      EXPECT_TRUE(BytecodeValidate(code, f.condition ? kCodeCondition : kCodeConclusion)) << f.text;
      BytecodeFree(code);
    }
    // The fixed seed restarts the same generator sequence for both separator settings, so a
    // failure can be repeated.
    std::mt19937 rng(3);
    for (int i = 0; i < 500; ++i) {
      std::string text = kwtest::RandomFormula(rng, seps, true);
      std::uint16_t error = 0;
      Moniker code = CompileFormula(text.c_str(), &error);
      // Unlike the table's texts, a random formula has to compile, otherwise the check after it
      // would prove nothing.
      ASSERT_NE(code, 0) << text;
      EXPECT_TRUE(BytecodeValidate(code, kCodeConclusion)) << text;
      BytecodeFree(code);
    }
  }
}

struct Shape {
  // Becomes part of the test's name, so it must be unique and hold only characters that GoogleTest
  // accepts there.
  const char* name;
  std::vector<std::string> parts;
  int kind;
  bool valid;
};

class BytecodeCheckShapes : public BytecodeCheckTest, public ::testing::WithParamInterface<Shape> {};

TEST_P(BytecodeCheckShapes, AreJudgedByWhatTheEvaluatorCanRun) {
  EXPECT_EQ(Valid(GetParam().parts, GetParam().kind), GetParam().valid);
}

constexpr int K = kCodeConclusion;
constexpr int D = kCodeCondition;

std::vector<std::string> Many(int n) { return std::vector<std::string>(n, "k"); }

// Pushes all n constants before the first operator, so the stack reaches depth n; each 6 then
// takes two values and leaves one. StackOf(3) is k k k 6 6 and ends with a single value.
std::vector<std::string> StackOf(int n) {
  std::vector<std::string> parts = Many(n);
  for (int i = 1; i < n; ++i) parts.push_back("6");
  return parts;
}

std::vector<std::string> FifteenForSum() {
  std::vector<std::string> parts = Many(15);
  parts.push_back("@SUM/15");
  return parts;
}

// A conclusion's statement must end with exactly one value or be empty: "k 6" lacks an operand, "k
// k" leaves one too many. Stack contents do not carry over "|", so "k 7" underflows even after a
// good statement. A condition starts with its subject already on the stack: "k 11" compares the
// two and passes, while "k 6" would use the subject in arithmetic and "k k" leaves three values. A
// stack of 50 passes although the evaluator turns it into ERR, because depth is a matter of
// evaluation and not of form.
INSTANTIATE_TEST_SUITE_P(
    Cases, BytecodeCheckShapes,
    ::testing::Values(
        Shape{"Constant", {"k"}, K, true},
        Shape{"Empty", {}, K, true},
        Shape{"EmptyCondition", {}, D, true},
        Shape{"TwoStatements", {"k", "|", "k", "k", "6"}, K, true},
        Shape{"EmptyLastStatement", {"k", "|"}, K, true},
        Shape{"OldForms", {"F", "20", "21"}, K, true},
        Shape{"StoredCallCounts", {"k", "k", "@DBSKIP/2", "|", "k", "k", "@IF/2", "|", "k", "@LEFT/1"}, K, true},
        Shape{"CallWithSignature", {"k", "k", "k", "@SUM/3"}, K, true},
        Shape{"StackOf49", StackOf(49), K, true},
        Shape{"StackOf50EvaluatesToErr", StackOf(50), K, true},
        Shape{"UnknownByte", {"k", "40"}, K, false},
        Shape{"TokenCode", {"k", "26"}, K, false},
        Shape{"Underflow", {"k", "6"}, K, false},
        Shape{"ValuesLeft", {"k", "k"}, K, false},
        Shape{"UnderflowInALaterStatement", {"k", "f", "6", "2", "|", "k", "7"}, K, false},
        Shape{"WrongCount", {"k", "k", "@ABS/2"}, K, false},
        Shape{"TooFewForRepeat", {"k", "@SUM/1"}, K, false},
        Shape{"MoreThanFourteen", FifteenForSum(), K, false},
        Shape{"CountBeyondTheStack", {"k", "@SUM/2"}, K, false},
        Shape{"StoredCallWrongCount", {"k", "@DBSKIP/1"}, K, false},
        Shape{"ConditionComparison", {"k", "11"}, D, true},
        Shape{"ConditionConstant", {"k"}, D, true},
        Shape{"ConditionExpression", {"k", "k", "6"}, D, true},
        Shape{"ConditionTwoStatements", {"k", "|", "k"}, D, false},
        Shape{"ConditionUsesSubjectInArithmetic", {"k", "6"}, D, false},
        Shape{"ConditionLeavesThree", {"k", "k"}, D, false},
        Shape{"ConditionPlainOperandLeft", {"k", "11", "1"}, D, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(BytecodeCheckTest, ACallNamingARowOutsideTheTableIsRefused) {
  // A name entry of the @function kind whose row is beyond the table.
  Moniker bogus = NameFindOrAdd("@BOGUS", NameKindFunction, nullptr, 0, 70);
  // The call is well formed for the builder, with a name word and a count of 0, so only the look
  // at the row can refuse it.
  CodeBegin();
  CodeEmitWord(kOpCall, bogus);
  CodeEmit(0, false);
  Moniker code = CodeEnd();
  EXPECT_FALSE(BytecodeValidate(code, kCodeConclusion));
  BytecodeFree(code);
  // Moniker 0 stands for no code and is refused like bad code.
  EXPECT_FALSE(BytecodeValidate(0, kCodeConclusion));
}

}  // namespace
}  // namespace kw
