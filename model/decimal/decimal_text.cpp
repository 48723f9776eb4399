#include "model/decimal/decimal_text.h"

#include <cstdarg>
#include <cstring>

#include "model/decimal/decimal_internal.h"
#include "model/intl/intl.h"

namespace kw {

using namespace dec;

namespace {

constexpr int kMaxPlaces = 18;
constexpr int kExponentLimit = 32767;
constexpr int kCountLimit = 1000000;

inline bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// A text built on the stack, then copied whole into the caller's buffer.
struct Text {
  char s[kDecTextSize];
  std::size_t n = 0;
  void Put(char c) {
    if (n < sizeof s - 1) s[n++] = c;
  }
  void Put(const char* t) {
    while (*t) Put(*t++);
  }
};

// Copies t into buffer when it fits; otherwise an empty text and -302.
char* Deliver(char* buffer, std::size_t size, const Text& t) {
  if (t.n >= size) {
    buffer[0] = '\0';
    Report(DecErrNullString);
    return nullptr;
  }
  std::memcpy(buffer, t.s, t.n);
  buffer[t.n] = '\0';
  return buffer;
}

char* WriteNull(char* buffer, std::size_t size, int code) {
  Text t;
  t.Put("(null)");
  Deliver(buffer, size, t);
  Report(code);
  return nullptr;
}

// Digits of n with its scale: at least one integer digit, grouped when sep is
// set, then the decimal separator and the places padded with zeros to places.
void PutNumber(Text* t, const Num& n, int places, char sep) {
  char digits[40];
  const char* d = WriteDigitsBack(n.m, digits + sizeof digits);
  int len = static_cast<int>(digits + sizeof digits - d);
  int intDigits = len - n.scale;
  if (intDigits <= 0) {
    t->Put('0');
  } else {
    for (int i = 0; i < intDigits; ++i) {
      if (sep && i > 0 && (intDigits - i) % 3 == 0) t->Put(sep);
      t->Put(d[i]);
    }
  }
  if (places > 0) {
    t->Put(DecimalSeparator());
    for (int i = intDigits; i < 0; ++i) t->Put('0');
    for (int i = intDigits < 0 ? 0 : intDigits; i < len; ++i) t->Put(d[i]);
    for (int i = n.scale; i < places; ++i) t->Put('0');
  }
}

// The conversion behind DecToFixed and DecToGroupedFixed; x is valid.
void PutFixed(Text* t, const Decimal* x, int places, bool grouped) {
  if (places < 0 || places > kMaxPlaces) {
    Report(DecErrRange);
    places = places < 0 ? 0 : kMaxPlaces;
  }
  Num n = Load(x);
  if (places < n.scale) {
    n.m = RoundDiv(n.m, n.scale - places);
    n.scale = places;
    Report(DecErrPrecision);
  }
  if (n.neg && n.m != 0) t->Put('-');
  PutNumber(t, n, places, grouped ? ThousandsSeparator() : '\0');
}

char* ToFixed(int id, char* buffer, std::size_t size, const Decimal* x, int places, bool grouped) {
  Op op(id);
  if (!buffer || size == 0) {
    Report(DecErrNullString);
    return nullptr;
  }
  if (!x) return WriteNull(buffer, size, DecErrNullPointer);
  if (x->scale > 28) return WriteNull(buffer, size, DecErrInvalid);
  Text t;
  PutFixed(&t, x, places, grouped);
  return Deliver(buffer, size, t);
}

// The common text, read in one pass: digits and at most one decimal
// separator, no more than 19 digits (after leading zeros) and 18 places, so
// that nothing rounds and the magnitude fits 64 bits. p follows the signs and
// leading zeros. False for any other text, which the full reading takes.
bool ReadPlain(const char* p, char point, bool neg, Decimal* result) {
  u64 m = 0;
  const char* q = p;
  for (unsigned d; (d = static_cast<unsigned char>(*q) - '0') <= 9; ++q) m = m * 10 + d;
  std::ptrdiff_t digits = q - p, places = 0;
  if (*q == point) {
    const char* f = ++q;
    for (unsigned d; (d = static_cast<unsigned char>(*q) - '0') <= 9; ++q) m = m * 10 + d;
    places = q - f;
    digits += places;
  } else if (digits == 0) {
    neg = false;  // no digits at all: a plain zero
  }
  if (*q || digits > 19 || places > kMaxPlaces) return false;
  Store(result, {m, static_cast<int>(places), neg});
  return true;
}

}  // namespace

Decimal* DecFromString(Decimal* result, const char* text) {
  Op op(DecFnFromString);
  if (!text || !*text) {
    Report(DecErrNullString);
    return nullptr;
  }
  if (!result) {
    Report(DecErrNullPointer);
    return nullptr;
  }
  const char point = DecimalSeparator();
  const char* p = text;
  bool neg = false;
  for (; *p == '+' || *p == '-'; ++p)
    if (*p == '-') neg = true;
  while (*p == '0') ++p;
  if (ReadPlain(p, point, neg, result)) return result;
  const char thousands = ThousandsSeparator();
  const char* mantissa = p;
  const char* end = p;
  while (*end && *end != 'e' && *end != 'E') ++end;

  // The exponent, held within +-32767 (beyond that every value is out of range).
  int exponent = 0;
  if (*end) {
    const char* q = end + 1;
    bool expNeg = false;
    if (*q == '+' || *q == '-') expNeg = *q++ == '-';
    if (!IsDigit(*q)) {
      Report(DecErrSyntax);
      return nullptr;
    }
    for (; IsDigit(*q); ++q) {
      exponent = exponent * 10 + (*q - '0');
      if (exponent > kExponentLimit) exponent = kExponentLimit;
    }
    if (*q) {
      Report(DecErrSyntax);
      return nullptr;
    }
    if (expNeg) exponent = -exponent;
  }
  int points = 0;
  for (const char* q = mantissa; q < end; ++q) {
    if (IsDigit(*q) || (thousands && *q == thousands)) continue;
    if (*q == point && ++points == 1) continue;
    Report(DecErrSyntax);
    return nullptr;
  }
  if (mantissa == end) {
    Store(result, {0, 0, false});
    return result;
  }

  // How many integer digits the 18 places leave room for: when the exponent
  // moves integer digits into the places, the first digit past the 18th place
  // rounds, and the number is rounded once. Below 0 every digit stands past it
  // and the number rounds to zero however many are taken.
  long long intDigits = 0;
  for (const char* q = mantissa; q < end && *q != point; ++q) intDigits += IsDigit(*q);
  const long long intPlaces = kMaxPlaces + intDigits + exponent;
  u128 m = 0;
  int fracTaken = 0, intDropped = 0;
  long long intTaken = 0;
  bool inFraction = false, full = false, nonzero = false, dropped = false, cutAtPlaces = false;
  for (const char* q = mantissa; q < end; ++q) {
    char c = *q;
    if (c == point) {
      inFraction = true;
      continue;
    }
    if (!IsDigit(c)) continue;  // a thousands separator
    int d = c - '0';
    if (d) nonzero = true;
    const bool room = inFraction ? fracTaken + 1 - exponent <= kMaxPlaces : intPlaces < 0 || intTaken < intPlaces;
    bool take = !full && m * 10 + d < kTwo80 && room;
    if (take) {
      m = m * 10 + d;
      if (inFraction)
        ++fracTaken;
      else
        ++intTaken;
      continue;
    }
    if (!full && !inFraction && !room) cutAtPlaces = true;
    if (!full) {  // the first digit not taken rounds
      full = true;
      if (d >= 5) {
        if (m + 1 >= kTwo80) {
          Report(DecErrConvOverflow);
          return nullptr;
        }
        ++m;
      }
    }
    dropped = true;
    if (!inFraction && intDropped < kCountLimit) ++intDropped;
  }
  if (intDropped > 0 && intDropped + exponent >= 1) {
    Report(DecErrConvOverflow);
    return nullptr;
  }
  // Rounded at the 18th place to nothing from a nonzero text.
  if (cutAtPlaces && m == 0) {
    Report(DecErrPrecision);
    Report(DecErrConvOverflow);
    return nullptr;
  }
  int scale = fracTaken - intDropped - exponent;
  if (scale > kMaxPlaces) {
    m = RoundDiv(m, scale - kMaxPlaces);
    scale = kMaxPlaces;
    Report(DecErrPrecision);
    if (m == 0 && nonzero) {
      Report(DecErrConvOverflow);
      return nullptr;
    }
    dropped = false;  // reported
  } else if (scale < 0) {
    int k = -scale;
    if (m != 0) {
      // m * 10^k must stay below 2^80.
      if (k > 24 || m > (kTwo80 - 1) / kPow10[k]) {
        Report(DecErrConvOverflow);
        return nullptr;
      }
      m *= kPow10[k];
    }
    scale = 0;
  }
  Store(result, {m, scale, neg});
  if (dropped) Report(DecErrPrecision);
  return result;
}

char* DecToString(char* buffer, std::size_t size, const Decimal* x) {
  Op op(DecFnToString);
  if (!buffer || size == 0) {
    Report(DecErrNullString);
    return nullptr;
  }
  if (!x) return WriteNull(buffer, size, DecErrNullPointer);
  if (x->scale > 28) return WriteNull(buffer, size, DecErrInvalid);
  // Written backwards at the end of a stack buffer, then copied whole.
  Num n = Load(x);
  char text[kDecTextSize];
  char* const end = text + sizeof text;
  char* p = WriteDigitsBack(n.m, end);
  if (n.scale > 0) {
    while (end - p <= n.scale) *--p = '0';  // at least one integer digit
    // The integer digits move one place up for the separator.
    char* point = end - n.scale - 1;
    for (char* q = p - 1; q < point; ++q) q[0] = q[1];
    *point = DecimalSeparator();
    --p;
  }
  if (n.neg && n.m != 0) *--p = '-';
  std::size_t len = static_cast<std::size_t>(end - p);
  if (len >= size) {
    buffer[0] = '\0';
    Report(DecErrNullString);
    return nullptr;
  }
  std::memcpy(buffer, p, len);
  buffer[len] = '\0';
  return buffer;
}

char* DecToFixed(char* buffer, std::size_t size, const Decimal* x, int places) {
  return ToFixed(DecFnToFixed, buffer, size, x, places, false);
}

char* DecToGroupedFixed(char* buffer, std::size_t size, const Decimal* x, int places) {
  return ToFixed(DecFnToGroupedFixed, buffer, size, x, places, true);
}

int DecFormat(char* out, std::size_t size, const char* format, ...) {
  Op op(DecFnFormat);
  if (!out || !format || size == 0) {
    if (out && size) out[0] = '\0';
    Report(DecErrNullString);
    return 0;
  }
  std::va_list args;
  va_start(args, format);
  std::size_t n = 0;
  bool cut = false;
  auto put = [&](char c) {
    if (n + 1 < size)
      out[n++] = c;
    else
      cut = true;
  };
  for (const char* p = format; *p; ++p) {
    if (*p != '%') {
      put(*p);
      continue;
    }
    if (p[1] == '%') {
      put('%');
      ++p;
      continue;
    }
    const char* q = p + 1;
    bool parens = *q == 'a';
    if (parens) ++q;
    if (!(q[0] == '.' && q[1] == '*' && q[2] == 'R' && (q[3] == 't' || q[3] == 'v'))) {
      put('%');  // not a conversion of this formatter: taken as text
      continue;
    }
    bool grouped = q[3] == 'v';
    p = q + 3;
    int places = static_cast<short>(va_arg(args, int));
    const Decimal* x = va_arg(args, const Decimal*);
    Text t;
    if (!x || x->scale > 28) {
      t.Put("(null)");
      Report(x ? DecErrInvalid : DecErrNullPointer);
    } else {
      Decimal a = *x;
      bool negative = Load(x).neg && Load(x).m != 0;
      a.sign = 0;
      Text body;
      PutFixed(&body, &a, places, grouped);
      body.s[body.n] = '\0';
      if (parens) {
        t.Put(negative ? '(' : ' ');
        t.Put(body.s);
        t.Put(negative ? ')' : ' ');
      } else {
        if (negative) t.Put('-');
        t.Put(body.s);
      }
    }
    for (std::size_t i = 0; i < t.n; ++i) put(t.s[i]);
  }
  va_end(args);
  out[n] = '\0';
  if (cut) Report(DecErrNullString);
  return static_cast<int>(n);
}

}  // namespace kw
