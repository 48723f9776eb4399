// The check of compiled code that did not come from the compiler (the
// application file): only the opcodes and operand forms compiled code holds,
// statement ends where the chain says, argument counts each @function's
// implementation accepts, and a stack that never runs under and leaves the one
// value a statement must leave. A stack deeper than the evaluator's is
// accepted, as the compiler accepts it: such a statement evaluates to ERR.
#pragma once

#include "model/core/moniker_heap.h"

namespace kw {

enum BytecodeKind : int {
  kCodeConclusion = 0,  // statements that each leave one value
  kCodeCondition = 1,   // one statement over the tested value
};

// True when chain (built by the code builder) is code of that kind that the
// evaluator and the unparser can run without meeting an impossible state.
bool BytecodeValidate(Moniker chain, int kind);

}  // namespace kw
