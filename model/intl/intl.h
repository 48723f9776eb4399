// The international settings KANDEL reads from WIN.INI [intl] and SYSTEM.INI
// [boot], and the decimal separator in force. The desktop re-reads them at
// start-up and whenever [intl] changes; number and date text, the formula
// scanner and the table-engine sort order read them.
#pragma once

namespace kw {

struct IntlSettings {
  int iCurrDigits = 2;
  int iNegCurr = 0;
  char sCurrency[8] = "$";
  char szDecimal[2] = ".";   // '.' or ','
  char sThousand[2] = ",";   // may be empty or a blank
  char sList[2] = ",";       // ',' or ';'
  int iTime = 0;             // nonzero: 24-hour clock
  int iTLZero = 0;
  char sAmWord[9] = "AM";    // the morning word
  char sPmWord[9] = "PM";    // the afternoon word
  char s24Suffix[9] = "";    // the 24-hour suffix
  char sTime[2] = ":";
  char sDate[2] = "/";
  char sShortDate[40] = "M/d/yy";
  char sLongDate[40] = "dddd, MMMM d, yyyy";
  int iCountry = 1;
  char szLanguageDll[20] = "";  // SYSTEM.INI [boot] language.dll
};

// The settings in force (the defaults until the first IntlReload).
IntlSettings& Intl();

// Reads every setting through the platform's profile strings into out.
void IntlRead(IntlSettings* out);
// IntlRead into the settings in force.
void IntlReload();

// The decimal separator in force: szDecimal, or '.' while a
// ScopedFileDecimalPoint is alive.
char DecimalSeparator();
// The thousands separator in force: the first character of sThousand, or 0
// (none) when sThousand is empty, while a ScopedFileDecimalPoint is alive, and
// whenever it equals the decimal separator.
char ThousandsSeparator();

// Numbers in files and database values: while alive, the decimal separator is
// '.' and there is no thousands separator. Nests; a re-read of the settings
// meanwhile does not undo it.
class ScopedFileDecimalPoint {
 public:
  ScopedFileDecimalPoint();
  ~ScopedFileDecimalPoint();
  ScopedFileDecimalPoint(const ScopedFileDecimalPoint&) = delete;
  ScopedFileDecimalPoint& operator=(const ScopedFileDecimalPoint&) = delete;
};

}  // namespace kw
