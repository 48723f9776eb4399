// Numbers typed the way the international settings show them: a currency
// sign, a sign or parentheses, thousands separators, a percent sign, with
// optional blanks between the parts ("$1,234.50", "(5)", "5-", "12%").
#pragma once

#include "model/decimal/decimal.h"

namespace kw {

// 1 and the number when text is a typed number under the settings in force,
// else 0 (out untouched). Never reports a decimal error.
int TypedNumberParse(Decimal* out, const char* text);

}  // namespace kw
