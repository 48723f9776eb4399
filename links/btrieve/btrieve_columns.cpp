/*
 * Converts a single field of a raw record to text and back, steered by the type code, offset and
 * size in its FieldDef. For reading, RawText decodes the bytes and BtrieveColumnText converts the
 * result from OEM to ANSI; BtrieveColumnStore converts to OEM first, then parses the text and
 * writes in place. The two switches must agree on each type's byte layout. An unknown type reads
 * as empty and stores as success with the record untouched. The store returns false just for
 * integer, float and kTypeBfloat values that cannot be read or, for the first two, do not fit.
 */
#include "links/btrieve/le_bytes.h"
#include "links/btrieve/btrieve_columns.h"

#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "model/values/date_picture.h"
#include "model/intl/intl.h"
#include "model/core/messages.h"
#include "model/values/value_text.h"
#include "platform/charset.h"

namespace kw {
namespace {

using namespace btr;


// Cuts at 511 characters; the longest double in "%.18f" takes 329, so numbers fit.
std::string Printf(const char* format, ...) {
  char buf[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(buf, sizeof buf, format, args);
  va_end(args);
  return buf;
}

// Microsoft binary format: exponent byte last (bias 129 for 1.m), the sign in
// the top bit of the byte before it, the mantissa below.
double FromMbf(const std::uint8_t* p, std::size_t n) {
  int exponent = p[n - 1];
  if (exponent == 0) return 0.0;
  std::uint64_t mantissa = GetLE(p, n - 1);
  int bits = int(8 * (n - 1));
  // Read before the hidden bit takes the sign's place. Bytes 00 00 00 81 give exponent 129 and
  // mantissa 2^23, scaled by 2^(129 - 128 - 24), so 1.0.
  bool negative = (mantissa >> (bits - 1)) & 1;
  mantissa |= std::uint64_t(1) << (bits - 1);  // the hidden bit where the sign was
  double v = std::ldexp(double(mantissa), exponent - 128 - bits);
  return negative ? -v : v;
}

void ToMbf(double v, std::uint8_t* p, std::size_t n) {
  std::memset(p, 0, n);
  if (v == 0.0 || !std::isfinite(v)) return;
  int e;
  double f = std::frexp(std::fabs(v), &e);  // f in [0.5, 1)
  int bits = int(8 * (n - 1));
  // For -1.0 in 4 bytes f is 0.5 and e is 1, so the mantissa is 2^23 and the exponent 129; the top
  // bit then gives way to the sign, leaving 00 00 80 81.
  std::uint64_t mantissa = std::uint64_t(std::ldexp(f, bits) + 0.5);
  if (mantissa >> bits) {  // rounded up to 1.0
    mantissa >>= 1;
    ++e;
  }
  int exponent = e + 128;
  // Outside the exponent byte's range the zeros set above remain, which read as 0.
  if (exponent < 1 || exponent > 255) return;
  mantissa &= ~(std::uint64_t(1) << (bits - 1));
  if (v < 0) mantissa |= std::uint64_t(1) << (bits - 1);
  PutLE(p, mantissa, n - 1);
  p[n - 1] = std::uint8_t(exponent);
}

// A decimal text: an optional '-', digits and at most one '.'. False for
// anything else.
struct DecimalText {
  bool negative = false;
  std::string whole, fraction;
};
bool ParseDecimal(const char* text, DecimalText* out) {
  const char* p = text;
  if (*p == '-') {
    out->negative = true;
    ++p;
  }
  bool point = false;
  for (; *p; ++p) {
    if (*p == '.') {
      if (point) return false;
      point = true;
    } else if (*p >= '0' && *p <= '9') {
      (point ? out->fraction : out->whole) += *p;
    } else {
      return false;
    }
  }
  // Leading zeros go so that PlaceDigits counts significant digits only: 0012 leaves 12, and 000
  // leaves nothing.
  out->whole.erase(0, out->whole.find_first_not_of('0') == std::string::npos ? out->whole.size()
                                                                               : out->whole.find_first_not_of('0'));
  return true;
}

// The digits of a decimal for a field of width places with decimals of them
// after the point; false when the whole part does not fit.
bool PlaceDigits(const DecimalText& d, std::size_t width, std::size_t decimals, std::string* out) {
  // Callers cap decimals at width, or this would wrap around.
  std::size_t wholeRoom = width - decimals;
  if (d.whole.size() > wholeRoom) return false;
  // Extra decimals are cut, not rounded: width 5 with 2 decimals turns 12.345 into 01234.
  std::string fraction = d.fraction.substr(0, decimals);
  fraction.resize(decimals, '0');
  *out = std::string(wholeRoom - d.whole.size(), '0') + d.whole + fraction;
  return true;
}

// A whole number of the text (leading blanks, a sign, digits; what follows
// the digits is ignored, as "%ld" reads). Blank text is 0.
bool ParseWhole(const char* text, long long* out) {
  const char* p = text;
  while (*p == ' ') ++p;
  if (!*p) {
    *out = 0;
    return true;
  }
  char* end;
  // strtoll sets errno on overflow but does not clear it.
  errno = 0;
  long long v = std::strtoll(p, &end, 10);
  if (end == p || errno == ERANGE) return false;
  *out = v;
  return true;
}

// Reads like ParseWhole, with blank text as 0; overflow and the words for infinity and NaN, which
// strtod accepts, are refused.
bool ParseReal(const char* text, double* out) {
  const char* p = text;
  while (*p == ' ') ++p;
  if (!*p) {
    *out = 0;
    return true;
  }
  char* end;
  double v = std::strtod(p, &end);
  if (end == p || !std::isfinite(v)) return false;
  *out = v;
  return true;
}

bool SameWord(const char* text, const char* word) { return word && plat::TextCompareNoCase(text, word) == 0; }

std::string RawText(const FieldDef& f, const std::uint8_t* r) {
  const std::uint8_t* p = r + f.wOffset;
  std::size_t n = f.wSize;
  switch (f.wType) {
    case kTypeString: {
      std::string s(reinterpret_cast<const char*>(p), n);
      s = s.substr(0, s.find('\0'));
      // For all blanks find_last_not_of gives npos, and npos + 1 is 0, so the text is empty.
      return s.substr(0, s.find_last_not_of(' ') + 1);
    }
    case kTypeInteger:
      if (n == 1 || n == 2 || n == 4) return Printf("%lld", static_cast<long long>(GetSignedLE(p, n)));
      return "";
    case kTypeFloat:
      if (n == 4) {
        float v;
        std::memcpy(&v, p, 4);
        return Printf("%.18f", double(v));
      }
      if (n == 8) {
        double v;
        std::memcpy(&v, p, 8);
        return Printf("%.18lf", v);
      }
      return "";
    case kTypeDate: {
      // Day, month, then a little-endian year; four zero bytes stand for no date.
      if (n < 4 || (p[0] == 0 && p[1] == 0 && p[2] == 0 && p[3] == 0)) return "";
      char buf[80] = "";
      DateFormatPicture(DateShortPicture(), buf, sizeof buf, p[0], p[1], p[2] | p[3] << 8, true);
      return buf;
    }
    case kTypeTime: {
      if (n < 4) return "";
      char sep = Intl().sTime[0] ? Intl().sTime[0] : ':';
      // Stored from second up to hour; p[0] is not shown.
      return Printf("%02d%c%02d%c%02d", p[3], sep, p[2], sep, p[1]);
    }
    case kTypeDecimal:
    case kTypeMoney: {
      if (n == 0) return "";
      std::string digits;
      // Two digits to a byte, with the sign in the last low nibble: 12 34 5D with 2 decimals gives
      // -123.45.
      for (std::size_t i = 0; i < n; ++i) {
        digits += char('0' + (p[i] >> 4));
        if (i + 1 < n) digits += char('0' + (p[i] & 0x0F));
      }
      for (char c : digits)
        if (c > '9') return "";  // not a packed decimal
      std::size_t places = std::min<std::size_t>(f.wDecimals, digits.size());
      std::string whole = digits.substr(0, digits.size() - places);
      whole.erase(0, std::min(whole.find_first_not_of('0'), whole.size()));
      if (whole.empty()) whole = "0";
      std::string s = ((p[n - 1] & 0x0F) == 0x0D ? "-" : "") + whole;
      if (places) s += "." + digits.substr(digits.size() - places);
      return s;
    }
    case kTypeLogical:
      if (n == 1 || n == 2) return GetLE(p, n) ? (pszYes ? pszYes : "") : (pszNo ? pszNo : "");
      return "";
    case kTypeNumeric: {
      if (n == 0) return "";
      std::string chars(reinterpret_cast<const char*>(p), n);
      bool negative = false;
      // The last character carries digit and sign together: in 1234N the N is a negative 5, so 2
      // decimals give -123.45. Leading zeros are kept here.
      char& last = chars.back();
      if (last == '{') last = '0';
      else if (last >= 'A' && last <= 'I') last = char('1' + (last - 'A'));
      else if (last == '}') { last = '0'; negative = true; }
      else if (last >= 'J' && last <= 'R') { last = char('1' + (last - 'J')); negative = true; }
      std::size_t places = std::min<std::size_t>(f.wDecimals, n);
      std::string s = (negative ? "-" : "") + chars.substr(0, n - places);
      if (places) s += "." + chars.substr(n - places);
      return s.substr(0, s.find('\0'));
    }
    case kTypeBfloat:
      if (n == 4 || n == 8) return Printf("%.18lf", FromMbf(p, n));
      return "";
    case kTypeLstring: {
      if (n == 0) return "";
      // A length byte larger than the field is held to the room behind it.
      std::size_t len = std::min<std::size_t>(p[0], n - 1);
      std::string s(reinterpret_cast<const char*>(p + 1), len);
      return s.substr(0, s.find('\0'));
    }
    case kTypeZstring: {
      std::string s(reinterpret_cast<const char*>(p), n);
      return s.substr(0, s.find('\0'));
    }
    case kTypeUnsigned:
      if (n == 2 || n == 4) return Printf("%llu", static_cast<unsigned long long>(GetLE(p, n)));
      return "";
    default:
      return "";
  }
}

}  // namespace

std::string BtrieveColumnText(const FieldDef& f, const std::uint8_t* record) {
  std::string s = RawText(f, record);
  plat::OemToAnsiBuff(s.data(), s.data(), s.size());
  return s;
}

bool BtrieveColumnStore(const FieldDef& f, std::uint8_t* record, const char* text) {
  std::uint8_t* p = record + f.wOffset;
  std::size_t n = f.wSize;
  std::string oem = text ? text : "";
  plat::AnsiToOemBuff(oem.data(), oem.data(), oem.size());
  switch (f.wType) {
    case kTypeString:
      std::memset(p, ' ', n);
      std::memcpy(p, oem.data(), std::min(n, oem.size()));
      return true;
    case kTypeInteger:
    case kTypeUnsigned: {
      bool isSigned = f.wType == kTypeInteger;
      // Sizes RawText does not read either are left alone and count as stored.
      if (isSigned ? !(n == 1 || n == 2 || n == 4) : !(n == 2 || n == 4)) return true;
      long long v;
      if (!ParseWhole(oem.c_str(), &v)) return false;
      // n is at most 4, so the shifts fit in 64 bits; 2 bytes give -32768 to 32767 signed, 0 to
      // 65535 unsigned.
      long long lo = isSigned ? -(1LL << (8 * n - 1)) : 0;
      long long hi = isSigned ? (1LL << (8 * n - 1)) - 1 : (1LL << (8 * n)) - 1;
      if (v < lo || v > hi) return false;
      PutLE(p, std::uint64_t(v), n);
      return true;
    }
    case kTypeFloat: {
      if (n != 4 && n != 8) return true;
      double v;
      // Checked before narrowing, because converting a double beyond the float range is undefined.
      if (!ParseReal(oem.c_str(), &v) || (n == 4 && std::fabs(v) > FLT_MAX)) return false;
      if (n == 4) {
        float x = float(v);
        std::memcpy(p, &x, 4);
      } else {
        std::memcpy(p, &v, 8);
      }
      return true;
    }
    case kTypeDate: {
      if (n < 4) return true;
      char buf[16];
      SerialToDateText(buf, sizeof buf, oem.c_str());
      int month, day, year;
      // Zeroed first, so text that yields no date is stored as the empty date.
      std::memset(p, 0, 4);
      if (std::sscanf(buf, "%d/%d/%d", &month, &day, &year) == 3) {
        p[0] = std::uint8_t(day);
        p[1] = std::uint8_t(month);
        PutLE(p + 2, std::uint16_t(year), 2);
      }
      return true;
    }
    case kTypeTime: {
      if (n < 4) return true;
      char buf[16];
      SerialToTimeText(buf, sizeof buf, oem.c_str());
      int hour, minute, second;
      std::memset(p, 0, 4);
      if (std::sscanf(buf, "%d:%d:%d", &hour, &minute, &second) == 3) {
        p[1] = std::uint8_t(second);
        p[2] = std::uint8_t(minute);
        p[3] = std::uint8_t(hour);
      }
      return true;
    }
    case kTypeDecimal:
    case kTypeMoney: {
      if (n == 0) return true;
      std::memset(p, 0, n);
      DecimalText d;
      // Text that is no decimal leaves zero bytes, which read back as 0.
      if (!ParseDecimal(oem.c_str(), &d)) return true;
      std::size_t width = 2 * n - 1;
      std::string digits;
      if (!PlaceDigits(d, width, std::min<std::size_t>(f.wDecimals, width), &digits)) digits.assign(width, '0');
      // Adding '0' lets the packing loop take the sign like a digit: -123.45 in 3 bytes with 2
      // decimals becomes 12345 and D, packed as 12 34 5D.
      digits += char(d.negative ? 0x0D + '0' : 0x0F + '0');
      for (std::size_t i = 0; i < n; ++i)
        p[i] = std::uint8_t((digits[2 * i] - '0') << 4 | (digits[2 * i + 1] - '0'));
      return true;
    }
    case kTypeLogical:
      std::memset(p, 0, n);
      // A text matching neither word stores as no.
      if ((n == 1 || n == 2) && (SameWord(oem.c_str(), pszYes) || SameWord(oem.c_str(), pszTrue))) p[0] = 1;
      return true;
    case kTypeNumeric: {
      if (n == 0) return true;
      std::memset(p, 0, n);
      DecimalText d;
      std::string digits;
      if (!ParseDecimal(oem.c_str(), &d) || !PlaceDigits(d, n, std::min<std::size_t>(f.wDecimals, n), &digits))
        return true;
      // Folds the sign into the last digit, J to R for 1 to 9: -123.45 in 5 places with 2 decimals
      // becomes 1234N. Positive values keep plain digits.
      if (d.negative) digits.back() = digits.back() == '0' ? '}' : char('J' + (digits.back() - '1'));
      std::memcpy(p, digits.data(), n);
      return true;
    }
    case kTypeBfloat: {
      if (n != 4 && n != 8) return true;
      double v;
      if (!ParseReal(oem.c_str(), &v)) return false;
      ToMbf(v, p, n);
      return true;
    }
    case kTypeLstring: {
      if (n == 0) return true;
      std::memset(p, 0, n);
      // One byte is taken by the length, which itself can count to 255 at most: a 10-byte field
      // holds 9 characters.
      std::size_t len = std::min(oem.size(), n - 1);
      p[0] = std::uint8_t(std::min<std::size_t>(len, 255));
      std::memcpy(p + 1, oem.data(), p[0]);
      return true;
    }
    case kTypeZstring:
      if (n == 0) return true;
      std::memset(p, 0, n);
      // Stops one byte short, so the zeroed last byte ends the text.
      std::memcpy(p, oem.data(), std::min(oem.size(), n - 1));
      return true;
    default:
      return true;
  }
}

}  // namespace kw
