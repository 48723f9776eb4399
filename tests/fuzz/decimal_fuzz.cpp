// Decimal numbers from hostile input: text to number and back under every
// separator setting, and every operation on numbers made of raw bytes. Besides
// crashes and sanitizer findings, a broken invariant aborts: results within
// their limits, every written text inside its buffer and read back unchanged,
// comparisons consistent, remainders smaller than their divisors.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "model/decimal/decimal.h"
#include "model/decimal/decimal_internal.h"
#include "model/decimal/decimal_text.h"
#include "model/intl/intl.h"

using namespace kw;
using kw::dec::Num;

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

void Ignore(int, int) {}

bool Same(const Decimal& a, const Decimal& b) {
  Num x = dec::Load(&a), y = dec::Load(&b);
  return x.m == y.m && x.scale == y.scale && (x.neg == y.neg || x.m == 0);
}

// A result of add, subtract, multiply, power, round, modulo: below 2^63, at most 18 places.
void CheckNormal(const Decimal* r) {
  if (!r) return;
  Num n = dec::Load(r);
  Check(n.m < dec::kTwo63 && n.scale <= 18);
}

// A value's text is bounded and reads back as the same value.
void CheckText(const Decimal& x) {
  char buf[kDecTextSize + 1];
  buf[kDecTextSize] = 'Z';
  char* t = DecToString(buf, kDecTextSize, &x);
  Check(buf[kDecTextSize] == 'Z');
  if (!t || x.scale > 18) return;
  Decimal back;
  Check(DecFromString(&back, buf) != nullptr);
  Check(Same(back, x));
  for (int places = -1; places <= 19; places += 5) {
    Check(DecToGroupedFixed(buf, kDecTextSize, &x, places) != nullptr);
    Check(buf[kDecTextSize] == 'Z');
    Check(DecFormat(buf, kDecTextSize, "%a.*Rv%%", places, &x) < static_cast<int>(kDecTextSize));
    Check(buf[kDecTextSize] == 'Z');
  }
}

void Settings(std::uint8_t b) {
  static const char kPoints[] = ".,";
  static const char kThousands[] = ",. '\0";
  Intl().szDecimal[0] = kPoints[b & 1];
  Intl().sThousand[0] = kThousands[(b >> 1) % 5];
}

Decimal FromBytes(const std::uint8_t* p) {
  Decimal d;
  d.sign = p[0];
  d.scale = static_cast<std::uint16_t>(p[1] % 32);
  for (int i = 0; i < 5; ++i) d.magnitude[i] = static_cast<std::uint16_t>(p[2 + 2 * i] | p[3 + 2 * i] << 8);
  return d;
}

void FuzzText(const std::uint8_t* data, std::size_t size) {
  char text[256];
  std::size_t n = size < sizeof text - 1 ? size : sizeof text - 1;
  std::memcpy(text, data, n);
  text[n] = '\0';
  Decimal x;
  if (DecFromString(&x, text)) {
    Num v = dec::Load(&x);
    Check(v.scale <= 18 && v.m < dec::kTwo80);
    CheckText(x);
  }
}

void FuzzArithmetic(const std::uint8_t* p, std::uint8_t op) {
  Decimal a = FromBytes(p), b = FromBytes(p + 12), r;
  int places = static_cast<std::int8_t>(p[24]);
  bool valid = a.scale <= 28 && b.scale <= 28;
  switch (op % 8) {
    case 0:
      CheckNormal(DecAdd(&r, &a, &b));
      CheckNormal(DecSubtract(&r, &a, &b));
      break;
    case 1:
      CheckNormal(DecMultiply(&r, &a, &b));
      break;
    case 2:
      if (DecDivide(&r, &a, &b)) {
        Check(dec::Load(&r).scale <= 28);
        CheckText(r);
      }
      break;
    case 3:
      if (DecModulo(&r, &a, &b)) {
        CheckNormal(&r);
        // Below the divisor, where the divisor itself is a result's form (the
        // remainder's rounding to 18 places cannot then pass it).
        Num nb = dec::Load(&b);
        if (nb.m < dec::kTwo63 && nb.scale <= 18) {
          Decimal ra, rb;
          DecAbs(&ra, &r);
          DecAbs(&rb, &b);
          Check(DecLessOrEqual(&ra, &rb) == 1);
        }
      }
      break;
    case 4: {
      // Power over a modest exponent: any base, the exponent's low bytes.
      b.magnitude[2] = b.magnitude[3] = b.magnitude[4] = 0;
      CheckNormal(DecPower(&r, &a, &b));
      break;
    }
    case 5: {
      int c = DecCompare(&a, &b);
      if (valid) {
        Check(c >= -1 && c <= 1);
        Check(DecCompare(&b, &a) == -c);
        Check(DecEqual(&a, &b) == (c == 0));
        Check(DecLess(&a, &b) == (c < 0));
      } else {
        Check(c < -1 && DecEqual(&a, &b) < 0);
      }
      break;
    }
    case 6:
      CheckNormal(DecRound(&r, &a, places));
      DecTruncate(&r, &a);
      DecFraction(&r, &a);
      DecStripZeros(&r, &a);
      DecDigitExponent(&a);
      break;
    default:
      DecToShort(&a);
      DecToLong(&a);
      DecToDouble(&a);
      if (a.scale <= 28) CheckText(a);
      break;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  DecSetErrorHandler(Ignore);
  IntlSettings saved = Intl();
  Settings(data[1]);
  if (data[0] & 0x80) {
    ScopedFileDecimalPoint file;
    FuzzText(data + 2, size - 2);
  } else if (data[0] & 0x40) {
    FuzzText(data + 2, size - 2);
  } else if (size >= 27) {
    FuzzArithmetic(data + 2, data[0]);
  }
  Intl() = saved;
  return 0;
}
