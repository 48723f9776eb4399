// Code built from random bytes through the code builder, as the application
// file reader builds stored code: each byte is an opcode; a call takes a row
// and a count from the next two bytes, a field reference a field and a
// constant a value from the next byte. Whatever the bytes, the build either
// fails cleanly or gives code the evaluator runs (as a conclusion, and as a
// condition when it is one statement) without an internal error; code that
// passes the stored-code check also unparses. Nothing may be left over.
#include <cstdint>
#include <string>
#include <vector>

#include "model/formula/bytecode.h"
#include "model/formula/bytecode_builder.h"
#include "model/formula/bytecode_check.h"
#include "model/decimal/decimal.h"
#include "model/decimal/decimal_text.h"
#include "model/formula/evaluator.h"
#include "model/formula/function_table.h"
#include "model/values/name_table.h"
#include "model/formula/unparser.h"
#include "model/values/value.h"
#include "tests/model/formula/formula_engine.h"
#include "tests/model/formula/fake_fields.h"

using namespace kw;
using kwtest::Check;
using kwtest::FakeFields;

namespace {

Moniker Number(const char* text) {
  Decimal d;
  Check(DecFromString(&d, text) != nullptr);
  return ValueFromDecimal(&d);
}

Moniker Literal(const char* text) {
  Moniker v = ValueFromString(text);
  static_cast<std::uint8_t*>(MonikerPtr(v))[0] = kTagLiteral;
  return v;
}

// A new constant of kind k.
Moniker Constant(std::uint8_t k) {
  switch (k % 16) {
    case 0: return Number("0");
    case 1: return Number("1");
    case 2: return Number("-2.5");
    case 3: return Number("123456789012345678");
    case 4: return Number("0.000000000000000001");
    case 5: return ValueFromString("");
    case 6: return ValueFromString("abc");
    case 7: return ValueFromString("12");
    case 8: return Literal("\"x\"\"y\"");
    case 9: return ValueOfTag(kTagYes);
    case 10: return ValueOfTag(kTagNo);
    case 11: return ValueOfTag(kTagNA);
    case 12: return ValueOfTag(kTagErr);
    case 13: return ValueOfTag(kTagOtherwise);
    case 14: return ValueFromString("12/31/1991 10:30");
    default: return Number("32768");
  }
}

std::vector<Moniker> g_fields;
Moniker g_rowZero = 0;

void MakeFields() {
  g_fields = {FakeFields::Field("Number"), FakeFields::Field("Text"), FakeFields::Field("Blank"),
              FakeFields::Field("Missing")};
  FakeFields::SetValue(g_fields[0], Number("42"));
  FakeFields::SetValue(g_fields[1], ValueFromString("hello"));
  FakeFields::SetValue(g_fields[3], ValueOfTag(kTagNA));
  // A call whose name entry carries row 0.
  g_rowZero = NameFindOrAdd("@ROWZERO", NameKindFunction, nullptr, 0, 0);
}

// The name entry of a row (row 0 and rows without a name: the row-0 entry).
Moniker EntryOf(int row) {
  const char* name = row > 0 && row < kFunctionRows ? FunctionTable[row].pszName : nullptr;
  Moniker entry = name ? NameFind(name, NameKindFunction) : 0;
  return entry ? entry : g_rowZero;
}

void EmitWord(std::uint8_t op, std::uint16_t w) { CodeEmitWord(op, w); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  kwtest::FormulaEngineStart();
  MakeFields();
  CodeBegin();
  for (std::size_t i = 0; i < size; ++i) {
    std::uint8_t b = data[i];
    auto next = [&]() -> std::uint8_t { return i + 1 < size ? data[++i] : 0; };
    switch (b) {
      case kOpCall: {
        int row = next() % kFunctionRows;
        std::uint8_t count = next() % 18;
        EmitWord(kOpCall, EntryOf(row));
        CodeEmit(count, false);
        break;
      }
      case kOpField:
      case kOpFieldStored:
        EmitWord(b, g_fields[next() % g_fields.size()]);
        break;
      case kOpConstant:
        EmitWord(kOpConstant, Constant(next()));
        break;
      case kOpNextStatement:
        CodeEmit(b, true);
        break;
      default:
        CodeEmit(b, false);
        break;
    }
  }
  Moniker code = CodeEnd();
  if (code) {
    bool conclusion = BytecodeValidate(code, kCodeConclusion);
    bool condition = BytecodeValidate(code, kCodeCondition);
    ValueFree(EvaluateConclusion(code));
    Check(EvalDepth() == 0);
    if (BytecodeNextBlock(code) == 0) {
      for (Moniker subject : {g_fields[0], g_fields[1]}) {
        int r = EvaluateCondition(FakeFields::Value(subject), code);
        Check(r >= -1 && r <= 1);
      }
    } else {
      Check(!condition);
    }
    if (conclusion || condition) {
      char text[kUnparseBufferSize];
      Check(Unparse(code, text, sizeof text, kUnparseEditor) < kUnparseBufferSize);
    }
    BytecodeFree(code);
  }
  kwtest::FormulaEngineClear();
  return 0;
}
