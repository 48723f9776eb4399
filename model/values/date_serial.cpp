/*
 * Converts between calendar dates and day numbers by arithmetic on a month table, and checks dates
 * and times against the years 1800..2099. DateToSerial and SerialToDate are inverses over that
 * range, and both must allow for 1800 and 1900 having no 29 February.
 */
#include "model/values/date_serial.h"

#include "model/core/messages.h"

namespace kw {

MonthRow MonthTable[14] = {
    {nullptr, nullptr, 0, 0},     {nullptr, nullptr, 31, 0},   {nullptr, nullptr, 28, 31},
    {nullptr, nullptr, 31, 59},   {nullptr, nullptr, 30, 90},  {nullptr, nullptr, 31, 120},
    {nullptr, nullptr, 30, 151},  {nullptr, nullptr, 31, 181}, {nullptr, nullptr, 31, 212},
    {nullptr, nullptr, 30, 243},  {nullptr, nullptr, 31, 273}, {nullptr, nullptr, 30, 304},
    {nullptr, nullptr, 31, 334},  {nullptr, nullptr, 0, 0},
};

int IsLeapYear(int year) {
  // Enough for 1800..2099, where 2000 is a leap year and 1800 and 1900 are the only century years
  // that are not.
  return year % 4 == 0 && year != 1800 && year != 1900 && year != 0;
}

int DayIsValid(int day, int month, int year) {
  if (month < 1 || month > 12 || day < 1) return 0;
  int days = MonthTable[month].nDays;
  if (month == 2 && IsLeapYear(year)) days = 29;
  return day <= days;
}

int DateTimeIsValid(const DateTime& dt) {
  return dt.year >= 1800 && dt.year <= 2099 && DayIsValid(dt.day, dt.month, dt.year) &&
         dt.hour >= 0 && dt.hour <= 23 && dt.minute >= 0 && dt.minute <= 59 && dt.second >= 0 &&
         dt.second <= 59;
}

std::int32_t DateToSerial(const DateTime& dt) {
  std::int32_t year = dt.year;
  int month = dt.month >= 1 && dt.month <= 12 ? dt.month : 1;
  std::int32_t serial = dt.day + MonthTable[month].nDaysBefore;
  if (month > 2 && IsLeapYear(year)) serial += 1;
  // (year - 1797) / 4 counts every fourth year from 1800 up to the year before; the next two lines
  // take back 1800 and 1900. 30 December 1899 gives 364 + 36135 + 25 - 1 - 36523 = 0.
  serial += 365 * (year - 1800) + (year - 1797) / 4;
  if (year > 1800) serial -= 1;
  if (year > 1900) serial -= 1;
  return serial - 36523;
}

namespace {

constexpr int kModule = 9;

// Day of year (1..365, or 1..366 in a leap year) to month and day.
void DayOfYearToMonthDay(DateTime* out, int dayOfYear, bool leap) {
  if (dayOfYear < 1) InternalError(kModule, 1927);
  if (leap && dayOfYear > 366) InternalError(kModule, 1931);
  if (!leap && dayOfYear > 365) InternalError(kModule, 1935);
  if (leap) {
    if (dayOfYear == 60) {
      out->month = 2;
      out->day = 29;
      return;
    }
    if (dayOfYear > 60) dayOfYear -= 1;
  }
  // No month is shorter than 28 days, so this guess is never too low and the loop only steps down:
  // day 31 starts at month 2 and ends at 1.
  int month = dayOfYear / 28 + 1;
  if (month > 12) month = 12;
  while (MonthTable[month].nDaysBefore >= dayOfYear) --month;
  out->month = static_cast<std::int16_t>(month);
  out->day = static_cast<std::int16_t>(dayOfYear - MonthTable[month].nDaysBefore);
}

}  // namespace

int SerialToDate(DateTime* out, std::int32_t n) {
  if (n < kFirstDaySerial || n > kLastDaySerial) return 0;
  // Shift to a count in which every fourth year, 1800 and 1900 included, is a
  // leap year: insert the missing 29 February of 1800 and of 1900.
  if (n > 60)
    n += 2;
  else if (n >= 0)
    n += 1;
  else if (n >= -36463)
    n += 1;
  // 1461 days are one leap year and three common years. Serial 0, shifted to 1, gives cycle 24 and
  // e 1460, hence k 2, year 1899 and day of year 364, which is 30 December.
  std::int32_t cycle = (n + 36522) / 1461;
  std::int32_t e = n + 36523 - 1461 * cycle;
  // Copied so that the time fields of out survive.
  DateTime dt = *out;
  bool leap;
  int dayOfYear;
  if (e > 366) {
    std::int32_t k = (e - 367) / 365;
    dt.year = static_cast<std::int16_t>(1801 + 4 * cycle + k);
    dayOfYear = e - 365 * k - 366;
    leap = false;
  } else {
    dt.year = static_cast<std::int16_t>(1800 + 4 * cycle);
    dayOfYear = e;
    leap = true;
  }
  DayOfYearToMonthDay(&dt, dayOfYear, leap);
  *out = dt;
  return 1;
}

}  // namespace kw
