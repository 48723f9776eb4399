// Day serials: dates and times as numbers. The integer part of a serial counts
// days from 30 December 1899 (0), the fraction is the time of day; valid dates
// run from 1 January 1800 (-36522) to 31 December 2099 (73050) in the Gregorian
// calendar. DateTime is the broken-down form.
#pragma once

#include <cstdint>

namespace kw {

struct DateTime {
  std::int16_t year;
  std::int16_t month;   // 1..12
  std::int16_t day;
  std::int16_t hour;    // 0..23
  std::int16_t minute;
  std::int16_t second;
};

constexpr std::int32_t kFirstDaySerial = -36522;  // 1 January 1800
constexpr std::int32_t kLastDaySerial = 73050;    // 31 December 2099

// One row per month (rows 1..12; row 0 and row 13 hold nothing, and row 13's
// null name ends searches). The names are loaded from the string table at
// start-up; the day counts are constants.
struct MonthRow {
  const char* pszName;
  const char* pszAbbrev;
  std::uint16_t nDays;
  std::uint16_t nDaysBefore;
};
extern MonthRow MonthTable[14];

// 1 when year is a leap year of this calendar (1800 and 1900 are not).
int IsLeapYear(int year);
// 1 when day is a day of month in year (February has 29 days in leap years).
int DayIsValid(int day, int month, int year);
// 1 when dt is a date of 1800..2099 with a time of 00:00:00..23:59:59.
int DateTimeIsValid(const DateTime& dt);

// The day number of dt's year, month (1..12) and day; the time is ignored.
std::int32_t DateToSerial(const DateTime& dt);
// For a day number of -36522..73050: sets year, month and day and returns 1;
// 0 (out untouched) outside.
int SerialToDate(DateTime* out, std::int32_t serial);

}  // namespace kw
