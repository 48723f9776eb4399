// Month names for date tests that run without the string table loaded.
#pragma once

#include "model/date_serial.h"

namespace kwtest {

inline void FillMonthNames() {
  static const char* const names[] = {"January", "February", "March",     "April",   "May",      "June",
                                      "July",    "August",   "September", "October", "November", "December"};
  static const char* const abbrevs[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  for (int m = 1; m <= 12; ++m) {
    kw::MonthTable[m].pszName = names[m - 1];
    kw::MonthTable[m].pszAbbrev = abbrevs[m - 1];
  }
}

}  // namespace kwtest
