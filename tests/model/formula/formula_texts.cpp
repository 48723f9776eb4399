/*
 * Holds formulas for the compiler and the evaluator with the result expected of each, and makes
 * random ones. The tables pair a text with its compiled code, an error number or a displayed
 * value; one function strips them down to bare texts with their separators and condition flag. The
 * random side walks a recursive grammar, drawing its choices from the caller's engine and spelling
 * numbers and argument lists with the separators it is given.
 */
#include "tests/model/formula/formula_texts.h"

#include <cstring>

#include "model/formula/function_table.h"

namespace kwtest {

namespace {
// Each row names its separators because the same text can compile differently: .5 is a number
// under P and plain text under C.
constexpr Separators P = Separators::kPoint;
constexpr Separators C = Separators::kComma;
}  // namespace

// Expected code is postfix, so it shows precedence directly: 1+2*3 pushes three constants, then 4
// multiplies and 6 adds. Read the same way, 1&2=3<4+5*6^7% is 1&((2=3)<(4+5*(6^(7%)))), so
// comparisons bind tighter than & and group from the left. Power groups from the left too, and
// -2^2 negates last. Brackets and a leading plus leave codes of their own, 21 and 15. price and
// PRICE are one field, shown in the spelling met first, so a Price left from an earlier case could
// change that text.
const std::vector<CompileCase>& CompilerExpressionsCases() {
  static const std::vector<CompileCase> cases = {
      {P, false, "1+2*3", "30 #01:1, 30 #01:2, 30 #01:3, 4, 6, 0"},
      {P, false, "(1+2)*3", "30 #01:1, 30 #01:2, 6, 21, 30 #01:3, 4, 0"},
      {P, false, "1 - 2 - 3", "30 #01:1, 30 #01:2, 7, 30 #01:3, 7, 0"},
      {P, false, "10%%", "30 #01:10, 2, 2, 0"},
      {P, false, "-2^2", "30 #01:2, 30 #01:2, 3, 1, 0"},
      {P, false, "2^3^2", "30 #01:2, 30 #01:3, 3, 30 #01:2, 3, 0"},
      {P, false, "2^-2", "30 #01:2, 30 #01:2, 1, 3, 0"},
      {P, false, "2*-3%", "30 #01:2, 30 #01:3, 2, 1, 4, 0"},
      {P, false, "--+1", "30 #01:1, 15, 1, 1, 0"},
      {P, false, "1&2=3<4+5*6^7%",
           "30 #01:1, 30 #01:2, 30 #01:3, 9, 30 #01:4, 30 #01:5, 30 #01:6, 30 #01:7, 2, 3, 4, 6, 10, 8, 0"},
      {P, false, "1<=2>=3<>4>5", "30 #01:1, 30 #01:2, 12, 30 #01:3, 13, 30 #01:4, 14, 30 #01:5, 11, 0"},
      {P, false, "+Price*Qty", "24 'Price', 15, 24 'Qty', 4, 0"},
      {P, false, "+'it''s'&'Unit Price'", "24 'it's', 15, 24 'Unit Price', 8, 0"},
      {P, false, "+price+PRICE", "24 'price', 15, 24 'price', 6, 0"},
      {P, false, "1&\"a\"\"b\"", "30 #01:1, 30 #10:\"a\"\"b\", 8, 0"},
      {P, false, "(yes)&False", "30 #21:Yes, 21, 30 #20:No, 8, 0"},
      {P, false, "@SUM(1,2)", "30 #01:1, 30 #01:2, 23 row 16/2, 0"},
      {P, false, "@sum( 1 , 2 , 3 )", "30 #01:1, 30 #01:2, 30 #01:3, 23 row 16/3, 0"},
      {P, false, "@NOW", "23 row 8/0, 0"},
      {P, false, "@now()", "23 row 8/0, 0"},
      {P, false, "@IF(1>2,@NA,@ERR)", "30 #01:1, 30 #01:2, 11, 23 row 55/0, 23 row 54/0, 23 row 47/3, 0"},
      {P, false, "1.50", "30 #01:1.5, 0"},
      {P, false, ".5+12.", "30 #01:0.5, 30 #01:12, 6, 0"},
      // A decimal comma: ',' in numbers, ';' between arguments.
      {C, false, "1,5+2", "30 #01:1,5, 30 #01:2, 6, 0"},
      {C, false, "@SUM(1,5;2)", "30 #01:1,5, 30 #01:2, 23 row 16/2, 0"},
      {C, false, ",5", "30 #01:0,5, 0"},
      {P, false, "@SUM(1;2)", "error 2"},
      {C, false, "@SUM(1,2)", "error 7"}};
  return cases;
}

// One leading ', " or ^ is dropped from a text line, but a closing quote stays. \n, \r, \r\n and
// \r\r\n each count as one break: 22 closes a statement that has a successor and 0 closes the
// last. An empty line before a break pushes an empty text, while the empty rest after a final
// break compiles to a bare 0.
const std::vector<CompileCase>& CompilerConclusionLinesCases() {
  static const std::vector<CompileCase> cases = {
      {P, false, "Price", "30 #11:Price, 0"},
      {P, false, " 5", "30 #11: 5, 0"},
      {P, false, "'abc", "30 #11:abc, 0"},
      {P, false, "\"abc\"", "30 #11:abc\", 0"},
      {P, false, "^x", "30 #11:x, 0"},
      {P, false, "'", "30 #11:, 0"},
      {P, false, "yes", "30 #21:Yes, 0"},
      {P, false, "TRUE", "30 #21:Yes, 0"},
      {P, false, "False", "30 #20:No, 0"},
      {P, false, "Otherwise", "30 #11:Otherwise, 0"},
      {P, false, "", "30 #11:, 0"},
      {P, false, "a\nb", "30 #11:a, 22 | 30 #11:b, 0"},
      {P, false, "a\r\nb", "30 #11:a, 22 | 30 #11:b, 0"},
      {P, false, "a\rb", "30 #11:a, 22 | 30 #11:b, 0"},
      {P, false, "a\r\r\nb", "30 #11:a, 22 | 30 #11:b, 0"},
      {P, false, "a\n\nb", "30 #11:a, 22 | 30 #11:, 22 | 30 #11:b, 0"},
      {P, false, "a\r\n\r\nb", "30 #11:a, 22 | 30 #11:, 22 | 30 #11:b, 0"},
      {P, false, "+1\n", "30 #01:1, 15, 22 | 0"},
      {P, false, "\n", "30 #11:, 22 | 0"},
      // Which first characters make an expression follows the separator.
      {P, false, ".5", "30 #01:0.5, 0"},
      {C, false, ".5", "30 #11:.5, 0"},
      {P, false, ",5", "30 #11:,5, 0"},
      {P, false, "#5", "error 2"},
      {P, false, "$5", "error 2"}};
  return cases;
}

// A leading comparison has no left operand in the code: > 5 is the constant 5 and then 11, so the
// value to compare must come from whoever runs it. Otherwise gets tag 40 here, though as a
// conclusion it is text with tag 11. Breaks do not split a condition: a\nb is one text and 1\n2 an
// error. Blanks alone count as empty, yet the blank before abc is kept.
const std::vector<CompileCase>& CompilerConditionsCases() {
  static const std::vector<CompileCase> cases = {
      {P, true, "<> 0", "30 #01:0, 14, 0"},
      {P, true, "> 5", "30 #01:5, 11, 0"},
      {P, true, ">= Limit*2", "24 'Limit', 30 #01:2, 4, 13, 0"},
      {P, true, "= yes", "30 #21:Yes, 9, 0"},
      {P, true, "5", "30 #01:5, 0"},
      {P, true, "(1)", "30 #01:1, 21, 0"},
      {P, true, "Otherwise", "30 #40:Otherwise, 0"},
      {P, true, "otherwise", "30 #40:Otherwise, 0"},
      {P, true, "no", "30 #20:No, 0"},
      {P, true, "abc", "30 #11:abc, 0"},
      {P, true, "'abc", "30 #11:abc, 0"},
      {P, true, "", "30 #11:, 0"},
      {P, true, "   ", "30 #11:, 0"},
      {P, true, " abc", "30 #11: abc, 0"},
      {P, true, "a\nb", "30 #11:a\nb, 0"},
      {P, true, "> 5 6", "error 2"},
      {P, true, "1\n2", "error 2"},
      {P, true, "<", "error 2"},
      {C, true, "> 1,5", "30 #01:1,5, 11, 0"},
      // Which first characters make an expression follows the separator here too.
      {C, true, ",5", "30 #01:0,5, 0"},
      {C, true, ".5", "30 #11:.5, 0"},
      {P, true, ",5", "30 #11:,5, 0"}};
  return cases;
}

// The limit of 14 arguments goes before the function's own count: 15 give error 5 even for @MID,
// while a wrong count within the limit gives 7. @SUM(1) fails because its open list still has a
// minimum of two.
const std::vector<CompileCase>& CompilerErrorsCases() {
  static const std::vector<CompileCase> cases = {
      {P, false, "1+", "error 2"},
      {P, false, "1 2", "error 2"},
      {P, false, "(1", "error 2"},
      {P, false, "(1))", "error 2"},
      {P, false, "1+)", "error 2"},
      {P, false, "1+;", "error 2"},
      {P, false, "+\"abc", "error 2"},
      {P, false, "1e5", "error 2"},
      {P, false, "123456789012345678901234567890", "error 2"},
      {P, false, "@SUM", "error 7"},
      {P, false, "@SUM()", "error 7"},
      {P, false, "@SUM(1)", "error 7"},
      {P, false, "@IF(1,2)", "error 7"},
      {P, false, "@ABS(1,2)", "error 7"},
      {P, false, "@SUM(1,2,3,4,5,6,7,8,9,10,11,12,13,14,15)", "error 5"},
      {P, false, "@MID(1,2,3,4,5,6,7,8,9,10,11,12,13,14,15)", "error 5"},
      {P, false, "@FOO(1)", "error 10"},
      {P, false, "@DBCLOSE(x)", "error 10"},
      {P, false, "@", "error 10"},
      {P, false, "@SUM(1,2", "error 2"},
      {P, false, "@SUM 1", "error 7"}};
  return cases;
}

// The values rest on fields the runner has to set: Price 5, Qty 3, Name Widget, Flag Yes and
// Blankfield blank, while Missing must yield NA. So Price&Qty is "53". Sides that cannot be
// matched up compare as No even for <>, as in @NA<>1. An empty text counts as 0 in arithmetic.
// With a decimal comma the point is a thousands mark, so "1.5"*2 is 15*2, or 30. @DATE(2020;2;30)
// runs on into 1 March.
const std::vector<EvalCase>& EvaluatorOperatorsCases() {
  static const std::vector<EvalCase> cases = {
      {P, "1+2*3", "7"}, {P, "(1+2)*3", "9"}, {P, "7-2-1", "4"},
      {P, "1/4", "0.25"}, {P, "1/3", "0.333333333333333333"},
      {P, "1/0", "ERR"}, {P, "5%", "0.05"}, {P, "10%%", "0.001"},
      {P, "2^10", "1024"}, {P, "2^-2", "0.25"}, {P, "-2^2", "-4"},
      {P, "(-2)^2", "ERR"}, {P, "0^0", "ERR"}, {P, "2^3^2", "64"},
      {P, "-(3)", "-3"}, {P, "+\"x\"", "\"x\""}, {P, "-\"x\"", "ERR"},
      {P, "-\"4\"", "-4"}, {P, "+Price*Qty", "15"}, {P, "+Price&Qty", "\"53\""},
      {P, "1&2", "\"12\""}, {P, "1.50&\"\"", "\"1.5\""}, {P, "+Name&\"s\"", "\"Widgets\""},
      {P, "(Yes)&No", "\"YesNo\""}, {P, "+Flag", "Yes"}, {P, "+Flag+1", "2"},
      {P, "+No*5", "0"}, {P, "+\"\"+1", "1"}, {P, "+\"2\"*\"3\"", "6"},
      {P, "+\" 5\"+1", "ERR"}, {P, "+\"abc\"+1", "ERR"},
      {P, "99999999999999999*999", "ERR"}, {P, "1/3*0.000000000000000001", "0"},
      // NA, ERR and blanks unwind the statement.
      {P, "@NA+1", "NA"}, {P, "@ERR&\"x\"", "ERR"}, {P, "+Missing*2", "NA"},
      {P, "+Blankfield", "<blank>"}, {P, "1&Blankfield", "<blank>"},
      {P, "@IF(Yes,1,Blankfield)", "<blank>"}, {P, "@BLANK", "<blank>"},
      {P, "@BLANK+@NA", "<blank>"}, {P, "@NA+@BLANK", "<blank>"},
      // Comparisons: errors never unwind them.
      {P, "@NA=@NA", "Yes"}, {P, "@NA=@ERR", "No"}, {P, "@NA<>@ERR", "Yes"},
      {P, "@NA=1", "No"}, {P, "@NA<>1", "No"}, {P, "@NA<@NA", "No"},
      {P, "+\"5\"=5", "Yes"}, {P, "5=\"5.0\"", "Yes"}, {P, "+\"\"=0", "Yes"},
      {P, "+\"abc\"=5", "No"}, {P, "+\"abc\"<>5", "No"}, {P, "1<2", "Yes"},
      {P, "2<=2", "Yes"}, {P, "3>=4", "No"}, {P, "1.0=1", "Yes"},
      {P, "+\"abc\"<\"ABD\"", "Yes"}, {P, "+\"abc\"=\"ABC\"", "Yes"},
      {P, "+\"b\">\"A\"", "Yes"}, {P, "+\"a\"<>\"A\"", "No"},
      {P, "(Yes)<>No", "Yes"}, {P, "(Yes)=TRUE", "Yes"}, {P, "(Yes)<No", "No"},
      {P, "(Yes)=1", "No"}, {P, "(Yes)=\"Yes\"", "No"}, {P, "@NA=\"NA\"", "No"},
      {P, "(Yes)=@NA", "No"}, {P, "+Name=\"WIDGET\"", "Yes"},
      // Statements: the last one's value is the formula's.
      {P, "1/0\n5", "5"}, {P, "+5\n1/0", "ERR"}, {P, "+1\n", "\"\""},
      {P, "'a\n\n'b", "\"b\""}, {P, "Price", "\"Price\""}, {P, "yes", "Yes"},
      {P, "", "\"\""},
      // A decimal comma.
      {C, "1,5+1", "2,5"}, {C, "1/4", "0,25"}, {C, "+\"1,5\"*2", "3"},
      {C, "+\"1.5\"*2", "30"}, {C, "1,5&\"\"", "\"1,5\""}, {C, "@SUM(1,5;2)", "3,5"},
      {C, "@IF(1>2;@NA;5)", "5"}, {C, "1,25*4", "5"}, {C, "0,1+0,2=0,3", "Yes"},
      {C, "2^0,5>1,41", "Yes"}, {C, "7/2", "3,5"}, {C, "-1,5%", "-0,015"}, {C, ",5+,5", "1"},
      {C, "1/3", "0,333333333333333333"}, {C, "+\"\"+1,5", "1,5"}, {C, "+\" 1,5\"+1", "ERR"},
      {C, "+\"1,5\"=1,5", "Yes"}, {C, "+\"1,50\"=\"1,5\"", "No"}, {C, "1,5<\"2\"", "Yes"},
      {C, "@ROUND(2,5;0)", "3"}, {C, "@ROUND(-2,55;1)", "-2,6"}, {C, "@ROUND(1234,5;-2)", "1200"},
      {C, "@MAX(1;2,5;2)", "2,5"}, {C, "@MIN(1;0,5)", "0,5"}, {C, "@ABS(-0,5)", "0,5"},
      {C, "@INT(-2,7)", "-2"}, {C, "@MOD(7,5;2)", "1,5"}, {C, "@SUM(0,1;0,2;0,3)", "0,6"},
      {C, "@MID(\"abcdef\";1;3)", "\"bcd\""}, {C, "@REPLACE(\"abcdef\";2;2;\"X\")", "\"abXef\""},
      {C, "@FIND(\"b\";\"abc\";0)", "1"}, {C, "@LEFT(\"abc\";2)&@RIGHT(\"abc\";1)", "\"abc\""},
      {C, "@CHAR(65,4)", "\"A\""}, {C, "@LENGTH(2,50)", "3"}, {C, "@AND(Yes;1;\"true\")", "Yes"},
      {C, "@OR(No;0)", "No"}, {C, "@IF(\"no\";1,5;2,5)", "2,5"}, {C, "@TYPE(1,5)", "1"},
      {C, "@EXACT(1,50;\"1,5\")", "Yes"}, {C, "@DATE(2020;2;30)", "43891"},
      {C, "@TIME(6;0;0)", "0,25"}, {C, "@YEAR(0,5)", "1899"}, {C, "+Price*1,5", "7,5"}};
  return cases;
}

// Many rows pin edges. A bad argument counts even when another could decide, so @OR(Yes,"x") is
// ERR. @ROUND drops the fraction of its places and rounds halves away from zero: -2.9 becomes -2,
// and 1250 gives 1300. Text positions count from 0. A number becomes text first, so @CODE(65) is
// 54, the code of the character 6. Results of @REPEAT and & are cut at 4096 bytes, but a repeat
// count of 40000 is refused.
const std::vector<EvalCase>& EvaluatorFunctionsCases() {
  static const std::vector<EvalCase> cases = {
      // Logic.
      {P, "@AND(Yes,1)", "Yes"}, {P, "@AND(Yes,0)", "No"}, {P, "@AND(\"x\",Yes)", "ERR"},
      {P, "@AND(\"x\",No)", "ERR"}, {P, "@AND(\"true\",\"YES\")", "Yes"},
      {P, "@OR(No,\"TRUE\")", "Yes"}, {P, "@OR(No,0)", "No"}, {P, "@OR(Yes,\"x\")", "ERR"},
      {P, "@AND(Yes,@NA)", "NA"}, {P, "@NOT(0)", "Yes"}, {P, "@NOT(\"no\")", "Yes"},
      {P, "@NOT(\"x\")", "ERR"}, {P, "@IF(1>2,@NA,5)", "5"}, {P, "@IF(1<2,@NA,5)", "NA"},
      {P, "@IF(\"maybe\",1,2)", "ERR"}, {P, "@IF(@ERR,1,2)", "ERR"},
      {P, "@IF(0,1,\"b\")", "\"b\""}, {P, "@IF(\"yes\",Name,2)", "\"Widget\""},
      // Values and types.
      {P, "@TYPE(1)", "1"}, {P, "@TYPE(\"a\")", "2"}, {P, "@TYPE(Yes)", "4"},
      {P, "@TYPE(@ERR)", "16"}, {P, "@TYPE(@NA)", "16"}, {P, "@NA", "NA"},
      {P, "@ERR", "ERR"},
      // Numbers.
      {P, "@ABS(-3.5)", "3.5"}, {P, "@ABS(\"x\")", "ERR"}, {P, "@INT(-2.7)", "-2"},
      {P, "@INT(2.7)", "2"}, {P, "@MOD(-7,2)", "-1"}, {P, "@MOD(7,-2)", "1"},
      {P, "@MOD(7,0)", "ERR"}, {P, "@ROUND(2.5,0)", "3"}, {P, "@ROUND(-2.5,0)", "-3"},
      {P, "@ROUND(1.25,1)", "1.3"}, {P, "@ROUND(1.5,19)", "ERR"}, {P, "@ROUND(7,-100)", "0"},
      {P, "@ROUND(1234.5,-2)", "1200"}, {P, "@ROUND(1250,-2.9)", "1300"},
      {P, "@ROUND(7,-50)", "0"}, {P, "@ROUND(5,40000)", "ERR"},
      {P, "@SUM(1.5,2)", "3.5"}, {P, "@SUM(\"\",2)", "2"}, {P, "@SUM(\"a\",2)", "ERR"},
      {P, "@SUM(1,2,3,4,5,6,7,8,9,10,11,12,13,14)", "105"}, {P, "@SUM(Price,Qty,Flag)", "9"},
      {P, "@MAX(1,3,2)", "3"}, {P, "@MIN(4,-1,2)", "-1"}, {P, "@MAX(1,\"x\")", "ERR"},
      // Texts.
      {P, "@CHAR(65.4)", "\"A\""}, {P, "@CHAR(0)", "ERR"}, {P, "@CHAR(256)", "ERR"},
      {P, "@CHAR(233)", "\"\xE9\""}, {P, "@CODE(\"\xE9t\xE9\")", "233"},
      {P, "@CODE(\"\xFF\")", "255"}, {P, "@CODE(\"\")", "ERR"}, {P, "@CODE(65)", "54"},
      {P, "@EXACT(\"a\",\"A\")", "No"}, {P, "@EXACT(\"ab\",\"ab\")", "Yes"},
      {P, "@EXACT(1.0,\"1\")", "Yes"},
      {P, "@FIND(\"b\",\"abc\",0)", "1"}, {P, "@FIND(\"\",\"abc\",3)", "3"},
      {P, "@FIND(\"x\",\"abc\",0)", "ERR"}, {P, "@FIND(\"b\",\"abc\",2)", "ERR"},
      {P, "@FIND(\"b\",\"abc\",-1)", "ERR"}, {P, "@FIND(\"abcd\",\"abc\",0)", "ERR"},
      {P, "@FIND(\"\",\"abc\",4)", "ERR"},
      {P, "@LEFT(\"abc\",2)", "\"ab\""}, {P, "@LEFT(\"abc\",10)", "\"abc\""},
      {P, "@LEFT(\"abc\",-1)", "ERR"}, {P, "@RIGHT(\"abc\",2)", "\"bc\""},
      {P, "@RIGHT(\"abc\",10)", "\"abc\""}, {P, "@RIGHT(\"abc\",0)", "\"\""},
      {P, "@LENGTH(\"abc\")", "3"}, {P, "@LENGTH(1.50)", "3"},
      {P, "@MID(\"abc\",5,1)", "\"\""}, {P, "@MID(\"abcdef\",1,3)", "\"bcd\""},
      {P, "@MID(\"abc\",1,10)", "\"bc\""}, {P, "@MID(\"abc\",-1,1)", "ERR"},
      {P, "@MID(\"abc\",1,-1)", "ERR"},
      {P, "@REPLACE(\"abcdef\",2,2,\"X\")", "\"abXef\""},
      {P, "@REPLACE(\"abc\",10,5,\"X\")", "\"abcX\""}, {P, "@REPLACE(\"abc\",1,0,\"X\")", "\"aXbc\""},
      {P, "@REPLACE(\"abc\",-1,0,\"X\")", "ERR"},
      {P, "@LENGTH(@REPEAT(\"ab\",3000))", "4096"}, {P, "@REPEAT(\"ab\",0)", "\"\""},
      {P, "@REPEAT(\"ab\",3)", "\"ababab\""}, {P, "@REPEAT(\"ab\",-1)", "ERR"},
      {P, "@REPEAT(\"ab\",40000)", "ERR"}, {P, "@REPEAT(\"\",30000)", "\"\""},
      {P, "@LENGTH(@REPEAT(\"a\",3000)&@REPEAT(\"b\",3000))", "4096"},
      {P, "@UPPER(\"abc\xE9\")", "\"ABC\xC9\""}, {P, "@LOWER(\"ABC\xC9\")", "\"abc\xE9\""}};
  return cases;
}

// Rows that expect an error are copied too, so a caller must not assume that a text compiles.
// Evaluator rows have no condition flag and go in as conclusions.
std::vector<FormulaText> FormulaTexts() {
  std::vector<FormulaText> out;
  for (auto* cases : {&CompilerExpressionsCases(), &CompilerConclusionLinesCases(), &CompilerConditionsCases(),
                      &CompilerErrorsCases()}) {
    for (const CompileCase& c : *cases) out.push_back({c.seps, c.condition, c.text});
  }
  for (auto* cases : {&EvaluatorOperatorsCases(), &EvaluatorFunctionsCases()}) {
    for (const EvalCase& c : *cases) out.push_back({c.seps, false, c.text});
  }
  return out;
}

namespace {

// Builds expressions from random draws. It keeps a reference to the caller's engine, which must
// outlive it and moves on with each draw.
class Generator {
 public:
  Generator(std::mt19937& rng, Separators seps)
      : rng_(rng), dec_(seps == P ? '.' : ','), sep_(seps == P ? ',' : ';') {}

