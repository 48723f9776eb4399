// The implementations of the @functions: logic, type tests, messages,
// arithmetic, texts, dates and times. Each works on the evaluation stack as
// implementation(row, count): it pops its count arguments, last first, and
// pushes one result. FunctionsConnect puts them into the FunctionTable; the
// link @functions are connected by the links when they start.
#pragma once

#include "model/formula/function_table.h"

namespace kw {

// The FunctionTable rows by @function.
enum FunctionRowId : int {
  kFnNone = 0,
  kFnInt = 1, kFnDate, kFnDateValue, kFnDay, kFnHour, kFnMinute, kFnMonth, kFnNow, kFnSecond,
  kFnTime, kFnTimeValue, kFnWeekday, kFnYear, kFnRound, kFnType, kFnSum, kFnMax, kFnMin,
  kFnOldDdeOpen, kFnDdeClose, kFnDbOpen, kFnDbClose, kFnDbTop, kFnDbBottom, kFnDbSkip,
  kFnDbUpdate, kFnDbClear, kFnDbDelete, kFnDbPack, kFnAsciiRead, kFnOldAsciiOpen,
  kFnAsciiClose, kFnAsciiWrite, kFnChar, kFnCode, kFnExact, kFnFind, kFnLeft, kFnLength,
  kFnMid, kFnReplace, kFnRepeat, kFnRight, kFnAbs, kFnMod, kFnAnd, kFnIf, kFnNot, kFnOr,
  kFnUpper, kFnLower, kFnBlank, kFnMessage, kFnErr, kFnNA, kFnBvOpen, kFnClose, kFnTop,
  kFnBottom, kFnPrevious, kFnNext, kFnClear, kFnDelete, kFnUpdate, kFnInsert, kFnStore,
  kFnAsciiOpen, kFnDdeOpen, kFnBtrvOpen,
};

// What the modules of @functions share: a number argument rounded to a
// 16-bit integer (out of range unwinds with ERR), a whole number pushed as
// the result, and the rows a module connects.
int FunctionPopInteger();
void FunctionPushLong(long n);
struct FunctionConnection {
  int row;
  FunctionImpl impl;
};

// Connects every implementation of this module (row 0 included, which gives
// ERR) into the FunctionTable. Rows of other modules are left as they are.
void FunctionsConnect();
// FunctionsConnect unless it ran already: the evaluator calls it before it
// runs any code, so the program needs no call of its own.
void FunctionsConnectOnce();

// The argument counts a row's implementation accepts: those its signature
// allows, and the shorter forms that only stored code holds (@IF with two
// arguments, @LEFT and @RIGHT with one, the old link @functions). False for
// a row outside the table.
bool FunctionArgumentRange(int row, int* minCount, int* maxCount);
bool FunctionAcceptsCount(int row, int count);

}  // namespace kw
