// Formula texts from hostile input, compiled as conclusions or conditions
// under both separator settings. Besides crashes and sanitizer findings, a
// broken promise aborts: compiled code passes the stored-code check, what the
// unparser writes compiles back to the same code, the code runs, and a compile
// (failed or not) leaves no code or value memory behind.
#include <cstdint>
#include <cstring>
#include <string>

#include "model/formula/bytecode.h"
#include "model/formula/bytecode_check.h"
#include "model/formula/bytecode_ops.h"
#include "model/formula/compiler.h"
#include "model/formula/evaluator.h"
#include "model/intl/intl.h"
#include "model/formula/unparser.h"
#include "model/values/value.h"
#include "tests/model/formula/formula_engine.h"

using namespace kw;
using kwtest::Check;

namespace {

// The same code: the same opcodes, the same fields and calls, constants of
// equal value.
bool SameCode(Moniker a, Moniker b) {
  for (; a && b; a = BytecodeNextBlock(a), b = BytecodeNextBlock(b)) {
    std::size_t size = BytecodeBlockSize(a);
    if (size != BytecodeBlockSize(b)) return false;
    for (std::size_t pc = 2; pc < size;) {
      const auto* x = static_cast<const std::uint8_t*>(MonikerPtr(a));
      const auto* y = static_cast<const std::uint8_t*>(MonikerPtr(b));
      std::uint8_t op = x[pc];
      if (op != y[pc]) return false;
      std::size_t operands = BytecodeOperandBytes(op);
      if (op == kOpConstant) {
        if (!ValuesEqual(CodeWordAt(x + pc + 1), CodeWordAt(y + pc + 1))) return false;
      } else if (std::memcmp(x + pc + 1, y + pc + 1, operands) != 0) {
        return false;
      }
      pc += 1 + operands;
    }
  }
  return !a && !b;
}

Moniker Compile(const std::string& text, bool condition) {
  std::uint16_t error = 0;
  Moniker code = condition ? CompileCondition(text.c_str(), &error) : CompileFormula(text.c_str(), &error);
  Check((code != 0) == (error == 0));
  Check(error <= kCompileTooComplex);
  return code;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  kwtest::FormulaEngineStart();
  if (size == 0) return 0;
  std::uint8_t flags = data[0];
  bool condition = flags & 1;
  Intl().szDecimal[0] = (flags & 2) ? ',' : '.';
  Intl().sThousand[0] = (flags & 2) ? '.' : ',';
  Intl().sList[0] = (flags & 4) ? ';' : ',';
  // The text ends at the input's end or its first zero.
  std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  text.resize(std::strlen(text.c_str()));

  Moniker code = Compile(text, condition);
  if (code) {
    Check(BytecodeValidate(code, condition ? kCodeCondition : kCodeConclusion));
    char written[kUnparseBufferSize];
    std::size_t n = Unparse(code, written, sizeof written, kUnparseEditor);
    Check(n == std::strlen(written));
    if (n < kUnparseBufferSize - 1) {
      Moniker again = Compile(written, condition);
      Check(again != 0);
      Check(SameCode(code, again));
      BytecodeFree(again);
    }
    Unparse(code, written, sizeof written, kUnparseTree);
    if (condition) {
      Moniker subject = ValueFromString("subject");
      int r = EvaluateCondition(subject, code);
      Check(r >= -1 && r <= 1);
      ValueFree(subject);
    } else {
      ValueFree(EvaluateConclusion(code));
    }
    Check(EvalDepth() == 0);
    BytecodeFree(code);
  }
  kwtest::FormulaEngineClear();
  return 0;
}
