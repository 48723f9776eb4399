/*
 * Converts field values between C++ types and the bytes kept in a record. The field functions
 * first match the value's kind to the field's class, deal with blanks next, and only then call the
 * encoders and decoders, so a conversion never sees a blank as a number. The date functions work
 * on plain day numbers and touch no field. No state is shared, and a failed call leaves its output
 * value or field as it was, except that FieldReadAlpha may empty its buffer.
 */
#include "engine/field_codec.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "platform/charset.h"

namespace bv {

// Groups are coarser than classes: 7 shares a group with alpha and 10 with the numbers, so callers
// test the exact class as well.
int TypeGroup(std::uint16_t type) {
  switch (TypeClass(type)) {
    case 1: case 7: return 1;
    case 2: return 3;
    case 3: case 4: case 5: case 6: case 10: return 2;
    case 8: return 4;
    case 9: return 5;
    default: return 0;
  }
}

// An unknown kind gives -1, not TypeGroup's 0, so an unknown kind and an unknown class never count
// as a match.
int KindGroup(int kind) {
  switch (kind) {
    case kKindAlpha: return 1;
    case kKindDate: return 3;
    case kKindShort: case kKindLong: case kKindDouble: return 2;
    default: return -1;
  }
}

// A width is at most 255, so the longest text is "A255", which with its terminator fills the 5
// bytes.
int TypeText(std::uint16_t type, char* out) {
  switch (TypeClass(type)) {
    case kClassAlpha: return std::snprintf(out, 5, "A%d", TypeWidth(type));
    case kClassDate: std::strcpy(out, "D"); return 1;
    case kClassShort: std::strcpy(out, "S"); return 1;
    case kClassLong: case kClassNumber: std::strcpy(out, "N"); return 1;
    case kClassCurrency: std::strcpy(out, "$"); return 1;
    case kClassLogical: std::strcpy(out, "L"); return 1;
    default: out[0] = 0; return 0;
  }
}

// Flipping the sign bit puts negative values below positive ones in byte order: -1 becomes 7F FF,
// 0 becomes 80 00, 1 becomes 80 01. The blank, -32768, becomes 00 00.
void EncodeShort(std::int16_t v, std::uint8_t* out) {
  std::uint16_t u = static_cast<std::uint16_t>(v) ^ 0x8000u;
  out[0] = static_cast<std::uint8_t>(u >> 8);
  out[1] = static_cast<std::uint8_t>(u);
}

// The flip is its own inverse, so the same mask restores the value.
std::int16_t DecodeShort(const std::uint8_t* in) {
  std::uint16_t u = static_cast<std::uint16_t>((in[0] << 8) | in[1]) ^ 0x8000u;
  return static_cast<std::int16_t>(u);
}

// Same scheme as EncodeShort over four bytes: 1 becomes 80 00 00 01, and kBlankLong becomes four
// zeros.
void EncodeLong(std::int32_t v, std::uint8_t* out) {
  std::uint32_t u = static_cast<std::uint32_t>(v) ^ 0x80000000u;
  for (int i = 0; i < 4; ++i) out[i] = static_cast<std::uint8_t>(u >> (24 - 8 * i));
}

std::int32_t DecodeLong(const std::uint8_t* in) {
  std::uint32_t u = 0;
  for (int i = 0; i < 4; ++i) u = (u << 8) | in[i];
  return static_cast<std::int32_t>(u ^ 0x80000000u);
}

namespace {
std::uint64_t DoubleBits(double v) {
  std::uint64_t u;
  std::memcpy(&u, &v, 8);
  return u;
}
double BitsDouble(std::uint64_t u) {
  double v;
  std::memcpy(&v, &u, 8);
  return v;
}
}  // namespace

// A larger magnitude must sort lower among negatives, hence the full inversion: 1.0 starts BF F0,
// -1.0 starts 40 0F. The blank, all ones, becomes eight zeros.
void EncodeDouble(double v, std::uint8_t* out) {
  std::uint64_t u = DoubleBits(v);
  // Non-negative values: sign bit set; negative ones: every bit inverted.
  u = (u & 0x8000000000000000ull) ? ~u : (u | 0x8000000000000000ull);
  for (int i = 0; i < 8; ++i) out[i] = static_cast<std::uint8_t>(u >> (56 - 8 * i));
}

double DecodeDouble(const std::uint8_t* in) {
  std::uint64_t u = 0;
  for (int i = 0; i < 8; ++i) u = (u << 8) | in[i];
  // A set top bit in the stored form marks a non-negative value, the reverse of the double's own
  // sign bit.
  u = (u & 0x8000000000000000ull) ? (u & ~0x8000000000000000ull) : ~u;
  return BitsDouble(u);
}

double BlankDouble() { return BitsDouble(~0ull); }
// Compares bits because the blank is a NaN, which is unequal even to itself. Other NaNs are not
// blanks.
bool IsBlankDouble(double v) { return DoubleBits(v) == ~0ull; }

bool IsBlankBytes(const std::uint8_t* p, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i)
    if (p[i]) return false;
  return true;
}

bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int MonthLength(int month, int year) {
  static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12) return 0;
  return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

// The century is added before the range check, so year 0 is accepted as 1900. On an error *date is
// left alone.
int DateEncode(int month, int day, int year, std::int32_t* date) {
  if (year >= 0 && year <= 99) year += 1900;
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > MonthLength(month, year))
    return kErrBadDate;
  std::int32_t y = year - 1;
  // Days of the full years before this one, plus the day. For 1 March 2000, y is 1999: 729635 +
  // 499 - 19 + 4 + 1 = 730120, and January and February add 31 + 29, giving 730180.
  std::int32_t n = 365 * y + y / 4 - y / 100 + y / 400 + day;
  for (int m = 1; m < month; ++m) n += MonthLength(m, year);
  *date = n;
  return 0;
}

int DateDecode(std::int32_t date, int* month, int* day, int* year) {
  if (date < 1 || date > 3652059) return kErrBadDate;  // 3652059 = 31 December 9999
  // Whole cycles of 400, 100, 4 and 1 years from day 0 = 1 January of year 1;
  // the last day of a 400- or 4-year cycle belongs to its last year.
  std::int32_t n = date - 1;
  std::int32_t q400 = n / 146097, r = n % 146097;
  std::int32_t q100 = r / 36524;
  // 31 December 2000 shows both caps: n is 730484, q400 is 4 and r 146096, so q100 comes out as 4
  // and is cut to 3. Later r is 1460, q1 is likewise cut from 4 to 3, and day 365 of year 2000
  // remains, counted from 0.
  if (q100 == 4) q100 = 3;
  r -= q100 * 36524;
  std::int32_t q4 = r / 1461;
  r %= 1461;
  std::int32_t q1 = r / 365;
  if (q1 == 4) q1 = 3;
  r -= q1 * 365;
  int y = 400 * q400 + 100 * q100 + 4 * q4 + q1 + 1;
  // r is now below the year's length, so the loop stops by December.
  int m = 1;
  while (r >= MonthLength(m, y)) r -= MonthLength(m++, y);
  *month = m;
  *day = r + 1;
  *year = y;
  return 0;
}

namespace {

// Must pass before a double is cast to an integer, as an out-of-range cast is undefined. A NaN
// fails the comparisons. With limit 32767, -32768 is refused, which would read as the blank.
bool Integral(double d, double limit) { return d >= -limit && d <= limit && std::trunc(d) == d; }

}  // namespace

int FieldReadNumber(std::uint16_t type, const std::uint8_t* field, int kind, FieldValue* out) {
  if (KindGroup(kind) != TypeGroup(type)) return kErrTypeMismatch;
  int cls = TypeClass(type);
  bool numeric = cls == kClassShort || cls == kClassLong || cls == kClassCurrency || cls == kClassNumber;
  // Narrower than the group test: it turns away class 10, and also the alpha kind, which has its
  // own reader.
  bool fits = kind == kKindDate ? cls == kClassDate : (kind >= kKindShort && kind <= kKindDouble && numeric);
  if (!fits) return kErrTypeMismatch;
  FieldValue v;
  v.kind = kind;
  // Tested before decoding so that a blank keeps its meaning across kinds: a blank short field
  // read as long must give kBlankLong, not -32768.
  if (IsBlankBytes(field, TypeWidth(type))) {
    v.s = kBlankShort;
    v.l = kBlankLong;
    v.d = BlankDouble();
    *out = v;
    return 0;
  }
  if (kind == kKindDate) {
    v.l = DecodeLong(field);
    *out = v;
    return 0;
  }
  // The stored value as the widest kind of its class.
  bool isDouble = cls == kClassCurrency || cls == kClassNumber;
  double d = 0;
  std::int32_t l = 0;
  if (cls == kClassShort) l = DecodeShort(field);
  else if (cls == kClassLong) l = DecodeLong(field);
  else d = DecodeDouble(field);
  switch (kind) {
    case kKindShort:
      // A fraction is an error, not rounded: 12.0 reads as 12, 12.5 gives 31.
      if (isDouble) {
        if (!Integral(d, 32767)) return kErrOutOfRange;
        v.s = static_cast<std::int16_t>(d);
      } else {
        if (l < -32768 || l > 32767) return kErrOutOfRange;
        v.s = static_cast<std::int16_t>(l);
      }
      break;
    case kKindLong:
      if (isDouble) {
        if (!Integral(d, 2147483647.0)) return kErrOutOfRange;
        v.l = static_cast<std::int32_t>(d);
      } else {
        v.l = l;
      }
      break;
    default:
      v.d = isDouble ? d : static_cast<double>(l);
      break;
  }
  *out = v;
  return 0;
}

