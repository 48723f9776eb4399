/*
 * Compares two number values and looks up the words of one-byte values, with a switch that mutes
 * decimal error reports.
 */
#include "model/values/eval_values.h"

#include "model/decimal/decimal.h"
#include "model/core/messages.h"
#include "model/values/value.h"

namespace kw {

bool EvalMute(bool mute) { return DecMute(mute); }

int ValueNumbersEqual(Moniker a, Moniker b) {
  Decimal x, y;
  if (!a || !b || ValueTagOf(a) != kTagNumber || ValueTagOf(b) != kTagNumber) return 0;
  if (!ValueGetDecimal(a, &x) || !ValueGetDecimal(b, &y)) return 0;
  // The previous state is put back afterwards, so reports stay muted for a caller that had already
  // muted them.
  bool previous = EvalMute(true);
  int equal = DecEqual(&x, &y) == 1;
  EvalMute(previous);
  return equal;
}

const char* ValueTagWord(std::uint8_t tag) {
  switch (tag) {
    case kTagYes: return GetBuiltinWord(1501);
    case kTagNo: return GetBuiltinWord(1503);
    case kTagOtherwise: return GetBuiltinWord(1506);
    case kTagNA: return GetBuiltinWord(1517);
    case kTagErr: return GetBuiltinWord(1518);
    default: InternalError(39, __LINE__);
  }
}

}  // namespace kw