  std::string Expression(int depth) {
    // At depth 0 only kinds 0 to 2 can come up, and they do not recurse; the other kinds go down
    // with a smaller depth, which ends the recursion. Above 0, kinds 7 and 8 both reach the
    // default, so a call is two draws in nine.
    int kind = Pick(depth <= 0 ? 3 : 9);
    switch (kind) {
      case 0: return Number();
      case 1: return Name();
      case 2: return Atom();
      // C++ does not fix the order in which these operands are evaluated, so one seed can give
      // different texts under different compilers.
      case 3: return Expression(depth - 1) + Blank() + Binary() + Blank() + Expression(depth - 1);
      case 4: return "(" + Blank() + Expression(depth - 1) + Blank() + ")";
      case 5: return (Pick(2) ? "-" : "+") + Blank() + Expression(depth - 1);
      case 6: return Expression(depth - 1) + "%";
      default: return Call(depth - 1);
    }
  }

 private:
  int Pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }
  std::string Blank() { return Pick(4) == 0 ? " " : ""; }

  std::string Digits(int max) {
    std::string s;
    int n = 1 + Pick(max);
    for (int i = 0; i < n; ++i) s += static_cast<char>('0' + Pick(10));
    return s;
  }

  std::string Number() {
    switch (Pick(4)) {
      case 0: return Digits(6);
      case 1: return Digits(4) + dec_ + Digits(6);
      case 2: return std::string(1, dec_) + Digits(3);
      default: return Digits(3) + dec_;
    }
  }

