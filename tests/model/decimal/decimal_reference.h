// The operands of the reference cross-check: the same splitmix64 sequence and
// the same drawing rules as tests/data/decimal/generate.py, which wrote one
// result line per case. Any change here must be made there too.
#pragma once

#include <cstdint>
#include <string>

#include "model/decimal/decimal.h"
#include "model/decimal/decimal_internal.h"

namespace kwtest {

using kw::dec::u128;
using u64 = std::uint64_t;

// One 64-bit counter is the whole state and is passed on by reference, so adding, dropping or
// reordering a draw changes the operands that follow.
struct Rng {
  u64 s;
  explicit Rng(u64 seed) : s(seed) {}
  // The mixing works on a copy, so s stays a plain counter that steps modulo 2^64.
  u64 Next() {
    s += 0x9E3779B97F4A7C15ull;
    u64 z = s;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // Gives 0 to n - 1; n must not be zero.
  u64 Below(u64 n) { return Next() % n; }
  // The halves are drawn in two statements because the operands of | have no fixed evaluation
  // order.
  u128 Big() {
    u64 hi = Next();
    u64 lo = Next();
    return static_cast<u128>(hi) << 64 | lo;
  }
};

inline u128 Pow10(int k) { return kw::dec::kPow10[k]; }

inline kw::Decimal MakeDecimal(bool neg, u128 m, int scale) {
  kw::Decimal d;
  kw::dec::Store(&d, {m, scale, neg});
  return d;
}

inline kw::Decimal GenDecimal(Rng& r, bool wide) {
  const u128 two63 = static_cast<u128>(1) << 63, two79 = static_cast<u128>(1) << 79,
             two80 = static_cast<u128>(1) << 80;
  u128 limit = wide ? two80 : two63;
  u128 m;
  switch (r.Below(10)) {
    case 0:
      m = 0;
      break;
    case 1:
      m = Pow10(static_cast<int>(r.Below(19)));
      break;
    case 2: {
      const u128 bases[5] = {two63, two79, two80, 922112023704109056ull, Pow10(18)};
      // Lands between 1000 below the chosen base and 999 above it.
      m = bases[r.Below(5)] - 1000 + r.Below(2000);
      break;
    }
    case 3:
      // A 5 followed by zeros, as 12 and 2 give 12500, puts the operand on halfway cases of
      // rounding.
      m = (static_cast<u128>(r.Below(1000000000ull)) * 10 + 5) * Pow10(static_cast<int>(r.Below(10)));
      break;
    default:
      m = r.Big();
      // The random modulus varies the length; without it nearly every magnitude would be close to
      // 128 bits.
      m %= Pow10(1 + static_cast<int>(r.Below(wide ? 25 : 19)));
      break;
  }
  // The cases above may pass the limit: 2^63 + 5 in the narrow range becomes 5.
  if (m >= limit) m %= limit;
  int scale = static_cast<int>(r.Below((wide ? 28 : 18) + 1));
  // The sign is drawn for zero as well, so negative zeros occur.
  bool neg = (r.Next() & 1) == 1;
  return MakeDecimal(neg, m, scale);
}

inline kw::Decimal GenOperand(Rng& r) {
  bool wide = r.Below(4) == 0;
  return GenDecimal(r, wide);
}

inline std::string GenText(Rng& r) {
  // 18 characters can be drawn; the terminating null is the 19th and stays out of reach of
  // Below(18).
  static const char kChars[] = "0123456789.,+-eE x";
  std::string t;
  u64 form = r.Below(8);
  if (form >= 6) {
    u64 n = 1 + r.Below(12);
    for (u64 i = 0; i < n; ++i) t += kChars[r.Below(18)];
    return t;
  }
  u64 signs = r.Below(3);
  for (u64 i = 0; i < signs; ++i) t += "+-"[r.Below(2)];
  t.append(r.Below(3), '0');
  u64 nint = r.Below(26);
  for (u64 i = 0; i < nint; ++i) {
    t += static_cast<char>('0' + r.Below(10));
    // The short circuit matters: other forms must not consume the second draw.
    if (form == 1 && r.Below(4) == 0) t += ',';
  }
  if (r.Below(3)) {
    t += '.';
    u64 nfrac = r.Below(26);
    for (u64 i = 0; i < nfrac; ++i) t += static_cast<char>('0' + r.Below(10));
  }
  if (form == 2 || form == 3) {
    t += "eE"[r.Below(2)];
    u64 k = r.Below(3);
    if (k) t += "+-"[k - 1];
    t += std::to_string(r.Below(form == 2 ? 40 : 100000));
  }
  return t;
}

// x > 0 and y of the power cases.
inline void GenPower(Rng& r, kw::Decimal* x, kw::Decimal* y) {
  switch (r.Below(4)) {
    case 0:
      *x = MakeDecimal(false, 1 + r.Below(1000), 0);
      break;
    case 1: {
      u128 m = 1 + r.Below(100000000ull);
      *x = MakeDecimal(false, m, static_cast<int>(r.Below(7)));
      break;
    }
    case 2: {
      // Gives x close to 1: with k = 3 from 0.500 to 1.499, with k = 12 within 0.0000000005 of it.
      int k = 3 + static_cast<int>(r.Below(10));
      *x = MakeDecimal(false, Pow10(k) - 500 + r.Below(1000), k);
      break;
    }
    default: {
      u128 b = r.Big();
      u128 m = 1 + b % Pow10(1 + static_cast<int>(r.Below(19)));
      *x = MakeDecimal(false, m, static_cast<int>(r.Below(19)));
      break;
    }
  }
  switch (r.Below(4)) {
    case 0: {
      // Here the magnitude is drawn before the sign; the other three cases draw the sign first.
      u128 m = r.Below(41);
      bool neg = r.Below(2) != 0;
      *y = MakeDecimal(neg, m, 0);
      break;
    }
    case 1: {
      bool neg = r.Below(2) == 1;
      u128 m = r.Below(10000);
      *y = MakeDecimal(neg, m, 1 + static_cast<int>(r.Below(3)));
      break;
    }
    case 2: {
      // A multiple of ten at scale 1, such as 30 for 3.0, is a whole exponent that still carries a
      // place.
      bool neg = r.Below(2) == 1;
      *y = MakeDecimal(neg, r.Below(40) * 10, 1);
      break;
    }
    default: {
      bool neg = r.Below(2) == 1;
      u128 m = r.Below(1000000);
      *y = MakeDecimal(neg, m, 3 + static_cast<int>(r.Below(3)));
      break;
    }
  }
}

// The canonical text of a result: "[-]magnitude/scale" ('-' only when nonzero).
inline std::string Canon(const kw::Decimal& d) {
  kw::dec::Num n = kw::dec::Load(&d);
  // Enough for any u128, which has at most 39 digits; they are written backwards from the end.
  char digits[40];
  char* end = digits + sizeof digits;
  char* start = kw::dec::WriteDigitsBack(n.m, end);
  return std::string(n.neg && n.m ? "-" : "") + std::string(start, end) + "/" + std::to_string(n.scale);
}

}  // namespace kwtest
