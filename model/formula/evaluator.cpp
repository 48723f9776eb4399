#include "model/formula/evaluator.h"

#include <cstring>
#include <string>
#include <vector>

#include "model/formula/bytecode_ops.h"
#include "model/decimal/decimal.h"
#include "model/decimal/decimal_text.h"
#include "model/values/eval_values.h"
#include "model/formula/formula_fields.h"
#include "model/formula/function_table.h"
#include "model/formula/functions.h"
#include "model/core/messages.h"
#include "model/values/name_table.h"
#include "model/values/scanner_quote.h"
#include "model/values/value.h"
#include "model/values/value_text.h"
#include "platform/charset.h"

namespace kw {

namespace {

constexpr int kModule = 39;

struct Unwind {
  int code;
};

struct Temp {
  Moniker m;
  std::size_t size;  // 0: a value, freed with ValueFree
};

// Temporaries that no stack entry holds any more are freed once this many
// bytes are kept: a long statement (a chain of concatenations) would
// otherwise fill the heap with intermediate results.
constexpr std::size_t kTempSweepBytes = 16384;

struct EvalContext {
  EvalContext* previous = nullptr;
  int depth = 0;
  Moniker block = 0;
  std::size_t pc = 2;
  Moniker stack[kEvalStackSize] = {};
  int count = 0;
  std::vector<Temp> temps;
  std::size_t tempBytes = 0;
  int lastDecimalCode = 0;  // the last report of the decimal package
};

EvalContext* g_current = nullptr;

EvalContext& Current() {
  if (!g_current) InternalError(kModule, __LINE__);
  return *g_current;
}

void FreeTemp(const Temp& t) {
  if (t.size == 0) {
    ValueFree(t.m);
  } else {
    MonikerFree(t.m, t.size);
  }
}

void FreeTemps(EvalContext& c) {
  for (const Temp& t : c.temps) FreeTemp(t);
  c.temps.clear();
  c.tempBytes = 0;
}

// Between two opcodes the stack holds every value still in use. Blocks
// from EvalTempAlloc are kept to the statement's end, as their callers expect.
void SweepTemps(EvalContext& c) {
  std::size_t kept = 0, bytes = 0;
  for (const Temp& t : c.temps) {
    bool held = t.size != 0;
    for (int i = 0; i < c.count && !held; ++i) held = c.stack[i] == t.m;
    if (held) {
      c.temps[kept++] = t;
      bytes += t.size ? t.size : ValueSize(t.m);
    } else {
      FreeTemp(t);
    }
  }
  c.temps.resize(kept);
  c.tempBytes = bytes;
}

// Pushes and pops a context around one evaluation, on every path out.
class ContextScope {
 public:
  explicit ContextScope(Moniker code) {
    FunctionsConnectOnce();
    ctx_.previous = g_current;
    ctx_.depth = g_current ? g_current->depth + 1 : 1;
    ctx_.block = code;
    ctx_.pc = 2;
    g_current = &ctx_;
    DecSetErrorHandler(EvalDecimalErrorHandler);
  }
  ~ContextScope() {
    FreeTemps(ctx_);
    g_current = ctx_.previous;
  }
  EvalContext& ctx() { return ctx_; }

