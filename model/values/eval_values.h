// The evaluator's small services that values, dates and typed numbers use:
// the mute switch of decimal error reports, the numeric equality of two
// values and the word of a one-byte value.
#pragma once

#include <cstdint>

#include "model/core/moniker_heap.h"

namespace kw {

// While set, decimal error reports are ignored. Returns the previous state.
bool EvalMute(bool mute);
// 1 when both values are numbers of equal value (compared muted), else 0.
int ValueNumbersEqual(Moniker a, Moniker b);
// The built-in word of a one-byte value: Yes, No, NA, ERR or Otherwise.
const char* ValueTagWord(std::uint8_t tag);

}  // namespace kw
