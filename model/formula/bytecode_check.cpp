#include "model/formula/bytecode_check.h"

#include "model/formula/bytecode.h"
#include "model/formula/bytecode_ops.h"
#include "model/formula/function_table.h"
#include "model/formula/functions.h"
#include "model/values/name_table.h"

namespace kw {

namespace {

// Checks one statement block; *last is set when it ends the chain.
bool StatementIsValid(Moniker block, int kind, bool* last) {
  int depth = kind == kCodeCondition ? 1 : 0;
  const int base = depth;
  std::size_t pc = 2;
  std::uint8_t lastOp = kOpEnd;
  bool empty = true;
  for (;;) {
    const std::uint8_t* code = static_cast<const std::uint8_t*>(MonikerPtr(block));
    std::uint8_t op = code[pc];
    const OpcodeInfo& info = OpcodeInfoOf(op);
    if (info.origin == kOriginNone) return false;
    if (OpcodeEndsStatement(op)) {
      *last = op == kOpEnd;
      if (*last != (BytecodeNextBlock(block) == 0)) return false;
      // An empty statement stands for the empty text (a tree's root keeps an
      // empty condition).
      if (empty) return true;
      if (kind == kCodeConclusion) return depth == 1;
      // A condition leaves its value over the subject, or the result of a
      // comparison that took the subject.
      return depth == 2 || (depth == 1 && OpcodeIsComparison(lastOp));
    }
    empty = false;
    int arity = info.arity;
    if (op == kOpCall) {
      Moniker entry = CodeWordAt(code + pc + 1);
      int count = code[pc + 3];
      int row = entry ? NameEntryPtr(entry)->wExtra : -1;
      if (row < 0 || row > kFunctionLastRow || !FunctionAcceptsCount(row, count)) return false;
      arity = count;
    } else if ((op == kOpField || op == kOpFieldStored || op == kOpConstant) &&
               CodeWordAt(code + pc + 1) == 0) {
      return false;
    }
    // Only a comparison may take the tested value of a condition.
    int floor = OpcodeIsComparison(op) ? 0 : base;
    if (depth - arity < floor) return false;
    // A stack deeper than the evaluator's is no impossible state: the
    // statement evaluates to ERR, as the same formula compiled does.
    depth += info.pushes - arity;
    lastOp = op;
    pc += 1 + info.operandBytes;
  }
}

}  // namespace

bool BytecodeValidate(Moniker chain, int kind) {
  if (!chain) return false;
  for (Moniker block = chain; block; block = BytecodeNextBlock(block)) {
    bool last = false;
    if (!StatementIsValid(block, kind, &last)) return false;
    if (kind == kCodeCondition && !last) return false;
  }
  return true;
}

}  // namespace kw
