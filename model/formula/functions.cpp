/*
 * Computes the results of @functions on truth values, numbers and texts, and answers how many
 * arguments a table row takes. An implementation takes its operands off the shared evaluation
 * stack, so the last argument is the first one popped. Failure has two forms: EvalThrow unwinds at
 * once, while EvalPushError leaves an error value that an enclosing function still receives. The
 * implementations rely on count, or on a fixed number of pops, without testing it, so a count must
 * first pass FunctionAcceptsCount. FunctionsConnect has to run before the table's pfnImpl entries
 * are used.
 */
#include "model/formula/functions.h"

#include <array>
#include <cstring>
#include <string>

#include "model/formula/compiler.h"
#include "model/decimal/decimal.h"
#include "model/decimal/decimal_text.h"
#include "model/formula/evaluator.h"
#include "model/formula/function_table.h"
#include "model/formula/functions_date.h"
#include "model/core/messages.h"
#include "model/values/value.h"
#include "platform/charset.h"
#include "platform/env.h"

namespace kw {

namespace {

// ---------------------------------------------------------------------------
// Argument helpers.

std::string PopString() {
  Moniker v = EvalPopText();
  return ValueTextPtr(v);
}

void PushCut(const std::string& s) {
  // EvalPushText cuts at kEvalMaxText characters.
  EvalPushText(s.c_str());
}

// A result of the decimal package: null means the failure did not unwind
// (the handler let it pass): it is ERR all the same.
void PushChecked(const Decimal* r) {
  if (!r) EvalThrow(kUnwindERR);
  EvalPushNumber(r);
}

// Drops the values without looking at their type, so an error among them does not change the
// outcome.
void PopArguments(int count) {
  for (int i = 0; i < count; ++i) EvalPop();
}

// ---------------------------------------------------------------------------
// Logic.

// Each argument through EvalPopTruth: 1 Yes, 0 No, -1 any other value.
int PopTruth() {
  Moniker v = EvalPopTruth();
  std::uint8_t tag = ValueTagOf(v);
  return tag == kTagYes ? 1 : tag == kTagNo ? 0 : -1;
}

// @AND and @OR: every argument is taken; one that is no truth value makes ERR.
void AndOr(int count, bool isOr) {
  // The starting values are the neutral ones for AND and OR. A bad argument outweighs a result
  // that is already settled: an OR over one Yes and one -1 is still ERR.
  bool all = true, any = false, bad = false;
  for (int i = 0; i < count; ++i) {
    int t = PopTruth();
    if (t < 0) bad = true;
    if (t == 0) all = false;
    if (t == 1) any = true;
  }
  if (bad) {
    EvalPushError(kUnwindERR);
  } else {
    EvalPushLogical(isOr ? any : all);
  }
}

void FnAnd(int, int count) { AndOr(count, false); }
void FnOr(int, int count) { AndOr(count, true); }

void FnNot(int, int) {
  int t = PopTruth();
  if (t < 0) {
    EvalPushError(kUnwindERR);
  } else {
    // Only 0 and 1 get here. Without the test above, !(-1) would be 0 and pass for No.
    EvalPushLogical(!t);
  }
}

void FnIf(int, int count) {
  // Both branches arrive computed: errors in them stay values.
  Moniker otherwise = 0;
  // The third argument lies on top of the stack, so it must come off first. With two arguments the
  // null moniker stays and marks the missing branch, and a No condition then gives the logical
  // value No.
  if (count == 3) otherwise = EvalPop();
  Moniker then = EvalPop();
  int t = PopTruth();
  if (t == 1) {
    EvalPush(then);
  } else if (t == 0) {
    if (otherwise) {
      EvalPush(otherwise);
    } else {
      EvalPushLogical(0);
    }
  } else {
    EvalPushError(kUnwindERR);
  }
}

// ---------------------------------------------------------------------------
// Values and messages.

void FnType(int, int) {
  Moniker v = EvalPop();
  int type = 16;
  // The mask keeps only the class bits of the tag, so values of one class share a code. The error
  // class has no case of its own and ends up as 16.
  switch (ValueTagOf(v) & 0x70) {
    case kClassNumber: type = 1; break;
    case kClassText: type = 2; break;
    case kClassLogical: type = 4; break;
    case kClassOtherwise: type = 8; break;
    default: type = 16; break;
  }
  FunctionPushLong(type);
}

void FnBlank(int, int count) {
  PopArguments(count);
  // No result is pushed: the unwind itself carries the blank.
  EvalThrow(kUnwindBlank);
}

void FnNA(int, int count) {
  PopArguments(count);
  // Pushed as a value, not thrown, so an @IF that does not choose this branch discards it
  // unharmed.
  EvalPushError(kUnwindNA);
}

void FnErr(int, int count) {
  PopArguments(count);
  EvalPushError(kUnwindERR);
}

void FnNone(int, int count) {
  PopArguments(count);
  EvalPushError(kUnwindERR);
}

void FnMessage(int, int) {
  Moniker v = EvalPopText();
  std::string text = ValueTextPtr(v);
  // The user's text is shown as it stands: no formatting of it.
  plat::Env* env = plat::CurrentEnv();
  env->Beep(0);
  env->MessageBoxShow(hMainWnd, 0, text.c_str(), kAppCaption, plat::kBoxOk | plat::kBoxIconExclamation);
  // The popped text itself is the result, so @MESSAGE can wrap an expression and pass its text on.
  EvalPush(v);
}

// ---------------------------------------------------------------------------
// Numbers.

void FnAbs(int, int) {
  Decimal x, r;
  EvalPopNumber(&x);
  PushChecked(DecAbs(&r, &x));
}

void FnInt(int, int) {
  Decimal x, r;
  EvalPopNumber(&x);
  PushChecked(DecTruncate(&r, &x));
}

void FnMod(int, int) {
  Decimal x, y, r;
  // The divisor is the last argument and therefore comes off before x.
  EvalPopNumber(&y);
  EvalPopNumber(&x);
  PushChecked(DecModulo(&r, &x, &y));
}

// x / 10, where a quotient too small to show stands as zero.
void DivideByTen(Decimal* x) {
  Decimal ten, r;
  DecFromLong(&ten, 10);
  // Clearing first ensures that a code read after a failed division was not left by an earlier
  // operation.
  EvalClearDecimalReport();
  if (DecDivide(&r, x, &ten)) {
    *x = r;
  } else if (EvalLastDecimalReport() == DecErrUnderflow) {
    DecFromLong(x, 0);
  } else {
    EvalThrow(kUnwindERR);
  }
}

void FnRound(int, int) {
  Decimal x, n, t, r;
  EvalPopNumber(&n);
  EvalPopNumber(&x);
  // DecToShort rounds, so the fraction must go first: 1.7 means one place, not two.
  if (!DecTruncate(&t, &n)) EvalThrow(kUnwindERR);
  int places = DecToShort(&t);
  if (places >= 0) {
    PushChecked(DecRound(&r, &x, places));
    return;
  }
  // Bounds the loops below; -50 itself still goes through them.
  if (places < -50) {
    FunctionPushLong(0);
    return;
  }
  // Negative places round to the left of the decimal point by shifting: 1234 with -2 becomes
  // 12.34, rounds to 12 and is multiplied back to 1200.
  for (int i = 0; i < -places; ++i) DivideByTen(&x);
  if (!DecRound(&r, &x, 0)) EvalThrow(kUnwindERR);
  for (int i = 0; i < -places; ++i) {
    if (!DecMultiplyShort(&r, &r, 10)) EvalThrow(kUnwindERR);
  }
  EvalPushNumber(&r);
}

void FnSum(int, int count) {
  Decimal sum, x;
  DecFromLong(&sum, 0);
  for (int i = 0; i < count; ++i) {
    EvalPopNumber(&x);
    if (!DecAdd(&sum, &sum, &x)) EvalThrow(kUnwindERR);
  }
  EvalPushNumber(&sum);
}

// The last argument is the first candidate; an earlier one replaces it only
// when strictly beyond it, so of equal values the later one stays.
void Extreme(int count, bool greatest) {
  // The first pop is unconditional, so count must be at least 1; the loop takes the other count -
  // 1 values.
  Decimal best, x;
  EvalPopNumber(&best);
  for (int i = 1; i < count; ++i) {
    EvalPopNumber(&x);
    int beyond = greatest ? DecGreater(&x, &best) : DecLess(&x, &best);
    if (beyond == 1) best = x;
  }
  EvalPushNumber(&best);
}

void FnMax(int, int count) { Extreme(count, true); }
void FnMin(int, int count) { Extreme(count, false); }

// ---------------------------------------------------------------------------
// Texts. Positions count from 0; results are cut to 4096 characters.

void FnChar(int, int) {
  int n = FunctionPopInteger();
  // 0 is refused because PushCut hands over a C string, in which that character would end the text
  // at once.
  if (n < 1 || n > 255) EvalThrow(kUnwindERR);
  PushCut(std::string(1, static_cast<char>(static_cast<unsigned char>(n))));
}

void FnCode(int, int) {
  std::string s = PopString();
  if (s.empty()) EvalThrow(kUnwindERR);
  // The cast keeps codes above 127 positive where char is signed: byte 0xE4 gives 228, not -28.
  FunctionPushLong(static_cast<unsigned char>(s[0]));
}

void FnExact(int, int) {
  std::string b = PopString();
  std::string a = PopString();
  EvalPushLogical(a == b);
}

void FnFind(int, int) {
  int start = FunctionPopInteger();
  std::string s = PopString();
  std::string sub = PopString();
  // A start equal to the length is allowed, but only an empty sub can match there. The sign test
  // must precede the cast, which would turn -1 into a huge position.
  if (start < 0 || s.size() < sub.size() || s.size() < static_cast<std::size_t>(start)) {
    EvalThrow(kUnwindERR);
  }
  std::size_t at = s.find(sub, static_cast<std::size_t>(start));
  if (at == std::string::npos) EvalThrow(kUnwindERR);
  // The position counts from the beginning of s, not from start: "a" in "banana" from 2 gives 3.
  FunctionPushLong(static_cast<long>(at));
}

void LeftOrRight(int count, bool left) {
  // The stored one-argument form means one character.
  int n = count >= 2 ? FunctionPopInteger() : 1;
  std::string s = PopString();
  if (n < 0) EvalThrow(kUnwindERR);
  // Limiting k to the length keeps s.size() - k from wrapping below zero. For "budget" and 3 the
  // results are "bud" and "get".
  std::size_t k = std::min(static_cast<std::size_t>(n), s.size());
  PushCut(left ? s.substr(0, k) : s.substr(s.size() - k));
}

void FnLeft(int, int count) { LeftOrRight(count, true); }
void FnRight(int, int count) { LeftOrRight(count, false); }

void FnLength(int, int) { FunctionPushLong(static_cast<long>(PopString().size())); }

void FnMid(int, int) {
  int n = FunctionPopInteger();
  int start = FunctionPopInteger();
  std::string s = PopString();
  if (start < 0 || n < 0) EvalThrow(kUnwindERR);
  // Beyond the end, substr would throw a C++ exception, so this case answers with an empty text. A
  // too large n needs no test, since substr stops at the end: "budget", 2, 3 gives "dge".
  if (static_cast<std::size_t>(start) >= s.size()) {
    PushCut("");
    return;
  }
  PushCut(s.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(n)));
}

void FnReplace(int, int) {
  std::string with = PopString();
  int n = FunctionPopInteger();
  int start = FunctionPopInteger();
  std::string s = PopString();
  if (start < 0 || n < 0) EvalThrow(kUnwindERR);
  // Both ends are clamped to the text, so a start past the end appends and n = 0 inserts.
  // "abcdef", 2, 3, "X" has from 2 and to 5 and gives "abXf".
  std::size_t from = std::min(static_cast<std::size_t>(start), s.size());
  std::size_t to = std::min(from + static_cast<std::size_t>(n), s.size());
  PushCut(s.substr(0, from) + with + s.substr(to));
}

void FnRepeat(int, int) {
  int n = FunctionPopInteger();
  std::string s = PopString();
  if (n < 0) EvalThrow(kUnwindERR);
  std::string r;
  // Stops once the limit is reached, so a large n costs no more than the text that can be kept;
  // PushCut removes the overshoot. An empty s would never grow r, so it ends the loop too.
  for (int i = 0; i < n && r.size() < kEvalMaxText && !s.empty(); ++i) r += s;
  PushCut(r);
}

void FnUpper(int, int) {
  std::string s = PopString();
  plat::StrUpper(s.data());
  PushCut(s);
}

void FnLower(int, int) {
  std::string s = PopString();
  plat::StrLower(s.data());
  PushCut(s);
}

// Each entry names its row, so the order here is free.
constexpr FunctionConnection kConnections[] = {
    {kFnNone, FnNone},       {kFnInt, FnInt},         {kFnRound, FnRound},
    {kFnType, FnType},       {kFnSum, FnSum},         {kFnMax, FnMax},
    {kFnMin, FnMin},         {kFnChar, FnChar},       {kFnCode, FnCode},
    {kFnExact, FnExact},     {kFnFind, FnFind},       {kFnLeft, FnLeft},
    {kFnLength, FnLength},   {kFnMid, FnMid},         {kFnReplace, FnReplace},
    {kFnRepeat, FnRepeat},   {kFnRight, FnRight},     {kFnAbs, FnAbs},
    {kFnMod, FnMod},         {kFnAnd, FnAnd},         {kFnIf, FnIf},
    {kFnNot, FnNot},         {kFnOr, FnOr},           {kFnUpper, FnUpper},
    {kFnLower, FnLower},     {kFnBlank, FnBlank},     {kFnMessage, FnMessage},
    {kFnErr, FnErr},         {kFnNA, FnNA},
};

// Counts that only stored code uses, beside those of the signatures.
struct StoredForm {
  int row, minCount, maxCount;
};

// An entry replaces the range of the signature instead of widening it, which is why @IF lists 3 as
// well as 2.
constexpr StoredForm kStoredForms[] = {
    {kFnIf, 2, 3},          {kFnLeft, 1, 2},       {kFnRight, 1, 2},
    {kFnOldDdeOpen, 4, 4},  {kFnDdeClose, 2, 2},   {kFnDbClose, 1, 1},
    {kFnDbTop, 1, 1},       {kFnDbBottom, 1, 1},   {kFnDbSkip, 2, 2},
    {kFnDbUpdate, 1, 1},    {kFnDbClear, 1, 1},    {kFnDbDelete, 1, 1},
    {kFnDbPack, 1, 1},      {kFnAsciiRead, 1, 1},  {kFnOldAsciiOpen, 3, 3},
    {kFnAsciiClose, 1, 1},  {kFnAsciiWrite, 1, 1},
};

bool g_connected = false;

}  // namespace

