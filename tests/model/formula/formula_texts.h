// The formula texts of the engine's tests: the compiler's and the
// evaluator's tables (each text with the separators it is written for), and a
// generator of well-formed formulas for the round-trip property.
#pragma once

#include <random>
#include <string>
#include <vector>

#include "tests/model/formula/formula_fixture.h"

namespace kwtest {

// A text, the settings it is written for, and its code ("error N" when it
// does not compile; see DescribeCode).
struct CompileCase {
  Separators seps;
  bool condition;
  std::string text;
  std::string code;
};

// A conclusion and its value as the evaluator tables write it.
struct EvalCase {
  Separators seps;
  std::string text;
  std::string result;
};

const std::vector<CompileCase>& CompilerExpressionsCases();
const std::vector<CompileCase>& CompilerConclusionLinesCases();
const std::vector<CompileCase>& CompilerConditionsCases();
const std::vector<CompileCase>& CompilerErrorsCases();
const std::vector<EvalCase>& EvaluatorOperatorsCases();
const std::vector<EvalCase>& EvaluatorFunctionsCases();

// Every text of the tables above.
struct FormulaText {
  Separators seps;
  bool condition;
  std::string text;
};
std::vector<FormulaText> FormulaTexts();

// A conclusion that compiles under seps: numbers, field names (some needing
// quotes), texts, truth words, operators, parentheses and calls with fitting
// argument counts, with blanks here and there; with lines, sometimes two lines.
std::string RandomFormula(std::mt19937& rng, Separators seps, bool lines);
// A comparison operator and a blank, or nothing.
std::string RandomConditionPrefix(std::mt19937& rng);

}  // namespace kwtest
