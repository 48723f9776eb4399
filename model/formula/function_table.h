// The @functions of the formula language: one static table giving each its
// name, signature, implementation and argument help. The compiler checks
// calls against the signatures; the evaluator calls the implementations.
#pragma once

#include <cstdint>

namespace kw {

// Called as implementation(row, argument count): pops exactly its arguments
// from the evaluation stack, last first, and pushes one result.
using FunctionImpl = void (*)(int row, int count);

// The name-table kind of @function names.
constexpr std::uint16_t kFunctionNameKind = 3;

struct FunctionRow {
  char* pszName;               // filled at start-up from id 3700 + row - 1
  std::uint16_t nKind;         // kFunctionNameKind
  // Result letter, then one letter per argument (N number, T text, L logical,
  // A any, E error or blank); a final '.' lets the last argument repeat.
  // Null: the row cannot be compiled (stored code may still call it).
  const char* pszSignature;
  FunctionImpl pfnImpl;        // null until the formula engine connects it
  std::uint16_t idHelp;        // the argument help after '(' in the editors
};

// Row 0 has no name and no signature; rows 1-69 are the @functions; row 70 is
// all zero and ends the table.
constexpr int kFunctionFirstRow = 1;
constexpr int kFunctionLastRow = 69;
constexpr int kFunctionRows = 71;
constexpr unsigned kFunctionNameFirstId = 3700;
extern FunctionRow FunctionTable[kFunctionRows];

}  // namespace kw
