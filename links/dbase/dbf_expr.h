// dBASE expressions: the key expressions of indexes, compiled once into a
// postfix code whose operators and functions are rows of one table (read by
// the compiler, the type check and the evaluator), and evaluated on the
// current records of the open data files into a text ('C'), a number ('N'),
// a date ('D', "CCYYMMDD") or a logical ('L').
#pragma once

#include <cstddef>
#include <cstdint>

#include "links/dbase/dbf_file.h"

namespace kw {

// The compiled code in a new block the caller owns (ExprFree): its length, or -1.
long ExprCompile(const char* source, unsigned char** out);
void ExprFree(unsigned char* code);
// The result in the work buffer, followed by a zero byte; null (reported) on failure.
const unsigned char* ExprEvaluate(const unsigned char* code);
// As ExprEvaluate; a numeric field's text becomes an 'N' double, a day number 'D' text.
const unsigned char* ExprEvaluateKey(const unsigned char* code);
// Type ('C', 'N', 'D', 'L', and inside the evaluator 'n', 'd') and length of the last result.
char ExprResultType();
int ExprResultLength();
// The source text of compiled code.
const char* ExprSource(const unsigned char* code);
// The field references of compiled code, in code order: how many (at most max stored).
int ExprFieldRefs(const unsigned char* code, DbfFieldRefT* out, int max);

}  // namespace kw