 private:
  EvalContext ctx_;
};

std::uint8_t CodeByte(const EvalContext& c, std::size_t at) {
  return static_cast<const std::uint8_t*>(MonikerPtr(c.block))[at];
}
std::uint16_t CodeWord(const EvalContext& c, std::size_t at) {
  return CodeWordAt(static_cast<const std::uint8_t*>(MonikerPtr(c.block)) + at);
}

// ---------------------------------------------------------------------------
// Values.

std::uint8_t Tag(Moniker v) { return ValueTagOf(v); }
std::uint8_t ClassOf(std::uint8_t tag) { return tag & 0x70; }

// The characters of a text value, a formula literal without its quotes.
std::string TextOf(Moniker v) {
  std::string s = ValueTextOf(v);
  if (Tag(v) == kTagLiteral) {
    Unquote(s.data(), '"');
    s.resize(std::strlen(s.c_str()));
  }
  return s;
}

// Reads a text as a number with the decimal errors muted; false when it is
// none. An empty text is 0.
bool TextAsNumber(const std::string& s, Decimal* out) {
  if (s.empty()) {
    DecFromLong(out, 0);
    return true;
  }
  bool was = EvalMute(true);
  bool ok = DecFromString(out, s.substr(0, kEvalNumberText).c_str()) != nullptr;
  EvalMute(was);
  return ok;
}

// The result of an arithmetic operation: null means the handler let the
// failure pass; an underflow then stands as zero, anything else is ERR.
void PushResult(const Decimal* result) {
  EvalContext& c = Current();
  if (result) {
    EvalPushNumber(result);
    return;
  }
  if (c.lastDecimalCode == DecErrUnderflow) {
    Decimal zero;
    DecFromLong(&zero, 0);
    EvalPushNumber(&zero);
    return;
  }
  EvalThrow(kUnwindERR);
}

void Arithmetic(std::uint8_t op) {
  Decimal a, b, r;
  EvalPopNumber(&b);
  EvalPopNumber(&a);
  Current().lastDecimalCode = 0;
  const Decimal* res = nullptr;
  switch (op) {
    case kOpPower: res = DecPower(&r, &a, &b); break;
    case kOpMultiply: res = DecMultiply(&r, &a, &b); break;
    case kOpDivide: res = DecDivide(&r, &a, &b); break;
    case kOpAdd: res = DecAdd(&r, &a, &b); break;
    default: res = DecSubtract(&r, &a, &b); break;
  }
  PushResult(res);
}

void Concatenate() {
  Moniker right = EvalPopText();
  std::string r = ValueTextPtr(right);
  Moniker left = EvalPopText();
  std::string s = ValueTextPtr(left);
  s += r;
  if (s.size() > kEvalMaxText) s.resize(kEvalMaxText);
  EvalPushText(s.c_str());
}

bool DecPredicate(std::uint8_t op, const Decimal* a, const Decimal* b) {
  bool was = EvalMute(true);
  int r = 0;
  switch (op) {
    case kOpEqual: r = DecEqual(a, b); break;
    case kOpLess: r = DecLess(a, b); break;
    case kOpGreater: r = DecGreater(a, b); break;
    case kOpLessEqual: r = DecLessOrEqual(a, b); break;
    case kOpGreaterEqual: r = DecGreaterOrEqual(a, b); break;
    default: r = DecNotEqual(a, b); break;
  }
  EvalMute(was);
  // An invalid operand answers with its (negative) error code: not true.
  return r == 1;
}

bool NumberOrText(Moniker v, Decimal* out) {
  std::uint8_t cls = ClassOf(Tag(v));
  if (cls == kClassNumber) return ValueGetDecimal(v, out);
  if (cls == kClassText) return TextAsNumber(TextOf(v), out);
  return false;
}

// The comparison rules between the classes of values; errors never unwind.
bool CompareValues(std::uint8_t op, Moniker a, Moniker b) {
  std::uint8_t ta = Tag(a), tb = Tag(b);
  std::uint8_t ca = ClassOf(ta), cb = ClassOf(tb);
  auto oneByteClass = [](std::uint8_t c) {
    return c == kClassError || c == kClassOtherwise || c == kClassLogical;
  };
  if (ca == cb && oneByteClass(ca)) {
    if (op == kOpEqual) return ta == tb;
    if (op == kOpNotEqual) return ta != tb;
    return false;
  }
  if (ca == kClassNumber || cb == kClassNumber) {
    Decimal x, y;
    if (!NumberOrText(a, &x) || !NumberOrText(b, &y)) return false;
    return DecPredicate(op, &x, &y);
  }
  if (ca == kClassText && cb == kClassText) {
    int r = plat::TextCompareNoCase(TextOf(a).c_str(), TextOf(b).c_str());
    switch (op) {
      case kOpEqual: return r == 0;
      case kOpLess: return r < 0;
      case kOpGreater: return r > 0;
      case kOpLessEqual: return r <= 0;
      case kOpGreaterEqual: return r >= 0;
      default: return r != 0;
    }
  }
  return false;
}

void Compare(std::uint8_t op) {
  Moniker b = EvalPop();
  Moniker a = EvalPop();
  EvalPushLogical(CompareValues(op, a, b) ? 1 : 0);
}

void Call(EvalContext& c) {
  Moniker entry = CodeWord(c, c.pc + 1);
  int count = CodeByte(c, c.pc + 3);
  c.pc += 4;
  int row = entry ? NameEntryPtr(entry)->wExtra : 0;
  if (row < 0 || row >= kFunctionRows || count > c.count) EvalThrow(kUnwindERR);
  FunctionImpl impl = FunctionTable[row].pfnImpl;
  if (row == 0 || !impl || !FunctionAcceptsCount(row, count)) EvalThrow(kUnwindERR);
  int before = c.count;
  impl(row, count);
  // Every implementation takes its arguments and gives one result.
  if (c.count != before - count + 1) EvalThrow(kUnwindERR);
}

// Runs the statement at the context's pc up to its end byte, which it leaves
// at pc.
void RunStatement(EvalContext& c) {
  std::uint8_t first = CodeByte(c, c.pc);
  if (OpcodeEndsStatement(first)) {
    EvalPushText("");
    return;
  }
  for (;;) {
    if (c.tempBytes > kTempSweepBytes) SweepTemps(c);
    std::uint8_t op = CodeByte(c, c.pc);
    if (OpcodeEndsStatement(op)) return;
    switch (op) {
      case kOpNegate: {
        Decimal d;
        EvalPopNumber(&d);
        DecNegate(&d, &d);
        EvalPushNumber(&d);
        break;
      }
      case kOpPlus:
      case kOpOldPlus:
      case kOpCloseParen:
        // The operand stays as it is, text included.
        if (c.count < 1) EvalThrow(kUnwindERR);
        break;
      case kOpPercent: {
        Decimal d, hundred, r;
        EvalPopNumber(&d);
        DecFromLong(&hundred, 100);
        c.lastDecimalCode = 0;
        PushResult(DecDivide(&r, &d, &hundred));
        break;
      }
      case kOpPower:
      case kOpMultiply:
      case kOpDivide:
      case kOpAdd:
      case kOpSubtract:
        Arithmetic(op);
        break;
      case kOpConcatenate:
        Concatenate();
        break;
      case kOpEqual:
      case kOpLess:
      case kOpGreater:
      case kOpLessEqual:
      case kOpGreaterEqual:
      case kOpNotEqual:
        Compare(op);
        break;
      case kOpCall:
        Call(c);
        continue;
      case kOpField: {
        Moniker field = CodeWord(c, c.pc + 1);
        Moniker v = FormulaFields().getValue(field);
        if (!v) EvalThrow(kUnwindBlank);
        // A copy: the field's own value may be replaced while the statement
        // runs (a link @function storing into it).
        EvalPush(EvalTempValue(ValueCopy(v)));
        c.pc += 3;
        continue;
      }
      case kOpConstant:
        EvalPush(CodeWord(c, c.pc + 1));
        c.pc += 3;
        continue;
      default:
        // Opcode 25, token codes and unknown bytes have no meaning here.
        EvalThrow(kUnwindERR);
    }
    ++c.pc;
  }
}

// The end byte of the statement that starts at the context's pc.
void SkipToStatementEnd(EvalContext& c) {
  for (;;) {
    std::uint8_t op = CodeByte(c, c.pc);
    if (OpcodeEndsStatement(op)) return;
    c.pc += 1 + OpcodeInfoOf(op).operandBytes;
  }
}

Moniker UnwoundValue(int code) {
  if (code == kUnwindBlank) return 0;
  return EvalTempValue(ValueOfTag(code == kUnwindNA ? kTagNA : kTagErr));
}

// Runs one statement under its catch point and takes its value off the
// stack; values left over make the statement ERR.
Moniker StatementValue(EvalContext& c) {
  try {
    RunStatement(c);
    if (c.count != 1) throw Unwind{kUnwindERR};
    return c.stack[--c.count];
  } catch (const Unwind& u) {
    c.count = 0;
    SkipToStatementEnd(c);
    return UnwoundValue(u.code);
  }
}

}  // namespace

Moniker EvaluateConclusion(Moniker code) {
  if (!code) return 0;
  ContextScope scope(code);
  EvalContext& c = scope.ctx();
  Moniker value = 0;
  for (;;) {
    FreeTemps(c);
    c.count = 0;
    c.pc = 2;
    value = StatementValue(c);
    Moniker next = BytecodeNextBlock(c.block);
    if (!next) break;
    c.block = next;
  }
  return ValueCopy(value);
}

int EvaluateCondition(Moniker subject, Moniker code) {
  if (!subject || !code) InternalError(kModule, __LINE__);
  ContextScope scope(code);
  EvalContext& c = scope.ctx();
  EvalPush(subject);
  try {
    RunStatement(c);
    // A condition is one statement.
    if (CodeByte(c, c.pc) != kOpEnd) throw Unwind{kUnwindERR};
    // A constant or an expression stands over the subject and is compared
    // with it; a condition that began with a comparison has taken the
    // subject and left its answer.
    if (c.count == 2) return CompareValues(kOpEqual, subject, c.stack[1]) ? 1 : 0;
    Moniker answer = c.stack[0];
    if (c.count != 1 || ClassOf(Tag(answer)) != kClassLogical || answer == subject) throw Unwind{kUnwindERR};
    return Tag(answer) == kTagYes ? 1 : 0;
  } catch (const Unwind& u) {
    if (u.code == kUnwindBlank) return -1;
    // The unwound value stands for the condition's and is tested like one.
    return CompareValues(kOpEqual, subject, UnwoundValue(u.code)) ? 1 : 0;
  }
}

void EvalPush(Moniker v) {
  EvalContext& c = Current();
  if (c.count + 1 >= kEvalStackSize) EvalThrow(kUnwindERR);
  c.stack[c.count++] = v;
}

Moniker EvalPop() {
  EvalContext& c = Current();
  if (c.count == 0) EvalThrow(kUnwindERR);
  return c.stack[--c.count];
}

void EvalPopNumber(Decimal* out) {
  Moniker v = EvalPop();
  std::uint8_t tag = Tag(v);
  switch (ClassOf(tag)) {
    case kClassNumber:
      if (!ValueGetDecimal(v, out)) EvalThrow(kUnwindERR);
      return;
    case kClassText: {
      std::string s = TextOf(v);
      if (s.empty()) {
        DecFromLong(out, 0);
        return;
      }
      // A text that is no number reports to the handler, which unwinds.
      Current().lastDecimalCode = 0;
      if (!DecFromString(out, s.substr(0, kEvalNumberText).c_str())) EvalThrow(kUnwindERR);
      return;
    }
    case kClassLogical:
      DecFromLong(out, tag == kTagYes ? 1 : 0);
      return;
    case kClassError:
      EvalThrow(tag == kTagNA ? kUnwindNA : kUnwindERR);
    default:
      EvalThrow(kUnwindERR);
  }
}

Moniker EvalPopText() {
  Moniker v = EvalPop();
  std::uint8_t tag = Tag(v);
  if (ClassOf(tag) == kClassError) EvalThrow(tag == kTagNA ? kUnwindNA : kUnwindERR);
  if (tag == kTagText) return v;
  Moniker text = ValueToText(v, false, 0, 0);
  std::string s = static_cast<const char*>(MonikerPtr(text));
  MonikerStrFree(text);
  return EvalTempValue(ValueFromString(s.c_str()));
}

Moniker EvalPopTruth() {
  Moniker v = EvalPop();
  std::uint8_t tag = Tag(v);
  switch (ClassOf(tag)) {
    case kClassError:
      EvalThrow(tag == kTagNA ? kUnwindNA : kUnwindERR);
    case kClassLogical:
      return v;
    case kClassNumber: {
      Decimal d;
      if (!ValueGetDecimal(v, &d)) return EvalTempValue(ValueOfTag(kTagErr));
      bool was = EvalMute(true);
      bool zero = DecIsZero(&d) == 1;
      EvalMute(was);
      return EvalTempValue(ValueOfTag(zero ? kTagNo : kTagYes));
    }
    case kClassText: {
      std::string s = TextOf(v);
      if (Moniker w = ValueFromKeyword(s.c_str())) return EvalTempValue(w);
      return EvalTempValue(ValueOfTag(kTagErr));
    }
    default:
      return EvalTempValue(ValueOfTag(kTagErr));
  }
}

void EvalPushNumber(const Decimal* d) { EvalPush(EvalTempValue(ValueFromDecimal(d))); }

void EvalPushText(const char* s) {
  std::string t = s ? s : "";
  if (t.size() > kEvalMaxText) t.resize(kEvalMaxText);
  EvalPush(EvalTempValue(ValueFromString(t.c_str())));
}

void EvalPushLogical(int yes) { EvalPush(EvalTempValue(ValueOfTag(yes ? kTagYes : kTagNo))); }

void EvalPushError(int code) {
  EvalPush(EvalTempValue(ValueOfTag(code == kUnwindNA ? kTagNA : kTagErr)));
}

Moniker EvalTempAlloc(std::size_t size) {
  EvalContext& c = Current();
  Moniker m = MonikerAlloc(size);
  c.temps.push_back({m, size});
  c.tempBytes += size;
  return m;
}

Moniker EvalTempValue(Moniker v) {
  if (!v) return v;
  EvalContext& c = Current();
  c.temps.push_back({v, 0});
  c.tempBytes += ValueSize(v);
  return v;
}

void EvalThrow(int code) { throw Unwind{code}; }

int EvalStackCount() { return Current().count; }

int EvalLastDecimalReport() { return Current().lastDecimalCode; }
void EvalClearDecimalReport() { Current().lastDecimalCode = 0; }

int EvalDepth() { return g_current ? g_current->depth : 0; }

void EvalDecimalErrorHandler(int code, int functionId) {
  if (!g_current) {
    // No statement to unwind: the report is kept as the package keeps it.
    DecDefaultErrorHandler(code, functionId);
    return;
  }
  g_current->lastDecimalCode = code;
  switch (code) {
    case DecErrUnderflow:
    case DecErrPrecision:
      return;
    case DecErrNullString:
    case DecErrOverflow:
    case DecErrSyntax:
    case DecErrConvOverflow:
    case DecErrDivideByZero:
    case DecErrZeroPower:
    case DecErrNegative:
    case DecErrRange:
      throw Unwind{kUnwindERR};
    default:
      InternalError(kModule, __LINE__);
  }
}

}  // namespace kw
