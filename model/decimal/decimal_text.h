// Decimal numbers to and from text, with the separators in force
// (DecimalSeparator and ThousandsSeparator of model/intl.h). Every number
// DecToString writes reads back through DecFromString as the same number.
//
// Every writer takes the size of its buffer and never writes beyond it; a
// buffer too small for the text gets an empty text and DecErrNullString.
// kDecTextSize holds the longest text of every form: sign or parentheses,
// 25 digits with their separators, the point and 18 places (28 for DecToString).
#pragma once

#include <cstddef>

#include "model/decimal/decimal.h"

namespace kw {

constexpr std::size_t kDecTextSize = 64;

// Text to number: leading signs, digits with thousands separators anywhere,
// one decimal separator, an optional exponent (e/E, sign, digits). At most 18
// places are kept (the next digit rounds, -308); magnitudes up to 2^80 - 1.
Decimal* DecFromString(Decimal* result, const char* text);

// Every place of x, no grouping; "(null)" for a missing or invalid x.
char* DecToString(char* buffer, std::size_t size, const Decimal* x);
// Exactly places places (0..18; others report -313 and are brought into range),
// rounded half away from zero (-308 whenever places are dropped).
char* DecToFixed(char* buffer, std::size_t size, const Decimal* x, int places);
// DecToFixed with the thousands separator before every group of three digits.
char* DecToGroupedFixed(char* buffer, std::size_t size, const Decimal* x, int places);

// A small formatter: text is copied, "%%" gives '%', and "%.*Rt" / "%.*Rv"
// take a places count (int) and a const Decimal* and write it as DecToFixed /
// DecToGroupedFixed with its sign; "%a.*Rv" and "%a.*Rt" put a negative
// number in parentheses and a positive one between two blanks. The sign is
// decided before rounding. Returns the characters written (cut at size - 1,
// with -302).
int DecFormat(char* out, std::size_t size, const char* format, ...);

template <std::size_t N>
char* DecToString(char (&buffer)[N], const Decimal* x) {
  return DecToString(buffer, N, x);
}
template <std::size_t N>
char* DecToFixed(char (&buffer)[N], const Decimal* x, int places) {
  return DecToFixed(buffer, N, x, places);
}
template <std::size_t N>
char* DecToGroupedFixed(char (&buffer)[N], const Decimal* x, int places) {
  return DecToGroupedFixed(buffer, N, x, places);
}

}  // namespace kw
