// The formula evaluator: a stack machine over values that runs compiled
// conclusions and conditions. An error value or a blank met as an operand
// unwinds the current statement only: its value becomes NA, ERR or blank and
// the next statement runs. Nothing here shows a message.
//
// Evaluations nest (an @function may store a value that starts another); each
// runs in its own context, and the decimal error handler that the evaluator
// installs turns arithmetic failures into ERR of the innermost statement.
// Code that the compiler would not make (an unknown byte, a stack that runs
// over or under, a wrong argument count) makes its statement ERR as well.
#pragma once

#include <cstddef>
#include <cstdint>

#include "model/core/moniker_heap.h"
#include "model/values/value.h"

namespace kw {

struct Decimal;

// The codes that unwind a statement.
enum EvalUnwindCode : int {
  kUnwindNA = 4,
  kUnwindERR = 8,
  kUnwindBlank = 127,
};

// The classes of values (bits 4-6 of the tag).
enum ValueClassCode : std::uint8_t {
  kClassNumber = 0x00,
  kClassText = 0x10,
  kClassLogical = 0x20,
  kClassError = 0x30,
  kClassOtherwise = 0x40,
};

// The stack holds at most this many values less one.
constexpr int kEvalStackSize = 50;
// Texts the evaluator makes are cut to this length.
constexpr std::size_t kEvalMaxText = 4096;
// A text converted to a number is read up to this many characters.
constexpr std::size_t kEvalNumberText = 100;

// Runs every statement of code; returns a copy of the last statement's value,
// which the caller owns (0 = blank).
Moniker EvaluateConclusion(Moniker code);
// Runs the one statement of a condition against subject: 1 match, 0 no match,
// -1 blank. Both must be given.
int EvaluateCondition(Moniker subject, Moniker code);

// Stack operations for the operators and the @functions. Values pushed stay
// owned by whoever owned them; values made here are temporaries that the
// evaluator frees when the statement is done.
void EvalPush(Moniker v);
// The top value as it is (no check of its class).
Moniker EvalPop();
// The top value as a number: NA and ERR unwind with their code; texts are
// converted (an empty text is 0, a text that is no number unwinds with ERR);
// Yes is 1, No 0; Otherwise unwinds with ERR.
void EvalPopNumber(Decimal* out);
// The top value as a text value (tag 0x11): NA and ERR unwind; other values
// become their display text.
Moniker EvalPopText();
// The top value as a logical: NA and ERR unwind; numbers are Yes when not
// zero; texts Yes, TRUE, No, FALSE (any case) their logical; any other text
// and Otherwise give the value ERR, returned.
Moniker EvalPopTruth();
void EvalPushNumber(const Decimal* d);
// Pushes a new text value of s, cut to kEvalMaxText characters.
void EvalPushText(const char* s);
void EvalPushLogical(int yes);
// Pushes the value NA (4) or ERR (8).
void EvalPushError(int code);
// A new moniker block of size bytes, freed with the statement's temporaries.
Moniker EvalTempAlloc(std::size_t size);
// Records a value made elsewhere as a temporary of the running statement.
Moniker EvalTempValue(Moniker v);
// Unwinds the running statement with code (kUnwind...).
[[noreturn]] void EvalThrow(int code);
// The number of values on the running statement's stack.
int EvalStackCount();
// The nesting depth of the running evaluation, 0 when none runs.
int EvalDepth();

// The last report the decimal package made to the running evaluation (0 for
// none since the last clear): an @function tells an underflow from a failure.
int EvalLastDecimalReport();
void EvalClearDecimalReport();

// The decimal error handler the evaluator installs (also for tests).
void EvalDecimalErrorHandler(int code, int functionId);

}  // namespace kw
