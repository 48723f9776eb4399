// Day numbers against an independent calendar, and the calendar rules.
#include <gtest/gtest.h>

#include "model/date_serial.h"

namespace kw {
namespace {

// Checks the conversion between dates and day numbers against a generated table with one row per
// month, giving its first day number and its length. The big test walks every day of the table in
// both directions; the others pin single landmarks, the limits of the range, leap years and the
// validity of each date and time field.
struct OracleMonth {
  int year, month, firstSerial, days;
};
const OracleMonth kOracle[] = {
#include "tests/data/date_serial_months.inc"
};

// The time fields are zero, so only the calendar part plays a role.
DateTime Date(int y, int m, int d) {
  return DateTime{static_cast<std::int16_t>(y), static_cast<std::int16_t>(m),
                  static_cast<std::int16_t>(d), 0, 0, 0};
}

// Every day of 1800..2099 both ways, against Python's datetime.
TEST(DateSerial, EveryDayOfTheRangeAgreesWithTheOracle) {
  // 300 years of 12 months, 3600 rows. A table cut short would otherwise pass unnoticed.
  ASSERT_EQ(sizeof kOracle / sizeof kOracle[0], 300u * 12u);
  std::int32_t expectNext = kFirstDaySerial;
  for (const OracleMonth& m : kOracle) {
    // Each month must start on the day after the previous one ended, so no day number is skipped
    // or used twice.
    ASSERT_EQ(m.firstSerial, expectNext) << "the oracle table has a gap";
    for (int d = 1; d <= m.days; ++d) {
      std::int32_t serial = m.firstSerial + d - 1;
      ASSERT_EQ(DateToSerial(Date(m.year, m.month, d)), serial) << m.year << "-" << m.month << "-" << d;
      DateTime back{};
      ASSERT_EQ(SerialToDate(&back, serial), 1) << serial;
      ASSERT_EQ(back.year, m.year) << serial;
      ASSERT_EQ(back.month, m.month) << serial;
      ASSERT_EQ(back.day, d) << serial;
      ASSERT_EQ(DayIsValid(d, m.month, m.year), 1);
    }
    // The day after the month's last must be refused, for example 29 February 1900.
    EXPECT_EQ(DayIsValid(m.days + 1, m.month, m.year), 0) << m.year << "-" << m.month;
    expectNext = m.firstSerial + m.days;
  }
  EXPECT_EQ(expectNext - 1, kLastDaySerial);
}

TEST(DateSerial, LandmarkDays) {
  // Day 0 is 30 December 1899, and earlier dates are negative.
  EXPECT_EQ(DateToSerial(Date(1899, 12, 30)), 0);
  EXPECT_EQ(DateToSerial(Date(1900, 1, 1)), 2);
  // 1 February is 33, and 28 days more give 61. Counting 1900 as a leap year would give 62.
  EXPECT_EQ(DateToSerial(Date(1900, 3, 1)), 61);
  EXPECT_EQ(DateToSerial(Date(1800, 1, 1)), -36522);
  EXPECT_EQ(DateToSerial(Date(2099, 12, 31)), 73050);
}

TEST(DateSerial, OutsideTheRangeIsNoDate) {
  // Starts from a recognisable date, so that a write by a refused call would show.
  DateTime dt = Date(1999, 9, 9);
  EXPECT_EQ(SerialToDate(&dt, kFirstDaySerial - 1), 0);
  EXPECT_EQ(SerialToDate(&dt, kLastDaySerial + 1), 0);
  EXPECT_EQ(SerialToDate(&dt, INT32_MIN), 0);
  EXPECT_EQ(SerialToDate(&dt, INT32_MAX), 0);
  EXPECT_EQ(dt.year, 1999) << "a refused serial leaves the date alone";
}

TEST(DateSerial, LeapYears) {
  struct Case { int year, leap; } cases[] = {
      {1800, 0}, {1804, 1}, {1896, 1}, {1900, 0}, {1901, 0}, {1904, 1}, {2000, 1}, {2004, 1}, {2099, 0}, {0, 0}};
  // Year 0 can be divided by 400, yet it must not count as a leap year.
  for (const Case& c : cases) EXPECT_EQ(IsLeapYear(c.year), c.leap) << c.year;
  EXPECT_EQ(DayIsValid(29, 2, 2000), 1);
  EXPECT_EQ(DayIsValid(29, 2, 1900), 0);
  EXPECT_EQ(DayIsValid(29, 2, 1800), 0);
}

TEST(DateSerial, ValidDateTimes) {
  struct Case { DateTime dt; int valid; } cases[] = {
      {{1800, 1, 1, 0, 0, 0}, 1},    {{2099, 12, 31, 23, 59, 59}, 1}, {{1799, 12, 31, 0, 0, 0}, 0},
      {{2100, 1, 1, 0, 0, 0}, 0},    {{1991, 0, 1, 0, 0, 0}, 0},      {{1991, 13, 1, 0, 0, 0}, 0},
      {{1991, 4, 31, 0, 0, 0}, 0},   {{1991, 4, 0, 0, 0, 0}, 0},      {{1991, 4, 1, 24, 0, 0}, 0},
      {{1991, 4, 1, -1, 0, 0}, 0},   {{1991, 4, 1, 0, 60, 0}, 0},     {{1991, 4, 1, 0, 0, 60}, 0},
      {{1991, 4, 1, 0, -1, 0}, 0},   {{1991, 4, 1, 0, 0, -1}, 0},
  };
  // The first two rows are the limits of the range; each later row has just one thing wrong.
  for (const Case& c : cases)
    EXPECT_EQ(DateTimeIsValid(c.dt), c.valid)
        << c.dt.year << "-" << c.dt.month << "-" << c.dt.day << " " << c.dt.hour << ":" << c.dt.minute
        << ":" << c.dt.second;
}

}  // namespace
}  // namespace kw
