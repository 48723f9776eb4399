/*
 * Keeps one shared pointer to the installed table, uncopied, so each later FormulaFields call sees
 * the latest one set.
 */
#include "model/formula/formula_fields.h"

#include "model/core/messages.h"

namespace kw {

namespace {
const FormulaFieldOps* g_ops = nullptr;
constexpr int kModule = 39;  // the evaluator's module number
}  // namespace

void SetFormulaFieldOps(const FormulaFieldOps* ops) { g_ops = ops; }

const FormulaFieldOps& FormulaFields() {
  if (!g_ops) InternalError(kModule, __LINE__);
  return *g_ops;
}

}  // namespace kw
