// Decimal arithmetic. Magnitudes are worked on as 128-bit integers, products
// and scaled dividends as 192-bit ones; the digit-dropping and rounding steps
// are the package's defined behaviour, so they are followed exactly.
#include "model/decimal/decimal.h"

#include <cmath>
#include <cstring>

#include "model/decimal/decimal_internal.h"

namespace kw {
namespace dec {

namespace {

constexpr int kMaxPlaces = 18;
// Products, quotients and series steps inside power carry up to 23 places, so their rounding
// errors gather below the 18 places that Normalize keeps.
constexpr int kInnerPlaces = 23;

// ---- package state ----------------------------------------------------------

DecErrorHandler g_handler = DecDefaultErrorHandler;
DecErrorRecord g_record = {0, 0};
// While this is set, Report drops errors; the operations still return their failure values.
bool g_mute = false;
// DecToDouble returns a pointer to this variable, so its next call overwrites the previous answer.
double g_double = 0.0;

// ---- 192-bit integers --------------------------------------------------------

struct W {
  // Least significant word first; WFits128 and WGe rely on w[2] being the top.
  u64 w[3];
};

constexpr W WFrom(u128 v) { return {{static_cast<u64>(v), static_cast<u64>(v >> 64), 0}}; }
constexpr bool WFits128(const W& a) { return a.w[2] == 0; }
constexpr u128 WLow(const W& a) { return static_cast<u128>(a.w[1]) << 64 | a.w[0]; }

// a * b, saturating at all ones (tables only need "larger than anything").
constexpr W WMul(const W& a, u64 b) {
  W r{};
  u128 c = 0;
  for (int i = 0; i < 3; ++i) {
    // A 64 by 64 bit product plus a 64-bit carry stays below 2^128, so c cannot wrap.
    c += static_cast<u128>(a.w[i]) * b;
    r.w[i] = static_cast<u64>(c);
    c >>= 64;
  }
  if (c) r = {{~0ull, ~0ull, ~0ull}};
  return r;
}

constexpr bool WGe(const W& a, const W& b) {
  for (int i = 2; i >= 0; --i)
    if (a.w[i] != b.w[i]) return a.w[i] > b.w[i];
  return true;
}

// a * b for a, b below 2^96.
inline W Mul128(u128 a, u128 b) {
  // With operands below 2^96 the high halves stay below 2^32, so the cross products and the carry
  // add up in mid without wrapping.
  u64 a0 = static_cast<u64>(a), a1 = static_cast<u64>(a >> 64);
  u64 b0 = static_cast<u64>(b), b1 = static_cast<u64>(b >> 64);
  u128 p00 = static_cast<u128>(a0) * b0;
  u128 mid = static_cast<u128>(a0) * b1 + static_cast<u128>(a1) * b0 + (p00 >> 64);
  u128 top = static_cast<u128>(a1) * b1 + (mid >> 64);
  return {{static_cast<u64>(p00), static_cast<u64>(mid), static_cast<u64>(top)}};
}

// m * 10^k for m below 2^80 and k up to 44 (the result stays below 2^192).
inline W MulPow10(u128 m, int k) {
  if (k <= 38) return Mul128(m, kPow10[k]);
  // The table ends at 10^38, so a larger k is applied in two steps; the second factor is at most
  // 10^6 and fits the 64 bits WMul takes.
  W r = Mul128(m, kPow10[38]);
  return WMul(r, static_cast<u64>(kPow10[k - 38]));
}

// Long division on 32-bit digits: q (m - n + 1 digits) and r (n digits) of
// u (m digits) by v (n digits, v[n-1] != 0, m >= n).
void DivLong(u32* q, u32* r, const u32* u, const u32* v, int m, int n) {
  const u64 b = 1ull << 32;
  // The general path checks its estimates against the top two divisor digits, so a one-digit
  // divisor takes plain short division instead.
  if (n == 1) {
    u64 k = 0;
    for (int j = m - 1; j >= 0; --j) {
      u64 t = k * b + u[j];
      q[j] = static_cast<u32>(t / v[0]);
      k = t - static_cast<u64>(q[j]) * v[0];
    }
    r[0] = static_cast<u32>(k);
    return;
  }
  // Shifting both operands until the divisor's top bit is set keeps the estimate qhat at most two
  // too large. The shifts by 32 - s are done on 64 bits because s may be 0, and shifting a 32-bit
  // value by 32 is undefined.
  int s = __builtin_clz(v[n - 1]);
  u32 vn[8], un[9];
  for (int i = n - 1; i > 0; --i)
    vn[i] = static_cast<u32>((static_cast<u64>(v[i]) << s) | (static_cast<u64>(v[i - 1]) >> (32 - s)));
  vn[0] = v[0] << s;
  // The dividend gains one digit to catch the bits shifted out at its top.
  un[m] = static_cast<u32>(static_cast<u64>(u[m - 1]) >> (32 - s));
  for (int i = m - 1; i > 0; --i)
    un[i] = static_cast<u32>((static_cast<u64>(u[i]) << s) | (static_cast<u64>(u[i - 1]) >> (32 - s)));
  un[0] = u[0] << s;
  for (int j = m - n; j >= 0; --j) {
    u64 num = static_cast<u64>(un[j + n]) * b + un[j + n - 1];
    u64 qhat = num / vn[n - 1];
    u64 rhat = num - qhat * vn[n - 1];
    // The second divisor digit corrects the estimate. The loop stops once rhat reaches 2^32,
    // because b * rhat would then overflow 64 bits and the estimate could not fail the test any
    // more.
    while (qhat >= b || qhat * vn[n - 2] > b * rhat + un[j + n - 2]) {
      --qhat;
      rhat += vn[n - 1];
      if (rhat >= b) break;
    }
    std::int64_t t = 0;
    u64 borrow = 0;
    for (int i = 0; i < n; ++i) {
      u64 p = qhat * vn[i];
      t = static_cast<std::int64_t>(un[i + j]) - static_cast<std::int64_t>(borrow) -
          static_cast<std::int64_t>(p & 0xFFFFFFFFull);
      un[i + j] = static_cast<u32>(t);
      // t >> 32 is zero or negative, so subtracting it adds this digit's borrow to the high half
      // of the product.
      borrow = (p >> 32) - static_cast<u64>(t >> 32);
    }
    t = static_cast<std::int64_t>(un[j + n]) - static_cast<std::int64_t>(borrow);
    un[j + n] = static_cast<u32>(t);
    q[j] = static_cast<u32>(qhat);
    // A negative top digit means qhat was still one too large, so the quotient digit goes down by
    // one and the divisor is added back once.
    if (t < 0) {
      --q[j];
      u64 c = 0;
      for (int i = 0; i < n; ++i) {
        u64 sum = static_cast<u64>(un[i + j]) + vn[i] + c;
        un[i + j] = static_cast<u32>(sum);
        c = sum >> 32;
      }
      un[j + n] = static_cast<u32>(un[j + n] + c);
    }
  }
  // The remainder belongs to the shifted operands and has to be shifted back by s.
  for (int i = 0; i < n - 1; ++i)
    r[i] = static_cast<u32>((static_cast<u64>(un[i]) >> s) | (static_cast<u64>(un[i + 1]) << (32 - s)));
  r[n - 1] = static_cast<u32>(static_cast<u64>(un[n - 1]) >> s);
}

// One digit is kept even for zero. For a nonzero divisor the top digit left is nonzero, as DivLong
// requires.
int Digits32(const u32* d, int n) {
  while (n > 1 && d[n - 1] == 0) --n;
  return n;
}

// a / b and a % b for any a and a nonzero b.
void WDivMod(const W& a, const W& b, W* q, W* r) {
  // Operands that fit are divided natively, in 64 bits where possible, because that is much
  // cheaper than the digit loop.
  if (WFits128(a) && WFits128(b)) {
    u128 x = WLow(a), y = WLow(b);
    if ((x >> 64) == 0 && (y >> 64) == 0) {
      u64 x64 = static_cast<u64>(x), y64 = static_cast<u64>(y);
      *q = WFrom(x64 / y64);
      *r = WFrom(x64 % y64);
    } else {
      *q = WFrom(x / y);
      *r = WFrom(x % y);
    }
    return;
  }
  // DivLong writes just m - n + 1 quotient digits and n remainder digits; the zeroed arrays supply
  // the rest.
  u32 u[6], v[6], qq[6] = {}, rr[6] = {};
  for (int i = 0; i < 3; ++i) {
    u[2 * i] = static_cast<u32>(a.w[i]);
    u[2 * i + 1] = static_cast<u32>(a.w[i] >> 32);
    v[2 * i] = static_cast<u32>(b.w[i]);
    v[2 * i + 1] = static_cast<u32>(b.w[i] >> 32);
  }
  int m = Digits32(u, 6), n = Digits32(v, 6);
  // A dividend with fewer digits is smaller than the divisor, and DivLong needs m >= n.
  if (m < n) {
    *q = W{};
    *r = a;
    return;
  }
  DivLong(qq, rr, u, v, m, n);
  for (int i = 0; i < 3; ++i) {
    q->w[i] = static_cast<u64>(qq[2 * i + 1]) << 32 | qq[2 * i];
    r->w[i] = static_cast<u64>(rr[2 * i + 1]) << 32 | rr[2 * i];
  }
}

// a / 10^k rounded half up, for a quotient below 2^128 (k up to 44).
u128 WRoundDivPow10(const W& a, int k) {
  if (k == 0) return WLow(a);
  if (WFits128(a) && k <= 38) return RoundDiv(WLow(a), k);
  W p = k <= 38 ? WFrom(kPow10[k]) : WMul(WFrom(kPow10[38]), static_cast<u64>(kPow10[k - 38]));
  W q, r;
  WDivMod(a, p, &q, &r);
  // Rounding half up compares twice the remainder with the divisor, which stays exact in 192 bits
  // because the remainder is below 10^44.
  W r2 = WMul(r, 2);
  u128 out = WLow(q);
  return WGe(r2, p) ? out + 1 : out;
}

// ---- digit dropping ------------------------------------------------------------

// The thresholds of the 4/3/2/1 digit-dropping steps against a limit: after D
// digits dropped (truncating) the value v = floor(p / 10^D) is compared with
// limit and with 500, 50 and 5 units of the word above it; v >= x exactly when
// p >= x * 10^D, so the whole sequence is decided on p itself.
struct DropTable {
  // Entry d holds each threshold multiplied by 10^d, for d from 0 to 44.
  W limit[45], c500[45], c50[45], c5[45];
};

constexpr DropTable MakeDropTable(u128 limit, u128 unit) {
  DropTable t{};
  W l = WFrom(limit), a = WMul(WFrom(unit), 500), b = WMul(WFrom(unit), 50), c = WMul(WFrom(unit), 5);
  for (int d = 0; d < 45; ++d) {
    t.limit[d] = l;
    t.c500[d] = a;
    t.c50[d] = b;
    t.c5[d] = c;
    // Thresholds beyond 192 bits saturate in WMul; wrapping would turn them into small numbers
    // that p could pass by mistake.
    l = WMul(l, 10);
    a = WMul(a, 10);
    b = WMul(b, 10);
    c = WMul(c, 10);
  }
  return t;
}

// Normalizing: below 2^63, the word above bit 64. Products: below 2^80, the
// word above bit 80.
constexpr DropTable kNormalDrop = MakeDropTable(kTwo63, static_cast<u128>(1) << 64);
constexpr DropTable kProductDrop = MakeDropTable(kTwo80, kTwo80);

// Digits the steps drop from p: 4 while the word above is 500 or more, then 3
// (50 or more), 2 (5 or more) or 1, until the value is below the limit.
KW_DEC_INLINE int DropCount(const W& p, const DropTable& t) {
  // The steps can drop more digits than the limit strictly needs. A product of 10^26 lies between
  // 50 and 500 times 2^80 (about 6.0e25 and 6.0e26), so it loses three digits and becomes 10^23,
  // although 10^24 would also be below 2^80. Changing the thresholds changes the last places of
  // results.
  int d = 0;
  // A step starts with d at 40 or less and adds at most 4, so d ends at 44 or below, the last
  // table index and the largest k WRoundDivPow10 accepts.
  while (d < 41 && WGe(p, t.limit[d])) {
    if (WGe(p, t.c500[d]))
      d += 4;
    else if (WGe(p, t.c50[d]))
      d += 3;
    else if (WGe(p, t.c5[d]))
      d += 2;
    else
      d += 1;
  }
  return d;
}

// ---- tables ------------------------------------------------------------------

constexpr u128 MaxBelow(u128 limit, int k, const u128* pow) { return (limit - 1) / pow[k]; }

struct Tables {
  u128 pow10[39];
  u128 max79[39];   // largest m with m * 10^k < 2^79
  u128 max63[39];   // largest m with m * 10^k < 2^63
  u128 max128[39];  // largest m with m * 10^k < 2^128
};

constexpr Tables MakeTables() {
  Tables t{};
  u128 p = 1;
  for (int i = 0; i < 39; ++i) {
    t.pow10[i] = p;
    // 10^38 is the largest power of ten below 2^128; one more multiplication would wrap.
    if (i < 38) p *= 10;
  }
  for (int i = 0; i < 39; ++i) {
    // These limits let callers test a scaling before doing it. For example max63[18] is 9, since 9
    // * 10^18 is below 2^63 and 10 * 10^18 is not.
    t.max79[i] = MaxBelow(kTwo79, i, t.pow10);
    t.max63[i] = MaxBelow(kTwo63, i, t.pow10);
    t.max128[i] = ~static_cast<u128>(0) / t.pow10[i];
  }
  return t;
}

constexpr Tables kTables = MakeTables();

// ---- working helpers ------------------------------------------------------------

KW_DEC_INLINE int TopBit(u128 m) {
  // m must be nonzero, because the count of leading zeros is undefined for 0.
  u64 hi = static_cast<u64>(m >> 64);
  return hi ? 127 - __builtin_clzll(hi) : 63 - __builtin_clzll(static_cast<u64>(m));
}

// A zero may carry a set neg flag, so the magnitude is tested first.
inline int SignOf(const Num& x) { return x.m == 0 ? 0 : (x.neg ? -1 : 1); }

constexpr Num Constant(u128 m, int scale, bool neg = false) { return {m, scale, neg}; }

const Num kOne = Constant(1, 0);
const Num kSevenTenths = Constant(7, 1);
const Num kFortyThree = Constant(43, 0);
const Num kMinusFortyTwo = Constant(42, 0, true);
// log2 e, ln 2 and ln 10 with 23 places.
const Num kLog2E = Constant(static_cast<u128>(144269504088896ull) * 1000000000ull + 340735992ull, 23);
// There are no 128-bit literals, so the constants are put together from their leading digits times
// 10^9 plus the last nine digits.
const Num kLn2 = Constant(static_cast<u128>(69314718055994ull) * 1000000000ull + 530941723ull, 23);
const Num kLn10 = Constant(static_cast<u128>(230258509299404ull) * 1000000000ull + 568401799ull, 23);

// Magnitudes compared after bringing both to one scale; exact.
KW_DEC_INLINE int CompareMag(const Num& a, const Num& b) {
  if (a.scale == b.scale) return a.m == b.m ? 0 : (a.m > b.m ? 1 : -1);
  bool aLow = a.scale < b.scale;
  const Num& lo = aLow ? a : b;
  const Num& hi = aLow ? b : a;
  // The operand with fewer places is scaled up. For 1.5 and 1.50 that is 15 * 10 = 150 against
  // 150, hence equal.
  int k = hi.scale - lo.scale;
  int r;
  if (lo.m > kTables.max128[k]) {
    r = 1;  // the scaled operand is beyond anything the other can hold
  } else {
    u128 s = lo.m * kPow10[k];
    r = s == hi.m ? 0 : (s > hi.m ? 1 : -1);
  }
  // r compares lo with hi, so it changes sign when lo is b.
  return aLow ? r : -r;
}

KW_DEC_INLINE int CompareNum(const Num& a, const Num& b) {
  // Zeros are settled before the signs are compared, so a zero with neg set still equals a plain
  // zero.
  if (b.m == 0) return SignOf(a);
  if (a.m == 0) return -SignOf(b);
  if (a.neg != b.neg) return a.neg ? -1 : 1;
  int r = CompareMag(a, b);
  return a.neg ? -r : r;
}

// Rounds to at most 18 places and below 2^63; false when the places run out.
KW_DEC_INLINE bool Normalize(Num* n) {
  // Excess places go first, then excess magnitude, so a value that is both too fine and too large
  // is rounded twice.
  if (n->scale > kMaxPlaces) {
    n->m = RoundDiv(n->m, n->scale - kMaxPlaces);
    n->scale = kMaxPlaces;
  }
  if (n->m >= kTwo63) {
    int d = DropCount(WFrom(n->m), kNormalDrop);
    n->m = RoundDiv(n->m, d);
    // For example 92233720368547758079 drops one digit and rounds up to 9223372036854775808, which
    // is 2^63; a second drop gives 922337203685477581 with d = 2.
    if (n->m >= kTwo63) {  // the rounding carried up to 2^63 itself
      n->m = RoundDiv(n->m, 1);
      ++d;
    }
    n->scale -= d;
    // A negative scale means that digits before the decimal point would have been lost, which
    // counts as overflow.
    if (n->scale < 0) return false;
  }
  return true;
}

// a + b at the common scale, not normalized; false on an overflow at scale 0.
KW_DEC_INLINE bool AddCore(Num a, Num b, Num* out) {
  // The operands are copies because aligning them changes magnitude and scale in place.
  if (a.scale != b.scale) {
    bool aLow = a.scale < b.scale;
    Num& lo = aLow ? a : b;
    Num& hi = aLow ? b : a;
    int diff = hi.scale - lo.scale;
    int k = diff;
    // The operand with fewer places gains places while it stays below 2^79.
    while (k > 0 && lo.m > kTables.max79[k]) --k;
    lo.m *= kPow10[k];
    lo.scale += k;
    // When the coarser operand cannot take all the missing places, the finer one is rounded to the
    // scale that was reached.
    if (k < diff) {
      hi.m = RoundDiv(hi.m, diff - k);
      hi.scale = lo.scale;
    }
  }
  int scale = a.scale;
  if (a.neg == b.neg) {
    u128 s = a.m + b.m;
    if (s >= kTwo80) {
      if (scale == 0) return false;
      // Each addend is rounded on its own before adding, which can differ from rounding the sum:
      // endings of 15 and 15 give 2 + 2 = 4, while 30 would give 3.
      s = RoundDiv(a.m, 1) + RoundDiv(b.m, 1);
      --scale;
    }
    *out = {s, scale, a.neg};
  } else if (a.m > b.m) {
    *out = {a.m - b.m, scale, a.neg};
  } else {
    *out = {b.m - a.m, scale, b.neg};
  }
  return true;
}

// Works on a copy, so constants such as kLn2 and kOne can be passed.
Num Negated(Num x) {
  x.neg = !x.neg;
  return x;
}

Num AddInner(const Num& a, const Num& b) {
  Num r;
  AddCore(a, b, &r);  // the inner steps stay far from 80 bits
  return r;
}

// The product reduced below 2^80 (digits dropped with rounding) and to at
// most 23 places; false when the places run out.
KW_DEC_INLINE bool MulCore(const Num& a, const Num& b, Num* out) {
  // The operands are read in full before out is written, so out may be one of them, as in the
  // squaring loop of PowerInt.
  bool neg = a.neg != b.neg;
  if (a.m == 0 || b.m == 0) {
    int s = a.scale + b.scale;
    *out = {0, s < kMaxPlaces ? s : kMaxPlaces, neg};
    return true;
  }
  int scale = a.scale + b.scale;
  u128 m;
  // Magnitudes of 64 bits give a product that fits 128 bits, which avoids the wide division; both
  // paths use the same drop table.
  if ((a.m >> 64) == 0 && (b.m >> 64) == 0) {
    u128 p = static_cast<u128>(static_cast<u64>(a.m)) * static_cast<u64>(b.m);
    if (p < kTwo80) {
      m = p;
    } else {
      int d = DropCount(WFrom(p), kProductDrop);
      m = RoundDiv(p, d);
      scale -= d;
    }
  } else {
    W p = Mul128(a.m, b.m);
    int d = DropCount(p, kProductDrop);
    m = WRoundDivPow10(p, d);
    scale -= d;
  }
  if (m >= kTwo80) {  // the rounding carried up to 2^80 itself
    m = RoundDiv(m, 1);
    --scale;
  }
  // Digits have been dropped beyond the available places, so the product is too large to
  // represent.
  if (scale < 0) return false;
  if (scale > kInnerPlaces) {
    m = RoundDiv(m, scale - kInnerPlaces);
    scale = kInnerPlaces;
  }
  *out = {m, scale, neg};
  return true;
}

// DecDivide uses kPublic with 18 places; the steps of power, Exp and Ln use kInner with 23.
enum class DivMode { kPublic, kInner };

// a / b (b nonzero) with up to `places` places: 0, DecErrOverflow or
// DecErrUnderflow. The public mode limits the digits added to the dividend by
// the package's estimate; the inner steps of power take as many as keep the
// quotient below 2^79.
int DivCore(const Num& a, const Num& b, int places, DivMode mode, Num* out) {
  bool neg = a.neg != b.neg;
  if (a.m == 0) {
    *out = a;
    return 0;
  }
  // The quotient's scale is a.scale + d - b.scale, so this many extra dividend digits give it
  // exactly the requested places.
  int needed = places - a.scale + b.scale;
  if (needed < 0) needed = 0;
  int gap = TopBit(b.m) - TopBit(a.m);
  int est;
  if (mode == DivMode::kPublic) {
    // For 2 / 3 the gap is 0 and the estimate 186 / 10 = 18, which equals the digits needed. 2 *
    // 10^18 / 3 then gives 666666666666666666 with remainder 2, which rounds up to
    // 0.666666666666666667.
    est = (gap * 3 + 186) / 10;
  } else {
    est = 78 + gap;
    // 30103 / 100000 approximates the decimal logarithm of 2, turning the spare bits below 2^79
    // into a number of decimal digits.
    est = est > 0 ? est * 30103 / 100000 : 0;
  }
  if (est < 0) est = 0;
  int d = needed < est ? needed : est;
  // When the estimate falls short of the digits needed, one extra digit is computed; it is either
  // kept or used for rounding below.
  bool more = d < needed;
  int k = d + (more ? 1 : 0);
  u128 q;
  bool up;
  W n = MulPow10(a.m, k);
  if (WFits128(n) && (b.m >> 64) == 0) {
    u64 bb = static_cast<u64>(b.m), r;
    q = DivBy64(WLow(n), bb, &r);
    // This is 2 * r >= bb written so that it cannot overflow.
    up = r >= bb - r;
  } else {
    W qq, rr;
    WDivMod(n, WFrom(b.m), &qq, &rr);
    q = WLow(qq);
    u128 r = WLow(rr);
    up = r >= b.m - r;
  }
  if (more) {
    if (q + (up ? 1 : 0) < kTwo79) {
      q += up ? 1 : 0;
      d = k;
    } else {
      // The extra digit does not fit, so it decides the rounding. The remainder behind it cannot
      // change a half-up decision, so up is not used here.
      u64 last = static_cast<u64>(q % 10);
      q = q / 10 + (last >= 5 ? 1 : 0);
    }
  } else if (up) {
    ++q;
  }
  int scale = a.scale + d - b.scale;
  if (scale < 0) return DecErrOverflow;
  if (scale > places) {
    q = RoundDiv(q, scale - places);
    scale = places;
  }
  *out = {q, scale, neg};
  // A zero dividend returned earlier, so a zero quotient here means the value was too small for
  // the places.
  return q == 0 ? DecErrUnderflow : 0;
}

// The value is widened before negation, so the most negative int keeps its magnitude.
Num Small(int n) { return {static_cast<u128>(n < 0 ? -static_cast<std::int64_t>(n) : n), 0, n < 0}; }

// x^n for an integer n, |n| < 32768, at up to 23 places.
int PowerInt(const Num& x, int n, Num* out) {
  bool negExp = n < 0;
  unsigned e = static_cast<unsigned>(negExp ? -n : n);
  Num result = kOne, base = x;
  // Square and multiply over the bits of e. For n = 13 the result goes through x, x^5 and x^13
  // while base goes through x, x^2, x^4 and x^8. For n = 0 the result stays 1.
  while (e) {
    if (e & 1) {
      // A negative exponent inverts the power at the end, so a power too large to hold means a
      // result too small.
      if (!MulCore(result, base, &result)) return negExp ? DecErrUnderflow : DecErrOverflow;
    }
    e >>= 1;
    // Leaving here skips a final squaring that is not needed and could overflow although the
    // result is already complete.
    if (!e) break;
    if (!MulCore(base, base, &base)) return negExp ? DecErrUnderflow : DecErrOverflow;
  }
  if (negExp) {
    if (result.m == 0) return DecErrOverflow;  // the power vanished: its reciprocal is beyond range
    Num q;
    int rc = DivCore(kOne, result, kInnerPlaces, DivMode::kInner, &q);
    if (rc == DecErrUnderflow) return rc;
    result = q;
  }
  *out = result;
  return 0;
}

}  // namespace

// The powers are spelled out one by one because an array cannot be initialized from another array.
// The values are constant expressions, so the table is ready before dynamic initialization runs.
const u128 kPow10[39] = {
#define P(i) kTables.pow10[i]
    P(0),  P(1),  P(2),  P(3),  P(4),  P(5),  P(6),  P(7),  P(8),  P(9),  P(10), P(11), P(12),
    P(13), P(14), P(15), P(16), P(17), P(18), P(19), P(20), P(21), P(22), P(23), P(24), P(25),
    P(26), P(27), P(28), P(29), P(30), P(31), P(32), P(33), P(34), P(35), P(36), P(37), P(38),
#undef P
};

int g_functionId = 0;

// Reporting does not end the operation; the caller still has to return its own failure value.
void Report(int code) {
  if (!g_mute) g_handler(code, g_functionId);
}

// Rounds a magnitude half up, so signed values round away from zero at a tie: 25 with k = 1 gives
// 3. inexact may be null.
u128 RoundDivSlow(u128 m, int k, bool* inexact) {
  if (k <= 0) {
    if (inexact) *inexact = false;
    return m;
  }
  // Any 128-bit m divided by 10^39 or more is below 0.35, so it rounds to 0.
  if (k > 38) {
    if (inexact) *inexact = m != 0;
    return 0;
  }
  u128 q, r;
  // 10^19 is the largest power of ten that fits 64 bits.
  if ((m >> 64) == 0 && k <= 19) {
    u64 p = static_cast<u64>(kPow10[k]), m64 = static_cast<u64>(m);
    q = m64 / p;
    r = m64 % p;
  } else {
    q = m / kPow10[k];
    r = m - q * kPow10[k];
  }
  if (inexact) *inexact = r != 0;
  // 10^k is even for k of 1 or more, so halving it is exact.
  return r >= kPow10[k] / 2 ? q + 1 : q;
}

// Zero counts as one digit. The bound of 39 keeps the index inside the table and is also the digit
// count of the largest 128-bit number.
int DigitCount(u128 m) {
  int n = 1;
  while (n < 39 && m >= kPow10[n]) ++n;
  return n;
}

namespace {

// "00" to "99": two digits for each division.
constexpr struct DigitPairs {
  char c[200];
  constexpr DigitPairs() : c() {
    for (int i = 0; i < 100; ++i) c[2 * i] = static_cast<char>('0' + i / 10), c[2 * i + 1] = static_cast<char>('0' + i % 10);
  }
} kDigitPairs;

// Writes towards lower addresses, ending just before end, and returns the first digit. No
// terminator is added, and 0 gives one digit; 1234 is written as 34, then 12.
char* PutDigitsBack(u64 v, char* end) {
  while (v >= 100) {
    unsigned r = static_cast<unsigned>(v % 100);
    v /= 100;
    end -= 2;
    std::memcpy(end, kDigitPairs.c + 2 * r, 2);
  }
  if (v >= 10) {
    end -= 2;
    std::memcpy(end, kDigitPairs.c + 2 * v, 2);
  } else {
    *--end = static_cast<char>('0' + v);
  }
  return end;
}

}  // namespace

char* WriteDigitsBack(u128 m, char* end) {
  if ((m >> 64) == 0) return PutDigitsBack(static_cast<u64>(m), end);
  // Halves of 19 digits keep the divisions in 64 bits.
  u64 low;
  u128 high = DivBy64(m, static_cast<u64>(kPow10[19]), &low);
  // The low part is padded to 19 digits, or inner zeros would be lost: 10^19 + 5 splits into 1 and
  // 5 and needs eighteen zeros between them.
  char* p = PutDigitsBack(low, end);
  while (p > end - 19) *--p = '0';
  // The high part can still exceed 64 bits, in which case the recursion splits it once more.
  return WriteDigitsBack(high, p);
}

int Exp(const Num& r, Num* out) {
  // e^43 is about 4.7e18 and fits below 2^63 (about 9.2e18), while e^44 would not. At the other
  // end e^-42 is about 5.7e-19, which just rounds to one unit in the 18th place.
  if (CompareNum(r, kFortyThree) > 0) return DecErrOverflow;
  if (CompareNum(r, kMinusFortyTwo) < 0) {
    *out = {0, 2, false};
    return DecErrUnderflow;
  }
  // r = k ln 2 + r' with |r'| at most about 0.35.
  Num t{};
  MulCore(r, kLog2E, &t);
  // For r = 1 the product is 1.44, so k = 1 and r' = 1 - 0.693 = 0.307. The series gives about
  // 1.359, and doubling it gives 2.718.
  int k = static_cast<int>(RoundDiv(t.m, t.scale));
  if (t.neg) k = -k;
  Num rp = r;
  if (k != 0) {
    Num kl{};
    MulCore(Small(k), kLn2, &kl);
    rp = AddInner(r, Negated(kl));
  }
  Num sum = AddInner(kOne, rp), term = rp;
  for (int n = 2;; ++n) {
    MulCore(term, rp, &term);
    // Each term is the previous one times r' / n. The series ends when a term vanishes at 23
    // places, whether the division reports an underflow or the product was already zero.
    if (DivCore(term, Small(n), kInnerPlaces, DivMode::kInner, &term) != 0 || term.m == 0) break;
    sum = AddInner(sum, term);
  }
  if (k > 0) {
    // k is at most 62 for r up to 43, so the shifted 1 fits easily.
    if (!MulCore(sum, {static_cast<u128>(1) << k, 0, false}, &sum)) return DecErrOverflow;
  } else if (k < 0) {
    sum.m >>= -k;
  }
  *out = sum;
  return sum.m == 0 ? DecErrUnderflow : 0;
}

int Ln(const Num& x, Num* out) {
  if (x.m == 0 || x.neg) return DecErrNegative;
  // x = m * 10^d with m in [0.1, 1): the scale becomes the digit count.
  int digits = DigitCount(x.m);
  // x = 2.50 is stored as 250 with scale 2, so digits = 3, d = 1 and m = 0.250.
  int d = digits - x.scale;
  Num m = {x.m, digits, false};
  if (m.scale > kInnerPlaces) {
    m.m = RoundDiv(m.m, m.scale - kInnerPlaces);
    m.scale = kInnerPlaces;
  }
  Num result{};
  MulCore(Small(d), kLn10, &result);
  // Doubling brings m above 0.7 and to at most 1.4, and ln 2 is subtracted for each doubling. From
  // 0.25 it takes two steps to 1.0, so ln 2.5 = ln 10 - 2 ln 2 = 0.916. With m in this range s
  // stays within about 0.18 and the series converges quickly.
  while (CompareNum(m, kSevenTenths) <= 0) {
    m = AddInner(m, m);
    result = AddInner(result, Negated(kLn2));
  }
  // ln m = 2 (s + s^3/3 + s^5/5 + ...), s = (m - 1) / (m + 1).
  Num s{};
  DivCore(AddInner(m, Negated(kOne)), AddInner(m, kOne), kInnerPlaces, DivMode::kInner, &s);
  Num t = AddInner(s, s);
  result = AddInner(result, t);
  Num s2{};
  MulCore(s, s, &s2);
  for (int n = 3;; n += 2) {
    MulCore(t, s2, &t);
    // t keeps the undivided power 2 s^n for the next round, so the quotient goes into a separate
    // term.
    Num term{};
    if (DivCore(t, Small(n), kInnerPlaces, DivMode::kInner, &term) != 0 || term.m == 0) break;
    result = AddInner(result, term);
  }
  *out = result;
  return 0;
}

}  // namespace dec

using namespace dec;

namespace {

// The tail every arithmetic result shares: normalize and store.
KW_DEC_INLINE Decimal* Finish(Decimal* result, Num r, bool underflowWarns) {
  // An overflow leaves result untouched and returns null, while an underflow stores the zero,
  // reports it and still returns result.
  if (!Normalize(&r)) {
    Report(DecErrOverflow);
    return nullptr;
  }
  Store(result, r);
  if (underflowWarns && r.m == 0) Report(DecErrUnderflow);
  return result;
}

// The code Valid reported for x.
int CheckedCode(const Decimal* x) { return x ? DecErrInvalid : DecErrNullPointer; }

bool ValidResult(const void* result) {
  if (!result) {
    Report(DecErrNullPointer);
    return false;
  }
  return true;
}

// The operands are loaded into locals before anything is stored, so result may be a or b itself,
// and negateB does not alter b.
KW_DEC_INLINE Decimal* AddSigned(int id, Decimal* result, const Decimal* a, const Decimal* b, bool negateB) {
  Op op(id);
  if (!Valid(a) || !Valid(b) || !ValidResult(result)) return nullptr;
  Num x = Load(a), y = Load(b);
  if (negateB) y.neg = !y.neg;
  Num r;
  if (!AddCore(x, y, &r)) {
    Report(DecErrOverflow);
    return nullptr;
  }
  return Finish(result, r, false);
}

// Compare behind every predicate: the answer, or the error code.
KW_DEC_INLINE int CompareChecked(int id, const Decimal* a, const Decimal* b) {
  Op op(id);
  if (!Valid(a)) return CheckedCode(a);
  if (!Valid(b)) return CheckedCode(b);
  return CompareNum(Load(a), Load(b));
}

int Predicate(int id, const Decimal* a, const Decimal* b, bool (*test)(int)) {
  int c = CompareChecked(id, a, b);
  // A comparison gives -1, 0 or 1, so anything lower is an error code and is passed through.
  // Callers have to test a predicate for 1, since an error is nonzero too.
  if (c < -1) return c;
  return test(c) ? 1 : 0;
}

}  // namespace

// The first error is kept until its code is set back to 0, except that a recorded loss of
// precision gives way to a different error.
void DecDefaultErrorHandler(int code, int functionId) {
  if (g_record.code == 0 || (g_record.code == DecErrPrecision && code != DecErrPrecision)) {
    g_record.code = code;
    g_record.functionId = functionId;
  }
}

// The record is returned by reference, so the caller can clear it by setting code to 0.
DecErrorRecord& DecDefaultErrorRecord() { return g_record; }

void DecSetErrorHandler(DecErrorHandler handler) {
  Op op(DecFnSetErrorHandler);
  // Null brings back the default handler, so Report has a function to call.
  g_handler = handler ? handler : DecDefaultErrorHandler;
}

// Returns the former state, so that a caller can restore it afterwards and muted sections can
// nest.
bool DecMute(bool mute) {
  bool was = g_mute;
  g_mute = mute;
  return was;
}

bool DecMuted() { return g_mute; }

Decimal* DecAbs(Decimal* result, const Decimal* x) {
  Op op(DecFnAbs);
  if (!Valid(x) || !ValidResult(result)) return nullptr;
  Num n = Load(x);
  n.neg = false;
  Store(result, n);
  return result;
}

Decimal* DecNegate(Decimal* result, const Decimal* x) {
  Op op(DecFnNegate);
  if (!Valid(x) || !ValidResult(result)) return nullptr;
  Num n = Load(x);
  n.neg = !n.neg;
  Store(result, n);
  return result;
}

Decimal* DecAdd(Decimal* result, const Decimal* a, const Decimal* b) {
  return AddSigned(DecFnAdd, result, a, b, false);
}

Decimal* DecSubtract(Decimal* result, const Decimal* a, const Decimal* b) {
  return AddSigned(DecFnSubtract, result, a, b, true);
}

Decimal* DecMultiply(Decimal* result, const Decimal* a, const Decimal* b) {
  Op op(DecFnMultiply);
  if (!Valid(a) || !Valid(b) || !ValidResult(result)) return nullptr;
  Num x = Load(a), y = Load(b), r;
  if (!MulCore(x, y, &r)) {
    Report(DecErrOverflow);
    return nullptr;
  }
  // A zero product of nonzero factors is an underflow; with a zero factor it is exact and not
  // reported.
  return Finish(result, r, x.m != 0 && y.m != 0);
}

Decimal* DecMultiplyLong(Decimal* result, const Decimal* a, std::int32_t n) {
  Op op(DecFnMultiplyLong);
  Decimal t;
  // The integer becomes a local decimal with scale 0; a and result are checked by DecMultiply.
  DecFromLong(&t, n);
  return DecMultiply(result, a, &t);
}

Decimal* DecMultiplyShort(Decimal* result, const Decimal* a, std::int16_t n) {
  Op op(DecFnMultiplyShort);
  return DecMultiplyLong(result, a, n);
}

Decimal* DecDivide(Decimal* result, const Decimal* a, const Decimal* b) {
  Op op(DecFnDivide);
  if (!Valid(a) || !Valid(b) || !ValidResult(result)) return nullptr;
  Num x = Load(a), y = Load(b);
  if (y.m == 0) {
    Report(DecErrDivideByZero);
    return nullptr;
  }
  Num q;
  int rc = DivCore(x, y, kMaxPlaces, DivMode::kPublic, &q);
  // Unlike multiplication, a quotient that underflows returns null and stores nothing.
  if (rc) {
    Report(rc);
    return nullptr;
  }
  Store(result, q);
  return result;
}

Decimal* DecDivideLong(Decimal* result, const Decimal* a, std::int32_t n) {
  Op op(DecFnDivideLong);
  Decimal t;
  DecFromLong(&t, n);
  return DecDivide(result, a, &t);
}

Decimal* DecDivideShort(Decimal* result, const Decimal* a, std::int16_t n) {
  Op op(DecFnDivideShort);
  return DecDivideLong(result, a, n);
}

Decimal* DecModulo(Decimal* result, const Decimal* a, const Decimal* b) {
  Op op(DecFnModulo);
  if (!Valid(a) || !Valid(b) || !ValidResult(result)) return nullptr;
  Num x = Load(a), y = Load(b);
  if (y.m == 0) {
    Report(DecErrDivideByZero);
    return nullptr;
  }
  // The remainder is worked out exactly at the larger scale: it is smaller
  // than the divisor, so it always fits.
  Num r = {0, x.scale > y.scale ? x.scale : y.scale, x.neg};
  if (x.scale >= y.scale) {
    // 7.5 modulo 2 scales the divisor to 20, and 75 % 20 = 15 gives 1.5. A scaled divisor larger
    // than x.m leaves x as the remainder. The sign is that of the dividend.
    W bw = MulPow10(y.m, x.scale - y.scale);
    if (!WFits128(bw) || WLow(bw) > x.m) {
      r.m = x.m;
    } else {
      u128 bm = WLow(bw);
      r.m = x.m % bm;
    }
  } else {
    W q, rem;
    // 7 modulo 0.4 scales the dividend to 70, and 70 / 4 leaves 2, which is 0.2. A quotient of
    // 2^80 or more is reported as overflow, whatever the remainder.
    WDivMod(MulPow10(x.m, y.scale - x.scale), WFrom(y.m), &q, &rem);
    if (!WFits128(q) || WLow(q) >= kTwo80) {
      Report(DecErrOverflow);
      return nullptr;
    }
    r.m = WLow(rem);
  }
  return Finish(result, r, false);
}

Decimal* DecModuloLong(Decimal* result, const Decimal* a, std::int32_t n) {
  Op op(DecFnModuloLong);
  Decimal t;
  DecFromLong(&t, n);
  return DecModulo(result, a, &t);
}

Decimal* DecPower(Decimal* result, const Decimal* x, const Decimal* y) {
  Op op(DecFnPower);
  if (!Valid(x) || !Valid(y) || !ValidResult(result)) return nullptr;
  Num b = Load(x), e = Load(y);
  // Negative bases are refused for integer exponents as well.
  if (b.neg && b.m != 0) {
    Report(DecErrNegative);
    return nullptr;
  }
  if (b.m == 0) {
    if (e.m == 0 || e.neg) {
      Report(DecErrZeroPower);
      return nullptr;
    }
    Store(result, {0, 2, false});
    return result;
  }
  Num r{};
  int rc;
  // The stored scale decides, not the value: an exponent of 2 is multiplied out, while 2.0 has
  // scale 1 and goes through logarithm and exponential.
  if (e.scale == 0 && e.m < 32768) {
    int n = static_cast<int>(e.m);
    rc = PowerInt(b, e.neg ? -n : n, &r);
  } else {
    Num l{}, p{};
    Ln(b, &l);
    if (!MulCore(e, l, &p)) {
      // The exponent e * ln b itself is out of range; with opposite signs it is hugely negative,
      // so the power tends to zero.
      rc = (e.neg != l.neg) ? DecErrUnderflow : DecErrOverflow;
    } else {
      rc = Exp(p, &r);
    }
  }
  if (rc == DecErrOverflow) {
    Report(DecErrOverflow);
    return nullptr;
  }
  // The zero passes through Finish, which reports the underflow and still returns result.
  if (rc == DecErrUnderflow) r = {0, 2, false};
  return Finish(result, r, true);
}

Decimal* DecRound(Decimal* result, const Decimal* x, int places) {
  Op op(DecFnRound);
  if (!Valid(x) || !ValidResult(result)) return nullptr;
  if (places < 0 || places > kMaxPlaces) {
    Report(DecErrRange);
    return nullptr;
  }
  Num n = Load(x);
  // A zero takes the new scale directly, which also keeps it from being reported as an underflow
  // below.
  if (n.m == 0) {
    n.scale = places;
    Store(result, n);
    return result;
  }
  if (places < n.scale) {
    n.m = RoundDiv(n.m, n.scale - places);
  } else {
    int k = places - n.scale;
    // Adding places needs room below 2^63: 9 can be given 18 places, 10 cannot.
    if (n.m > kTables.max63[k]) {
      Report(DecErrOverflow);
      return nullptr;
    }
    n.m *= kPow10[k];
  }
  n.scale = places;
  // Normalize is not used here, because it would drop digits and miss the requested number of
  // places.
  if (n.m >= kTwo63) {
    Report(DecErrOverflow);
    return nullptr;
  }
  Store(result, n);
  if (n.m == 0) Report(DecErrUnderflow);
  return result;
}

Decimal* DecTruncate(Decimal* result, const Decimal* x) {
  Op op(DecFnTruncate);
  if (!Valid(x) || !ValidResult(result)) return nullptr;
  Num n = Load(x);
  // Dividing the magnitude cuts towards zero, so -2.7 becomes -2.
  n.m /= kPow10[n.scale];
  n.scale = 0;
  Store(result, n);
  return result;
}

Decimal* DecFraction(Decimal* result, const Decimal* x) {
  Op op(DecFnFraction);
  if (!Valid(x) || !ValidResult(result)) return nullptr;
  Num n = Load(x);
  // Sign and scale are kept, so -2.75 becomes -0.75.
  n.m %= kPow10[n.scale];
  Store(result, n);
  return result;
}

Decimal* DecStripZeros(Decimal* result, const Decimal* x) {
  Op op(DecFnStripZeros);
  if (!Valid(x) || !ValidResult(result)) return nullptr;
  Num n = Load(x);
  if (n.m == 0) {
    n.scale = 0;
  } else {
    // 1.500 goes from 1500 with scale 3 to 15 with scale 1. Zeros before the decimal point stay,
    // because the loop ends at scale 0.
    while (n.scale > 0 && n.m % 10 == 0) {
      n.m /= 10;
      --n.scale;
    }
  }
  Store(result, n);
  return result;
}

int DecCompare(const Decimal* a, const Decimal* b) { return CompareChecked(DecFnCompare, a, b); }

int DecEqual(const Decimal* a, const Decimal* b) {
  return Predicate(DecFnEqual, a, b, [](int c) { return c == 0; });
}
int DecNotEqual(const Decimal* a, const Decimal* b) {
  return Predicate(DecFnNotEqual, a, b, [](int c) { return c != 0; });
}
int DecGreater(const Decimal* a, const Decimal* b) {
  return Predicate(DecFnGreater, a, b, [](int c) { return c > 0; });
}
int DecGreaterOrEqual(const Decimal* a, const Decimal* b) {
  return Predicate(DecFnGreaterOrEqual, a, b, [](int c) { return c >= 0; });
}
int DecLess(const Decimal* a, const Decimal* b) {
  return Predicate(DecFnLess, a, b, [](int c) { return c < 0; });
}
int DecLessOrEqual(const Decimal* a, const Decimal* b) {
  return Predicate(DecFnLessOrEqual, a, b, [](int c) { return c <= 0; });
}

int DecIsNegative(const Decimal* x) {
  Op op(DecFnIsNegative);
  if (!Valid(x)) return CheckedCode(x);
  Num n = Load(x);
  return n.neg && n.m != 0 ? 1 : 0;
}

int DecIsZero(const Decimal* x) {
  Op op(DecFnIsZero);
  if (!Valid(x)) return CheckedCode(x);
  return Load(x).m == 0 ? 1 : 0;
}

int DecSign(const Decimal* x) {
  Op op(DecFnSign);
  if (!Valid(x)) return CheckedCode(x);
  return SignOf(Load(x));
}

int DecDigitExponent(const Decimal* x) {
  Op op(DecFnDigitExponent);
  if (!Valid(x)) return CheckedCode(x);
  Num n = Load(x);
  if (n.m == 0) return DecZeroExponent;
  // This is the power of ten of the leading digit: 123.45 gives 5 - 2 - 1 = 2 and 0.05 gives 1 - 2
  // - 1 = -2.
  return DigitCount(n.m) - n.scale - 1;
}

Decimal* DecFromLong(Decimal* result, std::int32_t n) {
  Op op(DecFnFromLong);
  if (!ValidResult(result)) return nullptr;
  // Widening to 64 bits first lets -2147483648 be negated.
  std::int64_t v = n;
  Store(result, {static_cast<u128>(v < 0 ? -v : v), 0, v < 0});
  return result;
}

Decimal* DecFromShort(Decimal* result, std::int16_t n) {
  Op op(DecFnFromShort);
  return DecFromLong(result, n);
}

namespace {

// Rounded to an integer within +-limit, where -(limit + 1) is also accepted.
std::int64_t ToInteger(const Decimal* x, std::int64_t limit) {
  // Failures return 0, which is also a valid answer, so just the reported error tells them apart.
  if (!Valid(x)) return 0;
  Num n = Load(x);
  bool inexact;
  u128 m = RoundDiv(n.m, n.scale, &inexact);
  // The sign is decided after rounding, since -0.3 rounds to a plain 0.
  bool negative = n.neg && m != 0;
  if (m > static_cast<u128>(limit) && !(negative && m == static_cast<u128>(limit) + 1)) {
    Report(DecErrConvOverflow);
    return 0;
  }
  std::int64_t v = static_cast<std::int64_t>(m);
  // A loss of precision is reported, but the rounded value is still returned.
  if (inexact) Report(DecErrPrecision);
  return negative ? -v : v;
}

}  // namespace

std::int16_t DecToShort(const Decimal* x) {
  Op op(DecFnToShort);
  return static_cast<std::int16_t>(ToInteger(x, 32767));
}

std::int32_t DecToLong(const Decimal* x) {
  Op op(DecFnToLong);
  return static_cast<std::int32_t>(ToInteger(x, 2147483647));
}

const double* DecToDouble(const Decimal* x) {
  Op op(DecFnToDouble);
  g_double = 0.0;
  if (!Valid(x)) return &g_double;
  Num n = Load(x);
  if (n.m == 0) return &g_double;
  double v;
  if (n.scale == 0) {
    v = static_cast<double>(n.m);
  } else {
    // q = m * 2^k / 10^scale with at least 55 bits; a sticky bit for any
    // remainder makes the one conversion to double round correctly.
    int k = 56 + TopBit(kPow10[n.scale]) - TopBit(n.m);
    if (k < 0) k = 0;
    W num = Mul128(n.m, 1);
    // k can exceed 63, so the shift is applied in steps of at most 60 bits, each a valid 64-bit
    // factor.
    for (int left = k; left > 0; left -= 60) num = WMul(num, 1ull << (left < 60 ? left : 60));
    W q, r;
    WDivMod(num, WFrom(kPow10[n.scale]), &q, &r);
    u128 qq = WLow(q);
    if (r.w[0] | r.w[1] | r.w[2]) qq |= 1;
    v = std::ldexp(static_cast<double>(qq), -k);
  }
  g_double = n.neg ? -v : v;
  return &g_double;
}

}  // namespace kw
