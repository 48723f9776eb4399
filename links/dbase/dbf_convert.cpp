/*
 * Converts between the fixed-width texts of a dBASE record and day numbers or doubles, in both
 * directions, without keeping state between calls. Dates go through one calendar: DaysBefore and
 * kMonthStart give the day count, and the way back estimates the year and then corrects it. The
 * picture functions rearrange characters by position and check no calendar, so DbfDateToJulian is
 * where a date proves real.
 */
#include "links/dbase/dbf_convert.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace kw {

namespace {

// The day number of the day before 1 January of year 1, so counts from 1 add straight on: 1
// January 2000 is 730119 + 1 + 1721425 = 2451545.
constexpr long kJulianBeforeYear1 = 1721425;
const int kMonthStart[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
const char* const kMonthNames[12] = {"January", "February", "March",     "April",   "May",      "June",
                                     "July",    "August",   "September", "October", "November", "December"};

bool Leap(long y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }
long DaysBefore(long year) {
  long y = year - 1;
  return 365 * y + y / 4 - y / 100 + y / 400;
}
int MonthLength(long year, int month) {
  static const int kLength[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return kLength[month - 1] + (month == 2 && Leap(year) ? 1 : 0);
}

// The integer of n characters, or -1 when one is not a digit (blanks count as 0 digits).
long Digits(const char* s, int n) {
  long v = 0;
  for (int i = 0; i < n; ++i) {
    // Place value counts: " 5" reads 5 but "5 " reads 50, and all blanks read 0, which the date
    // check then refuses as a month or day.
    if (s[i] == ' ') {
      v *= 10;
      continue;
    }
    if (s[i] < '0' || s[i] > '9') return -1;
    v = v * 10 + (s[i] - '0');
  }
  return v;
}

// The offset of the letter's pair in "CCYYMMDD"; half of it indexes the used[] counters.
// Lower-case letters are plain text of the picture.
int PairStart(char letter) {
  switch (letter) {
    case 'C': return 0;
    case 'Y': return 2;
    case 'M': return 4;
    case 'D': return 6;
    default: return -1;
  }
}

}  // namespace

int DbfDateToJulian(const char* d, double* out) {
  if (std::memcmp(d, "        ", 8) == 0) {
    *out = kDbfNoDate;
    return -2;
  }
  long year = Digits(d, 4), month = Digits(d + 4, 2), day = Digits(d + 6, 2);
  // No year 0: a date reads only where its day number writes back.
  if (year < 1 || month < 1 || month > 12 || day < 1 || day > MonthLength(year, static_cast<int>(month)))
    return -1;
  long doy = kMonthStart[month - 1] + day + (month > 2 && Leap(year) ? 1 : 0);
  *out = static_cast<double>(DaysBefore(year) + doy + kJulianBeforeYear1);
  return 0;
}

bool DbfJulianToDate(double day, char* out) {
  if (day == kDbfNoDate) {
    std::memset(out, ' ', 8);
    return true;
  }
  // Written as a negated range so that a NaN is refused too, and so that the cast below stays
  // within a long.
  if (!(day >= kJulianBeforeYear1 + 1 && day < kJulianBeforeYear1 + 1 + DaysBefore(10000))) return false;
  long days = static_cast<long>(day) - kJulianBeforeYear1;
  // Day 1461, 31 December of year 4, gives 4.00008 and so year 5 with doy 0; the first loop steps
  // back to year 4 and doy 366.
  long year = static_cast<long>(days / 365.2425) + 1;
  long doy = days - DaysBefore(year);
  // The estimate is off by a year at most; each step moves towards the right one.
  for (int i = 0; i < 2 && doy <= 0; ++i) doy = days - DaysBefore(--year);
  for (int i = 0; i < 2 && doy > 365 + (Leap(year) ? 1 : 0); ++i) doy = days - DaysBefore(++year);
  if (year < 1 || year > 9999 || doy < 1 || doy > 365 + (Leap(year) ? 1 : 0)) return false;
  int month = 12;
  while (month > 1 && doy <= kMonthStart[month - 1] + (month > 2 && Leap(year) ? 1 : 0)) --month;
  long mday = doy - kMonthStart[month - 1] - (month > 2 && Leap(year) ? 1 : 0);
  if (mday < 1 || mday > MonthLength(year, month)) return false;
  char text[32];
  std::snprintf(text, sizeof text, "%04d%02d%02d", static_cast<int>(year), month, static_cast<int>(mday));
  std::memcpy(out, text, 8);
  return true;
}

void DbfPictureToDate(const char* text, const char* picture, char* out) {
  char r[8];
  std::memset(r, ' ', 8);
  int used[4] = {0, 0, 0, 0};
  std::size_t textLen = std::strlen(text);
  int mCount = 0, firstM = -1;
  for (int i = 0; picture[i]; ++i) {
    int start = PairStart(picture[i]);
    if (start < 0) continue;
    if (picture[i] == 'M') {
      if (firstM < 0) firstM = i;
      ++mCount;
    }
    int& n = used[start / 2];
    // Text and picture match by position alone: "12/31/99" under "MM/DD/YY" fills all but the
    // century. A third letter of a kind is passed over.
    if (n < 2 && static_cast<std::size_t>(i) < textLen) r[start + n] = text[i];
    if (n < 2) ++n;
  }
  if (std::memcmp(r, "        ", 8) == 0) {
    std::memcpy(out, r, 8);
    return;
  }
  if (mCount > 2 && firstM >= 0 && static_cast<std::size_t>(firstM) < textLen) {
    // Three letters tell the months apart; a shorter name takes the first month it begins, so "Ju"
    // is June and "J" January.
    std::string name(text + firstM, std::min<std::size_t>(3, textLen - firstM));
    while (!name.empty() && name.back() == ' ') name.pop_back();
    for (std::size_t i = 0; i < name.size(); ++i) {
      char c = name[i];
      if (i == 0 && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
      if (i > 0 && c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      name[i] = c;
    }
    // Drops the two letters of the name gathered above as if they were digits; an unknown name
    // leaves the pair blank, so it becomes 01.
    r[4] = r[5] = ' ';
    for (int m = 0; m < 12 && !name.empty(); ++m) {
      if (std::strncmp(kMonthNames[m], name.c_str(), name.size()) == 0) {
        r[4] = static_cast<char>('0' + (m + 1) / 10);
        r[5] = static_cast<char>('0' + (m + 1) % 10);
        break;
      }
    }
  }
  static const char kMissing[4][3] = {"19", "01", "01", "01"};
  for (int p = 0; p < 4; ++p)
    if (r[2 * p] == ' ' && r[2 * p + 1] == ' ') std::memcpy(r + 2 * p, kMissing[p], 2);
  for (char& c : r)
    if (c == ' ') c = '0';
  std::memcpy(out, r, 8);
}

void DbfDateToPicture(const char* date, const char* picture, char* out) {
  int used[4] = {0, 0, 0, 0};
  int mCount = 0;
  for (const char* p = picture; *p; ++p) mCount += *p == 'M';
  int month = static_cast<int>(Digits(date + 4, 2));
  std::size_t i = 0;
  int mSeen = 0;
  for (; picture[i]; ++i) {
    char c = picture[i];
    int start = PairStart(c);
    if (start < 0) {
      out[i] = c;
    } else if (c == 'M' && mCount > 2) {
      const char* name = month >= 1 ? kMonthNames[std::min(month, 12) - 1] : "";
      // A month below 1 gives blanks and one above 12 December. The name runs over the M's one
      // letter each, cut or padded: "MMM" shows "Mar".
      out[i] = mSeen < static_cast<int>(std::strlen(name)) ? name[mSeen] : ' ';
      ++mSeen;
    } else {
      int& n = used[start / 2];
      out[i] = n < 2 ? date[start + n] : ' ';
      ++n;
    }
  }
  out[i] = 0;
}

double DbfTextToDouble(const char* text, std::size_t n) {
  if (n > 49) n = 49;
  std::size_t i = 0;
  while (i < n && text[i] == ' ') ++i;
  std::size_t start = i;
  if (i < n && (text[i] == '+' || text[i] == '-')) ++i;
  std::size_t digits = 0;
  while (i < n && text[i] >= '0' && text[i] <= '9') ++i, ++digits;
  if (i < n && text[i] == '.') {
    ++i;
    while (i < n && text[i] >= '0' && text[i] <= '9') ++i, ++digits;
  }
  if (!digits) return 0;
  if (i < n && (text[i] == 'e' || text[i] == 'E')) {
    std::size_t j = i + 1;
    if (j < n && (text[j] == '+' || text[j] == '-')) ++j;
    if (j < n && text[j] >= '0' && text[j] <= '9') {
      while (j < n && text[j] >= '0' && text[j] <= '9') ++j;
      i = j;
    }
  }
  // The copy ends the number where the scan did, so strtod cannot read on into the next field or
  // take forms the scan refuses, such as hexadecimal.
  std::string s(text + start, i - start);
  return std::strtod(s.c_str(), nullptr);
}

bool DbfDoubleToText(double value, int width, int decimals, char* out) {
  if (width < 1) return false;
  int d = decimals;
  if (d > 15) d = 15;
  if (d > width - 1) d = width - 1;
  if (d < 0) d = 0;
  // Halves round away from zero, as the field's last decimal is meant.
  double scale = std::pow(10.0, d);
  // 0.125 at 2 places becomes 12.5, then 13, then 0.13. From 2 to the 53rd on, a double has no
  // fraction left to round.
  if (std::fabs(value) * scale < 9007199254740992.0) value = std::round(value * scale) / scale;
  char text[400];
  // Below 1e300 the text is at most 300 digits, a sign, a point and 15 decimals, which fits the
  // buffer; NaN and infinities end as stars.
  int n = std::isfinite(value) && std::fabs(value) < 1e300 ? std::snprintf(text, sizeof text, "%.*f", d, value) : -1;
  if (n > 0 && text[0] == '-') {
    // A value that rounds to zero shows no sign.
    bool zero = true;
    for (int i = 1; i < n; ++i)
      if (text[i] >= '1' && text[i] <= '9') zero = false;
    if (zero) std::memmove(text, text + 1, n--);
  }
  if (n < 0 || n > width) {
    std::memset(out, '*', width);
    return false;
  }
  std::memset(out, ' ', width - n);
  std::memcpy(out + width - n, text, n);
  return true;
}

void DbfLongToText(long value, char* out, int width) {
  bool keepZeros = width < 0;
  int w = keepZeros ? -width : width;
  if (w <= 0) return;
  char digits[32];
  // Unsigned subtraction gives the magnitude even of the smallest long, whose negation would
  // overflow.
  unsigned long mag = value < 0 ? 0ul - static_cast<unsigned long>(value) : static_cast<unsigned long>(value);
  int n = std::snprintf(digits, sizeof digits, "%lu", mag);
  int need = n + (value < 0 ? 1 : 0);
  if (need > w) {
    std::memset(out, '*', w);
    return;
  }
  std::memset(out, keepZeros ? '0' : ' ', w);
  std::memcpy(out + w - n, digits, n);
  // -42 in width 5 is "  -42", in width -5 "-0042".
  if (value < 0) out[keepZeros ? 0 : w - n - 1] = '-';
}

std::size_t DbfTrimBlanks(const char* text, std::size_t n) {
  while (n > 0 && (text[n - 1] == ' ' || text[n - 1] == 0)) --n;
  return n;
}

}  // namespace kw
