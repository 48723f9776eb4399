// The two sets of international settings the value tests run under.
#pragma once

#include "model/values/date_picture.h"
#include "model/intl/intl.h"

namespace kwtest {

// United States: "$", decimal point, "," thousands, month-day-year, 12-hour clock.
inline void UseUsSettings() {
  kw::IntlSettings s;
  kw::Intl() = s;
  kw::DatePicturesCompile(s.sShortDate, s.sLongDate);
}

// A decimal comma with "." thousands, day-month-year dates, a 24-hour clock
// with a suffix word, and the currency after the number.
inline void UseEuropeanSettings() {
  kw::IntlSettings s;
  std::snprintf(s.sCurrency, sizeof s.sCurrency, "DM");
  std::snprintf(s.szDecimal, sizeof s.szDecimal, ",");
  std::snprintf(s.sThousand, sizeof s.sThousand, ".");
  std::snprintf(s.sList, sizeof s.sList, ";");
  s.iNegCurr = 5;
  s.iCurrDigits = 2;
  s.iTime = 1;
  s.iTLZero = 1;
  std::snprintf(s.s24Suffix, sizeof s.s24Suffix, "Uhr");
  std::snprintf(s.sShortDate, sizeof s.sShortDate, "dd.MM.yyyy");
  std::snprintf(s.sLongDate, sizeof s.sLongDate, "dddd, d. MMMM yyyy");
  kw::Intl() = s;
  kw::DatePicturesCompile(s.sShortDate, s.sLongDate);
}

}  // namespace kwtest