  // The quotes protect names that could be read otherwise: 'Yes' is also a truth word, '1st'
  // starts like a number, and 'a,b' holds a separator. Inside them '' stands for one quote.
  std::string Name() {
    static const char* names[] = {"Price", "Unit Price", "qty", "a.b", "x_1", "NA", "Otherwise", "'Yes'",
                                  "'it''s'", "'1st'", "' lead'", "\xC9t\xE9", "'a,b'", "Total 2"};
    return names[Pick(sizeof names / sizeof names[0])];
  }

  std::string Atom() {
    static const char* atoms[] = {"\"text\"", "\"\"", "\"say \"\"hi\"\"\"", "Yes", "no", "TRUE",
                                  "@NOW", "@NA", "@ERR()", "@BLANK"};
    return atoms[Pick(sizeof atoms / sizeof atoms[0])];
  }

  std::string Binary() {
    static const char* ops[] = {"+", "-", "*", "/", "^", "&", "=", "<", ">", "<=", ">=", "<>"};
    return ops[Pick(sizeof ops / sizeof ops[0])];
  }

  std::string Call(int depth) {
    // A row with a signature; a count that fits it.
    for (;;) {
      // Row 0 is never drawn, and a row without a signature or a name is drawn again.
      int row = 1 + Pick(kw::kFunctionLastRow);
      const char* sig = kw::FunctionTable[row].pszSignature;
      if (!sig || !kw::FunctionTable[row].pszName) continue;
      int len = static_cast<int>(std::strlen(sig));
      // One character of the signature is not an argument, so four characters mean three
      // arguments. A final '.' marks an open list and is no argument either: four characters then
      // give 2, 3 or 4, the fixed ones plus up to two more.
      int count = sig[len - 1] == '.' ? len - 2 + Pick(3) : len - 1;
      std::string s = kw::FunctionTable[row].pszName;
      if (count == 0) return Pick(2) ? s : s + "()";
      s += "(";
      for (int i = 0; i < count; ++i) {
        if (i) s += std::string(1, sep_) + Blank();
        s += Expression(depth);
      }
      return s + ")";
    }
  }

