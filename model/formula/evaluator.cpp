#include "model/formula/evaluator.h"

#include <algorithm>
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

// The temporaries of a statement live in one moniker block of the context,
// taken in turn and given back together when the next statement starts; what
// does not fit there is a block of its own, freed as before. Its first bytes
// hold the one-byte values Yes, No, NA and ERR, which every statement shares
// (the evaluator never changes a value in place).
constexpr std::size_t kScratchBytes = 1024;
enum ScratchValue : std::uint16_t { kScratchYes = 0, kScratchNo = 4, kScratchNA = 8, kScratchErr = 12 };
constexpr std::uint16_t kScratchFirstFree = 16;

// A stack entry: a value's moniker, or a number the statement made or read
// from a field, kept as it is until something needs it as a value. The
// number stands at 4 in an 8-byte aligned entry, so that the low 64 bits of
// its magnitude are aligned.
struct alignas(8) Slot {
  Moniker m;
  bool isNumber;
  Decimal number;
};

struct EvalContext {
  EvalContext* previous = nullptr;
  int depth = 0;
  Moniker block = 0;
  std::size_t pc = 2;
  Slot stack[kEvalStackSize];
  int count = 0;
  std::vector<Temp> temps;
  std::size_t tempBytes = 0;
  int lastDecimalCode = 0;  // the last report of the decimal package
  Moniker scratch = 0;      // 0 until the first temporary
  std::uint16_t scratchTop = kScratchFirstFree;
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
  c.scratchTop = kScratchFirstFree;
}

