// The formula compiler: the text of a decision tree's condition or conclusion
// becomes Bytecode, postfix code that the evaluator runs and the unparser turns
// back into text. Field names met in a formula become fields at once; @function
// calls are checked against the argument counts of their signatures.
//
// Compile errors are returned, never shown: the caller shows message
// kCompileErrorMessageBase + code.
#pragma once

#include <cstdint>

#include "model/formula/formula_fields.h"
#include "model/core/moniker_heap.h"

namespace kw {

enum CompileError : std::uint16_t {
  kCompileOk = 0,
  kCompileNestingTooDeep = 1,      // never raised
  kCompileSyntax = 2,              // "Error in formula"
  kCompileLineTooLong = 3,         // a conclusion line above 4096 characters
  kCompileBadExpression = 4,       // a truth word without a constant
  kCompileTooManyArguments = 5,    // a call with more than 14 arguments
  kCompileTokenTooLong = 6,        // a text line of 4096 characters or more
  kCompileWrongArgumentCount = 7,
  kCompileNullCondition = 8,
  kCompileConditionLines = 9,      // never raised: a condition is one statement
  kCompileUnknownFunction = 10,
  kCompileTooComplex = 11,         // the parser's nesting passed its limit
};

constexpr unsigned kCompileErrorMessageBase = 2652;
// The longest conclusion line; the parser's deepest nesting; the most arguments.
constexpr int kCompileMaxLine = 4096;
constexpr int kCompileMaxDepth = 256;
constexpr int kCompileMaxArguments = 14;

// The chain of a conclusion (one block per line), or 0 with *error set. Every
// block and constant built before an error is freed. The text is not changed.
Moniker CompileFormula(const char* text, std::uint16_t* error);
// The chain of a branch condition (comparison forms and Otherwise allowed), or
// 0 with *error set; a null text is error 8.
Moniker CompileCondition(const char* text, std::uint16_t* error);

// The compile steps inside an open code builder (CodeBegin): 0 or the error.
int CompileConclusionText(const char* text);
int CompileConditionText(const char* text);

}  // namespace kw