  std::mt19937& rng_;
  char dec_;
  char sep_;
};

}  // namespace

// With lines true, about one text in five gets a second line. With lines false the && skips that
// draw, so the flag also changes what the engine yields afterwards.
std::string RandomFormula(std::mt19937& rng, Separators seps, bool lines) {
  Generator g(rng, seps);
  auto line = [&] {
    // A conclusion line is an expression when it begins like one; it may
    // not pass the length of a line.
    for (;;) {
      // The plus makes the line an expression even when the draw is a bare name, since Price alone
      // would be text. The limit of 2000 holds for each line, so two joined lines can reach 4001
      // characters.
      std::string s = "+" + g.Expression(4);
      if (s.size() <= 2000) return s;
    }
  };
  std::string text = line();
  if (lines && std::uniform_int_distribution<int>(0, 4)(rng) == 0) text += "\n" + line();
  return text;
}

// The bound 6 is the last index of the seven prefixes and has to change with the list. The empty
// prefix stands for a condition without a leading comparison.
std::string RandomConditionPrefix(std::mt19937& rng) {
  static const char* prefixes[] = {"", "> ", "<", "=", "<> ", ">=", "<="};
  return prefixes[std::uniform_int_distribution<int>(0, 6)(rng)];
}

}  // namespace kwtest
