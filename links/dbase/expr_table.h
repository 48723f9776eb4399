// The rows of the dBASE expression language, one per operand kind, operator
// or function overload: the compiler finds names and priorities here, the
// type check the parameter and result types, the evaluator the action.
#pragma once

#include <string>

#include "links/dbase/slot_pool.h"

namespace kw {

// A value on the evaluator's stack: its bytes in the work buffer.
struct ExprValue {
  const unsigned char* p;
  char type;  // C, L (16-bit), N (double), d (double), D ("CCYYMMDD"), n (field text)
  int len;
};

// Computes the row's result from its arguments into out (bytes of the row's
// result type); false after an error report.
using ExprFn = bool (*)(const ExprValue* args, std::string* out);

struct ExprRow {
  int code;            // rows of one code are overloads of one name
  const char* name;
  int priority;        // operators; 0 for functions and constants
  char result;
  const char* params;  // one type letter per parameter
  ExprFn fn;
};

enum ExprRowNumber : int {
  kRowCharField = 0, kRowLogicalField = 1, kRowDateFieldDay = 2, kRowDateFieldText = 3,
  kRowNumFieldNumber = 4, kRowNumFieldText = 5, kRowText = 6, kRowNumber = 7,
  kRowFirstWord = 8, kRowNot = 12, kRowFirstOperator = 13, kRowFirstFunction = 49,
};

extern const ExprRow kExprRows[];
extern const int kExprRowCount;

// The data file that RECCOUNT, RECNO, DEL and DELETED refer to, set by the
// evaluator for the code it runs.
extern Slot g_exprDefaultFile;

}  // namespace kw
