/*
 * Turns values into the text a user sees, and day serials into date and time text.
 * ValueDisplayText branches on the value's class: numbers are laid out by their format code,
 * literals lose their quotes unless raw text is wanted, and one-byte values become words.
 * DateTimeText follows the international settings and also serves numbers shown as dates.
 * SerialToDateText and SerialToTimeText use fixed layouts and read their serial from text.
 */
#include "model/values/value_text.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "model/values/date_picture.h"
#include "model/values/date_serial.h"
#include "model/values/date_time.h"
#include "model/decimal/decimal_text.h"
#include "model/values/eval_values.h"
#include "model/intl/intl.h"
#include "model/core/messages.h"
#include "model/values/scanner_quote.h"
#include "model/values/value.h"

namespace kw {
namespace {

constexpr int kModule = 39;
// Room for any number text (sign, 25 digits, separators, point, 18 places,
// parentheses, a currency sign) and any date by a picture of the settings.
constexpr std::size_t kTextRoom = 512;

std::string Format(const char* format, int places, const Decimal* x) {
  char buf[kTextRoom];
  DecFormat(buf, sizeof buf, format, places, x);
  return buf;
}

std::string General(const Decimal* x) {
  char buf[kTextRoom];
  // A number that cannot be written out shows the same built-in word as a damaged one.
  if (!DecToString(buf, sizeof buf, x)) return GetBuiltinWord(1518);
  return buf;
}

std::string CurrencyText(const Decimal* x, int places) {
  const IntlSettings& intl = Intl();
  Decimal abs;
  // The amount is formatted without its sign, because the shape adds the minus or the parentheses.
  DecAbs(&abs, x);
  std::string number = Format("%.*Rv", places, &abs);
  const char* sign = intl.sCurrency;
  bool negative = DecIsNegative(x) == 1;
  // {negative, positive} shapes; 0-3 put the sign first, 4-7 the number.
  static const char* const kShapes[8][2] = {
      {"(%s%s)", "%s%s "}, {"-%s%s", "%s%s"}, {"%s-%s", "%s %s"}, {"%s%s-", "%s%s "},
      {"(%s%s)", "%s%s "}, {"-%s%s", "%s%s"}, {"%s-%s", "%s %s"}, {"%s%s-", "%s%s "},
  };
  // A setting outside 0-7 falls back to shape 0. With "$" and the number text 5.00, shape 5 gives
  // "-5.00$" and "5.00$". Shapes 0, 3, 4 and 7 end a positive amount with a blank where a negative
  // one has its closing parenthesis or minus.
  int shape = intl.iNegCurr >= 0 && intl.iNegCurr <= 7 ? intl.iNegCurr : 0;
  const char* first = shape < 4 ? sign : number.c_str();
  const char* second = shape < 4 ? number.c_str() : sign;
  char buf[kTextRoom];
  std::snprintf(buf, sizeof buf, kShapes[shape][negative ? 0 : 1], first, second);
  return buf;
}

std::string NumberText(const Decimal* value, std::uint16_t format, std::uint16_t places) {
  // Lasts for the whole function, so it covers the decimal calls of the helpers as well.
  ScopedDecMute muted;
  Decimal x;
  if (!DecStripZeros(&x, value)) return GetBuiltinWord(1518);  // a damaged number
  switch (format) {
    case FormatFixed:
      return Format("%.*Rt", places, &x);
    case FormatPercent: {
      Decimal percent;
      // If the product fails, the number is shown unmultiplied in General form rather than as a
      // wrong percentage.
      if (!DecMultiplyShort(&percent, &x, 100)) return General(&x);
      return Format("%.*Rt%%", places, &percent);
    }
    case FormatFinancial: {
      std::string s = Format("%a.*Rv", places, &x);
      if (!s.empty() && s[0] != '(') s.erase(0, 1);
      return s;
    }
    case FormatCurrency:
      return CurrencyText(&x, places);
    case FormatDateTime: {
      char buf[kTextRoom];
      // For dates, places carries the date format code and not a count of decimals. A serial that
      // gives no date falls back to General.
      if (DateTimeText(&x, buf, sizeof buf, places)) return buf;
      return General(&x);
    }
    default:
      return General(&x);
  }
}

// The word of a one-byte value; ERR for a tag that no value should hold.
const char* WordOf(std::uint8_t tag) {
  // Only the listed tags reach ValueTagWord.
  switch (tag) {
    case kTagNo:
    case kTagYes:
    case kTagNA:
    case kTagErr:
    case kTagOtherwise:
      return ValueTagWord(tag);
    default:
      return GetBuiltinWord(1518);
  }
}

// printf into a bounded buffer.
[[gnu::format(printf, 3, 4)]] void Print(char* out, std::size_t cbOut, const char* format, ...) {
  std::va_list args;
  va_start(args, format);
  std::vsnprintf(out, cbOut, format, args);
  va_end(args);
}

}  // namespace

std::string ValueDisplayText(Moniker v, bool raw, std::uint16_t format, std::uint16_t places) {
  if (!v) return std::string();
  std::uint8_t tag = ValueTagOf(v);
  switch (ValueClass(tag)) {
    case 0x00: {
      Decimal d;
      return ValueGetDecimal(v, &d) ? NumberText(&d, format, places) : GetBuiltinWord(1518);
    }
    case 0x10: {
      std::string text = ValueTextOf(v);
      if (tag == kTagLiteral && !raw) {
        Unquote(text.data(), '"');
        // Unquote moves the NUL but not the string's own length. The six characters "a""b" become
        // three, and the rest must be cut off.
        text.resize(std::strlen(text.c_str()));
      }
      return text;
    }
    default: {
      const char* word = WordOf(tag);
      // A std::string must not be built from a null pointer.
      return word ? word : "";
    }
  }
}

Moniker ValueToText(Moniker v, bool raw, std::uint16_t format, std::uint16_t places) {
  // The temporary string lives until the call has returned, so its c_str stays valid for the copy.
  return LocalStrToMoniker(ValueDisplayText(v, raw, format, places).c_str());
}

int DateTimeText(const Decimal* serial, char* out, std::size_t cbOut, std::uint16_t dateFormat) {
  DateTime dt;
  if (!SerialToDateTime(&dt, serial)) return 0;
  // With no room the answer still tells whether the serial is a date, and nothing is written.
  if (cbOut == 0) return 1;
  out[0] = '\0';
  const IntlSettings& intl = Intl();
  // Hours 0 and 12 both show as 12, and 13 shows as 1; dayWord tells the halves of the day apart.
  int hour12 = dt.hour % 12 == 0 ? 12 : dt.hour % 12;
  const char* dayWord = dt.hour < 12 ? intl.sAmWord : intl.sPmWord;
  int width = intl.iTLZero ? 2 : 1;  // iTLZero is a flag: leading zero or not
  // The first character of sTime; an empty sTime gives no separator rather
  // than a NUL that would end the text at the hour.
  const char sep[2] = {intl.sTime[0], '\0'};
  // 1995 becomes 95, but 2005 stays whole, and %02d, being only a minimum width, prints all four
  // digits.
  int year2 = dt.year >= 1900 && dt.year <= 1999 ? dt.year - 1900 : dt.year;
  // Keeps a null abbreviation away from the %.3s formats.
  const char* abbrev = MonthTable[dt.month].pszAbbrev ? MonthTable[dt.month].pszAbbrev : "";
  switch (dateFormat) {
    case 1:
      DateFormatPicture(DateLongPicture(), out, cbOut, dt.day, dt.month, dt.year, false);
      break;
    case 2:
      Print(out, cbOut, "%d-%.3s-%02d", dt.day, abbrev, year2);
      break;
    case 3:
      Print(out, cbOut, "%d-%.3s", dt.day, abbrev);
      break;
    case 4:
      Print(out, cbOut, "%.3s-%02d", abbrev, year2);
      break;
    case 5:
      // The star takes width from the arguments: at 19:05 with width 2 and ":" this gives "07:05"
      // and the PM word.
      Print(out, cbOut, "%0*d%s%02d %s", width, hour12, sep, dt.minute, dayWord);
      break;
    case 6:
      Print(out, cbOut, "%0*d%s%02d%s%02d %s", width, hour12, sep, dt.minute, sep, dt.second,
                    dayWord);
      break;
    case 7:
      Print(out, cbOut, "%0*d%s%02d %s", width, dt.hour, sep, dt.minute, intl.s24Suffix);
      break;
    case 8:
      Print(out, cbOut, "%0*d%s%02d%s%02d %s", width, dt.hour, sep, dt.minute, sep, dt.second,
                    intl.s24Suffix);
      break;
    case 9: {
      // n is where the date text ends, so the time is written over its NUL in the room that is
      // left.
      std::size_t n = DateFormatPicture(DateShortPicture(), out, cbOut, dt.day, dt.month, dt.year, false);
      Print(out + n, cbOut - n, " %0*d%s%02d", width, dt.hour, sep, dt.minute);
      break;
    }
    // Code 0 and unknown codes get the short date.
    default:
      DateFormatPicture(DateShortPicture(), out, cbOut, dt.day, dt.month, dt.year, false);
      break;
  }
  return 1;
}

namespace {

// The date and time of a number text read with "." as decimal separator.
bool SerialTextToDateTime(const char* serialText, DateTime* dt) {
  if (!serialText) return false;
  ScopedDecMute muted;
  ScopedFileDecimalPoint point;
  Decimal serial;
  // Both scoped settings stay in force until this expression has been evaluated.
  return DecFromString(&serial, serialText) && SerialToDateTime(dt, &serial);
}

}  // namespace

void SerialToDateText(char* out, std::size_t size, const char* serialText) {
  // Ten characters such as "03/07/1995" and the NUL. An unreadable serial gives ten blanks, so the
  // column width holds.
  if (size < 11) InternalError(kModule, 3297);
  DateTime dt;
  if (SerialTextToDateTime(serialText, &dt))
    std::snprintf(out, size, "%02d/%02d/%04d", dt.month, dt.day, dt.year);
  else
    std::snprintf(out, size, "%10s", "");
}

void SerialToTimeText(char* out, std::size_t size, const char* serialText) {
  // Eight characters such as "19:05:00" and the NUL; failure gives eight blanks.
  if (size < 9) InternalError(kModule, 3323);
  DateTime dt;
  if (SerialTextToDateTime(serialText, &dt))
    std::snprintf(out, size, "%02d:%02d:%02d", dt.hour, dt.minute, dt.second);
  else
    std::snprintf(out, size, "%8s", "");
}

}  // namespace kw