int FieldReadAlpha(std::uint16_t type, const std::uint8_t* field, char* buf, int bufSize) {
  if (TypeGroup(type) != 1 || TypeClass(type) != kClassAlpha) return kErrTypeMismatch;
  int width = TypeWidth(type);
  // A text that fills the field has no terminator, so the width bounds the scan as well.
  int len = 0;
  while (len < width && field[len]) ++len;
  if (bufSize <= 0) return kErrBufferTooSmall;
  // The terminator needs a byte too: 12 characters need a bufSize of 13.
  if (len >= bufSize) {
    buf[0] = 0;
    return kErrBufferTooSmall;
  }
  plat::OemToAnsiBuff(reinterpret_cast<const char*>(field), buf, static_cast<std::size_t>(len));
  buf[len] = 0;
  return 0;
}

int FieldWrite(std::uint16_t type, std::uint8_t* field, const FieldValue& v) {
  if (KindGroup(v.kind) != TypeGroup(type)) return kErrTypeMismatch;
  int cls = TypeClass(type);
  int width = TypeWidth(type);
  // Checked ahead of the class branches, so a blank short written to a number field stores zeros
  // instead of -32768.0.
  bool blank = (v.kind == kKindShort && v.s == kBlankShort) ||
               ((v.kind == kKindLong || v.kind == kKindDate) && v.l == kBlankLong) ||
               (v.kind == kKindDouble && IsBlankDouble(v.d));
  if (blank) {
    std::memset(field, 0, width);
    return 0;
  }
  switch (v.kind) {
    case kKindAlpha: {
      if (cls != kClassAlpha) return kErrTypeMismatch;
      const char* text = v.text ? v.text : "";
      int len = static_cast<int>(std::strlen(text));
      // A longer text is cut without an error: "ABCD" in a field of width 3 is stored as "ABC".
      if (len > width) len = width;
      // Clears the tail of any earlier, longer text. Trailing blanks are zeroed below as well, so
      // a text of spaces alone becomes a blank field.
      std::memset(field, 0, width);
      plat::AnsiToOemBuff(text, reinterpret_cast<char*>(field), static_cast<std::size_t>(len));
      while (len > 0 && field[len - 1] == ' ') field[--len] = 0;
      return 0;
    }
    case kKindDate:
      if (cls != kClassDate) return kErrTypeMismatch;
      EncodeLong(v.l, field);
      return 0;
    default:
      break;
  }
  if (cls == kClassShort) {
    std::int16_t s;
    if (v.kind == kKindShort) {
      s = v.s;
    } else if (v.kind == kKindLong) {
      if (v.l < -32768 || v.l > 32767) return kErrOutOfRange;
      s = static_cast<std::int16_t>(v.l);
    } else {
      if (!Integral(v.d, 32767)) return kErrOutOfRange;
      s = static_cast<std::int16_t>(v.d);
    }
    EncodeShort(s, field);
    return 0;
  }
  if (cls == kClassCurrency || cls == kClassNumber) {
    // Both integer kinds convert to double exactly, so no range check is needed.
    double d = v.kind == kKindShort ? v.s : v.kind == kKindLong ? v.l : v.d;
    if (std::isnan(d)) return kErrOutOfRange;  // a NaN that is not the blank
    EncodeDouble(d, field);
    return 0;
  }
  return kErrTypeMismatch;
}

}  // namespace bv
