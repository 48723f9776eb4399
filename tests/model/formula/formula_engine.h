// The formula engine started once outside a test fixture, for the fuzz
// targets and the benchmark: the heap locked, the built-in words and names,
// the @functions connected, fake fields, the date pictures, and message boxes
// answered at once without being kept.
#pragma once

#include <cstdint>
#include <cstdlib>

#include "model/core/moniker_heap.h"

namespace kwtest {

// Starts the engine on the first call; later calls do nothing.
void FormulaEngineStart();
// Frees the fields and names made since, and checks (aborting otherwise)
// that no code and no value memory is left over.
void FormulaEngineClear();

// Aborts when ok is false (a broken promise found by a fuzz target).
inline void Check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace kwtest