// Between two opcodes the stack holds every value still in use. Blocks
// from EvalTempAlloc are kept to the statement's end, as their callers expect.
void SweepTemps(EvalContext& c) {
  std::size_t kept = 0, bytes = 0;
  for (const Temp& t : c.temps) {
    bool held = t.size != 0;
    for (int i = 0; i < c.count && !held; ++i) held = !c.stack[i].isNumber && c.stack[i].m == t.m;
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
    MonikerFree(ctx_.scratch, kScratchBytes);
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
// Temporaries.

// Makes the context's scratch block: the shared one-byte values, nothing taken.
// The allocation can move the heap.
void MakeScratch(EvalContext& c) {
  c.scratch = MonikerAlloc(kScratchBytes);
  auto* p = static_cast<std::uint8_t*>(MonikerPtr(c.scratch));
  p[kScratchYes] = kTagYes;
  p[kScratchNo] = kTagNo;
  p[kScratchNA] = kTagNA;
  p[kScratchErr] = kTagErr;
  c.scratchTop = kScratchFirstFree;
}

// size bytes from the scratch block, which must exist; 0 when they do not fit.
// Never moves the heap.
Moniker TakeScratch(EvalContext& c, std::size_t size) {
  std::size_t units = (size + 3) & ~static_cast<std::size_t>(3);
  if (!c.scratch || c.scratchTop + units > kScratchBytes) return 0;
  auto m = static_cast<Moniker>(c.scratch + c.scratchTop);
  c.scratchTop = static_cast<std::uint16_t>(c.scratchTop + units);
  return m;
}

// A block of size bytes for a temporary value: from the scratch block, else
// one of its own counted as data memory. Can move the heap.
Moniker TempValueBlock(EvalContext& c, std::size_t size) {
  if (!c.scratch) MakeScratch(c);
  if (Moniker m = TakeScratch(c, size)) return m;
  Moniker v = ValueAlloc(size);
  c.temps.push_back({v, 0});
  c.tempBytes += size;
  return v;
}

Moniker SharedValue(EvalContext& c, ScratchValue which) {
  if (!c.scratch) MakeScratch(c);
  return static_cast<Moniker>(c.scratch + which);
}

Moniker TempLogical(EvalContext& c, bool yes) { return SharedValue(c, yes ? kScratchYes : kScratchNo); }

// A temporary text value of the len characters at s, which may lie in the
// moniker heap.
Moniker TempText(EvalContext& c, const char* s, std::size_t len) {
  std::size_t size = TextValueSize(len);
  if (Moniker m = TakeScratch(c, size)) {
    std::memcpy(ValueInitText(m, len), s, len);
    return m;
  }
  std::string copy(s, len);
  Moniker m = TempValueBlock(c, size);
  std::memcpy(ValueInitText(m, len), copy.data(), len);
  return m;
}

// The entry as a value: a number kept as it is becomes a temporary value.
Moniker SlotValue(EvalContext& c, Slot& s) {
  if (s.isNumber) {
    Moniker m = TempValueBlock(c, kNumberValueSize);
    ValueInitDecimal(m, &s.number);
    s = Slot{m, false, {}};
  }
  return s.m;
}

// The entry taken off the top, where it stands until the next push.
Slot& PopSlot(EvalContext& c) {
  if (c.count == 0) EvalThrow(kUnwindERR);
  return c.stack[--c.count];
}

void PushValue(EvalContext& c, Moniker v) {
  if (c.count + 1 >= kEvalStackSize) EvalThrow(kUnwindERR);
  Slot& s = c.stack[c.count++];
  s.m = v;
  s.isNumber = false;
}

void PushNumber(EvalContext& c, const Decimal& d) {
  if (c.count + 1 >= kEvalStackSize) EvalThrow(kUnwindERR);
  Slot& s = c.stack[c.count++];
  DecCopy(&s.number, &d);
  s.isNumber = true;
}

// ---------------------------------------------------------------------------
// Values.

std::uint8_t Tag(Moniker v) { return ValueTagOf(v); }
std::uint8_t ClassOf(std::uint8_t tag) { return tag & 0x70; }

// The characters of a text value up to its NUL or its payload's end.
std::size_t TextLength(Moniker v) { return strnlen(ValueTextPtr(v), ValueSize(v) - 3); }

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

// Where the result of an operation on the numbers just popped goes: the
// entry at the top, pushed by PushResult.
Decimal* ResultPlace(EvalContext& c) {
  if (c.count + 1 >= kEvalStackSize) EvalThrow(kUnwindERR);
  return &c.stack[c.count].number;
}

// Pushes the result written at ResultPlace; null means the handler let the
// failure pass: an underflow then stands as zero, anything else is ERR.
void PushResult(EvalContext& c, const Decimal* result) {
  if (!result) {
    if (c.lastDecimalCode != DecErrUnderflow) EvalThrow(kUnwindERR);
    DecFromLong(ResultPlace(c), 0);
  }
  c.stack[c.count++].isNumber = true;
}

// The operands of a binary operator: two numbers on top are used where they
// stand (the result is written over the left one).
void PopOperands(EvalContext& c, Decimal* a, Decimal* b, const Decimal** pa, const Decimal** pb) {
  if (c.count >= 2 && c.stack[c.count - 1].isNumber && c.stack[c.count - 2].isNumber) {
    c.count -= 2;
    *pa = &c.stack[c.count].number;
    *pb = &c.stack[c.count + 1].number;
    return;
  }
  EvalPopNumber(b);
  EvalPopNumber(a);
  *pa = a;
  *pb = b;
}

void Arithmetic(EvalContext& c, std::uint8_t op) {
  Decimal a, b;
  const Decimal *pa, *pb;
  PopOperands(c, &a, &b, &pa, &pb);
  c.lastDecimalCode = 0;
  Decimal* r = ResultPlace(c);
  const Decimal* res = nullptr;
  switch (op) {
    case kOpPower: res = DecPower(r, pa, pb); break;
    case kOpMultiply: res = DecMultiply(r, pa, pb); break;
    case kOpDivide: res = DecDivide(r, pa, pb); break;
    case kOpAdd: res = DecAdd(r, pa, pb); break;
    default: res = DecSubtract(r, pa, pb); break;
  }
  PushResult(c, res);
}

// The top value as a number, where it stands when it is one.
const Decimal* TopNumber(EvalContext& c, Decimal* d) {
  if (c.count >= 1 && c.stack[c.count - 1].isNumber) {
    --c.count;
    return &c.stack[c.count].number;
  }
  EvalPopNumber(d);
  return d;
}

void Concatenate(EvalContext& c) {
  Moniker right = EvalPopText();
  Moniker left = EvalPopText();
  std::size_t nl = std::min(TextLength(left), kEvalMaxText);
  std::size_t nr = std::min(TextLength(right), kEvalMaxText - nl);
  Moniker m = TempValueBlock(c, TextValueSize(nl + nr));
  // The texts are found again after the allocation, which can move the heap.
  char* out = ValueInitText(m, nl + nr);
  std::memcpy(out, ValueTextPtr(left), nl);
  std::memcpy(out + nl, ValueTextPtr(right), nr);
  PushValue(c, m);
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

// The entry's number when it holds one (a number value that reads as one).
bool SlotNumber(const Slot& s, Decimal* out) {
  if (s.isNumber) {
    DecCopy(out, &s.number);
    return true;
  }
  return ClassOf(Tag(s.m)) == kClassNumber && ValueGetDecimal(s.m, out);
}

void Compare(EvalContext& c, std::uint8_t op) {
  Slot& b = PopSlot(c);
  Slot& a = PopSlot(c);
  Decimal x, y;
  bool yes = SlotNumber(a, &x) && SlotNumber(b, &y) ? DecPredicate(op, &x, &y)
                                                    : CompareValues(op, SlotValue(c, a), SlotValue(c, b));
  PushValue(c, TempLogical(c, yes));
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
        const Decimal* x = TopNumber(c, &d);
        c.lastDecimalCode = 0;
        PushResult(c, DecNegate(ResultPlace(c), x));
        break;
      }
      case kOpPlus:
      case kOpOldPlus:
      case kOpCloseParen:
        // The operand stays as it is, text included.
        if (c.count < 1) EvalThrow(kUnwindERR);
        break;
      case kOpPercent: {
        static const Decimal kHundred = {0, 0, {100, 0, 0, 0, 0}};
        Decimal d;
        const Decimal* x = TopNumber(c, &d);
        c.lastDecimalCode = 0;
        PushResult(c, DecDivide(ResultPlace(c), x, &kHundred));
        break;
      }
      case kOpPower:
      case kOpMultiply:
      case kOpDivide:
      case kOpAdd:
      case kOpSubtract:
        Arithmetic(c, op);
        break;
      case kOpConcatenate:
        Concatenate(c);
        break;
      case kOpEqual:
      case kOpLess:
      case kOpGreater:
      case kOpLessEqual:
      case kOpGreaterEqual:
      case kOpNotEqual:
        Compare(c, op);
        break;
      case kOpCall:
        Call(c);
        continue;
      case kOpField: {
        Moniker field = CodeWord(c, c.pc + 1);
        Moniker v = FormulaFields().getValue(field);
        if (!v) EvalThrow(kUnwindBlank);
        // A copy: the field's own value may be replaced while the statement
        // runs (a link @function storing into it). A number is kept as its
        // Decimal.
        if (ValueGetDecimal(v, ResultPlace(c))) {
          c.stack[c.count++].isNumber = true;
        } else {
          std::size_t size = ValueSize(v);
          Moniker copy = TempValueBlock(c, size);
          std::memcpy(MonikerPtr(copy), MonikerPtr(v), size);
          PushValue(c, copy);
        }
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

Moniker UnwoundValue(EvalContext& c, int code) {
  if (code == kUnwindBlank) return 0;
  return SharedValue(c, code == kUnwindNA ? kScratchNA : kScratchErr);
}

// Runs one statement under its catch point and takes its value off the
// stack; values left over make the statement ERR. The value stays in the
// bottom entry until the next statement runs.
const Slot& StatementValue(EvalContext& c) {
  try {
    RunStatement(c);
    if (c.count != 1) throw Unwind{kUnwindERR};
  } catch (const Unwind& u) {
    SkipToStatementEnd(c);
    c.stack[0].m = UnwoundValue(c, u.code);
    c.stack[0].isNumber = false;
  }
  c.count = 0;
  return c.stack[0];
}

}  // namespace

Moniker EvaluateConclusion(Moniker code) {
  if (!code) return 0;
  ContextScope scope(code);
  EvalContext& c = scope.ctx();
  const Slot* value = nullptr;
  for (;;) {
    FreeTemps(c);
    c.count = 0;
    c.pc = 2;
    value = &StatementValue(c);
    Moniker next = BytecodeNextBlock(c.block);
    if (!next) break;
    c.block = next;
  }
  return value->isNumber ? ValueFromDecimal(&value->number) : ValueCopy(value->m);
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
    if (c.count == 2) return CompareValues(kOpEqual, subject, SlotValue(c, c.stack[1])) ? 1 : 0;
    if (c.count != 1) throw Unwind{kUnwindERR};
    Moniker answer = SlotValue(c, c.stack[0]);
    if (ClassOf(Tag(answer)) != kClassLogical || answer == subject) throw Unwind{kUnwindERR};
    return Tag(answer) == kTagYes ? 1 : 0;
  } catch (const Unwind& u) {
    if (u.code == kUnwindBlank) return -1;
    // The unwound value stands for the condition's and is tested like one.
    return CompareValues(kOpEqual, subject, UnwoundValue(c, u.code)) ? 1 : 0;
  }
}

void EvalPush(Moniker v) { PushValue(Current(), v); }

Moniker EvalPop() {
  EvalContext& c = Current();
  Slot& s = PopSlot(c);
  return SlotValue(c, s);
}

void EvalPopNumber(Decimal* out) {
  EvalContext& c = Current();
  if (c.count == 0) EvalThrow(kUnwindERR);
  const Slot& s = c.stack[--c.count];
  if (s.isNumber) {
    DecCopy(out, &s.number);
    return;
  }
  Moniker v = s.m;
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
  std::string s = ValueDisplayText(v, false, 0, 0);
  return TempText(Current(), s.data(), s.size());
}

Moniker EvalPopTruth() {
  EvalContext& c = Current();
  Slot& s = PopSlot(c);
  Decimal d;
  if (s.isNumber) {
    DecCopy(&d, &s.number);
  } else {
    Moniker v = s.m;
    std::uint8_t tag = Tag(v);
    switch (ClassOf(tag)) {
      case kClassError:
        EvalThrow(tag == kTagNA ? kUnwindNA : kUnwindERR);
      case kClassLogical:
        return v;
      case kClassNumber:
        if (!ValueGetDecimal(v, &d)) return SharedValue(c, kScratchErr);
        break;
      case kClassText: {
        std::uint8_t word = ValueWordTag(TextOf(v).c_str(), false);
        return word ? TempLogical(c, word == kTagYes) : SharedValue(c, kScratchErr);
      }
      default:
        return SharedValue(c, kScratchErr);
    }
  }
  bool was = EvalMute(true);
  bool zero = DecIsZero(&d) == 1;
  EvalMute(was);
  return TempLogical(c, !zero);
}

void EvalPushNumber(const Decimal* d) { PushNumber(Current(), *d); }

void EvalPushText(const char* s) {
  if (!s) s = "";
  EvalContext& c = Current();
  PushValue(c, TempText(c, s, strnlen(s, kEvalMaxText)));
}

void EvalPushLogical(int yes) {
  EvalContext& c = Current();
  PushValue(c, TempLogical(c, yes != 0));
}

void EvalPushError(int code) {
  EvalContext& c = Current();
  PushValue(c, SharedValue(c, code == kUnwindNA ? kScratchNA : kScratchErr));
}

Moniker EvalTempAlloc(std::size_t size) {
  EvalContext& c = Current();
  if (size && !c.scratch) MakeScratch(c);
  if (Moniker m = size ? TakeScratch(c, size) : 0) return m;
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
