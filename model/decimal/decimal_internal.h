// What the decimal modules share beneath the public operations: the working
// form of a number, the reporting protocol and the multiword steps. Not for
// other modules; the tests use it to reach the internal exp and ln.
#pragma once

#include <cstdint>
#include <cstring>

#include "model/decimal/decimal.h"

namespace kw::dec {

using u32 = std::uint32_t;
using u64 = std::uint64_t;
using u128 = unsigned __int128;

constexpr u128 kTwo63 = static_cast<u128>(1) << 63;
constexpr u128 kTwo79 = static_cast<u128>(1) << 79;
constexpr u128 kTwo80 = static_cast<u128>(1) << 80;

// A number being worked on: magnitude (below 2^80 wherever it is stored),
// places, sign.
struct Num {
  u128 m;
  int scale;
  bool neg;
};

// A Decimal is read and written in the pieces DecCopy copies: sign and
// scale, the low 64 bits of the magnitude, its high word. A number just
// written is then read straight from the stores that wrote it.
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
inline Num Load(const Decimal* d) {
  std::uint32_t head;
  u64 lo;
  std::memcpy(&head, d, 4);
  std::memcpy(&lo, d->magnitude, 8);
  return {lo | static_cast<u128>(d->magnitude[4]) << 64, static_cast<int>(head >> 16), (head & 1) != 0};
}

inline void Store(Decimal* d, const Num& n) {
  std::uint32_t head = (n.neg ? 1u : 0u) | static_cast<std::uint32_t>(static_cast<std::uint16_t>(n.scale)) << 16;
  u64 lo = static_cast<u64>(n.m);
  std::memcpy(d, &head, 4);
  std::memcpy(d->magnitude, &lo, 8);
  d->magnitude[4] = static_cast<std::uint16_t>(n.m >> 64);
}
#else
inline Num Load(const Decimal* d) {
  u64 lo = static_cast<u64>(d->magnitude[0]) | static_cast<u64>(d->magnitude[1]) << 16 |
           static_cast<u64>(d->magnitude[2]) << 32 | static_cast<u64>(d->magnitude[3]) << 48;
  return {lo | static_cast<u128>(d->magnitude[4]) << 64, d->scale, (d->sign & 1) != 0};
}

inline void Store(Decimal* d, const Num& n) {
  u64 lo = static_cast<u64>(n.m);
  d->sign = n.neg ? 1 : 0;
  d->scale = static_cast<std::uint16_t>(n.scale);
  d->magnitude[0] = static_cast<std::uint16_t>(lo);
  d->magnitude[1] = static_cast<std::uint16_t>(lo >> 16);
  d->magnitude[2] = static_cast<std::uint16_t>(lo >> 32);
  d->magnitude[3] = static_cast<std::uint16_t>(lo >> 48);
  d->magnitude[4] = static_cast<std::uint16_t>(n.m >> 64);
}
#endif

// 10^0 .. 10^38.
extern const u128 kPow10[39];

// The id of the outermost public operation running, 0 when none.
extern int g_functionId;

// One public operation: labels the reports made while it runs, unless an
// outer operation already does.
class Op {
 public:
  explicit Op(int id) : own_(g_functionId == 0 ? id : 0) {
    if (own_) g_functionId = id;
  }
  ~Op() {
    if (own_ && g_functionId == own_) g_functionId = 0;
  }
  Op(const Op&) = delete;
  Op& operator=(const Op&) = delete;

 private:
  int own_;
};

// Hands code to the handler unless muted.
void Report(int code);

// Checks an operand: null reports DecErrNullPointer, a bad scale DecErrInvalid.
inline bool Valid(const Decimal* x) {
  if (!x) {
    Report(DecErrNullPointer);
    return false;
  }
  if (x->scale > 28) {
    Report(DecErrInvalid);
    return false;
  }
  return true;
}

#define KW_DEC_INLINE inline __attribute__((always_inline))

// hi:lo / d for hi < d (the quotient fits 64 bits); *rem gets the remainder.
KW_DEC_INLINE u64 Div128(u64 hi, u64 lo, u64 d, u64* rem) {
#if defined(__x86_64__)
  u64 q, r;
  __asm__("divq %4" : "=a"(q), "=d"(r) : "a"(lo), "d"(hi), "rm"(d));
  *rem = r;
  return q;
#else
  u128 n = static_cast<u128>(hi) << 64 | lo;
  *rem = static_cast<u64>(n % d);
  return static_cast<u64>(n / d);
#endif
}

// m / d with remainder, for a 64-bit d.
KW_DEC_INLINE u128 DivBy64(u128 m, u64 d, u64* rem) {
  u64 hi = static_cast<u64>(m >> 64), lo = static_cast<u64>(m);
  if (hi == 0) {
    *rem = lo % d;
    return lo / d;
  }
  if (hi < d) return Div128(hi, lo, d, rem);
  u64 r1 = hi % d;
  u64 qlo = Div128(r1, lo, d, rem);
  return static_cast<u128>(hi / d) << 64 | qlo;
}

u128 RoundDivSlow(u128 m, int k, bool* inexact);

// m / 10^k rounded half up; *inexact (when given) tells whether digits other
// than zeros were dropped.
KW_DEC_INLINE u128 RoundDiv(u128 m, int k, bool* inexact = nullptr) {
  if (k > 0 && k <= 19) {
    u64 p = static_cast<u64>(kPow10[k]), r;
    u128 q = DivBy64(m, p, &r);
    if (inexact) *inexact = r != 0;
    return r >= p / 2 ? q + 1 : q;
  }
  return RoundDivSlow(m, k, inexact);
}
// Digits of m (1 for 0).
int DigitCount(u128 m);
// Digits of m written just before end (no terminator); returns where they start.
char* WriteDigitsBack(u128 m, char* end);

// The internal steps of power, at up to 23 places. Each returns 0, or
// DecErrOverflow / DecErrUnderflow / DecErrNegative without reporting.
int Exp(const Num& r, Num* out);
int Ln(const Num& x, Num* out);

}  // namespace kw::dec