int FunctionPopInteger() {
  Decimal d;
  EvalPopNumber(&d);
  return DecToShort(&d);
}

void FunctionPushLong(long n) {
  Decimal d;
  DecFromLong(&d, n);
  EvalPushNumber(&d);
}

void FunctionsConnect() {
  for (const FunctionConnection& c : kConnections) FunctionTable[c.row].pfnImpl = c.impl;
  FunctionsDateConnect();
  // Set on a direct call too, so a later FunctionsConnectOnce does not write the rows again.
  g_connected = true;
}

void FunctionsConnectOnce() {
  if (!g_connected) FunctionsConnect();
}

namespace {

struct CountRange {
  int minCount, maxCount;
};

CountRange RangeOf(int row) {
  for (const StoredForm& f : kStoredForms)
    if (f.row == row) return {f.minCount, f.maxCount};
  const char* sig = FunctionTable[row].pszSignature;
  // Row 0 takes whatever it is given and answers ERR.
  if (!sig) return {0, kCompileMaxArguments};
  int length = static_cast<int>(std::strlen(sig));
  // The first character of a signature is no argument, and a final '.' leaves the count open
  // upwards. Three characters ending in '.' mean at least 1 argument; three without it mean
  // exactly 2.
  if (length > 0 && sig[length - 1] == '.') return {length - 2, kCompileMaxArguments};
  return {length - 1, length - 1};
}

}  // namespace

bool FunctionArgumentRange(int row, int* minCount, int* maxCount) {
  // On false the outputs stay unwritten.
  if (row < 0 || row > kFunctionLastRow) return false;
  // The signatures never change: every row's range is worked out once.
  static const auto kRanges = [] {
    // Runs on the first valid query, so the signatures must be in place by then. The last row is
    // itself valid, hence the + 1.
    std::array<CountRange, kFunctionLastRow + 1> ranges{};
    for (int r = 0; r <= kFunctionLastRow; ++r) ranges[static_cast<std::size_t>(r)] = RangeOf(r);
    return ranges;
  }();
  *minCount = kRanges[static_cast<std::size_t>(row)].minCount;
  *maxCount = kRanges[static_cast<std::size_t>(row)].maxCount;
  return true;
}

bool FunctionAcceptsCount(int row, int count) {
  int lo, hi;
  // The order matters: lo and hi are uninitialised unless the range call succeeds.
  return FunctionArgumentRange(row, &lo, &hi) && count >= lo && count <= hi;
}

}  // namespace kw
