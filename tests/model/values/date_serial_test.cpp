// Day numbers against an independent calendar, and the calendar rules.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "model/values/date_serial.h"
#include "model/values/date_time.h"
#include "model/decimal/decimal.h"
#include "model/decimal/decimal_text.h"
#include "model/intl/intl.h"
#include "tests/model/model_fixture.h"

namespace kw {
namespace {

// Day numbers, calendar rules and date-time serials are checked against a table with one
// OracleMonth row per month, giving the serial of its first day and its length. The DateSerial
// tests convert whole days both ways, walking the rows in order so that a gap in the table is
// noticed too. The DateTimeTest tests add the time of day as a fraction held in a Decimal, with
// Serial and Text converting between Decimals and readable numbers. They also cover serials that
// must be refused, the clock, and the error state the conversions leave behind.
struct OracleMonth {
  int year, month, firstSerial, days;
};
const OracleMonth kOracle[] = {
#include "tests/data/date_serial_months.inc"
};

// Braces do not allow an int variable to narrow silently to 16 bits, hence the casts. The time is
// left at midnight.
DateTime Date(int y, int m, int d) {
  return DateTime{static_cast<std::int16_t>(y), static_cast<std::int16_t>(m),
                  static_cast<std::int16_t>(d), 0, 0, 0};
}

// Every day of 1800..2099 both ways, against Python's datetime.
TEST(DateSerial, EveryDayOfTheRangeAgreesWithTheOracle) {
  // The row count is checked first, since a short table would otherwise just test fewer days and
  // still pass.
  ASSERT_EQ(sizeof kOracle / sizeof kOracle[0], 300u * 12u);
  std::int32_t expectNext = kFirstDaySerial;
  for (const OracleMonth& m : kOracle) {
    ASSERT_EQ(m.firstSerial, expectNext) << "the oracle table has a gap";
    for (int d = 1; d <= m.days; ++d) {
      // Day 1 has the month's first serial itself, so day d lies d - 1 further on.
      std::int32_t serial = m.firstSerial + d - 1;
      ASSERT_EQ(DateToSerial(Date(m.year, m.month, d)), serial) << m.year << "-" << m.month << "-" << d;
      DateTime back{};
      ASSERT_EQ(SerialToDate(&back, serial), 1) << serial;
      ASSERT_EQ(back.year, m.year) << serial;
      ASSERT_EQ(back.month, m.month) << serial;
      ASSERT_EQ(back.day, d) << serial;
      ASSERT_EQ(DayIsValid(d, m.month, m.year), 1);
    }
    // The day after the month's last must be refused. This catches a February that is one day too
    // long.
    EXPECT_EQ(DayIsValid(m.days + 1, m.month, m.year), 0) << m.year << "-" << m.month;
    expectNext = m.firstSerial + m.days;
  }
  // After the last row expectNext stands one past 31 December 2099, so one less must be the last
  // valid serial.
  EXPECT_EQ(expectNext - 1, kLastDaySerial);
}

TEST(DateSerial, LandmarkDays) {
  // 1 January 1900 is 2, and adding 31 days of January and 28 of February gives 61 for 1 March. A
  // 29 February in 1900 would make it 62.
  EXPECT_EQ(DateToSerial(Date(1899, 12, 30)), 0);
  EXPECT_EQ(DateToSerial(Date(1900, 1, 1)), 2);
  EXPECT_EQ(DateToSerial(Date(1900, 3, 1)), 61);
  EXPECT_EQ(DateToSerial(Date(1800, 1, 1)), -36522);
  EXPECT_EQ(DateToSerial(Date(2099, 12, 31)), 73050);
}

TEST(DateSerial, OutsideTheRangeIsNoDate) {
  // A real date goes in beforehand so that a write by a refused conversion would show. The 32-bit
  // extremes check that the range test itself does not overflow.
  DateTime dt = Date(1999, 9, 9);
  EXPECT_EQ(SerialToDate(&dt, kFirstDaySerial - 1), 0);
  EXPECT_EQ(SerialToDate(&dt, kLastDaySerial + 1), 0);
  EXPECT_EQ(SerialToDate(&dt, INT32_MIN), 0);
  EXPECT_EQ(SerialToDate(&dt, INT32_MAX), 0);
  EXPECT_EQ(dt.year, 1999) << "a refused serial leaves the date alone";
}

TEST(DateSerial, LeapYears) {
  // Century years are leap only when divisible by 400, so 2000 is and 1800 and 1900 are not. Year
  // 0 is expected to be no leap year although it divides by 400.
  struct Case { int year, leap; } cases[] = {
      {1800, 0}, {1804, 1}, {1896, 1}, {1900, 0}, {1901, 0}, {1904, 1}, {2000, 1}, {2004, 1}, {2099, 0}, {0, 0}};
  for (const Case& c : cases) EXPECT_EQ(IsLeapYear(c.year), c.leap) << c.year;
  EXPECT_EQ(DayIsValid(29, 2, 2000), 1);
  EXPECT_EQ(DayIsValid(29, 2, 1900), 0);
  EXPECT_EQ(DayIsValid(29, 2, 1800), 0);
}

TEST(DateSerial, ValidDateTimes) {
  // Each refused row breaks one limit only: years 1800 to 2099, months 1 to 12, the length of the
  // month, hours 0 to 23, minutes and seconds 0 to 59.
  struct Case { DateTime dt; int valid; } cases[] = {
      {{1800, 1, 1, 0, 0, 0}, 1},    {{2099, 12, 31, 23, 59, 59}, 1}, {{1799, 12, 31, 0, 0, 0}, 0},
      {{2100, 1, 1, 0, 0, 0}, 0},    {{1991, 0, 1, 0, 0, 0}, 0},      {{1991, 13, 1, 0, 0, 0}, 0},
      {{1991, 4, 31, 0, 0, 0}, 0},   {{1991, 4, 0, 0, 0, 0}, 0},      {{1991, 4, 1, 24, 0, 0}, 0},
      {{1991, 4, 1, -1, 0, 0}, 0},   {{1991, 4, 1, 0, 60, 0}, 0},     {{1991, 4, 1, 0, 0, 60}, 0},
      {{1991, 4, 1, 0, -1, 0}, 0},   {{1991, 4, 1, 0, 0, -1}, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(DateTimeIsValid(c.dt), c.valid)
        << c.dt.year << "-" << c.dt.month << "-" << c.dt.day << " " << c.dt.hour << ":" << c.dt.minute
        << ":" << c.dt.second;
}

using DateTimeTest = kwtest::ModelTest;

std::string Text(const Decimal& d) {
  char buf[kDecTextSize];
  DecToString(buf, &d);
  return buf;
}

Decimal Serial(const char* text) {
  ScopedFileDecimalPoint point;
  Decimal d{};
  // EXPECT is used because ASSERT returns without a value and cannot stand in a function that
  // returns a Decimal.
  EXPECT_NE(DecFromString(&d, text), nullptr) << text;
  return d;
}

// Every day with a time of day there and back (days before 30 December 1899
// only at midnight: their serials with a time have a negative fraction).
TEST_F(DateTimeTest, EveryDayWithItsTimeThereAndBack) {
  // Only the time fields are used; the zero dates are filled in from the oracle below.
  const DateTime times[] = {{0, 0, 0, 0, 0, 0}, {0, 0, 0, 12, 34, 56}, {0, 0, 0, 23, 59, 59}};
  for (const OracleMonth& m : kOracle) {
    for (int d = 1; d <= m.days; ++d) {
      std::int32_t day = m.firstSerial + d - 1;
      for (const DateTime& t : times) {
        // Testing the hour alone is enough, because both times other than midnight have a nonzero
        // hour.
        if (day < 0 && t.hour) continue;
        DateTime dt{static_cast<std::int16_t>(m.year), static_cast<std::int16_t>(m.month),
                    static_cast<std::int16_t>(d), t.hour, t.minute, t.second};
        Decimal serial;
        DateTimeToSerial(&serial, dt);
        Decimal whole;
        // Cutting off the fraction must leave the bare day number, even at 23:59:59 where the
        // fraction is close to 1.
        DecTruncate(&whole, &serial);
        ASSERT_EQ(DecToLong(&whole), day) << m.year << "-" << m.month << "-" << d;
        DateTime back{};
        ASSERT_EQ(SerialToDateTime(&back, &serial), 1) << Text(serial);
        // One memcmp covers all fields, which holds as long as DateTime has no padding bytes.
        ASSERT_EQ(std::memcmp(&back, &dt, sizeof dt), 0) << Text(serial);
      }
    }
  }
}

TEST_F(DateTimeTest, EverySecondOfADay) {
  for (int s = 0; s < 86400; ++s) {
    // Second 45296 splits into 45296 / 3600 = 12 hours, 45296 / 60 % 60 = 34 minutes and 45296 %
    // 60 = 56 seconds.
    DateTime dt{1991, 12, 31, static_cast<std::int16_t>(s / 3600), static_cast<std::int16_t>(s / 60 % 60),
                static_cast<std::int16_t>(s % 60)};
    Decimal serial;
    DateTimeToSerial(&serial, dt);
    DateTime back{};
    ASSERT_EQ(SerialToDateTime(&back, &serial), 1) << s;
    ASSERT_EQ(std::memcmp(&back, &dt, sizeof dt), 0) << s;
  }
}

TEST_F(DateTimeTest, SerialsAndTheirTexts) {
  // The fraction is the seconds of the day over 86400: 10:30 is 37800 / 86400 = 0.4375.
  struct Case { DateTime dt; const char* serial; } cases[] = {
      {{1899, 12, 30, 0, 0, 0}, "0"},
      {{1899, 12, 30, 10, 30, 0}, "0.4375"},
      {{1899, 12, 30, 18, 0, 0}, "0.75"},
      {{1991, 12, 31, 12, 0, 0}, "33603.5"},
      {{1800, 1, 1, 0, 0, 0}, "-36522"},
  };
  for (const Case& c : cases) {
    Decimal serial, stripped;
    DateTimeToSerial(&serial, c.dt);
    // Trailing zeros are dropped first, so the comparison is about the value and not about how
    // many decimals the division left.
    DecStripZeros(&stripped, &serial);
    EXPECT_EQ(Text(stripped), c.serial);
  }
}

TEST_F(DateTimeTest, SerialsThatAreNoDateTime) {
  // 0.999995 of a day is 86399.568 seconds, which rounds to 86400, one too many for the clock.
  // -4294967296 is minus 2 to the 32nd; keeping only its low 32 bits would give 0, a valid day.
  const char* const bad[] = {
      "0.999995",          // rounds to 24:00:00
      "-4.5",              // a time before 30 December 1899
      "-0.25",
      "73051",             // after 2099
      "-36523",            // before 1800
      "100000000000000",   // far beyond a 32-bit day number
      "-4294967296",
  };
  for (const char* text : bad) {
    Decimal serial = Serial(text);
    DateTime dt{1, 1, 1, 1, 1, 1};
    EXPECT_EQ(SerialToDateTime(&dt, &serial), 0) << text;
    EXPECT_EQ(dt.year, 1) << "left alone: " << text;
  }
  Decimal invalid{0, 40, {1, 0, 0, 0, 0}};
  DateTime dt{};
  EXPECT_EQ(SerialToDateTime(&dt, &invalid), 0);
  // 0.999994 of a day is 86399.48 seconds and rounds down to 86399, or 23:59:59, the last second
  // accepted.
  Decimal justBefore = Serial("0.999994");
  EXPECT_EQ(SerialToDateTime(&dt, &justBefore), 1);
  EXPECT_EQ(dt.hour * 3600 + dt.minute * 60 + dt.second, 86399);
}

TEST_F(DateTimeTest, TheClock) {
  // The trailing 999 must not round second 30 up to 31.
  env.SetLocalTime(plat::CivilTime{1991, 12, 31, 18, 0, 30, 999});
  Decimal now;
  ASSERT_EQ(DateTimeNow(&now), 1);
  DateTime dt{};
  ASSERT_EQ(SerialToDateTime(&dt, &now), 1);
  EXPECT_EQ(dt.year, 1991);
  EXPECT_EQ(dt.hour, 18);
  EXPECT_EQ(dt.second, 30) << "whole seconds";
  EXPECT_EQ(DateCurrentYear(), 1991);
  // A clock set just past either end of the year range makes DateTimeNow return 0.
  env.SetLocalTime(plat::CivilTime{2100, 1, 1, 0, 0, 0, 0});
  EXPECT_EQ(DateTimeNow(&now), 0);
  env.SetLocalTime(plat::CivilTime{1799, 12, 31, 0, 0, 0, 0});
  EXPECT_EQ(DateTimeNow(&now), 0);
}

TEST_F(DateTimeTest, ConversionsLeaveNoDecimalReport) {
  DecSetErrorHandler(nullptr);
  // The record is cleared first, so a code found at the end comes from the calls in this test. The
  // serial is too large for a 32-bit day number, which makes it the likely one to leave a report.
  // Muting must also be off again afterwards.
  DecDefaultErrorRecord() = DecErrorRecord{0, 0};
  Decimal serial = Serial("100000000000000");
  DateTime dt{};
  SerialToDateTime(&dt, &serial);
  DateTimeToSerial(&serial, DateTime{1991, 1, 1, 1, 1, 1});
  EXPECT_EQ(DecDefaultErrorRecord().code, 0);
  EXPECT_FALSE(DecMuted());
}

TEST_F(DateTimeTest, ATimeOfADayOrMoreIsAnInternalError) {
  Decimal serial;
  // EXPECT_DEATH runs the call in a child process and looks for "9-552" in its error output, so
  // the test program itself goes on.
  EXPECT_DEATH(DateTimeToSerial(&serial, DateTime{1991, 1, 1, 24, 0, 0}), "9-552");
}

}  // namespace
}  // namespace kw
