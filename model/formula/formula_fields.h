// What the formula engine needs of fields: a table of functions that the
// fields module installs at start-up (tests install a fake). The compiler and
// the field-list parser create fields for names they meet, the evaluator reads
// field values, the unparser writes field names.
#pragma once

#include <cstdint>

#include "model/core/moniker_heap.h"

namespace kw {

// The longest field name: longer names met in formulas are cut to it, and
// field lists refuse them.
constexpr int kFieldNameMax = 254;

struct FormulaFieldOps {
  // Gives a field-name entry (kind 1) of the name table its field when it has
  // none yet, and returns the entry's field.
  Moniker (*createForSymbol)(Moniker nameEntry);
  // The field's own value (0 = blank); the field keeps it.
  Moniker (*getValue)(Moniker field);
  // The field's name, a moniker string the name table owns.
  Moniker (*getName)(Moniker field);
};

// Installs the table (null removes it); the table must outlive its use.
void SetFormulaFieldOps(const FormulaFieldOps* ops);
// The table in force; using fields without one is an internal error.
const FormulaFieldOps& FormulaFields();

}  // namespace kw
